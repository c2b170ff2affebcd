#include "web_admission.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char kServedMethods[] = "GET, HEAD, POST";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "host[:port]", the host a name or an IPv4 literal or a bracketed IPv6 literal
// (kept with its brackets), the port 1 to 5 digits: false when malformed. The
// port is -1 when none is given.
bool SplitAuthority(const std::string& text, std::string* host, long* port) {
  std::size_t end;
  if (!text.empty() && text[0] == '[') {
    end = text.find(']');
    if (end == std::string::npos) return false;
    ++end;
  } else {
    end = text.find(':');
    if (end == std::string::npos) end = text.size();
  }
  *host = text.substr(0, end);
  if (host->empty() || host->find_first_of("/?#@\\ \t") != std::string::npos) return false;
  *port = -1;
  if (end == text.size()) return true;
  if (text[end] != ':') return false;
  const std::string digits = text.substr(end + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::atol(digits.c_str());
  return *port <= 65535;
}

// Whether an Origin's value is the http origin of the host and port of a Host
// header (the service serves plain http, so a port left out is 80 in both).
// "null" (a sandboxed page, a file, a redirect across sites) is nobody's origin.
bool SameOrigin(const std::string& origin, const std::string& host, long host_port) {
  static const char kScheme[] = "http://";
  if (::strncasecmp(origin.c_str(), kScheme, sizeof kScheme - 1) != 0) return false;
  std::string origin_host;
  long origin_port = -1;
  if (!SplitAuthority(origin.substr(sizeof kScheme - 1), &origin_host, &origin_port)) return false;
  return Lower(origin_host) == Lower(host) && (origin_port < 0 ? 80 : origin_port) == (host_port < 0 ? 80 : host_port);
}

// Whether a Content-Type is application/json, with parameters or without.
bool IsJsonType(const std::string& value) {
  static const char kJson[] = "application/json";
  const std::size_t at = value.find_first_not_of(" \t");
  if (at == std::string::npos || ::strncasecmp(value.c_str() + at, kJson, sizeof kJson - 1) != 0) return false;
  const std::size_t after = value.find_first_not_of(" \t", at + sizeof kJson - 1);
  return after == std::string::npos || value[after] == ';';
}

// Whether the request comes from this service's own origin: Host names this
// machine (or is absent) and Origin (when present) is the Host's.
bool FromThisService(const AdmissionRules& rules, const AdmissionHead& head) {
  if (head.hosts > 1 || head.origins > 1) return false;
  std::string host;
  long port = -1;
  if (head.hosts == 1 && (!SplitAuthority(head.host, &host, &port) || !NamesThisMachine(host, rules.own_names)))
    return false;
  // An origin is checked against the Host: without one it cannot be shown to be
  // this service's.
  if (head.origins == 1 && (head.hosts == 0 || !SameOrigin(head.origin, host, port))) return false;
  return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

Admission Refused(int status, const char* allow = "") {
  Admission admission;
  admission.status = status;
  admission.allow = allow;
  return admission;
}

// Whether a header name is a token (RFC 9110): one or more of the letters,
// digits and !#$%&'*+-.^_`|~.
bool IsToken(const char* name) {
  if (*name == '\0') return false;
  for (const char* at = name; *at != '\0'; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::strchr("!#$%&'*+-.^_`|~", c) == nullptr) return false;
  }
  return true;
}

}  // namespace

void AdmissionHead::Note(const char* key, const char* value, std::size_t max_body_bytes) {
  if (value == nullptr) value = "";
  if (!IsToken(key)) bad_name = true;
  line_bytes += std::strlen(key) + std::strlen(value) + 4;
  if (::strcasecmp(key, "Host") == 0) {
    ++hosts;
    host = value;
  } else if (::strcasecmp(key, "Origin") == 0) {
    ++origins;
    origin = value;
  } else if (::strcasecmp(key, "Content-Encoding") == 0) {
    encoded = true;
  } else if (::strcasecmp(key, "Transfer-Encoding") == 0) {
    chunked = true;
  } else if (::strcasecmp(key, "Content-Type") == 0) {
    ++types;
    type = value;
    const char* start = value + std::strspn(value, " \t");
    if (::strncasecmp(start, "multipart/", 10) == 0) multipart = true;
  } else if (::strcasecmp(key, "Content-Length") == 0) {
    // Digits only (the library refuses anything else itself); a number too long
    // to hold is over the bound too.
    std::size_t declared = 0;
    for (const char* at = value + std::strspn(value, " \t"); *at >= '0' && *at <= '9'; ++at) {
      declared = declared * 10 + static_cast<std::size_t>(*at - '0');
      if (declared > max_body_bytes) {
        too_large = true;
        break;
      }
    }
    if (!too_large) length = std::max(length, declared);
  }
}

bool DecodePath(const char* raw, std::string* path) {
  path->clear();
  for (const char* at = raw; *at != '\0'; ++at) {
    char c = *at;
    if (c == '%') {
      const int high = HexValue(at[1]);
      const int low = high < 0 ? -1 : HexValue(at[2]);
      if (low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      at += 2;
    }
    if (c == '\0') return false;
    path->push_back(c);
  }
  return true;
}

bool NamesThisMachine(const std::string& host, const std::vector<std::string>& own_names) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
  }
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  const std::string name = Lower(host);
  return name == "localhost" || Contains(own_names, name);
}

Admission Admit(const AdmissionRules& rules, const AdmissionHead& head, const std::string& method,
                const std::string& url) {
  // The request line: method, target and " HTTP/1.x" with its line end; and the
  // empty line.
  const std::size_t head_bytes = method.size() + 1 + url.size() + 11 + head.line_bytes + 2;
  if (rules.max_head_bytes != 0 && head_bytes > rules.max_head_bytes) return Refused(431);
  if (head.folded || head.bad_name) return Refused(400);
  if (!FromThisService(rules, head)) return Refused(403);
  const bool get_or_head = method == "GET" || method == "HEAD";
  if (!get_or_head && method != "POST") return Refused(405, kServedMethods);
  if (head.encoded || head.multipart) return Refused(415);
  if (head.too_large) return Refused(413);

  Admission admission;
  // The query is not part of the path.
  const std::string raw = url.substr(0, url.find('?'));
  if (!DecodePath(raw.c_str(), &admission.path)) return Refused(404);
  if (Contains(rules.paths, admission.path)) {
    const bool change = Contains(rules.change_paths, admission.path);
    if (change) {
      if (method != "POST") return Refused(405, "POST");
      if (head.types != 1 || !IsJsonType(head.type)) return Refused(415);
    }
    if (head.chunked) return Refused(411);
    admission.route = change ? Admission::Route::kChange : Admission::Route::kRead;
    return admission;
  }
  if (!get_or_head) return Refused(404);
  if (admission.path == "/") admission.path = "/index.html";
  admission.route = Admission::Route::kFile;
  return admission;
}
