// Ending the simulator's own threads without ever ending the process.
#pragma once

#include <atomic>
#include <thread>

namespace camsim {
namespace detail {

// Waits for a thread that was told to stop and releases it. Never throws.
// std::thread::join reports a failed pthread_join by throwing std::system_error,
// which on a stop path or in a destructor ends the process: joining from the thread
// itself fails with EDEADLK, and so does a join under user-mode qemu-i386 (7.2)
// once a signal handler has run on the joining thread (the handler leaves that
// thread with another thread's thread pointer, so the simulator's programs take
// their signals by waiting, never in a handler). When the join fails, this
// waits until the thread has set `ended` (its last touch of the owner's state) and
// detaches it; called on the thread itself, it only detaches.
void FinishThread(std::thread& thread, const std::atomic<bool>& ended);

}  // namespace detail
}  // namespace camsim
