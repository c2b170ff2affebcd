// The web server's admission rules: from a request's head, method and path alone
// (no socket, no state), whether it is served and how, or the status that refuses
// it. The server applies them before any of a body is read.
//
// In order, the first that applies:
// - 431: a head longer than the bound (the request line and the header lines as
//   sent with one blank after each colon);
// - 400: a header name that is not a token (a blank or tab before the colon, an
//   empty name, any separator or control byte: "Origin : null" must not pass as
//   a header other than Origin), or a header line folded onto the next line
//   (obsolete line folding, which the server finds; a joined line can change a
//   name such as Host);
// - 403: a second Host or Origin line; a Host that does not name this machine (an
//   address literal, "localhost" or one of its own names) or is malformed; an
//   Origin without a Host, or other than the Host's own http origin (port 80 when
//   none is given; "null" is nobody's);
// - 405: a method other than GET, HEAD and POST (Allow: the three);
// - 415: a Content-Encoding, or a multipart Content-Type;
// - 413: a Content-Length over the body bound;
// - for a path of the callback (compared exactly with the %-decoded path, query
//   left out): a change path takes only POST (else 405, Allow: POST) with exactly
//   one Content-Type, application/json with or without parameters (else 415); a
//   Transfer-Encoding gets 411 (a body must come with its length, so that its
//   share of the bodies' bound and its deadline hold from the head on);
// - any other path is a file: GET and HEAD only, else 404 ("/" is "/index.html");
//   a path with a bad escape or a NUL is 404 too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the head says, gathered from each header line with Note.
struct AdmissionHead {
  bool folded = false;     // a header line folded onto the next (set by the server)
  bool bad_name = false;   // a header name that is not a token
  // The header lines' bytes as "name: value" and a line end each.
  std::size_t line_bytes = 0;
  bool encoded = false;    // a Content-Encoding
  bool multipart = false;  // a Content-Type of multipart/..., in any case
  bool chunked = false;    // a Transfer-Encoding, of any value
  bool too_large = false;  // a Content-Length over the body bound
  std::size_t length = 0;  // the Content-Length, when within the bound
  // Each header line of these, counted, and the value of the last.
  int hosts = 0;
  std::string host;
  int origins = 0;
  std::string origin;
  int types = 0;
  std::string type;

  // Takes one header line (the name in any case, as the library hands it over:
  // with any blank before the colon kept).
  void Note(const char* key, const char* value, std::size_t max_body_bytes);
};

// The server's side of the rules.
struct AdmissionRules {
  std::size_t max_body_bytes = 0;
  // The largest head (0: any).
  std::size_t max_head_bytes = 0;
  // The machine's own names in lower case (beside address literals and
  // "localhost").
  std::vector<std::string> own_names;
  // The paths answered by the callback, and those of them that change something.
  std::vector<std::string> paths;
  std::vector<std::string> change_paths;
};

struct Admission {
  enum class Route { kRefused, kFile, kRead, kChange };
  Route route = Route::kRefused;
  int status = 0;             // for kRefused
  const char* allow = "";     // for a 405: the methods allowed
  std::string path;           // the decoded path ("/index.html" for "/")
};

Admission Admit(const AdmissionRules& rules, const AdmissionHead& head, const std::string& method,
                const std::string& url);

// The path with its %XX escapes decoded: false for a bad escape or a NUL.
bool DecodePath(const char* raw, std::string* path);
// Whether a Host's host part (brackets kept on an IPv6 literal) names this
// machine.
bool NamesThisMachine(const std::string& host, const std::vector<std::string>& own_names);
