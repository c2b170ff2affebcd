// Tests of the camera simulator on its own, spoken to over real sockets (httplib's
// client or raw bytes): the "user_info" cipher, both logins and the session
// cookie, the re-login triggers, faults, configuration store, request recording
// and dispatch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "sim_httplib.h"

namespace camsim {
namespace {

using Options = CameraSimulator::Options;

// Raw bytes of one of the re-login texts, compared bytewise with reply bodies.
const char kGb2312Relogin[] = "\xD6\xD8\xD0\xC2\xB5\xC7\xC2\xBC";
const char kFormType[] = "application/x-www-form-urlencoded";  // what libcurl sends

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a NUL, hence the buffer size. It
// returns the count without the NUL: standard alphabet, padded, no line breaks. For example, 19
// bytes become 28 characters.
std::string Base64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// The SDK's side of the login cipher, written here from OpenSSL primitives.
std::string EncryptUserInfo(const std::string& text, const std::string& passphrase,
                            const std::string& nonce8) {
  // Only the first 16 passphrase bytes form the seed, zero-padded when shorter. A longer
  // passphrase therefore gives the same key as its first 16 bytes.
  unsigned char seed[16] = {0};
  std::memcpy(seed, passphrase.data(), std::min<size_t>(passphrase.size(), 16));
  unsigned char key[16];
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The key is the seed encrypted with AES-128-ECB under itself. Padding is off, so exactly one
  // 16-byte block comes out.
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, seed, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, key, &n, seed, 16);
  // The CTR counter block is the 8-byte nonce followed by 8 zero bytes.
  unsigned char counter[16] = {0};
  std::memcpy(counter, nonce8.data(), 8);
  // CTR is a stream mode, so the ciphertext is as long as the text. Empty text skips the update
  // and yields only the nonce.
  std::string cipher(text.size(), '\0');
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, counter);
  if (!text.empty()) {
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&cipher[0]), &n,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }
  EVP_CIPHER_CTX_free(ctx);
  // The nonce travels in the clear ahead of the ciphertext. An 11-byte text becomes 19 bytes, then
  // 28 Base64 characters.
  return Base64(nonce8 + cipher);
}

std::string LoginBody(const std::string& user_info) {
  // user_info goes in without escaping; Base64 output contains no quote or backslash.
  return "{\"type\":\"login\",\"module\":\"BUS_WEB_REQUEST\",\"user_info\":\"" + user_info + "\"}";
}

// The kind-1 login text as jsoncpp's styled writer forms it.
std::string LoginCheckBody(const std::string& user, const std::string& password) {
  // Insertion order does not matter: the styled writer prints keys sorted, so "password" comes
  // first.
  Json::Value root;
  root["user"] = user;
  root["password"] = password;
  return root.toStyledString();
}

Json::Value ParseJson(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Parse errors are ignored, so a caller sees a value without the fields it expects, and its
  // comparison fails.
  reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  return root;
}

// Sends `request` as it is and returns every byte received until the server closes.
std::string RawExchange(int port, const std::string& request) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // A 5-second receive timeout keeps a server that never closes from hanging the test.
  timeval timeout{5, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(sock, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(got));
  }
  ::close(sock);
  return reply;
}

// Only checks whether a connection is accepted; nothing is sent.
bool PortAcceptsConnections(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(sock);
  return ok;
}

// A started simulator and a few requests shaped like the SDK's. Every camera
// gets a "getEcho" handler that answers with a marker and counts its calls.
class SimulatorTest : public ::testing::Test {
 protected:
  // Each call replaces the previous simulator, but echo_calls_ keeps counting across calls. The
  // handler is added before Start, echoes the request's "body" under body.echo with state 200, and
  // counts every request that reaches it.
  void StartCamera(Options options = Options()) {
    sim_ = std::make_unique<CameraSimulator>(options);
    sim_->AddJsonHandler("getEcho", [this](const JsonRequest& request, CameraSimulator&) {
      ++echo_calls_;
      Json::Value root;
      root["type"] = request.type;
      root["state"] = 200;
      root["body"]["echo"] = request.root["body"];
      Reply reply;
      reply.body = Json::writeString(Json::StreamWriterBuilder(), root);
      return reply;
    });
    ASSERT_TRUE(sim_->Start());
    ASSERT_GT(sim_->port(), 0);
  }

  httplib::Client Client() const {
    // A fresh client per request with a 5-second read timeout, so no connection state is shared
    // between posts.
    httplib::Client client(sim_->host(), sim_->port());
    client.set_read_timeout(std::chrono::seconds(5));
    return client;
  }

  // POST with optional Basic authentication and cookie text, as the SDK sends them.
  httplib::Result Post(const std::string& path, const std::string& body, const std::string& cookie = "",
                       const std::string& password = "qelvo", bool basic = true) const {
    // Basic authentication is always for user admin, and only the password varies. A Cookie header
    // is added only for non-empty text.
    httplib::Headers headers;
    if (basic) headers.emplace("Authorization", "Basic " + Base64("admin:" + password));
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return Client().Post(path.c_str(), headers, body, kFormType);
  }

  // Logs in by the JSON login; returns the cookie text the SDK would send back
  // (a blank, then name=value).
  std::string LoginKind2() {
    // Sent with no cookie and no Basic authentication, like the SDK's first login. Set-Cookie is
    // cut at the first ';', dropping "path=/".
    auto result = Post("/request.php", LoginBody(EncryptUserInfo("admin:qelvo", "hollow47", "12345678")),
                       "", "", false);
    EXPECT_TRUE(result);
    if (!result) return std::string();
    const std::string line = result->get_header_value("Set-Cookie");
    return " " + line.substr(0, line.find(';'));
  }

  std::unique_ptr<CameraSimulator> sim_;
  // Atomic because the handler runs on the simulator's server threads while tests read it.
  std::atomic<int> echo_calls_{0};
};

// Its body {"x":1} comes back as body.echo.x, which tests check equals 1.
const char kEcho[] = "{\"type\":\"getEcho\",\"module\":\"BUS_WEB_REQUEST\",\"body\":{\"x\":1}}";

TEST(DecryptUserInfoTest, KnownAnswersAndMalformedInput) {
  const struct {
    const char* base64;
    const char* plain;
  } cases[] = {
      {"BQAAAAcAAABOnvEX4Ewxs59DwQ==", "admin:qelvo"},
      {"BQAAAAcAAAA=", ""},                                            // nonce only
      {"BQAAAAcAAAAfy65NukN24csMz+WWB33Rtg==", "0123456789abcdefg"},  // crosses a block
      {"", ""},
      {"BQAAAAc=", ""},                      // shorter than the nonce
      {"BQAAAAcAAABOnvEX4Ewxs59DwQ=", ""},   // length not a multiple of 4
      {"BQAAAAcAAABOnvEX4Ewxs59DwQ", ""},    // padding left out
      {"BQAAAAcAAABOnvEX 4Ewxs59DwQ==", ""}, // blank inside
      {"BQAAAAcAAABOnvEX4Ewxs59D=Q==", ""},  // "=" before the end
      {"BQAAAAcAAABOnvEX4Ewxs59DwQ-_", ""},  // URL-safe alphabet
  };
  for (const auto& c : cases) {
    // Each malformed input listed, and anything shorter than the 8-byte nonce, decrypts to an
    // empty string rather than partial text.
    EXPECT_EQ(CameraSimulator::DecryptUserInfo(c.base64, "hollow47"), c.plain) << c.base64;
  }
  // With a passphrase differing in one byte, the known ciphertext no longer decrypts to the
  // original text.
  EXPECT_NE(CameraSimulator::DecryptUserInfo("BQAAAAcAAABOnvEX4Ewxs59DwQ==", "hollow48"), "admin:qelvo");
}

TEST(DecryptUserInfoTest, ReadsWhatOpenSslCtrProducesAtEveryLength) {
  const std::string nonce("\x01\xff\x00\x7f\x80\x10\x20\xfe", 8);
  // Lengths around the 16-byte block size, plus a nonce containing 0x00 and 0xff, check
  // multi-block counters and binary nonce handling.
  for (size_t length : {1u, 15u, 16u, 17u, 32u, 33u, 97u}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    EXPECT_EQ(CameraSimulator::DecryptUserInfo(EncryptUserInfo(text, "hollow47", nonce), "hollow47"), text)
        << length;
  }
  // Only the first 16 passphrase bytes form the key.
  const std::string sealed = EncryptUserInfo("admin:qelvo", "0123456789abcdef", nonce);
  // Extra passphrase bytes past 16 are ignored, while a 15-byte passphrase gives a different key.
  EXPECT_EQ(CameraSimulator::DecryptUserInfo(sealed, "0123456789abcdefEXTRA"), "admin:qelvo");
  EXPECT_NE(CameraSimulator::DecryptUserInfo(sealed, "0123456789abcde"), "admin:qelvo");
}

TEST_F(SimulatorTest, Kind2LoginSetsCookieThatLaterRequestsNeedWithBasicAuth) {
  StartCamera();
  auto refused = Post("/request.php", LoginBody(EncryptUserInfo("admin:wrong", "hollow47", "abcdefgh")),
                      "", "", false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 200);
  // A refused JSON login still answers HTTP 200; the refusal is state 401 in the body, with no
  // cookie set and no login counted.
  EXPECT_EQ(ParseJson(refused->body)["state"].asInt(), 401);
  EXPECT_FALSE(refused->has_header("Set-Cookie"));
  EXPECT_EQ(sim_->Kind2Logins(), 0);

  auto login = Post("/request.php", LoginBody(EncryptUserInfo("admin:qelvo", "hollow47", "abcdefgh")),
                    "", "", false);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(ParseJson(login->body)["state"].asInt(), 200);
  const std::string set_cookie = login->get_header_value("Set-Cookie");
  // The cookie line must start with "PHPSESSID=" and end with "; path=/"; the size check keeps the
  // substr below in range.
  ASSERT_EQ(set_cookie.rfind("PHPSESSID=", 0), 0u) << set_cookie;
  ASSERT_GE(set_cookie.size(), std::string("PHPSESSID=x; path=/").size());
  EXPECT_EQ(set_cookie.substr(set_cookie.size() - 8), "; path=/");
  EXPECT_EQ(sim_->Kind2Logins(), 1);
  const std::string cookie = " " + set_cookie.substr(0, set_cookie.find(';'));

  const struct {
    const char* what;
    std::string cookie;
    std::string password;
    bool basic;
    int status;
    bool reaches_handler;
  } cases[] = {
      {"cookie and Basic", cookie, "qelvo", true, 200, true},
      {"among other cookies", " a=b; " + cookie.substr(1) + " ;c=d", "qelvo", true, 200, true},
      {"no cookie", "", "qelvo", true, 200, false},
      {"unknown cookie", " PHPSESSID=forged", "qelvo", true, 200, false},
      {"cookie of another name", " OTHER=" + cookie.substr(11), "qelvo", true, 200, false},
      {"no Basic", cookie, "qelvo", false, 401, false},
      {"wrong Basic", cookie, "qelvO", true, 401, false},
  };
  for (const auto& c : cases) {
    const int calls_before = echo_calls_;
    auto result = Post("/request.php", kEcho, c.cookie, c.password, c.basic);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
    EXPECT_EQ(echo_calls_ - calls_before, c.reaches_handler ? 1 : 0) << c.what;
    // A 200 that did not reach the handler must be the state-800 re-login answer.
    if (c.status == 200 && !c.reaches_handler) {
      EXPECT_NE(result->body.find("\"state\":800"), std::string::npos) << c.what << ": " << result->body;
    }
  }

  // A second login gets a cookie of its own; logging out ends only that one.
  const std::string second = LoginKind2();
  EXPECT_NE(second, cookie);
  // Logging out with the first cookie ends only that session. The first cookie then gets state
  // 800, while the second still echoes.
  auto logout = Post("/request.php", "{\"type\":\"logout\",\"module\":\"BUS_WEB_REQUEST\"}", cookie);
  ASSERT_TRUE(logout);
  EXPECT_EQ(ParseJson(logout->body)["state"].asInt(), 200);
  EXPECT_EQ(sim_->Logouts(), 1);
  EXPECT_NE(Post("/request.php", kEcho, cookie)->body.find("\"state\":800"), std::string::npos);
  EXPECT_EQ(ParseJson(Post("/request.php", kEcho, second)->body)["body"]["echo"]["x"].asInt(), 1);
}

TEST_F(SimulatorTest, Kind1LoginCheckLetsBasicAuthAloneThrough) {
  Options options;
  options.kind = CameraKind::Kind1Only;
  StartCamera(options);
  // Before any login a kind-1 camera asks for one in HTML.
  auto before = Post("/request.php", kEcho);
  ASSERT_TRUE(before);
  EXPECT_NE(before->body.find("Please log in"), std::string::npos);

  const struct {
    const char* what;
    std::string body;
  } refused[] = {
      {"wrong password", LoginCheckBody("admin", "qelvO")},
      {"wrong user", LoginCheckBody("Admin", "qelvo")},
      {"not JSON", "user=admin&password=qelvo"},
      {"numbers", "{\"user\":1,\"password\":2}"},
  };
  for (const auto& c : refused) {
    auto result = Post("/logincheck.php", c.body, "", "", false);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, 403) << c.what;
  }
  EXPECT_EQ(sim_->Kind1Logins(), 0);

  auto login = Post("/logincheck.php", LoginCheckBody("admin", "qelvo"), "", "", false);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_EQ(sim_->Kind1Logins(), 1);
  // After the form login, Basic authentication alone passes without any cookie, but a wrong
  // password still gets 401.
  EXPECT_EQ(Post("/request.php", kEcho)->status, 200);
  EXPECT_EQ(echo_calls_, 1);
  EXPECT_EQ(Post("/request.php", kEcho, "", "wrong")->status, 401);
}

TEST_F(SimulatorTest, Kind1OnlyCameraAnswersJsonLoginWithoutCookie) {
  const struct {
    Kind1JsonLoginAnswer answer;
    int status;
  } cases[] = {{Kind1JsonLoginAnswer::NotFound, 404}, {Kind1JsonLoginAnswer::OkWithoutCookie, 200}};
  for (const auto& c : cases) {
    Options options;
    options.kind = CameraKind::Kind1Only;
    options.kind1_json_login = c.answer;
    // Each case starts a new simulator, replacing the previous one. Either answer comes without a
    // cookie and counts no kind-2 login.
    StartCamera(options);
    auto result = Post("/request.php", LoginBody(EncryptUserInfo("admin:qelvo", "hollow47", "12345678")),
                       "", "", false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_FALSE(result->has_header("Set-Cookie"));
    if (c.status == 200) {
      EXPECT_EQ(ParseJson(result->body)["state"].asInt(), 200);
    }
    EXPECT_EQ(sim_->Kind2Logins(), 0);
  }
}

TEST_F(SimulatorTest, ExpiredLoginIsAnsweredWithTheChosenTrigger) {
  const struct {
    ReloginTrigger trigger;
    std::string text;
  } cases[] = {
      {ReloginTrigger::PleaseLogIn, "Please log in"},
      {ReloginTrigger::Gb2312Relogin, kGb2312Relogin},
      {ReloginTrigger::State800, "\"state\":800"},
  };
  StartCamera();
  for (const auto& c : cases) {
    const std::string cookie = LoginKind2();
    // The form login makes the cookieless post below a valid request until the expiry.
    ASSERT_EQ(Post("/logincheck.php", LoginCheckBody("admin", "qelvo"), "", "", false)->status, 200);
    EXPECT_EQ(Post("/request.php", kEcho, cookie)->status, 200);
    const int calls = echo_calls_;

    // One call ends both the cookie session and the kind-1 login: with or without the cookie, the
    // reply is HTTP 200 with the trigger text, and the handler is not called.
    sim_->ExpireLogin(c.trigger);
    // Both the cookie and the kind-1 login are gone.
    for (const std::string& sent : {cookie, std::string()}) {
      auto result = Post("/request.php", kEcho, sent);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 200);
      EXPECT_NE(result->body.find(c.text), std::string::npos) << result->body;
    }
    EXPECT_EQ(echo_calls_, calls);
    if (c.trigger == ReloginTrigger::State800) {
      // The state-800 answer keeps the request's type and an object body, shaped like a normal
      // reply.
      const Json::Value reply = ParseJson(Post("/request.php", kEcho, cookie)->body);
      EXPECT_EQ(reply["type"].asString(), "getEcho");
      EXPECT_TRUE(reply["body"].isObject());
    }
    // A new login works again.
    EXPECT_EQ(ParseJson(Post("/request.php", kEcho, LoginKind2())->body)["body"]["echo"]["x"].asInt(), 1);
  }
}

TEST_F(SimulatorTest, EachFaultHitsOnlyTheNextRequest) {
  StartCamera();
  const std::string cookie = LoginKind2();
  // Built by hand, so the exact reply bytes can be checked, including none at all. The cookie's
  // leading blank gives "Cookie: PHPSESSID=...".
  const std::string echo_request = "POST /request.php HTTP/1.0\r\nAuthorization: Basic " +
                                   Base64("admin:qelvo") + "\r\nCookie:" + cookie +
                                   "\r\nContent-Length: " + std::to_string(std::strlen(kEcho)) +
                                   "\r\n\r\n" + kEcho;
  const struct {
    const char* what;
    Fault fault;
    std::string status_line;  // empty: no byte at all
    std::string body;
  } cases[] = {
      {"close", {Fault::Kind::CloseWithoutReply, 0}, "", ""},
      {"404", {Fault::Kind::NotFound, 0}, "HTTP/1.1 404 ", "404 Not Found"},
      {"not JSON", {Fault::Kind::NotJson, 0}, "HTTP/1.1 200 ", "<html>not json</html>"},
      {"delay", {Fault::Kind::Delay, 300}, "HTTP/1.1 200 ", "\"echo\""},
  };
  for (const auto& c : cases) {
    sim_->ClearRequests();
    sim_->QueueFault(c.fault);
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = RawExchange(sim_->port(), echo_request);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (c.status_line.empty()) {
      EXPECT_EQ(reply.size(), 0u) << c.what;
    } else {
      EXPECT_EQ(reply.rfind(c.status_line, 0), 0u) << c.what << ": " << reply;
      // Every faulted reply closes the connection.
      EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << c.what;
      EXPECT_NE(reply.find(c.body), std::string::npos) << c.what << ": " << reply;
    }
    // Faults other than Delay have delay_ms 0, so only the delay case is held to at least 300 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(c.fault.delay_ms)) << c.what;
    // The faulted request is recorded like any other, and the next one is served.
    ASSERT_EQ(sim_->Requests().size(), 1u) << c.what;
    EXPECT_EQ(sim_->Requests()[0].body, kEcho) << c.what;
    EXPECT_NE(RawExchange(sim_->port(), echo_request).find("\"echo\""), std::string::npos) << c.what;
  }

  // Queued faults are taken in order, one per request.
  sim_->QueueFault({Fault::Kind::NotJson, 0});
  sim_->QueueFault({Fault::Kind::NotFound, 0});
  EXPECT_EQ(Post("/request.php", kEcho, cookie)->body, "<html>not json</html>");
  EXPECT_EQ(Post("/request.php", kEcho, cookie)->status, 404);
  EXPECT_EQ(ParseJson(Post("/request.php", kEcho, cookie)->body)["state"].asInt(), 200);
}

TEST_F(SimulatorTest, RecordsRequestsByteForByteWithHeadersInArrivalOrder) {
  StartCamera();
  // The explicit length keeps the embedded NUL and matches the Content-Length header below.
  const std::string body("{\"type\":\"x\"}\0\x01\xff tail", 19);
  // Headers are out of alphabetical order and have extra blanks. The record keeps arrival order
  // and names as sent, and trims blanks around values.
  const std::string request = "POST /cgi/set.php?a=1&b=2 HTTP/1.0\r\n"
                              "Zulu: last letter first\r\n"
                              "Host: 127.0.0.1\r\n"
                              "Cookie:  PHPSESSID=abc\r\n"
                              "alpha:   blanks around   \r\n"
                              "Content-Length: 19\r\n"
                              "\r\n" + body;
  RawExchange(sim_->port(), request);
  httplib::Headers headers{{"X-Sdk", "1"}};
  std::string all_bytes;
  // Every byte value from 0 to 255, so the record must keep binary bodies unchanged.
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  Client().Post("/upload", headers, all_bytes, "application/octet-stream");
  Client().Get("/html/img/a.jpg?x=%20y");

  const std::vector<RecordedRequest> requests = sim_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  const RecordedRequest& raw = requests[0];
  EXPECT_EQ(raw.method, "POST");
  EXPECT_EQ(raw.path, "/cgi/set.php?a=1&b=2");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Zulu", "last letter first"},
      {"Host", "127.0.0.1"},
      {"Cookie", "PHPSESSID=abc"},
      {"alpha", "blanks around"},
      {"Content-Length", "19"},
  };
  EXPECT_EQ(raw.headers, expected);
  EXPECT_EQ(raw.body, body);
  // Header and HasHeader ignore case; a missing header reads as an empty string.
  EXPECT_EQ(raw.Header("ALPHA"), "blanks around");
  EXPECT_TRUE(raw.HasHeader("zulu"));
  EXPECT_FALSE(raw.HasHeader("Authorization"));
  EXPECT_EQ(raw.Header("Authorization"), "");

  EXPECT_EQ(requests[1].body, all_bytes);
  EXPECT_EQ(requests[1].Header("X-Sdk"), "1");
  EXPECT_EQ(requests[2].method, "GET");
  // The path keeps its query string and percent-encoding undecoded.
  EXPECT_EQ(requests[2].path, "/html/img/a.jpg?x=%20y");
  EXPECT_EQ(requests[2].body, "");

  sim_->ClearRequests();
  EXPECT_TRUE(sim_->Requests().empty());
}

TEST_F(SimulatorTest, RequestRecordKeepsOnlyTheLatestUpToItsLimit) {
  StartCamera();
  auto send = [&](int n) { Client().Get("/r" + std::to_string(n)); };
  auto paths = [&] {
    std::vector<std::string> out;
    for (const RecordedRequest& r : sim_->Requests()) out.push_back(r.path);
    return out;
  };
  // The record keeps only the newest requests. Lowering the limit drops the oldest at once, and 0
  // records nothing.
  sim_->SetRequestRecordLimit(3);
  for (int i = 0; i < 5; ++i) send(i);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/r2", "/r3", "/r4"}));
  sim_->SetRequestRecordLimit(2);  // a smaller limit drops the oldest at once
  EXPECT_EQ(paths(), (std::vector<std::string>{"/r3", "/r4"}));
  sim_->SetRequestRecordLimit(0);
  send(5);
  EXPECT_TRUE(sim_->Requests().empty());
  sim_->SetRequestRecordLimit(CameraSimulator::kDefaultRequestRecordLimit);
  send(6);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/r6"}));
}

TEST_F(SimulatorTest, DispatchesToPathAndJsonHandlers) {
  StartCamera();
  sim_->AddPathHandler("/html/", [](const RecordedRequest&, CameraSimulator&) {
    Reply reply;
    reply.body = "short";
    return reply;
  });
  // This more specific prefix takes the image path, while "/html/" takes the other page; a path
  // handler also wins over the body's JSON type.
  sim_->AddPathHandler("/html/img/", [](const RecordedRequest& request, CameraSimulator&) {
    Reply reply;
    reply.body = std::string("\xff\xd8 jpeg of ") + request.path;
    reply.content_type = "image/jpeg";
    reply.headers.emplace_back("X-Image", "1");
    return reply;
  });
  sim_->AddJsonHandler("getNetwork", [](const JsonRequest& request, CameraSimulator& sim) {
    Json::Value root;
    root["type"] = request.type;
    root["state"] = 200;
    root["body"] = sim.GetConfig("network");
    Reply reply;
    reply.body = root.toStyledString();
    return reply;
  });
  Json::Value network;
  network["ip"] = "192.168.1.100";
  network["port"] = 80;
  sim_->SetConfig("network", network);
  // The form login lets the Basic-only posts below through without a cookie.
  ASSERT_EQ(Post("/logincheck.php", LoginCheckBody("admin", "qelvo"), "", "", false)->status, 200);

  auto image = Post("/html/img/p1.jpg", kEcho);  // a path handler wins over the JSON type
  ASSERT_TRUE(image);
  EXPECT_EQ(image->body, "\xff\xd8 jpeg of /html/img/p1.jpg");
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(image->get_header_value("X-Image"), "1");
  EXPECT_EQ(Post("/html/index.htm", "")->body, "short");
  EXPECT_EQ(echo_calls_, 0);

  // JSON posted to another (kind-1 module) path reaches the handler of its type.
  EXPECT_EQ(ParseJson(Post("/cgi/module.php", "{\"type\":\"getNetwork\"}")->body)["body"], network);
  const Json::Value unknown = ParseJson(Post("/request.php", "{\"type\":\"getNothing\"}")->body);
  EXPECT_EQ(unknown["type"].asString(), "getNothing");
  EXPECT_EQ(unknown["state"].asInt(), 200);
  EXPECT_EQ(Post("/nowhere.php", "not json")->status, 404);
  EXPECT_EQ(Post("/request.php", "{\"type\":7}")->status, 404);
}

TEST_F(SimulatorTest, ConfigStoreRoundTrips) {
  StartCamera();
  // An unset key reads as an empty JSON object, not null.
  EXPECT_EQ(sim_->GetConfig("never-set"), Json::Value(Json::objectValue));
  Json::Value first;
  first["name"] = "\xe5\xb1\xb1";  // UTF-8 text survives
  first["list"].append(1);
  first["list"].append("two");
  sim_->SetConfig("osd", first);
  EXPECT_EQ(sim_->GetConfig("osd"), first);
  Json::Value second;
  second["enable"] = false;
  // SetConfig replaces the whole stored value rather than merging it.
  sim_->SetConfig("osd", second);
  EXPECT_EQ(sim_->GetConfig("osd"), second);
  first["name"] = "changed";  // the store keeps its own copy
  EXPECT_EQ(sim_->GetConfig("osd"), second);
}

TEST_F(SimulatorTest, StartAndStop) {
  StartCamera();
  const int port = sim_->port();

  Options same_port;
  same_port.port = port;
  // A second simulator cannot bind a port already in use, so Start returns false.
  CameraSimulator second(same_port);
  EXPECT_FALSE(second.Start());

  // Stop cuts a pending delay short and leaves nothing listening.
  sim_->QueueFault({Fault::Kind::Delay, 20000});
  std::thread slow([&] { RawExchange(port, "GET / HTTP/1.0\r\n\r\n"); });
  while (sim_->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  sim_->Stop();
  // Stop must cut the pending delay short, well under the 20 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  slow.join();
  EXPECT_FALSE(PortAcceptsConnections(port));
  sim_->Stop();  // a second stop does nothing

  // Start works again after Stop; the port is read afresh.
  ASSERT_TRUE(sim_->Start());
  EXPECT_TRUE(PortAcceptsConnections(sim_->port()));
}

TEST_F(SimulatorTest, ServesConcurrentSessionsWhileStateChanges) {
  StartCamera();
  constexpr int kThreads = 6;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each round is a fresh login followed by an echo. The main thread meanwhile changes config,
    // expires logins and reads the record, so thread-safety checkers can flag unsafe state
    // sharing.
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string cookie = LoginKind2();
        auto result = Post("/request.php", kEcho, cookie);
        // The expiry answers also come as HTTP 200, so only a transport failure or another status
        // counts as failure.
        if (!result || result->status != 200) ++failures;
      }
    });
  }
  for (int i = 0; i < kRounds; ++i) {
    Json::Value value;
    value["round"] = i;
    sim_->SetConfig("round", value);
    sim_->ExpireLogin(i % 2 ? ReloginTrigger::State800 : ReloginTrigger::PleaseLogIn);
    sim_->Requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // Two requests per round: 2 × 6 × 10 = 120 recorded, and 60 kind-2 logins.
  EXPECT_EQ(sim_->Requests().size(), static_cast<size_t>(2 * kThreads * kRounds));
  EXPECT_EQ(sim_->Kind2Logins(), kThreads * kRounds);
}

}  // namespace
}  // namespace camsim
