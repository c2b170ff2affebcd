// The connection-state monitor's pieces that tests reach (see kx_monitor.cpp).
#pragma once

namespace kxsdk::api {

// The pause after each probe and after each pass, by the number of open handles:
// below 10: 3000 ms; below 50: 1000 ms; below 100: 500 ms; below 200: 200 ms;
// else 100 ms.
int SleepMsByCount(int handles);
// Sleeps that long (divided by the monitor's time scale); ends early when the
// monitor stops.
void SleepByCount(int handles);

}  // namespace kxsdk::api
