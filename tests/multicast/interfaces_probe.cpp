// The SDK side of the veth test (veth_interfaces.sh): in a namespace with lo and
// two veth links, each leading to a camera in a namespace of its own, a search
// hears both cameras' announcements (the listener joined the group on every
// interface), a second search still does (its new socket joined again), and with
// the channel's send side moved onto each link, the camera there answers the
// search. Then the set-network command goes out from every local address: each
// camera hears exactly its two copies from its link's address and port 23456 (the
// cameras record them in files under $KX_VETH_RECORD_DIR), the lo listener the
// four from 127.0.0.1; with the port held on 127.0.0.1, "Bind error" is printed and
// the cameras still get theirs. Prints one line per check; exit status 0 when all
// hold.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "found_devices.h"
#include "isolation_guard.h"
#include "kx_runtime.h"

namespace {

const std::vector<camsim::MulticastCamera> Cameras(std::initializer_list<const char*> addresses) {
  std::vector<camsim::MulticastCamera> out;
  for (const char* a : addresses) {
    camsim::MulticastCamera c;
    c.address = a;
    out.push_back(c);
  }
  return out;
}

int g_failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

const char kBigEndian[] = "00 00 12 34 00 00 ab cd 64 01 a8 c0 01 01 a8 c0 00 ff ff ff";
const char kLittleEndian[] = "34 12 00 00 cd ab 00 00 c0 a8 01 64 c0 a8 01 01 ff ff ff 00";

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

// The set-network datagrams the lo listener heard, as "SENDER:PORT HEX".
std::vector<std::string> LoCommands(const camsim::MulticastSimulator& lo) {
  std::vector<std::string> out;
  for (const auto& d : lo.Received()) {
    if (d.port == 24100) {
      out.push_back(d.sender + ":" + std::to_string(d.sender_port) + " " + Hex(d.bytes));
    }
  }
  return out;
}

// Sends the command for serial 0000abcd-00001234; what it printed goes to printed.
int SetIp(std::string* printed) {
  KX_IP_CONFIG_PARAMTER entry{};
  std::strcpy(entry.mac, "0000abcd-00001234");
  std::strcpy(entry.ip, "192.168.1.100");
  std::strcpy(entry.gateway, "192.168.1.1");
  std::strcpy(entry.netmask, "255.255.255.0");
  std::fflush(stdout);
  char path[] = "/tmp/kx_veth_stdout_XXXXXX";
  const int file = mkstemp(path);
  const int saved = dup(1);
  dup2(file, 1);
  const int rc = KxBLN_Sdk_RootSetDeviceIp(&entry, 1);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(file);
  std::ifstream in(path);
  printed->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  unlink(path);
  return rc;
}

// Waits until every camera file holds count lines (then a little longer, so that
// extra datagrams would show).
void WaitForRecords(const std::string& dir, size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end &&
         (Lines(dir + "/camera1").size() < count || Lines(dir + "/camera2").size() < count)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void CheckSetNetwork() {
  const char* dir_env = std::getenv("KX_VETH_RECORD_DIR");
  if (dir_env == nullptr) {
    Check(false, "KX_VETH_RECORD_DIR names the cameras' record files");
    return;
  }
  const std::string dir = dir_env;
  camsim::MulticastSimulator lo;  // listens on lo (127.0.0.1)
  Check(lo.Start(), "lo listener starts");
  std::string printed;
  Check(SetIp(&printed) == 0, "set-IP with a serial text returns 0");
  WaitForRecords(dir, 2);
  for (int i = 1; i <= 2; ++i) {
    const std::string from = "169.254." + std::to_string(i) + ".1:23456 ";
    const std::vector<std::string> expected = {from + kBigEndian, from + kLittleEndian};
    const std::string what = "camera " + std::to_string(i) +
                             " gets two copies from its link's address, big-endian first";
    Check(Lines(dir + "/camera" + std::to_string(i)) == expected, what.c_str());
  }
  const std::string lo_from = "127.0.0.1:23456 ";
  const std::vector<std::string> lo_expected = {lo_from + kBigEndian, lo_from + kLittleEndian,
                                                lo_from + kBigEndian, lo_from + kLittleEndian};
  Check(LoCommands(lo) == lo_expected, "lo hears four copies from 127.0.0.1");

  // Port 23456 held on 127.0.0.1: the loopback sends fail, the links' still go.
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(23456);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  Check(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "port 23456 held on lo");
  Check(SetIp(&printed) == 0, "set-IP still returns 0");
  close(held);
  Check(printed.find("Bind error\n") != std::string::npos, "\"Bind error\" printed");
  WaitForRecords(dir, 4);
  Check(Lines(dir + "/camera1").size() == 4 && Lines(dir + "/camera2").size() == 4,
        "the cameras still get their two copies each");
  Check(LoCommands(lo).size() == 4, "lo hears nothing more");
}


}  // namespace

int main() {
  RequireIsolatedNetwork();
  setvbuf(stdout, nullptr, _IOLBF, 0);
  KxBLN_Sdk_SetUp();
  const auto both = Cameras({"169.254.1.2", "169.254.2.2"});

  for (int round = 1; round <= 2; ++round) {
    FoundDevices found;
    KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 2);
    Check(found.WaitForAll(both, /*announcements=*/true, 5000),
          round == 1 ? "first search hears announcements on both links"
                     : "second search hears announcements on both links");
    KxBLN_Sdk_StopSearchDevice();
  }

  const struct {
    const char* link;
    const char* camera;
  } links[] = {{"vh1", "169.254.1.2"}, {"vh2", "169.254.2.2"}};
  for (const auto& l : links) {
    auto channel = kxsdk::api::MulticastChannel();
    Check(channel && channel->UpdateSendMulticast(l.link) == 0, "send side moved onto a link");
    FoundDevices found;
    KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 3);
    const bool answered = found.WaitForAll(Cameras({l.camera}), /*announcements=*/false, 5000);
    KxBLN_Sdk_StopSearchDevice();
    std::string what = std::string("camera ") + l.camera + " answers a search sent on " + l.link;
    Check(answered, what.c_str());
    bool named_right = true;
    for (const auto& d : found.All()) {
      if (!FoundDevices::IsAnnouncement(d) && std::string(d.dev_addr) == l.camera) {
        named_right &= std::string(d.sn) == std::string("SN ") + l.camera;
      }
    }
    Check(named_right, "its reply carries its own serial text");
  }
  CheckSetNetwork();
  KxBLN_Sdk_CleanUp();
  return g_failures == 0 ? 0 : 1;
}
