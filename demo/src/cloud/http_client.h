// A small blocking HTTP(S) client for the cloud plate recognition, over libcurl.
// Each request opens and closes its own connection; TLS checks the peer's
// certificate and host name.
#pragma once

#include <cstddef>
#include <string>

class CHttpClient {
 public:
  // The user agent every request carries.
  static const char kUserAgent[];
  // The longest reply body taken: 8 MiB.
  static constexpr std::size_t kMaxReplyBytes = 8u << 20;

  CHttpClient();
  virtual ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Send with the verb "POST".
  int Post(const std::string& url, const std::string& body, std::string* reply);
  // One exchange: 0 with the reply body (UTF-8, as received), 1 on failure (also
  // for a URL that is not http:// or https://, and for a body longer than
  // kMaxReplyBytes), 2 on a time-out; *reply is empty unless 0. The HTTP status
  // is not looked at. Proxies come from the usual environment variables. Blocks
  // for the exchange, total_timeout_ms at most.
  int Send(const std::string& verb, const std::string& url, const std::string& body,
           std::string* reply);
  // Ends the current request and its connection, if any.
  void CloseRequest();

  // Connection and whole-exchange time limits.
  long connect_timeout_ms = 10000;
  long total_timeout_ms = 30000;
  // Certificate authorities for TLS (PEM file); empty: the system's.
  std::string ca_file;

 private:
  void* request_ = nullptr;  // the libcurl easy handle of the running request
};
