// Firmware upload: a thread of its own posts a file to the camera as a multipart
// form, watches the transfer through libcurl's progress callback and records the
// outcome as a state and an error code that the caller polls.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "common/posix_thread.h"

// libcurl's easy handle, declared as curl.h does. The header itself stays out of
// here: on Windows it pulls in winsock2.h, whose s_addr macro would break the
// interface records of anyone including this after it.
typedef void CURL;

namespace kxsdk {
namespace session {

enum UPDATE_STATE {
  UPDATE_IDLE = 0,       // nothing started since Start
  UPDATE_UPLOADING = 1,  // the thread has begun the transfer
  UPDATE_UPLOADED = 2,   // the whole file is sent, no reply byte yet
  UPDATE_FAILED = 3,     // stopped, or the file could not be read
  UPDATE_FINISHED = 4,   // the transfer ended; the error code tells how
};

enum UPDATE_ERROR {
  UPDATE_ERROR_NONE = 0,
  UPDATE_ERROR_SUCCESS = 1,      // 200 and "All update success"
  UPDATE_ERROR_STOPPED = 2,      // aborted after a stop request
  UPDATE_ERROR_FILE_FORMAT = 3,  // 200 and "Unkown file format"
  UPDATE_ERROR_REPLY = 4,        // 200 with any other reply
  UPDATE_ERROR_FILE_READ = 5,    // the file could not be read
  UPDATE_ERROR_WRITE = 6,        // error while storing the reply
  UPDATE_ERROR_TIMEOUT = 7,      // the transfer timed out
  UPDATE_ERROR_NETWORK = 8,      // any other failure, or a status other than 200
};

// Divides the upload's waiting times (the transfer time-out here, the root update's
// waits in the export) so tests finish in seconds; 1 (the default) in production.
// Never exported.
void SetUpdateTimeDivisor(int divisor);
int UpdateTimeDivisor();

// Longest time one upload may take, 180 s divided by the time divisor.
long UpdateTransferTimeoutMs();

class KxUpdateHttp : public common::BasicThread {
 public:
  KxUpdateHttp();
  // Stops a running upload (the progress callback aborts the transfer) and awaits
  // its thread, so the object is never freed under it.
  ~KxUpdateHttp() override;

  // Creates and prepares the reusable libcurl handle; false when it can't be made.
  bool Init();

  // Starts one upload on the thread. False, touching nothing, while an upload runs
  // or when a text is null or the thread can't start. An upload whose outcome is
  // stored no longer runs: its thread is awaited and the new upload starts. An empty
  // field name means "file".
  bool Start(const char* ip, unsigned short port, const char* path, const char* cookie,
             const char* file);
  bool Start(const char* ip, unsigned short port, const char* path, const char* cookie,
             const char* file, const char* field_name);

  // The multipart post of one file; libcurl's result code.
  int FormPost(const std::string& url, const std::string& file, const std::string& cookie,
               const std::string& field_name);
  // The HTTP status of the last transfer; libcurl's result code.
  int GetResponseCode(long* code);

  // Asks a running upload that has not sent its whole file yet to stop; true when
  // the request was taken.
  bool stop();
  bool GetOpertorFlag() { return IsRun(); }
  // Download and upload percent, half each.
  int GetProgress() { return download_percent_.load() / 2 + upload_percent_.load() / 2; }
  CURL* GetCurlHandler() { return curl_; }

  void SetUpdateState(UPDATE_STATE state) { state_.store(state); }
  UPDATE_STATE GetUpdateState() const { return state_.load(); }
  void SetUpdateError(UPDATE_ERROR error) { error_.store(error); }
  UPDATE_ERROR GetUpdateError() const { return error_.load(); }
  void SetUploadPercent(int percent) { upload_percent_.store(percent); }
  void SetDownloadPercent(int percent) { download_percent_.store(percent); }

  // Used by the unit's libcurl callbacks.
  void AppendBody(const char* data, size_t size);
  void AppendHeader(const char* data, size_t size);
  bool StopRequested() const { return stop_flag_.load(); }

 protected:
  void Run() override;

 private:
  // The thread's own start, reached only through the upload's Start above.
  using common::BasicThread::Start;

  CURL* curl_ = nullptr;
  // The texts of the current upload; written by Start only while no upload runs.
  std::string ip_;
  unsigned short port_ = 0;
  std::string path_;
  std::string cookie_;
  std::string file_;
  std::string field_name_;
  std::atomic<bool> stop_flag_{false};
  std::atomic<int> upload_percent_{0};
  std::atomic<int> download_percent_{0};
  std::string header_;  // response header lines of the current upload (bounded)
  std::string body_;    // response body of the current upload (bounded)
  std::atomic<UPDATE_STATE> state_{UPDATE_IDLE};
  std::atomic<UPDATE_ERROR> error_{UPDATE_ERROR_NONE};
  char error_buffer_[256];  // CURL_ERROR_SIZE
  // Serialises Start calls, so two callers can't both find the thread idle.
  std::mutex start_mutex_;
};

}  // namespace session
}  // namespace kxsdk
