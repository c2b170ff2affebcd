// The one owner of the program's jobs. Every piece of work that calls cameras off
// the window's thread (a batch job, a loader, an upgrade run, a background query,
// a batch time write) runs as a job of a JobOwner. An owner is a serial executor
// with a slot for the newest job:
// - an owner has at most one thread, and its jobs run on it one after another:
//   one job of an owner is at the cameras at a time, and their requests reach the
//   cameras in the order of the starts;
// - a start never waits: it tells the running job to stop and puts the new job in
//   the slot; the new body begins on the owner's thread once the running body has
//   returned (its camera call in progress ends first). A job still waiting in the
//   slot is replaced by the newer one and never runs: the newest wins;
// - each body gets a std::stop_token of its own: a stop is seen before the next
//   camera, and every wait of the job (WaitUnlessStopped, Sleeper::
//   SleepUnlessStopped) ends at once;
// - each job has a number; a result is shown only while IsCurrent(number) holds,
//   so nothing of a stopped job, or of one that another start replaced, reaches
//   the window;
// - the thread ends when the slot is empty after a body and is joined by the next
//   start (at once: it has ended) or by Close();
// - a thread that cannot be made (the system's limit) is no fault: Start()
//   returns 0 and nothing is listed;
// - every owner alive is known to StopAll(), which a signal calls before it ends
//   the dialogs.
// Qt-free: the windows hand results over with queued calls themselves.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

// Waits up to milliseconds, or until stop is requested (before or meanwhile).
// True when stop is requested.
bool WaitUnlessStopped(const std::stop_token& stop, int milliseconds);

// Makes a thread that runs fn into *thread (which must not hold a thread). False,
// with fn dropped and *thread left empty, when no thread can be made: the system's
// refusal (std::thread's std::system_error) or the test gate below. Never throws.
bool StartThread(std::thread* thread, std::function<void()> fn);
// For tests: gate is asked before every StartThread() of the process; when it
// answers false that start fails as if the system had refused the thread. An
// empty gate (the default) lets every start through.
void SetThreadStartGate(std::function<bool()> gate);

class JobOwner {
 public:
  // A job's body: runs on the owner's thread; job is its number.
  using Body = std::function<void(std::stop_token stop, unsigned job)>;

  JobOwner();
  // Close().
  ~JobOwner();
  JobOwner(const JobOwner&) = delete;
  JobOwner& operator=(const JobOwner&) = delete;

  // Queues body as the newest job and returns its number (never 0). The running
  // job is told to stop; a job still waiting to begin is dropped and never runs.
  // body begins on the owner's thread once the running body has returned. Returns
  // at once and never throws. Returns 0, and lists nothing, after Close() or when
  // the owner has no thread and none can be made.
  unsigned Start(Body body);
  // Tells the running job and one waiting to begin to stop (the waiting one still
  // begins, with its stop requested, and ends at once); returns at once. A later
  // Start() runs.
  void Stop();
  // Tells the running job to stop, drops a job waiting to begin, refuses later
  // starts and waits for the owner's thread: blocks until the camera call in
  // progress has returned. Called on the owner's own thread (from a body), it does
  // not wait: the thread ends on its own once the body returns.
  void Close();

  // True while job is the newest job started, neither told to stop nor closed:
  // the test a result of job passes before it is shown.
  bool IsCurrent(unsigned job) const;
  // True while a body of this owner runs or a job waits to begin.
  bool Running() const;
  // Waits up to milliseconds for every job of this owner to end; true when none
  // runs or waits then. For tests and the close of a window that may wait.
  bool WaitIdle(int milliseconds) const;

  // Tells the jobs of every owner alive to stop (a signal). Returns at once.
  static void StopAll();
  // How many times StopAll() has been called in this process. A window compares
  // it before and after a nested modal loop (a file choice) to tell a close by
  // the program from the user's own cancel.
  static unsigned long StopAllCalls();
  // How many jobs of all owners alive run or wait to begin (for tests).
  static int RunningJobs();

 private:
  struct State;
  // Shared with the owner's thread, which may outlive the owner when a body
  // closes or destroys its own owner.
  std::shared_ptr<State> state_;
};
