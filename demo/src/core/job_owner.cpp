#include "job_owner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

namespace {

// Every owner alive, for StopAll().
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::set<JobOwner*>& Registry() {
  static std::set<JobOwner*> owners;
  return owners;
}
std::atomic<unsigned long> g_stop_all_calls{0};

std::mutex& GateLock() {
  static std::mutex lock;
  return lock;
}
std::function<bool()>& Gate() {
  static std::function<bool()> gate;
  return gate;
}

}  // namespace

bool WaitUnlessStopped(const std::stop_token& stop, int milliseconds) {
  if (stop.stop_requested()) return true;
  if (milliseconds <= 0) return false;
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> guard(lock);
  // The stop_token overload registers a stop callback that wakes the wait.
  return wake.wait_for(guard, stop, std::chrono::milliseconds(milliseconds), [] { return false; }) ||
         stop.stop_requested();
}

bool StartThread(std::thread* thread, std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(GateLock());
    if (Gate() && !Gate()()) return false;
  }
  try {
    *thread = std::thread(std::move(fn));
    return true;
  } catch (...) {
    // std::system_error (EAGAIN: the system's thread limit) or no memory for the
    // thread's state: no thread, which the caller reports.
    return false;
  }
}

void SetThreadStartGate(std::function<bool()> gate) {
  std::lock_guard<std::mutex> guard(GateLock());
  Gate() = std::move(gate);
}

struct JobOwner::State {
  struct Job {
    unsigned number = 0;
    Body body;
    std::stop_source stop;
  };

  mutable std::mutex lock;
  mutable std::condition_variable idle;  // a body has returned, or the slot was emptied
  std::thread thread;
  bool thread_alive = false;  // the thread runs its loop; it clears this last, under the lock
  std::unique_ptr<Job> waiting;  // the slot: the newest job, not yet begun
  bool body_running = false;
  std::stop_source running_stop;  // the stop of the running body
  unsigned newest = 0;
  bool newest_stopped = false;
  bool closed = false;

  int JobsLocked() const { return (body_running ? 1 : 0) + (waiting ? 1 : 0); }

  // Tells the running body and the waiting job to stop. The waiting job still
  // begins, sees its stop at once and ends as a stopped job does.
  void StopLocked() {
    newest_stopped = true;
    if (body_running) running_stop.request_stop();
    if (waiting) waiting->stop.request_stop();
  }

  // The owner's thread: runs the slot's job until the slot is empty after a body.
  static void Loop(const std::shared_ptr<State>& s) {
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
      if (!s->waiting) {
        s->thread_alive = false;
        s->idle.notify_all();
        return;
      }
      std::unique_ptr<Job> job = std::move(s->waiting);
      s->body_running = true;
      s->running_stop = job->stop;
      guard.unlock();
      try {
        job->body(job->stop.get_token(), job->number);
      } catch (...) {
        // A job's failure ends the job, never the program.
      }
      job.reset();  // what it holds goes before the next job begins
      guard.lock();
      s->body_running = false;
      s->idle.notify_all();
    }
  }
};

JobOwner::JobOwner() : state_(std::make_shared<State>()) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().insert(this);
}

JobOwner::~JobOwner() {
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().erase(this);
  }
  Close();
}

unsigned JobOwner::Start(Body body) {
  State& s = *state_;
  std::thread ended;              // a thread whose loop has returned: joined at once
  std::unique_ptr<State::Job> dropped;  // a replaced job, dropped outside the lock
  unsigned number = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.closed) return 0;
    number = s.newest + 1;
    if (number == 0) number = 1;  // never 0, even after wrapping
    std::unique_ptr<State::Job> job(new (std::nothrow) State::Job);
    if (!job) return 0;
    job->number = number;
    job->body = std::move(body);
    if (s.thread_alive) {
      // The running body is told to stop; the thread takes the slot's job once it
      // has returned.
      if (s.body_running) s.running_stop.request_stop();
      dropped = std::move(s.waiting);
      s.waiting = std::move(job);
    } else {
      ended = std::move(s.thread);
      s.waiting = std::move(job);
      std::shared_ptr<State> shared = state_;
      if (!StartThread(&s.thread, [shared] { State::Loop(shared); })) {
        dropped = std::move(s.waiting);
        number = 0;
      } else {
        s.thread_alive = true;
      }
    }
    if (number != 0) {
      s.newest = number;
      s.newest_stopped = false;
    }
  }
  if (ended.joinable()) ended.join();
  return number;
}

void JobOwner::Stop() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->StopLocked();
}

void JobOwner::Close() {
  State& s = *state_;
  std::thread thread;
  std::unique_ptr<State::Job> dropped;
  bool own = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.closed = true;
    s.StopLocked();
    // A job that has not begun never will.
    dropped = std::move(s.waiting);
    if (dropped) s.idle.notify_all();
    own = s.thread.get_id() == std::this_thread::get_id();
    thread = std::move(s.thread);
  }
  dropped.reset();
  if (!thread.joinable()) return;
  // On its own thread a body cannot wait for itself: the thread ends on its own
  // after the body (the slot is empty and stays so), holding the state it needs.
  if (own) {
    thread.detach();
  } else {
    thread.join();
  }
}

bool JobOwner::IsCurrent(unsigned job) const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return job != 0 && job == state_->newest && !state_->newest_stopped && !state_->closed;
}

bool JobOwner::Running() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->JobsLocked() > 0;
}

bool JobOwner::WaitIdle(int milliseconds) const {
  std::unique_lock<std::mutex> guard(state_->lock);
  return state_->idle.wait_for(guard, std::chrono::milliseconds(milliseconds),
                               [this] { return state_->JobsLocked() == 0; });
}

void JobOwner::StopAll() {
  ++g_stop_all_calls;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (JobOwner* owner : Registry()) owner->Stop();
}

unsigned long JobOwner::StopAllCalls() { return g_stop_all_calls.load(); }

int JobOwner::RunningJobs() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  int running = 0;
  for (JobOwner* owner : Registry()) {
    std::lock_guard<std::mutex> owner_guard(owner->state_->lock);
    running += owner->state_->JobsLocked();
  }
  return running;
}
