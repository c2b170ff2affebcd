#include "job_owner.h"

#include <chrono>
#include <set>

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

JobOwner::JobOwner() {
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
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return 0;
  for (auto& job : jobs_) job->thread.request_stop();
  ReapLocked();
  auto job = std::make_unique<Job>();
  job->number = ++newest_;
  if (job->number == 0) job->number = ++newest_;  // never 0, even after wrapping
  newest_stopped_ = false;
  Job* raw = job.get();
  jobs_.push_back(std::move(job));
  raw->thread = std::jthread([this, raw, body = std::move(body)](std::stop_token stop) {
    try {
      body(stop, raw->number);
    } catch (...) {
      // A job's failure ends the job, never the program.
    }
    // Set under the lock: a reaper that sees it may join at once.
    std::lock_guard<std::mutex> done(lock_);
    raw->ended = true;
    ended_.notify_all();
  });
  return raw->number;
}

void JobOwner::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  newest_stopped_ = true;
  for (auto& job : jobs_) job->thread.request_stop();
}

void JobOwner::Close() {
  std::list<std::unique_ptr<Job>> jobs;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    newest_stopped_ = true;
    for (auto& job : jobs_) job->thread.request_stop();
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) {
    if (job->thread.joinable()) job->thread.join();
  }
}

bool JobOwner::IsCurrent(unsigned job) const {
  std::lock_guard<std::mutex> guard(lock_);
  return job != 0 && job == newest_ && !newest_stopped_ && !closed_;
}

bool JobOwner::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& job : jobs_) {
    if (job->number == newest_) return !job->ended;
  }
  return false;
}

bool JobOwner::WaitIdle(int milliseconds) const {
  std::unique_lock<std::mutex> guard(lock_);
  return ended_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                         [this] { return RunningLocked() == 0; });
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
    std::lock_guard<std::mutex> owner_guard(owner->lock_);
    running += owner->RunningLocked();
  }
  return running;
}

void JobOwner::ReapLocked() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if ((*it)->ended) {
      // Its body has returned and it has left the lock: the join is immediate.
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

int JobOwner::RunningLocked() const {
  int running = 0;
  for (const auto& job : jobs_) running += job->ended ? 0 : 1;
  return running;
}
