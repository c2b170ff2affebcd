// Firmware upload thread (see kx_update_http.h).
#include "session/kx_update_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "network/http_connect.h"

namespace kxsdk {
namespace session {

namespace {

constexpr long kTransferTimeoutMs = 180 * 1000;
// The part of the reply that is looked at, and the most of each that is kept.
constexpr size_t kReplyTextBytes = 4095;
constexpr size_t kHeaderTextBytes = 16 * 1024;

std::atomic<int> g_time_divisor{1};

static_assert(CURL_ERROR_SIZE == 256, "the error buffer is libcurl's size");

}  // namespace

// The unit's libcurl callbacks.
size_t writeBody(char* data, size_t size, size_t count, void* updater);
size_t writeHeader(char* data, size_t size, size_t count, void* updater);
int update_progress_callback(void* updater, curl_off_t download_total, curl_off_t downloaded,
                             curl_off_t upload_total, curl_off_t uploaded);

void SetUpdateTimeDivisor(int divisor) { g_time_divisor.store(divisor > 0 ? divisor : 1); }
int UpdateTimeDivisor() { return g_time_divisor.load(); }
long UpdateTransferTimeoutMs() { return kTransferTimeoutMs / UpdateTimeDivisor(); }

size_t writeBody(char* data, size_t size, size_t count, void* updater) {
  static_cast<KxUpdateHttp*>(updater)->AppendBody(data, size * count);
  return size * count;
}

size_t writeHeader(char* data, size_t size, size_t count, void* updater) {
  static_cast<KxUpdateHttp*>(updater)->AppendHeader(data, size * count);
  return size * count;
}

int update_progress_callback(void* updater, curl_off_t /*download_total*/, curl_off_t downloaded,
                             curl_off_t upload_total, curl_off_t uploaded) {
  auto* self = static_cast<KxUpdateHttp*>(updater);
  // A stop request ends the transfer in any phase, also while the reply is awaited,
  // so an owner going away never waits for the whole time-out.
  if (self->StopRequested()) return 1;
  if (upload_total > 0) {
    self->SetUploadPercent(static_cast<int>(uploaded * 100 / upload_total));
    if (uploaded >= upload_total && downloaded == 0 &&
        self->GetUpdateState() == UPDATE_UPLOADING) {
      self->SetUpdateState(UPDATE_UPLOADED);
    }
  }
  if (downloaded > 0) self->SetDownloadPercent(100);
  return 0;
}

KxUpdateHttp::KxUpdateHttp() {
  std::memset(error_buffer_, 0, sizeof error_buffer_);
  Init();
}

KxUpdateHttp::~KxUpdateHttp() {
  stop_flag_.store(true);
  Stop();  // joins the thread; on the thread itself it only clears the run flag
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
}

bool KxUpdateHttp::Init() {
  curl_ = curl_easy_init();
  if (curl_ == nullptr) return false;
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, writeHeader);
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file read
  // TLS verification stays at libcurl's default: cameras speak plain HTTP.
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_USERAGENT, network::kUserAgent);
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, update_progress_callback);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  return true;
}

bool KxUpdateHttp::Start(const char* ip, unsigned short port, const char* path,
                         const char* cookie, const char* file) {
  return Start(ip, port, path, cookie, file, "");
}

bool KxUpdateHttp::Start(const char* ip, unsigned short port, const char* path,
                         const char* cookie, const char* file, const char* field_name) {
  if (ip == nullptr || path == nullptr || cookie == nullptr || file == nullptr ||
      field_name == nullptr) {
    return false;
  }
  std::lock_guard<std::mutex> lock(start_mutex_);
  if (IsRun()) {
    // A running upload keeps its texts and its state: nothing is touched.
    const UPDATE_STATE state = state_.load();
    if (state != UPDATE_FINISHED && state != UPDATE_FAILED) return false;
    // This upload has stored its outcome and is only leaving its loop: a caller who
    // saw that outcome may start the next upload, so the ending thread is awaited.
    Stop();
  }
  ip_ = ip;
  port_ = port;
  path_ = path;
  cookie_ = cookie;
  file_ = file;
  field_name_ = field_name;
  stop_flag_.store(false);
  upload_percent_.store(0);
  download_percent_.store(0);
  error_.store(UPDATE_ERROR_NONE);
  state_.store(UPDATE_IDLE);
  return common::BasicThread::Start();
}

void KxUpdateHttp::AppendBody(const char* data, size_t size) {
  if (body_.size() < kReplyTextBytes) {
    body_.append(data, std::min(size, kReplyTextBytes - body_.size()));
  }
}

void KxUpdateHttp::AppendHeader(const char* data, size_t size) {
  if (header_.size() < kHeaderTextBytes) {
    header_.append(data, std::min(size, kHeaderTextBytes - header_.size()));
  }
}

int KxUpdateHttp::FormPost(const std::string& url, const std::string& file,
                           const std::string& cookie, const std::string& field_name) {
  if (curl_ == nullptr) return CURLE_FAILED_INIT;
  curl_mime* form = curl_mime_init(curl_);
  if (form == nullptr) return CURLE_OUT_OF_MEMORY;
  curl_mimepart* part = curl_mime_addpart(form);
  CURLcode result = part == nullptr ? CURLE_OUT_OF_MEMORY : CURLE_OK;
  if (result == CURLE_OK) {
    result = curl_mime_name(part, field_name.empty() ? "file" : field_name.c_str());
  }
  // libcurl names the part's file by the path's base name and reads it while sending.
  if (result == CURLE_OK) result = curl_mime_filedata(part, file.c_str());
  if (result != CURLE_OK) {
    curl_mime_free(form);
    return result;
  }
  // "Expect:" with no value keeps libcurl from sending "Expect: 100-continue".
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(curl_, CURLOPT_COOKIE, cookie.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl_, CURLOPT_MIMEPOST, form);
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, UpdateTransferTimeoutMs());
  result = curl_easy_perform(curl_);
  // The handle is used again: it keeps no pointer to what is freed here.
  curl_easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, nullptr);
  curl_mime_free(form);
  curl_slist_free_all(headers);
  return result;
}

int KxUpdateHttp::GetResponseCode(long* code) {
  if (curl_ == nullptr || code == nullptr) return CURLE_FAILED_INIT;
  return curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, code);
}

bool KxUpdateHttp::stop() {
  const UPDATE_STATE state = state_.load();
  if (!IsRun() || (state != UPDATE_IDLE && state != UPDATE_UPLOADING)) return false;
  stop_flag_.store(true);
  return true;
}

void KxUpdateHttp::Run() {
  error_.store(UPDATE_ERROR_NONE);
  state_.store(UPDATE_UPLOADING);
  body_.clear();
  header_.clear();
  const std::string url = "http://" + ip_ + ":" + std::to_string(port_) + path_;
  const int result = FormPost(url, file_, cookie_, field_name_);
  long status = 0;
  GetResponseCode(&status);

  UPDATE_STATE state = UPDATE_FINISHED;
  UPDATE_ERROR error = UPDATE_ERROR_NETWORK;
  switch (result) {
    case CURLE_OK:
      if (status == 200) {
        if (body_.find("All update success") != std::string::npos) {
          error = UPDATE_ERROR_SUCCESS;
        } else if (body_.find("Unkown file format") != std::string::npos) {
          error = UPDATE_ERROR_FILE_FORMAT;
        } else {
          error = UPDATE_ERROR_REPLY;
        }
      }
      break;
    case CURLE_WRITE_ERROR:
      error = UPDATE_ERROR_WRITE;
      break;
    case CURLE_READ_ERROR:
      state = UPDATE_FAILED;
      error = UPDATE_ERROR_FILE_READ;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      error = UPDATE_ERROR_TIMEOUT;
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      state = UPDATE_FAILED;
      error = UPDATE_ERROR_STOPPED;
      break;
    default:
      break;
  }
  // The error goes first, so whoever sees the final state sees its error with it.
  error_.store(error);
  state_.store(state);
  Stop();  // one upload per Start: the loop ends after this call
}

}  // namespace session
}  // namespace kxsdk
