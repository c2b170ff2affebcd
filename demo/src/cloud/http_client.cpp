#include "http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <new>

namespace {

bool HasScheme(const std::string& url, const char* scheme) {
  std::size_t i = 0;
  for (; scheme[i] != '\0'; ++i) {
    if (i >= url.size() ||
        std::tolower(static_cast<unsigned char>(url[i])) != static_cast<unsigned char>(scheme[i])) {
      return false;
    }
  }
  return true;
}

// The reply and its bound, for the write callback.
struct ReplySink {
  std::string text;
  std::size_t limit = 0;
};

// Returning less than it was given makes libcurl end the exchange with an error:
// so it does for a reply past its bound, and for one that cannot be held, since no
// exception may leave a libcurl callback.
std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  const std::size_t n = size * count;
  if (n > sink->limit - sink->text.size()) return 0;
  try {
    sink->text.append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

}  // namespace

const char CHttpClient::kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)";

CHttpClient::CHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CHttpClient::~CHttpClient() { CloseRequest(); }

void CHttpClient::CloseRequest() {
  if (request_ != nullptr) {
    curl_easy_cleanup(static_cast<CURL*>(request_));
    request_ = nullptr;
  }
}

int CHttpClient::Post(const std::string& url, const std::string& body, std::string* reply) {
  return Send("POST", url, body, reply);
}

int CHttpClient::Send(const std::string& verb, const std::string& url, const std::string& body,
                      std::string* reply) {
  ReplySink received;
  received.limit = kMaxReplyBytes;
  if (reply != nullptr) reply->clear();
  if (!HasScheme(url, "http://") && !HasScheme(url, "https://")) return 1;
  // Room for the longest reply at once: the reply is never copied to a bigger
  // block as it grows (which would hold it twice), and only the pages written
  // are taken up.
  try {
    received.text.reserve(kMaxReplyBytes);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  CloseRequest();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 1;
  request_ = curl;

  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: *,*/*");
  headers = curl_slist_append(headers, "Accept-Language: zh-cn");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");  // send the body at once
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (verb == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
  if (verb == "POST" || !body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total_timeout_ms);
  // A declared length past the bound fails before the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);

  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  CloseRequest();
  if (code == CURLE_OPERATION_TIMEDOUT) return 2;
  if (code != CURLE_OK) return 1;
  if (reply != nullptr) *reply = received.text;  // a copy of its own size, not of the room
  return 0;
}
