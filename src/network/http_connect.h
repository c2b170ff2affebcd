// One HTTP/1.0 exchange with a camera's web server through libcurl's easy
// interface: URL from host, port and path; GET or POST with an optional body, one
// optional extra header line and an optional cookie; collects body, headers, the
// cookie the server sets and the status code. Knows nothing of logins or JSON.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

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
  // unchanged) and for an unknown method (nothing sent).
  int Request(const void* data, int length, int timeout_ms, int method, std::string& reply,
              const char* path, const char* header_line, const char* cookie);

  // One transfer on the handle made by CurlInit: -1 when the path is null or there is
  // no handle, else libcurl's result code. Get ignores the header line.
  int Get(const char* path, const char* header_line, const char* cookie, int timeout_ms);
  int Gets(const char* path, const char* header_line, const char* cookie, int timeout_ms);
  int Post(const void* data, int length, const char* path, const char* header_line,
           const char* cookie, int timeout_ms);
  int Posts(const void* data, int length, const char* path, const char* header_line,
            const char* cookie, int timeout_ms);

  int CurlInit();     // 0, or -1 when libcurl can't make a handle
  int CurlCleanup();  // always 0

  std::string GetCookie() const { return cookie; }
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
};

size_t writeBody(void* data, size_t size, size_t count, void* connection);
size_t writeHeader(void* data, size_t size, size_t count, void* connection);

// The cookie text a "Set-Cookie" header line carries: the text between the colon and
// the first ";" after it (leading blank kept); without either, the line from 11 bytes
// after "Set-Cookie" up to 13 bytes before its end. Returns false when the line holds
// no "Set-Cookie".
bool ExtractSetCookie(const std::string& line, std::string& cookie);

}  // namespace network
}  // namespace kxsdk
