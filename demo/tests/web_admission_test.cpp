// The web server's admission rules without sockets: a table of heads (method,
// path, header lines) and the status or route each gets; and the bodies' budget.
#include "web/web_admission.h"
#include "web/web_body_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One bound for two checks: the rules' largest body and the cap each header value is noted under.
// A Content-Length of 1048576 equals it and is admitted as kChange, while 2097152 gets 413.
constexpr std::size_t kBound = 1024 * 1024;

// The rules every table row is admitted under. Only /set_device_list is a change path; the other
// two listed paths read. Any other path is served as a file, so /GET_DEVICE_LIST, which differs
// only in case, comes out as kFile.
AdmissionRules Rules() {
  AdmissionRules rules;
  rules.max_body_bytes = kBound;
  rules.own_names = {"camhost.example.lan", "camhost", "camhost.local"};
  rules.paths = {"/get_device_list", "/set_device_list", "/get_device_status"};
  rules.change_paths = {"/set_device_list"};
  return rules;
}

// The head of header lines "Name: value\r\n...".
AdmissionHead HeadOf(const std::string& lines) {
  // The head starts empty, so an empty string gives a request without a Host line, which the host
  // table expects to be served.
  AdmissionHead head;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find("\r\n", at);
    if (end == std::string::npos) end = lines.size();
    // The name is everything before the first colon, kept as written, so "Origin : null" notes the
    // name "Origin " with its blank, as the header-name table needs.
    const std::string line = lines.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // Only blanks after the colon are skipped, so "Host: " notes an empty value. A line without
      // a colon is dropped.
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      head.Note(line.substr(0, colon).c_str(), value == std::string::npos ? "" : line.c_str() + value, kBound);
    }
    // Steps past the "\r\n". On a last line without one, end is lines.size() and at passes the
    // size, which ends the loop.
    at = end + 2;
  }
  return head;
}

// A status, or the route of a request admitted (a negative code).
constexpr int kFile = -1;
// Routes are negative so that no row's expected outcome can be mistaken for an HTTP status such as
// 403 or 405.
constexpr int kRead = -2;
constexpr int kChange = -3;

// A row is compared through one int: the route's negative code for an admitted request, the status
// for a refused one.
int Outcome(const Admission& admission) {
  switch (admission.route) {
    case Admission::Route::kFile: return kFile;
    case Admission::Route::kRead: return kRead;
    case Admission::Route::kChange: return kChange;
    // A refused admission breaks out and returns its status, for example 403, 411 or 415.
    case Admission::Route::kRefused: break;
  }
  return admission.status;
}

struct Row {
  std::string method;
  std::string url;
  std::string lines;  // header lines
  int outcome;
  // Compared only on rows expecting 405. The empty default is never checked for other statuses.
  const char* allow = "";  // for a 405
};

// Each row is admitted against a fresh copy of Rules(). The trace names the method, URL and header
// lines of any row that fails.
void Check(const std::vector<Row>& rows) {
  const AdmissionRules rules = Rules();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + row.url + " | " + row.lines);
    const Admission admission = Admit(rules, HeadOf(row.lines), row.method, row.url);
    EXPECT_EQ(Outcome(admission), row.outcome);
    if (row.outcome == 405) {
      EXPECT_STREQ(admission.allow, row.allow);
    }
  }
}

// Host must name this machine, Origin must be the Host's own http origin: on a
// file and on a read path alike.
TEST(WebAdmission, HostAndOrigin) {
  // served means admitted. A refusal is expected as 403 on either path.
  struct Case {
    std::string lines;
    bool served;
  };
  // Rows include an absent Host (the empty line), which is served, and an Origin without any Host,
  // which is refused. An Origin on the default port must match a Host on port 80, but not a Host
  // on 8080.
  const std::vector<Case> cases = {
      {"Host: 127.0.0.1", true},
      {"Host: 10.1.2.3:8080", true},
      {"Host: [::1]:8080", true},
      {"Host: [fe80::1]", true},
      {"Host: localhost:80", true},
      {"Host: LocalHost", true},
      {"Host: camhost.example.lan:8080", true},
      {"Host: camhost", true},
      {"Host: CAMHOST.local:8080", true},
      {"", true},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080", true},
      {"Host: localhost\r\nOrigin: http://LOCALHOST:80", true},
      {"Host: 127.0.0.1:80\r\nOrigin: http://127.0.0.1", true},
      {"Host: [::1]:8080\r\nOrigin: http://[::1]:8080", true},
      {"Host: rebind.example:8080", false},
      {"Host: 127.0.0.1.rebind.example", false},
      {"Host: localhost.rebind.example", false},
      {"Host: camhost.rebind.example", false},
      {"Host: 127.0.0.1:8080:80", false},
      {"Host: 127.0.0.1:99999", false},
      {"Host: [::1", false},
      {"Host: [rebind.example]", false},
      {"Host: user@127.0.0.1", false},
      {"Host: ", false},
      {"Host: 127.0.0.1\r\nHost: rebind.example", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://rebind.example:8080", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8081", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: https://127.0.0.1:8080", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: null", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080/page", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080", false},
      {"Origin: http://127.0.0.1", false},
  };
  // Each case becomes two rows, a file path expecting kFile and a read path expecting kRead, so
  // both routes keep the same Host and Origin rules.
  std::vector<Row> rows;
  for (const Case& c : cases) {
    rows.push_back({"GET", "/page.html", c.lines, c.served ? kFile : 403});
    rows.push_back({"GET", "/get_device_list", c.lines, c.served ? kRead : 403});
  }
  Check(rows);
}

// Methods, encodings, types and sizes, from the head alone; the change path takes
// POST with one JSON type; a Transfer-Encoding on a path of the callback is 411.
TEST(WebAdmission, MethodTypeSizeAndEncoding) {
  // half is 524288, half of kBound, so these rows are refused by method or type rather than by
  // size.
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string half = "Content-Length: 524288\r\n";
  std::vector<Row> rows;
  // Every method other than GET, HEAD and POST gets 405 on the change path with the Allow "GET,
  // HEAD, POST". GET and HEAD further down get Allow "POST".
  for (const char* method : {"PUT", "PATCH", "DELETE", "OPTIONS", "PRI", "CONNECT", "TRACE", "FOO"})
    rows.push_back({method, "/set_device_list", host + json + half, 405, "GET, HEAD, POST"});
  const std::vector<Row> more = {
      {"POST", "/set_device_list", host + json + "Content-Length: 2097152\r\n", 413},
      {"POST", "/set_device_list", host + json + "Content-Length: 99999999999999999999999\r\n", 413},
      {"POST", "/set_device_list", host + json + "Content-Length: 1048576\r\n", kChange},
      {"POST", "/set_device_list", host + json + "Content-Encoding: gzip\r\n" + half, 415},
      {"POST", "/set_device_list", host + json + "content-encoding: identity\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: Multipart/Form-Data; boundary=B\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: multipart/mixed; boundary=B\r\nTransfer-Encoding: chunked\r\n",
       415},
      {"POST", "/set_device_list", host + "Content-Type: text/plain;charset=UTF-8\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: application/x-www-form-urlencoded\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: application/jsonp\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: application/json-patch+json\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: text/json\r\n" + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: \r\n" + half, 415},
      {"POST", "/set_device_list", host + half, 415},
      {"POST", "/set_device_list", host + json + json + half, 415},
      {"POST", "/set_device_list", host + "Content-Type: application/json; charset=utf-8\r\n" + half, kChange},
      {"POST", "/set_device_list", host + "Content-Type:  APPLICATION/JSON \r\n" + half, kChange},
      {"GET", "/set_device_list", host + json + half, 405, "POST"},
      {"HEAD", "/set_device_list", host + json, 405, "POST"},
      {"POST", "/set_device_list", "Host: evil.example\r\n" + json + half, 403},
      {"POST", "/set_device_list", host + "Origin: http://evil.example\r\n" + json + half, 403},
      {"POST", "/set_device_list", host + json + "Transfer-Encoding: chunked\r\n", 411},
      {"POST", "/set_device_list", host + json + "Transfer-Encoding: identity\r\n" + half, 411},
      {"GET", "/get_device_list", host + "Transfer-Encoding: chunked\r\n", 411},
      {"POST", "/get_device_status", host + half, kRead},
      {"HEAD", "/get_device_status", host, kRead},
      {"GET", "/get_device_list?x=1", host, kRead},
      {"GET", "/GET_DEVICE_LIST", host, kFile},
      {"GET", "/get_device_list%00", host, 404},
      {"GET", "/%zz", host, 404},
      {"POST", "/index.html", host + json + half, 404},
      {"GET", "/", host, kFile},
      {"GET", "/index.html", host + "Transfer-Encoding: chunked\r\n", kFile},
  };
  // The method rows come first in the table, then the other rows, all checked in one pass.
  rows.insert(rows.end(), more.begin(), more.end());
  Check(rows);
  // folded is set on the head directly, not from the lines, so a well-formed Host still ends in
  // 400.
  AdmissionHead folded = HeadOf(host);
  folded.folded = true;
  EXPECT_EQ(Admit(Rules(), folded, "GET", "/index.html").status, 400);
  // The root path is admitted as a file with its path rewritten to /index.html.
  const Admission root = Admit(Rules(), HeadOf(host), "GET", "/");
  EXPECT_EQ(root.path, "/index.html");
  // The path is percent-decoded before it is matched: %5f and %5F both become '_', so the escaped
  // name reaches the read route under its plain path.
  const Admission escaped = Admit(Rules(), HeadOf(host), "GET", "/get%5fdevice%5Flist");
  EXPECT_EQ(Outcome(escaped), kRead);
  EXPECT_EQ(escaped.path, "/get_device_list");
}

// A header name that is not a token gets 400 whatever it would have passed as,
// given as the library hands it over (a blank before the colon kept): spaced
// names that would otherwise slip past the Origin, Host and type rules, tabs,
// separators, control bytes and an empty name. Token names of every allowed
// byte pass.
TEST(WebAdmission, HeaderNamesMustBeTokens) {
  // Each bad name follows or stands beside headers that would otherwise pass, so 400 comes from
  // the name alone. A spaced "Host : evil.example" is refused even after a good Host line.
  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string half = "Content-Length: 524288\r\n";
  // The last two rows show that token names, including every allowed punctuation byte and digits
  // and letters of both cases, change nothing: the request keeps its route.
  const std::vector<Row> rows = {
      {"POST", "/set_device_list", host + "Origin : null\r\n" + json + half, 400},
      {"POST", "/set_device_list", host + "Origin\t: null\r\n" + json + half, 400},
      {"POST", "/set_device_list", host + "Origin : http://evil.example\r\n" + json + half, 400},
      {"POST", "/set_device_list", "Host : evil.example\r\n" + json + half, 400},
      {"POST", "/set_device_list", host + "Host : evil.example\r\n" + json + half, 400},
      {"POST", "/set_device_list", host + json + "Content-Type : text/plain\r\n" + half, 400},
      {"POST", "/set_device_list", host + "Content-Type : text/plain\r\n" + half, 400},
      {"POST", "/set_device_list", host + json + "Content-Length : 2097152\r\n", 400},
      {"POST", "/set_device_list", host + json + "Transfer-Encoding : chunked\r\n", 400},
      {"GET", "/get_device_list", host + "X(a): b\r\n", 400},
      {"GET", "/get_device_list", host + "X/a: b\r\n", 400},
      {"GET", "/get_device_list", host + "X\"a: b\r\n", 400},
      {"GET", "/get_device_list", host + "X\x01" "a: b\r\n", 400},
      {"GET", "/get_device_list", host + "X\x7f" "a: b\r\n", 400},
      {"GET", "/get_device_list", host + "X\xc3\xa4: b\r\n", 400},
      {"GET", "/get_device_list", host + ": b\r\n", 400},
      {"GET", "/index.html", host + "X a: b\r\n", 400},
      {"GET", "/get_device_list", host + "!#$%&'*+-.^_`|~09azAZ: b\r\n", kRead},
      {"POST", "/set_device_list", host + json + half + "X-Requested-With: x\r\n", kChange},
  };
  Check(rows);
}

// The bodies' budget: the whole bound and each address's share; what a body gives
// back can be taken again.
TEST(WebAdmission, BodyBudgetHoldsItsBounds) {
  // BodyBudget(16, 8): a whole bound of 16 and a share of 8 per address. With a1 at 5, a2 asking 4
  // would bring "a" to 9, so it is refused and a2 stays 0. Asking 3 brings "a" to 8.
  BodyBudget budget(16, 8);
  std::size_t a1 = 0, a2 = 0, b = 0, c = 0;
  EXPECT_TRUE(budget.Hold("a", &a1, 5));
  EXPECT_TRUE(budget.Hold("a", &a1, 3));  // less: nothing changes
  EXPECT_EQ(a1, 5u);
  EXPECT_FALSE(budget.Hold("a", &a2, 4)) << "past the address's share";
  EXPECT_EQ(a2, 0u);
  EXPECT_TRUE(budget.Hold("a", &a2, 3));
  EXPECT_TRUE(budget.Hold("b", &b, 8));
  // "a" with 8 and "b" with 8 fill all 16, so one more byte for "c" is refused although "c" holds
  // nothing.
  EXPECT_FALSE(budget.Hold("c", &c, 1)) << "past the whole bound";
  EXPECT_EQ(budget.Held(), 16u);
  // Release zeroes the holder's counter and returns its 5, leaving "a" with a2's 3 and the total
  // at 11. That room lets "c" then take 5 and bring the total back to 16.
  budget.Release("a", &a1);
  EXPECT_EQ(a1, 0u);
  EXPECT_EQ(budget.HeldBy("a"), 3u);
  EXPECT_TRUE(budget.Hold("c", &c, 5));
  budget.Release("a", &a2);
  budget.Release("b", &b);
  budget.Release("c", &c);
  EXPECT_EQ(budget.Held(), 0u);
  EXPECT_EQ(budget.HeldBy("a"), 0u);
}

}  // namespace
