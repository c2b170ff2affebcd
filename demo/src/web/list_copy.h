// The copy of the device list on standard output: one thread owns the writing,
// so that a program reading the copy gets each list whole, and no reply, set or
// close of the service waits for that reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Held by whoever writes to standard output, for one whole text: the copy's
// writer holds it while it writes a list, so that another line printed by the
// program (the main window's, the service harness's) lands before or after a
// list, never inside one. A printer waits for the list being written.
std::mutex& StandardOutputLock();

// A writer thread with a small queue of whole texts. Offer() hands over a text
// and returns at once; the thread writes each text, followed by a line end, to
// the end, waiting for the reader as long as it needs. When the queue is full a
// new text is dropped whole and counted. A reader that has gone costs nothing:
// the write fails (EPIPE; the program ignores SIGPIPE) and the text is dropped.
//
// The descriptor's own open file description is shared with the shell and other
// programs, so its flags are left alone: a regular file or block device is
// written directly (it never holds a writer); a socket is sent to with
// MSG_DONTWAIT; a pipe, terminal or other device is written through a private
// open file description of the same object (/proc/self/fd/N) made non-blocking.
// Between writes the thread waits for room with poll(), so that Close() is
// noticed while a reader does not read.
class ListCopyWriter {
 public:
  // Texts waiting to be written, beside the one being written.
  static constexpr std::size_t kQueued = 4;
  // At Close(), the time the text being written gets to end.
  static constexpr int kCloseGraceMs = 1000;

  // Starts the thread that writes to fd (standard output unless given).
  explicit ListCopyWriter(int fd = 1);
  ~ListCopyWriter() { Close(); }
  ListCopyWriter(const ListCopyWriter&) = delete;
  ListCopyWriter& operator=(const ListCopyWriter&) = delete;

  // Queues text to be written; never blocks beyond a short lock. False when the
  // queue was full (or the writer closed): the text was dropped and counted.
  bool Offer(std::string text);
  // Waits until every text offered so far has been written or dropped, or for
  // timeout_ms; false when that time ran out first.
  bool WaitIdle(int timeout_ms);
  // Stops the thread (blocks for at most about kCloseGraceMs): texts not begun
  // are dropped and counted, the one being written gets up to kCloseGraceMs more
  // and is cut after that. Safe to call more than once.
  void Close();

  struct Counts {
    std::uint64_t written = 0;  // written whole
    std::uint64_t dropped = 0;  // never begun: queue full, reader gone, closed
    std::uint64_t cut = 0;      // begun and not ended: reader gone, or the close
    long close_ms = -1;         // how long Close() waited for the thread (-1: not closed)
  };
  Counts counts() const;

 private:
  enum class Written { kWhole, kNone, kCut };
  void Run();
  // Writes text whole to the descriptor, or as much as it can before the reader
  // goes or the close's time is up.
  Written WriteWhole(const std::string& text);
  // Waits until fd can take bytes, until the close's deadline passes (false), or
  // a slice of time ends (true: try again).
  bool WaitForRoom(int fd);

  const int fd_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool writing_ = false;  // a text taken from the queue is being written
  std::condition_variable idle_;
  bool closing_ = false;
  std::chrono::steady_clock::time_point deadline_;
  Counts counts_;
  std::thread thread_;
};
