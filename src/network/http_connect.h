// One HTTP/1.0 exchange with a camera's web server through libcurl's easy
// interface: URL from host, port and path; GET or POST with an optional body, one
// optional extra header line and an optional cookie; collects body, headers, the
// cookie the server sets and the status code, refusing a body above its limit.
// Knows nothing of logins or JSON.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

#include "network/reply_limit.h"

namespace kxsdk {
namespace network {

// The user agent the cameras have always seen, on every request and upload.
extern const char kUserAgent[];

class HttpConnect {
 public:
  // Method codes of Request.
  enum Method { Get_ = 1, Post_ = 2, Gets_ = 3, Posts_ = 4 };

  HttpConnect();
  ~HttpConnect();
  HttpConnect(const HttpConnect&) = delete;
  HttpConnect& operator=(const HttpConnect&) = delete;

  // Stores host, port, credentials and timeout; opens nothing. A null user or
  // password is stored as empty. Always 0.
  int Connect(const char* host, int port, const char* user, const char* password, int timeout,
              int reserved);

  // The whole exchange: prepare a handle, one transfer, release. 0 on success (the
  // reply receives the body, whatever the HTTP status), -1 on any failure (reply
  // unchanged) and for an unknown method (nothing sent). A body longer than the
  // body limit aborts the transfer as it arrives: -1, nothing kept.
  int Request(const void* data, int length, int timeout_ms, int method, std::string& reply,
              const char* path, const char* header_line, const char* cookie,
              size_t body_limit);
  int Request(const void* data, int length, int timeout_ms, int method, std::string& reply,
              const char* path, const char* header_line, const char* cookie_text) {
    return Request(data, length, timeout_ms, method, reply, path, header_line, cookie_text,
                   kMaxReplyBytes);
  }

  // One transfer on the handle made by CurlInit: -1 when the path is null or there is
  // no handle, else libcurl's result code. Get ignores the header line.
  int Get(const char* path, const char* header_line, const char* cookie, int timeout_ms);
  int Gets(const char* path, const char* header_line, const char* cookie, int timeout_ms);
  int Post(const void* data, int length, const char* path, const char* header_line,
           const char* cookie, int timeout_ms);
  int Posts(const void* data, int length, const char* path, const char* header_line,
            const char* cookie, int timeout_ms);

  // CurlInit makes a new easy handle and sets it up: 0, or -1 when libcurl can't
  // make one. CurlCleanup frees it; always 0.
  int CurlInit();
  int CurlCleanup();

  std::string GetCookie() const { return cookie; }
  // The most body bytes the exchanges of this object keep (kMaxReplyBytes after
  // construction); a longer body aborts its transfer.
  void SetBodyLimit(size_t limit) { body_limit = limit; }
  size_t GetBodyLimit() const { return body_limit; }
  // True when the last transfer was cut off for a body above the limit.
  bool BodyTooLong() const { return body_too_long; }
  int GetResponseCode() const { return response_code; }

  // The URL of a path on this connection's host and port.
  std::string MakeUrl(const char* path) const;

  // libcurl callbacks; they never throw.
  friend size_t writeBody(void* data, size_t size, size_t count, void* connection);
  friend size_t writeHeader(void* data, size_t size, size_t count, void* connection);

 private:
  int Transfer(bool post, const void* data, int length, const char* path,
               const char* header_line, const char* cookie, int timeout_ms);
  void ApplyCookie(const char* cookie_arg);

  CURL* curl;
  char error_buffer[CURL_ERROR_SIZE];
  std::string header;
  std::string body;
  std::string cookie;
  int response_code;
  std::string host;
  int port;
  std::string user;
  std::string password;
  int timeout;
  size_t body_limit;
  bool body_too_long;
};

size_t writeBody(void* data, size_t size, size_t count, void* connection);
size_t writeHeader(void* data, size_t size, size_t count, void* connection);

// The cookie a "Set-Cookie" header line carries. Only a line whose header name is
// "Set-Cookie" (compared without regard to case) counts; its value is the text after
// the colon up to the first ";", CR or LF (the blank after the colon is kept, as the
// cameras have always been answered with it). Returns false, cookie untouched, for
// any other line, and for a value that is empty or holds a control character or a
// byte outside the cookie grammar (so such a value can never reach a request).
bool ExtractSetCookie(const std::string& line, std::string& cookie);

#ifdef KXSDK_FUZZ_SEAM
// Fuzz builds only: called with the handle just before each transfer, so that a fuzz
// target can hand libcurl a socket of its own.
extern void (*g_transfer_hook)(CURL* curl);
#endif

}  // namespace network
}  // namespace kxsdk
