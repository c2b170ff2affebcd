// The SDK side of the veth test (veth_interfaces.sh): in a namespace with lo and
// two veth links, each leading to a camera in a namespace of its own, a search
// hears both cameras' announcements (the listener joined the group on every
// interface), a second search still does (its new socket joined again), and with
// the channel's send side moved onto each link, the camera there answers the
// search. Prints one line per check; exit status 0 when all hold.
#include <chrono>
#include <cstdio>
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
  KxBLN_Sdk_CleanUp();
  return g_failures == 0 ? 0 : 1;
}
