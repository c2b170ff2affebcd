// The one owner of the program's jobs. Every piece of work that calls cameras off
// the window's thread (a batch job, a loader, an upgrade worker, a background
// query, a batch time write) runs as a job of a JobOwner:
// - the owner starts the job's thread (std::jthread) and gives the body the
//   thread's std::stop_token: a stop is seen before the next camera, and every
//   wait of the job (WaitUnlessStopped, Sleeper::SleepUnlessStopped) ends at once;
// - each job has a number; a result is shown only while IsCurrent(number) holds,
//   so nothing of a stopped job, or of one that another start replaced, reaches
//   the window;
// - a new start tells the job before it to stop and never waits for it: the old
//   thread is joined later, by the next start that finds it ended or by Close();
// - every owner alive is known to StopAll(), which a signal calls before it ends
//   the dialogs.
// Qt-free: the windows hand results over with queued calls themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// Waits up to milliseconds, or until stop is requested (before or meanwhile).
// True when stop is requested.
bool WaitUnlessStopped(const std::stop_token& stop, int milliseconds);

class JobOwner {
 public:
  // A job's body: runs on the job's own thread; job is its number.
  using Body = std::function<void(std::stop_token stop, unsigned job)>;

  JobOwner();
  // Close().
  ~JobOwner();
  JobOwner(const JobOwner&) = delete;
  JobOwner& operator=(const JobOwner&) = delete;

  // Starts body on a thread of its own as a new job and returns its number (never
  // 0). Every job of this owner still running is told to stop first; none is
  // waited for. After Close() nothing starts and 0 is returned. Returns at once.
  unsigned Start(Body body);
  // Tells every job of this owner to stop; returns at once. A later Start() runs.
  void Stop();
  // Tells every job to stop, refuses later starts and waits for every thread of
  // this owner: blocks until the camera calls in progress have returned.
  void Close();

  // True while job is the newest job started, neither told to stop nor closed:
  // the test a result of job passes before it is shown.
  bool IsCurrent(unsigned job) const;
  // True while the newest job's body has not returned.
  bool Running() const;
  // Waits up to milliseconds for every job of this owner to end; true when none
  // runs then. For tests and the close of a window that may wait.
  bool WaitIdle(int milliseconds) const;

  // Tells the jobs of every owner alive to stop (a signal). Returns at once.
  static void StopAll();
  // How many times StopAll() has been called in this process. A window compares
  // it before and after a nested modal loop (a file choice) to tell a close by
  // the program from the user's own cancel.
  static unsigned long StopAllCalls();
  // How many jobs of all owners alive are running (for tests).
  static int RunningJobs();

 private:
  struct Job {
    unsigned number = 0;
    std::atomic<bool> ended{false};
    std::jthread thread;
  };

  // Joins and drops the jobs that have ended (lock_ held; they return at once).
  void ReapLocked();
  int RunningLocked() const;

  mutable std::mutex lock_;
  mutable std::condition_variable ended_;
  std::list<std::unique_ptr<Job>> jobs_;
  unsigned newest_ = 0;
  bool newest_stopped_ = false;
  bool closed_ = false;
};
