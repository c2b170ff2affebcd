// HTTP exchange against the camera simulator: URLs, cookies, extra header line,
// Basic authentication, empty POST bodies, statuses and transport failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camera_simulator.h"
#include "network/http_connect.h"

namespace {

using kxsdk::network::ExtractSetCookie;
using kxsdk::network::HttpConnect;

TEST(HttpConnectUrl, PrefixAndPort) {
  struct Case {
    const char* host;
    int port;
    const char* url;
  } cases[] = {
      {"192.168.1.100", 80, "http://192.168.1.100/request.php"},
      {"192.168.1.100", 8080, "http://192.168.1.100:8080/request.php"},
      {"http://10.0.0.5", 80, "http://10.0.0.5/request.php"},
  };
  for (const Case& c : cases) {
    HttpConnect connection;
    connection.Connect(c.host, c.port, nullptr, nullptr, 5, 2);
    EXPECT_EQ(connection.MakeUrl("/request.php"), c.url) << c.host << ":" << c.port;
  }
}

// A found cookie is the value after the colon up to the first ';' or line end, keeping the blank
// after the colon when there is one; a refused line reports false.
TEST(HttpConnectCookie, SetCookieLines) {
  struct Case {
    const char* line;
    bool found;
    const char* cookie;
  } cases[] = {
      {"Set-Cookie: PHPSESSID=abc; path=/\r\n", true, " PHPSESSID=abc"},
      {"Set-Cookie: PHPSESSID=abc\r\n", true, " PHPSESSID=abc"},
      {"Set-Cookie: PHPSESSID=abc\n", true, " PHPSESSID=abc"},
      {"set-cookie: PHPSESSID=abc\r\n", true, " PHPSESSID=abc"},  // names ignore case
      {"SET-COOKIE:id=\"q\"; HttpOnly\r\n", true, "id=\"q\""},
      {"Content-Type: text/html\r\n", false, ""},
      // Only the header name counts, not the text anywhere in the line.
      {"X-Note: Set-Cookie injected\r\n", false, ""},
      {"X-Set-Cookie: a=b\r\n", false, ""},
      {"Set-Cookie2: a=b\r\n", false, ""},
      {"Set-Cookie", false, ""},
      {"Set-Cookie\r\n", false, ""},
      // Empty values and values outside the cookie grammar are refused.
      {"Set-Cookie: \r\n", false, ""},
      {"Set-Cookie: ;path=/\r\n", false, ""},
      {"Set-Cookie: a=b\rX-Injected: 1\r\n", true, " a=b"},  // cut at the bare CR
      {"Set-Cookie: a=b c\r\n", false, ""},
      {"Set-Cookie: a=\x01\r\n", false, ""},
      {"Set-Cookie: a=b\x7f\r\n", false, ""},
      {"Set-Cookie: a=\xc3\xa9\r\n", false, ""},
      {"Set-Cookie: a=b,c=d\r\n", false, ""},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a refused line leaves the output string exactly as it was.
    std::string cookie = "unchanged";
    EXPECT_EQ(ExtractSetCookie(c.line, cookie), c.found) << c.line;
    EXPECT_EQ(cookie, c.found ? c.cookie : "unchanged") << c.line;
  }
}

class HttpConnectSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    // "/raw" answers every request with the same body and two Set-Cookie lines, so each exchange
    // in these tests has cookies it could capture.
    sim.AddPathHandler("/raw", [](const camsim::RecordedRequest&, camsim::CameraSimulator&) {
      camsim::Reply reply;
      reply.body = "raw body";
      reply.headers = {{"Set-Cookie", "first=1; path=/"}, {"Set-Cookie", "second=2; path=/"}};
      return reply;
    }, camsim::CameraSimulator::PathAccess::Open);
  }
  // The body is passed with its explicit size, so embedded NUL bytes are sent too; the timeout is
  // 2000 and no cookie is passed.
  int Post(HttpConnect& c, const std::string& body, std::string& reply, const char* path,
           const char* header = nullptr, int method = HttpConnect::Post_) {
    return c.Request(body.data(), static_cast<int>(body.size()), 2000, method, reply, path,
                     header, nullptr);
  }
  camsim::CameraSimulator sim;
};

TEST_F(HttpConnectSim, PostSendsBodyHeaderLineAndBasicAuth) {
  HttpConnect c;
  c.Connect("127.0.0.1", sim.port(), "admin", "qelvo", 5, 2);
  std::string reply;
  // Five bytes with a NUL in the middle; a length taken from strlen would stop after "a".
  const std::string body("a\0b{}", 5);
  ASSERT_EQ(Post(c, body, reply, "/raw", "X-Extra: yes"), 0);
  EXPECT_EQ(reply, "raw body");
  EXPECT_EQ(c.GetResponseCode(), 200);
  EXPECT_EQ(c.GetCookie(), " second=2") << "the last Set-Cookie line wins";
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/raw");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[0].Header("X-Extra"), "yes");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic YWRtaW46cWVsdm8=");
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
}

// Only both credentials together turn on the Basic header; and an empty header-line argument adds
// no header line, which the X-Extra check confirms on every request.
TEST_F(HttpConnectSim, NoAuthUnlessUserAndPasswordBothGiven) {
  const char* pairs[][2] = {{"admin", ""}, {"", "qelvo"}, {nullptr, nullptr}};
  for (auto& pair : pairs) {
    HttpConnect c;
    c.Connect("127.0.0.1", sim.port(), pair[0], pair[1], 5, 2);
    std::string reply;
    ASSERT_EQ(Post(c, "x", reply, "/raw", ""), 0);
  }
  for (const auto& r : sim.Requests()) {
    EXPECT_FALSE(r.HasHeader("Authorization"));
    EXPECT_FALSE(r.HasHeader("X-Extra"));
  }
}

// Nothing one exchange set (credentials, cookie argument, the cookies "/raw" sets,
// header line, body, method) may show in the next exchange of the same object. Every case runs after every case; its request must be the same each time.
TEST_F(HttpConnectSim, AnExchangeCarriesNothingOfTheOneBefore) {
  struct Case {
    const char* user;
    const char* password;
    int method;
    const char* path;
    const char* body;
    const char* header_line;
    const char* cookie;
    const char* authorization;  // expected header value; "" for none
    const char* cookie_header;  // expected header value; "" for none
  } cases[] = {
      {"admin", "qelvo", HttpConnect::Post_, "/raw", "{\"a\":1}", "X-Extra: 1", " PHPSESSID=one",
       "Basic YWRtaW46cWVsdm8=", "PHPSESSID=one"},
      {"other", "pw", HttpConnect::Post_, "/raw", "x", nullptr, "", "Basic b3RoZXI6cHc=", ""},
      {nullptr, nullptr, HttpConnect::Get_, "/raw?q=1", nullptr, "X-Ignored: 1", nullptr, "", ""},
      {nullptr, nullptr, HttpConnect::Post_, "/raw", nullptr, nullptr, "", "", ""},
      {"admin", "qelvo", HttpConnect::Get_, "/raw", nullptr, nullptr, " PHPSESSID=two",
       "Basic YWRtaW46cWVsdm8=", "PHPSESSID=two"},
  };
  const size_t n = sizeof cases / sizeof cases[0];
  // Each run builds its own connection, performs one case's exchange against "/raw", checks the
  // reply, and returns the last request the simulator recorded. A null body is sent with length 0.
  auto run = [&](size_t i) {
    const Case& c = cases[i];
    HttpConnect connection;
    connection.Connect("127.0.0.1", sim.port(), c.user, c.password, 5, 2);
    std::string reply;
    const int length = c.body ? static_cast<int>(std::strlen(c.body)) : 0;
    EXPECT_EQ(connection.Request(c.body, length, 2000, c.method, reply, c.path, c.header_line,
                                 c.cookie),
              0)
        << "case " << i;
    EXPECT_EQ(reply, "raw body") << "case " << i;
    return sim.Requests().back();
  };
  // The first pass records each case's request as its reference and checks the expected headers;
  // the cookie argument " PHPSESSID=one" reads back as "PHPSESSID=one", and an empty or null
  // cookie argument leaves no Cookie header.
  std::vector<camsim::RecordedRequest> first(n);
  for (size_t i = 0; i < n; ++i) {
    first[i] = run(i);
    EXPECT_EQ(first[i].Header("Authorization"), cases[i].authorization) << "case " << i;
    EXPECT_EQ(first[i].Header("Cookie"), cases[i].cookie_header) << "case " << i;
  }
  // All 5 × 5 = 25 pairs: case `before` runs, then case i, whose method, path, full header set and
  // body must match its reference from the first pass.
  for (size_t before = 0; before < n; ++before) {
    for (size_t i = 0; i < n; ++i) {
      run(before);
      const camsim::RecordedRequest again = run(i);
      EXPECT_EQ(again.method, first[i].method) << "case " << i << " after " << before;
      EXPECT_EQ(again.path, first[i].path) << "case " << i << " after " << before;
      EXPECT_EQ(again.headers, first[i].headers) << "case " << i << " after " << before;
      EXPECT_EQ(again.body, first[i].body) << "case " << i << " after " << before;
    }
  }
}

// A null body of length 0 still makes a POST with an explicit Content-Length of 0 and an empty
// body.
TEST_F(HttpConnectSim, EmptyPostSendsContentLengthZero) {
  HttpConnect c;
  c.Connect("127.0.0.1", sim.port(), nullptr, nullptr, 5, 2);
  std::string reply;
  ASSERT_EQ(c.Request(nullptr, 0, 2000, HttpConnect::Post_, reply, "/raw", nullptr, nullptr), 0);
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
  EXPECT_TRUE(requests[0].body.empty());
}

// A cookie argument ends up in the Cookie header, checked by substring rather than exact value,
// and an empty argument on the next exchange sends no Cookie header at all.
TEST_F(HttpConnectSim, CookieArgumentIsSentAsGiven) {
  HttpConnect c;
  c.Connect("127.0.0.1", sim.port(), nullptr, nullptr, 5, 2);
  std::string reply;
  ASSERT_EQ(c.Request(nullptr, 0, 2000, HttpConnect::Get_, reply, "/raw", nullptr,
                      " PHPSESSID=xyz"),
            0);
  ASSERT_EQ(c.Request(nullptr, 0, 2000, HttpConnect::Get_, reply, "/raw", nullptr, ""), 0);
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_NE(requests[0].Header("Cookie").find("PHPSESSID=xyz"), std::string::npos);
  EXPECT_FALSE(requests[1].HasHeader("Cookie"));
}

TEST_F(HttpConnectSim, StatusesAndFailures) {
  HttpConnect c;
  c.Connect("127.0.0.1", sim.port(), nullptr, nullptr, 5, 2);

  // An error status is no failure here: the body is handed out with the status.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  std::string reply = "before";
  ASSERT_EQ(Post(c, "{}", reply, "/raw"), 0);
  EXPECT_EQ(c.GetResponseCode(), 404);
  EXPECT_NE(reply, "before");

  // Transport failures leave the reply as it was.
  reply = "before";
  sim.QueueFault({camsim::Fault::Kind::CloseWithoutReply, 0});
  EXPECT_EQ(Post(c, "{}", reply, "/raw"), -1);
  EXPECT_EQ(reply, "before");
  // The status drops back to 0 even though the exchange before it left 404.
  EXPECT_EQ(c.GetResponseCode(), 0);

  // The reply is held for 1500 while the request waits only 300, so the exchange times out with
  // -1.
  sim.QueueFault({camsim::Fault::Kind::Delay, 1500});
  EXPECT_EQ(c.Request("{}", 2, 300, HttpConnect::Post_, reply, "/raw", nullptr, nullptr), -1);
  EXPECT_EQ(reply, "before");

  // An unknown method sends nothing.
  const size_t sent = sim.Requests().size();
  // Method 9 is neither Post_ nor Get_ and nothing reaches the simulator; a null path also fails,
  // though its request count is not checked.
  EXPECT_EQ(Post(c, "{}", reply, "/raw", nullptr, 9), -1);
  EXPECT_EQ(sim.Requests().size(), sent);
  EXPECT_EQ(Post(c, "{}", reply, nullptr), -1);
}

// Each case adds its header lines to a "/raw" reply that also sends "/raw"'s own two cookies.
// Refused lines leave " second=2" as the last valid cookie, while the accepted lower-case line
// wins over both, so it is the last Set-Cookie line the exchange sees.
TEST_F(HttpConnectSim, HostileHeaderLinesNeverBecomeTheCookie) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* cookie;  // what the exchange captures
  } cases[] = {
      {"text in another header", {{"X-Note", "Set-Cookie injected"}}, " second=2"},
      {"value outside the grammar", {{"Set-Cookie", "evil=\x01x"}}, " second=2"},
      {"lower-case name", {{"set-cookie", "third=3; path=/"}}, " third=3"},
  };
  for (const Case& c : cases) {
    camsim::Fault fault(camsim::Fault::Kind::ExtraHeaders);
    fault.headers = c.headers;
    sim.QueueFault(fault);
    HttpConnect connection;
    connection.Connect("127.0.0.1", sim.port(), nullptr, nullptr, 5, 2);
    std::string reply;
    ASSERT_EQ(Post(connection, "{}", reply, "/raw"), 0) << c.name;
    EXPECT_EQ(connection.GetCookie(), c.cookie) << c.name;
  }
}

TEST_F(HttpConnectSim, BodyAboveTheLimitAbortsAndKeepsNothing) {
  HttpConnect c;
  c.Connect("127.0.0.1", sim.port(), nullptr, nullptr, 5, 2);
  // Passed as the last argument of Request: exactly this many bytes are accepted, one byte more
  // fails, and so does 8 × 1024 × 1024 = 8,388,608.
  const size_t limit = 100000;
  struct Case {
    size_t size;
    int result;
  } cases[] = {{limit, 0}, {limit + 1, -1}, {8 * 1024 * 1024, -1}};
  for (const Case& k : cases) {
    camsim::Fault fault(camsim::Fault::Kind::Oversized);
    fault.body_size = k.size;
    sim.QueueFault(fault);
    std::string reply = "before";
    EXPECT_EQ(c.Request("{}", 2, 5000, HttpConnect::Post_, reply, "/raw", nullptr, nullptr, limit),
              k.result)
        << k.size;
    // On failure the reply keeps "before", whose 6 bytes give the expected size; on success it
    // holds the whole body.
    EXPECT_EQ(reply.size(), k.result == 0 ? k.size : 6u) << k.size;
    EXPECT_EQ(c.BodyTooLong(), k.result != 0) << k.size;
  }
  // The default limit takes a few megabytes and no more.
  camsim::Fault fault(camsim::Fault::Kind::Oversized);
  // Without a limit argument the default applies, so one byte past kMaxReplyBytes fails as well.
  fault.body_size = kxsdk::network::kMaxReplyBytes + 1;
  sim.QueueFault(fault);
  std::string reply;
  EXPECT_EQ(Post(c, "{}", reply, "/raw"), -1);
}

TEST(HttpConnectRefused, ReplyUnchangedAndStatusZero) {
  int port;
  {
    // The simulator lives only inside this block, so its port is known but closed once the block
    // ends; the exchange is refused, returns -1, and leaves the reply and a status of 0.
    camsim::CameraSimulator sim;
    ASSERT_TRUE(sim.Start());
    port = sim.port();
  }  // stopped: nothing listens there now
  HttpConnect c;
  c.Connect("127.0.0.1", port, nullptr, nullptr, 5, 2);
  std::string reply = "before";
  EXPECT_EQ(c.Request("{}", 2, 2000, HttpConnect::Post_, reply, "/x", nullptr, nullptr), -1);
  EXPECT_EQ(reply, "before");
  EXPECT_EQ(c.GetResponseCode(), 0);
}

}  // namespace
