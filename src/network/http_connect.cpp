// HTTP/1.0 exchange over libcurl. Each exchange makes and releases its own easy
// handle. Handles are not reused: libcurl before 8.1.0 keeps a pointer to the
// previous transfer's freed header list in a reused handle, and a reply whose
// first header line starts with a blank (a folded line) then makes it read freed
// memory, so a camera could crash the process.
#include "network/http_connect.h"

#include <cstring>
#include <new>

namespace kxsdk {
namespace network {

const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727;"
    "http://www.example.com)";

#ifdef KXSDK_FUZZ_SEAM
void (*g_transfer_hook)(CURL*) = nullptr;
#endif

HttpConnect::HttpConnect()
    : curl(nullptr),
      response_code(-1),
      port(80),
      timeout(5),
      body_limit(kMaxReplyBytes),
      body_too_long(false) {
  std::memset(error_buffer, 0, sizeof error_buffer);
}

HttpConnect::~HttpConnect() { CurlCleanup(); }

int HttpConnect::Connect(const char* host_text, int port_number, const char* user_name,
                         const char* user_password, int timeout_value, int /*reserved*/) {
  host = host_text ? host_text : "";
  port = port_number;
  user = user_name ? user_name : "";
  password = user_password ? user_password : "";
  timeout = timeout_value;
  return 0;
}

int HttpConnect::CurlInit() {
  CurlCleanup();
  curl = curl_easy_init();
  if (!curl) return -1;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookie engine on, no file read
  // TLS verification stays at libcurl's default: cameras speak plain HTTP.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!user.empty() && !password.empty()) {
    // Given separately, so a colon inside the user name can't shift the split.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  response_code = -1;
  body_too_long = false;
  header.clear();
  body.clear();
  cookie.clear();
  return 0;
}

int HttpConnect::CurlCleanup() {
  if (curl) {
    curl_easy_cleanup(curl);
    curl = nullptr;
  }
  return 0;
}

std::string HttpConnect::MakeUrl(const char* path) const {
  std::string url;
  if (host.compare(0, 4, "http") != 0) url = "http://";
  url += host;
  if (port != 80) {
    url += ':';
    url += std::to_string(port);
  }
  url += path ? path : "";
  return url;
}

void HttpConnect::ApplyCookie(const char* cookie_arg) {
  if (!cookie_arg) {
    // The connection's own captured cookie; empty right after CurlInit.
    if (!cookie.empty()) curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
  } else if (*cookie_arg) {
    curl_easy_setopt(curl, CURLOPT_COOKIE, cookie_arg);
  } else {
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  }
}

int HttpConnect::Transfer(bool post, const void* data, int length, const char* path,
                          const char* header_line, const char* cookie_arg, int timeout_ms) {
  if (!path || !curl) return -1;
  const std::string url = MakeUrl(path);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_slist* headers = nullptr;
  if (post) {
    // A POST without a body sends an empty one with Content-Length 0: under
    // HTTP/1.0 libcurl would otherwise refuse to send anything.
    static const char kEmpty[] = "";
    if (length > 0 && data) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(length));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
    } else {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kEmpty);
    }
    if (header_line && *header_line) {
      headers = curl_slist_append(nullptr, header_line);
      if (!headers) return -1;
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
  }
  ApplyCookie(cookie_arg);
#ifdef KXSDK_FUZZ_SEAM
  if (g_transfer_hook) g_transfer_hook(curl);
#endif
  const CURLcode rc = curl_easy_perform(curl);
  if (headers) {
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
  }
  return static_cast<int>(rc);
}

int HttpConnect::Get(const char* path, const char* header_line, const char* cookie_arg,
                     int timeout_ms) {
  (void)header_line;
  return Transfer(false, nullptr, 0, path, nullptr, cookie_arg, timeout_ms);
}

int HttpConnect::Gets(const char* path, const char* header_line, const char* cookie_arg,
                      int timeout_ms) {
  return Get(path, header_line, cookie_arg, timeout_ms);
}

int HttpConnect::Post(const void* data, int length, const char* path, const char* header_line,
                      const char* cookie_arg, int timeout_ms) {
  return Transfer(true, data, length, path, header_line, cookie_arg, timeout_ms);
}

int HttpConnect::Posts(const void* data, int length, const char* path, const char* header_line,
                       const char* cookie_arg, int timeout_ms) {
  return Post(data, length, path, header_line, cookie_arg, timeout_ms);
}

int HttpConnect::Request(const void* data, int length, int timeout_ms, int method,
                         std::string& reply, const char* path, const char* header_line,
                         const char* cookie_arg, size_t limit) {
  if (method < Get_ || method > Posts_) return -1;
  body_limit = limit;
  if (CurlInit() != 0) return -1;
  int rc = -1;
  switch (method) {
    case Get_: rc = Get(path, header_line, cookie_arg, timeout_ms); break;
    case Post_: rc = Post(data, length, path, header_line, cookie_arg, timeout_ms); break;
    case Gets_: rc = Gets(path, header_line, cookie_arg, timeout_ms); break;
    case Posts_: rc = Posts(data, length, path, header_line, cookie_arg, timeout_ms); break;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response_code = static_cast<int>(status);
  int result = -1;
  if (rc == 0) {
    // Handed over, not copied: a plate search's images can be 16 MiB each.
    reply.swap(body);
    result = 0;
  }
  std::string().swap(body);
  CurlCleanup();
  return result;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A byte a cookie pair may hold: visible ASCII other than the separators "," ";"
// and "\\" (the cookie-octet set, plus "=" and the double quote of a quoted value).
bool IsCookieByte(unsigned char c) { return c > 0x20 && c < 0x7F && c != ',' && c != ';' && c != '\\'; }

bool NameIsSetCookie(const std::string& line, size_t colon) {
  static const char kName[] = "set-cookie";
  if (colon != sizeof kName - 1) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

bool ExtractSetCookie(const std::string& line, std::string& out) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || !NameIsSetCookie(line, colon)) return false;
  const size_t end = line.find_first_of(";\r\n", colon + 1);
  std::string value = line.substr(colon + 1, end == std::string::npos ? std::string::npos
                                                                        : end - colon - 1);
  while (!value.empty() && IsBlank(value.back())) value.pop_back();
  size_t first = 0;
  while (first < value.size() && IsBlank(value[first])) ++first;
  if (first == value.size()) return false;
  for (size_t i = first; i < value.size(); ++i) {
    if (!IsCookieByte(static_cast<unsigned char>(value[i]))) return false;
  }
  out.swap(value);
  return true;
}

size_t writeBody(void* data, size_t size, size_t count, void* connection) {
  const size_t total = size * count;
  if (!connection) return total;
  HttpConnect* self = static_cast<HttpConnect*>(connection);
  if (total > self->body_limit || self->body.size() > self->body_limit - total) {
    // Over the limit: a short count makes libcurl abort the transfer, and nothing of
    // the body is kept.
    self->body_too_long = true;
    std::string().swap(self->body);
    return 0;
  }
  try {
    if (self->body.empty() && self->curl) {
      // Room for the whole body at once when the reply announced a length within the
      // limit: an image of many MiB then lands in one block instead of growing
      // through a dozen copies. A larger or missing length reserves nothing.
      curl_off_t announced = -1;
      if (curl_easy_getinfo(self->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
          announced > 0 && static_cast<unsigned long long>(announced) <= self->body_limit) {
        self->body.reserve(static_cast<size_t>(announced));
      }
    }
    self->body.append(static_cast<const char*>(data), total);
  } catch (...) {
    return 0;  // out of memory: abort the transfer
  }
  return total;
}

size_t writeHeader(void* data, size_t size, size_t count, void* connection) {
  const size_t total = size * count;
  if (!connection) return total;
  HttpConnect* self = static_cast<HttpConnect*>(connection);
  try {
    const std::string line(static_cast<const char*>(data), total);
    std::string value;
    if (ExtractSetCookie(line, value)) self->cookie = value;
    self->header += line;
  } catch (...) {
    return 0;
  }
  return total;
}

}  // namespace network
}  // namespace kxsdk
