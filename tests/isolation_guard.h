// Isolation guard of the tests that can send multicast: they run only inside a
// network namespace of their own, where every local IPv4 address is loopback or
// link-local and no route leaves the machine. Call RequireIsolatedNetwork() first
// thing in main, before InitGoogleTest: it ends the process with status 2 otherwise.
// RequireIsolatedNetworkToRunTests(argc, argv) does the same unless the program was
// only asked to list its tests (--gtest_list_tests sends nothing), so the build
// and ctest can list them anywhere while running them stays refused.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void RequireIsolatedNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    std::perror("getifaddrs");
    std::exit(2);
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if ((a >> 24) != 127 && (a >> 16) != 0xA9FE) {  // 127/8, 169.254/16
      std::fprintf(stderr, "isolation guard: %s is routable\n", i->ifa_name);
      std::exit(2);
    }
  }
  freeifaddrs(list);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    std::perror("isolation guard: socket");
    std::exit(2);
  }
  sockaddr_in doc{};
  doc.sin_family = AF_INET;
  doc.sin_port = htons(9);
  inet_pton(AF_INET, "198.51.100.1", &doc.sin_addr);  // documentation address
  int rc = connect(s, reinterpret_cast<sockaddr*>(&doc), sizeof doc);  // sends nothing
  close(s);
  if (rc == 0) {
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
