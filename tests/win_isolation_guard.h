// Isolation guard of the Windows test programs (the Windows form of
// isolation_guard.h): they run only inside a network namespace of their own, where
// every local IPv4 address is loopback or link-local and no route leaves the
// machine. RequireIsolatedNetwork() ends the process with status 2 otherwise:
// - every IPv4 unicast address of every adapter (GetAdaptersAddresses) must lie in
//   127.0.0.0/8 or 169.254.0.0/16;
// - a UDP connect() to the documentation address 198.51.100.1 must fail (a UDP
//   connect sends nothing). Under Wine this check is the decisive one: a wineserver
//   started outside the namespace hands out the host's sockets while the adapter
//   list still shows the namespace.
// RequireIsolatedNetworkToRunTests(argc, argv) does the same unless the program
// was only asked to list its tests.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

inline void RequireIsolatedNetwork() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    std::fprintf(stderr, "isolation guard: WSAStartup failed\n");
    std::exit(2);
  }
  ULONG size = 64 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.assign(size, 0);
    rc = GetAdaptersAddresses(AF_INET, 0, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR && rc != ERROR_NO_DATA) {
    std::fprintf(stderr, "isolation guard: GetAdaptersAddresses failed (%lu)\n", rc);
    std::exit(2);
  }
  if (rc == NO_ERROR) {
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
      for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
        const sockaddr* sa = u->Address.lpSockaddr;
        if (sa == nullptr || sa->sa_family != AF_INET) continue;
        const uint32_t addr = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
        if ((addr >> 24) != 127 && (addr >> 16) != 0xA9FE) {  // 127/8, 169.254/16
          std::fprintf(stderr, "isolation guard: %s is routable\n",
                       a->AdapterName != nullptr ? a->AdapterName : "an adapter");
          std::exit(2);
        }
      }
    }
  }
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    std::fprintf(stderr, "isolation guard: socket failed (%d)\n", WSAGetLastError());
    std::exit(2);
  }
  sockaddr_in doc{};
  doc.sin_family = AF_INET;
  doc.sin_port = htons(9);
  doc.sin_addr.s_addr = htonl(0xC6336401u);  // 198.51.100.1, a documentation address
  const int connected = connect(s, reinterpret_cast<const sockaddr*>(&doc), sizeof doc);
  closesocket(s);
  WSACleanup();
  if (connected == 0) {
    std::fprintf(stderr, "isolation guard: a route leaves the machine\n");
    std::exit(2);
  }
}

inline void RequireIsolatedNetworkToRunTests(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return;
  }
  RequireIsolatedNetwork();
}
