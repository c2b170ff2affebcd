// Shared by the Linux multicast tests: the search-report collector and a guard
// that stops the search.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kxBaylineSdk.h"
#include "../search_reports.h"
#include "sim_multicast.h"

// Stops the search when it goes out of scope; declared after a FoundDevices, it
// ends the callbacks before the collector goes, also on an early return.
struct StopSearchAtExit {
  ~StopSearchAtExit() { KxBLN_Sdk_StopSearchDevice(); }
};

using kxtest::FoundDevices;
