// Library set-up and clean-up: the multicast channel, the search-id base and the
// outgoing interface at set-up; at clean-up the search, the channel, every handle,
// the listener and the monitor end, in that order, and no search, listener or
// monitor callback comes after KxBLN_Sdk_CleanUp returns.
#include <memory>
#include <mutex>
#include <string>

#include "common/kxthread.h"
#include "common/platform.h"
#include "kxBaylineSdk.h"
#include "kx_guard.h"
#include "kx_runtime.h"
#include "session/session_manager.h"
#include "win/adapter_name.h"

#ifdef _WIN32
#include "KxStreamClient.h"
#include "session/play_handle.h"
#endif

using kxsdk::api::Guard;
using kxsdk::api::GuardVoid;
using kxsdk::api::Runtime;
using kxsdk::api::TheRuntime;

extern "C" {

int KxBLN_Sdk_SetUp(void) {
  return Guard(-1, [] {
    // An SDK thread must not take the control lock (a clean-up may wait for it).
    if (kxsdk::OnSdkThread()) return -1;
    Runtime& runtime = TheRuntime();
    std::lock_guard<std::mutex> lock(runtime.control);
    if (runtime.setup.load()) return -1;
#ifdef _WIN32
    kxsdk::platform::StartNetworkStack();
    KxStreamClient_Setup();
#endif
    // A failed socket set-up is printed by the channel and shows later as a search
    // that finds nothing; set-up itself still succeeds.
    auto channel = std::make_shared<kxsdk::CMultiCast>();
    channel->SetAddrPort(kxsdk::api::kDiscoveryGroup, kxsdk::api::kDiscoveryPort);
    const std::uint32_t base =
        kxsdk::api::SearchIdBaseFor(kxsdk::CMultiCast::GetLocalIpAddrGroup());
    const std::string adapter = kxsdk::win::GetFirstAdapterName();
    if (!adapter.empty()) channel->UpdateSendMulticast(adapter.c_str());
    {
      std::lock_guard<std::mutex> channel_lock(runtime.channel_mutex);
      runtime.channel = std::move(channel);
      runtime.search_id_base = base;
    }
    runtime.setup.store(true);
    kxsdk::api::StopThreadsFirstAtExit();
    return 0;
  });
}

void KxBLN_Sdk_CleanUp(void) {
  GuardVoid([] {
    // On an SDK thread (a search or monitor callback) clean-up would wait for the
    // thread it runs on: it does nothing there.
    if (kxsdk::OnSdkThread()) return;
    Runtime& runtime = TheRuntime();
    std::lock_guard<std::mutex> lock(runtime.control);
    if (!runtime.setup.load()) return;
    kxsdk::api::StopSearchLocked();
    std::shared_ptr<kxsdk::CMultiCast> dropped;
    {
      std::lock_guard<std::mutex> channel_lock(runtime.channel_mutex);
      dropped.swap(runtime.channel);
    }
    // Sockets close here, or with the last root operation still holding the channel.
    dropped.reset();
    // Sessions are not logged out; each goes with its last reference.
    kxsdk::session::g_session_manager.Clear();
#ifdef _WIN32
    // Views before the stream library, sockets before the network stack.
    kxsdk::session::StopAllPlays();
    KxStreamClient_Cleanup();
    kxsdk::platform::StopNetworkStack();
#endif
    runtime.finder.StopFindDevice();
    runtime.setup.store(false);
    kxsdk::api::StopMonitorLocked();
  });
}

}  // extern "C"
