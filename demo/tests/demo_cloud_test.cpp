// Cloud plate recognition: SHA-1, HMAC-SHA1, base64, URL encoding, the signed
// request, the reply, the HTTPS client against a local TLS peer with certificates
// made for the test, and the credentials dialog.
#include "cloud/cloud_config_dialog.h"
#include "cloud/cloud_recognizer.h"
#include "cloud/cloud_reply.h"
#include "cloud/cloud_request.h"
#include "demo_fakes.h"
#include "cloud/http_client.h"
#include "cloud/sha1.h"
#include "sanitized.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Writes two lowercase hex digits per byte, high nibble first, so digests compare against the
// vectors written as text.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Reads pairs of hex digits into bytes. The loop needs two characters left, so an odd last digit
// is not read.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Converts UTF-8 literals for comparison with the QString results.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TEST(CloudSha1, PublishedVectorsAndEveryShortLength) {
  EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Hex(Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  std::string data;
  // Every length from 0 to 200 is checked against Qt's SHA-1. The range crosses 55, 56 and 64
  // bytes, where SHA-1 padding spills into another 64-byte block.
  for (int n = 0; n <= 200; ++n) {
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha1);
    ASSERT_EQ(Sha1(data), expected.toStdString()) << "length " << n;
    // The byte is appended after the check, so length n is checked with exactly n bytes. n * 7 + 1
    // wraps within char, so the data is no simple repeat.
    data += static_cast<char>(n * 7 + 1);
  }
  // Pieces of any size give the digest of the whole.
  Sha1Context c;
  Sha1Start(&c);
  // One byte per Sha1Add call makes each block complete across many calls. The 201 bytes built by
  // the loop must match the one-shot digest.
  for (const char ch : data) Sha1Add(&c, &ch, 1);
  unsigned char digest[20];
  Sha1Finish(&c, digest);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 20), Sha1(data));
}

TEST(CloudHmac, Rfc2202CasesAndKeysAroundTheBlockSize) {
  struct Case {
    std::string key, data, hex;
  };
  // The table holds fixed HMAC-SHA1 vectors. The 80-byte keys are longer than the 64-byte block,
  // so they are hashed before use.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(HmacSha1(c.key, c.data)), c.hex) << c.data;
  // Keys of 63, 64 and 65 bytes sit on each side of the block size, where a key is padded, used as
  // it is, or hashed. The 200-byte key takes the hashing path too. Qt's HMAC supplies the expected
  // bytes.
  for (const int length : {63, 64, 65, 200}) {
    const std::string key(length, 'k');
    const QByteArray expected = QMessageAuthenticationCode::hash(
        "message", QByteArray::fromStdString(key), QCryptographicHash::Sha1);
    EXPECT_EQ(HmacSha1(key, "message"), expected.toStdString()) << "key length " << length;
  }
  // The same digest in base64: 20 bytes give 28 characters ending in one '='.
  EXPECT_EQ(HmacSha1Base64("Jefe", "what do ya want for nothing?"),
            "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(CloudEncoding, Base64AndUrlEncoding) {
  const std::pair<std::string, std::string> base64[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  // The cases cover every padding: 1 byte leaves two '=', 2 bytes leave one, and 3 bytes leave
  // none.
  for (const auto& c : base64) EXPECT_EQ(Base64Encode(c.first), c.second) << c.first;
  // Bytes above 0x7F must be read unsigned for their six-bit groups to come out right.
  EXPECT_EQ(Base64Encode("\xff\xd8\xff"), "/9j/");

  // UrlEncode keeps letters, digits and -_.~, turns a space into '+', and writes every other byte
  // as % followed by two uppercase hex digits.
  EXPECT_EQ(UrlEncode("+"), "%2B");
  EXPECT_EQ(UrlEncode("/"), "%2F");
  EXPECT_EQ(UrlEncode("="), "%3D");
  EXPECT_EQ(UrlEncode(" "), "+");
  EXPECT_EQ(UrlEncode("-_.~aZ09"), "-_.~aZ09");
  EXPECT_EQ(UrlEncode("\xE4"), "%E4");
  // The std::string is built with length 3 so the NUL stays inside it and is encoded as %00.
  EXPECT_EQ(UrlEncode(std::string("a\0b", 3)), "a%00b");
}

// The clock value is passed in, so the body, digest, expiry, signature and URL are all fixed and
// can be compared whole.
TEST(CloudRequestBuilder, GoldenRequest) {
  const CloudCredentials credentials{"demoapp", "AKID123", "s3cr3t"};
  CloudRequest r;
  ASSERT_TRUE(BuildCloudRequest("example.com", credentials, "\xff\xd8\xff", 1700000016, &r));
  EXPECT_EQ(r.body, "{\n   \"image\" : \"/9j/\",\n   \"image_type\" : \"BASE64\"\n}\n");
  EXPECT_EQ(r.bodyDigest, "oVZWqpl/sZU3RaYXpDYJrQ==");
  // The string to sign joins method, body digest, content type, expiry and path with newlines. The
  // expiry is the time given plus 7200 s: 1700000016 + 7200 = 1700007216.
  EXPECT_EQ(r.stringToSign,
            "POST\noVZWqpl/sZU3RaYXpDYJrQ==\napplication/json\n1700007216\n"
            "/v2/prs/user/apps/demoapp/plates/detect");
  // The base64 signature goes into the query URL-encoded, so its '/', '+' and '=' appear as %2F,
  // %2B and %3D.
  EXPECT_EQ(r.url,
            "https://example.com/v2/prs/user/apps/demoapp/plates/detect?accesskey_id=AKID123"
            "&expires=1700007216&signature=xMoRIV3FjY5%2FvVlE21Coc32nS%2BY%3D");

  // Past 2038 the expiry stays positive.
  ASSERT_TRUE(BuildCloudRequest("example.com", credentials, "", 2147483600, &r));
  // 2147483600 + 7200 = 2147490800, which is past 2147483647, the largest 32-bit signed value, so
  // the sum must be formed in a wider type.
  EXPECT_EQ(r.expires, "2147490800");
  // An empty image still goes out as an empty image field.
  EXPECT_NE(r.body.find("\"image\" : \"\""), std::string::npos);
  // The same image at the same second signs the same.
  CloudRequest again;
  ASSERT_TRUE(BuildCloudRequest("example.com", credentials, "", 2147483600, &again));
  EXPECT_EQ(again.url, r.url);

  // Ids that would change the URL are refused; empty ones go out.
  EXPECT_FALSE(BuildCloudRequest("h", {"a/b", "k", "s"}, "", 0, &r));
  EXPECT_FALSE(BuildCloudRequest("h", {"a", "k&x=1", "s"}, "", 0, &r));
  EXPECT_FALSE(BuildCloudRequest("h", {"a", "k ", "s"}, "", 0, &r));
  // With time 0 the expiry is 7200, and empty ids leave empty path and query parts instead of
  // failing.
  EXPECT_TRUE(BuildCloudRequest("h", {"", "", ""}, "", 0, &r));
  EXPECT_EQ(r.url.find("https://h/v2/prs/user/apps//plates/detect?accesskey_id=&expires=7200&"), 0u);
}

TEST(CloudReply, PlateNoPlateOrUnchanged) {
  struct Case {
    std::string reply;
    bool changes;
    std::string plate;
  };
  const Case cases[] = {
      {"{\"plate\":\"\xE4\xBA\xAC" "A12345\"}", true, "\xE4\xBA\xAC" "A12345"},
      {"{}", true, kCloudNoPlate},
      {"{\"plate\":{}}", true, kCloudNoPlate},
      {"{\"plate\":5}", true, kCloudNoPlate},
      {"{\"plate\":null,\"x\":1}", true, kCloudNoPlate},
      {"{\"error\":1}", true, kCloudNoPlate},
      {"[]", false, "old"},
      {"\"plate\"", false, "old"},
      {"not json", false, "old"},
      {"", false, "old"},
      {std::string(5000, '['), false, "old"},
  };
  // ParseCloudReply returns true for a JSON object. It writes the plate when "plate" is a string
  // and kCloudNoPlate otherwise. Any input that is not an object, down to 5000 unclosed '[',
  // returns false and keeps "old".
  for (const Case& c : cases) {
    std::string plate = "old";
    EXPECT_EQ(ParseCloudReply(c.reply, &plate), c.changes) << c.reply.substr(0, 40);
    EXPECT_EQ(plate, c.plate) << c.reply.substr(0, 40);
  }
}

namespace {

// Certificates made with openssl for one test suite: a CA, a server certificate
// for 127.0.0.1 and one for another host name (both signed by the CA), and a
// self-signed one for 127.0.0.1.
class Certificates {
 public:
  // Runs openssl through the shell and stops at the first failing command. It returns true only
  // when the CA, both CA-signed certificates and the self-signed one were all written.
  bool Make() {
    if (!dir_.isValid()) return false;
    const std::string d = dir_.path().toStdString();
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string quiet = " >/dev/null 2>&1";
    // std::system returns 0 when the shell command succeeded.
    auto run = [&](const std::string& command) { return std::system(command.c_str()) == 0; };
    // Each signed certificate gets an extension file holding its subjectAltName, a fresh key and
    // request, and then the CA's signature. -CAcreateserial makes the serial file on first use.
    auto sign = [&](const std::string& name, const std::string& san) {
      return run("printf 'subjectAltName=" + san + "\\n' > " + d + "/" + name + ".ext") &&
             run("openssl req" + key + " -keyout " + d + "/" + name + ".key -out " + d + "/" +
                 name + ".csr -subj /CN=" + name + quiet) &&
             run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " +
                 d + "/ca.key -CAcreateserial -days 2 -out " + d + "/" + name +
                 ".pem -extfile " + d + "/" + name + ".ext" + quiet);
    };
    return run("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
               "/ca.pem -days 2 -subj /CN=kxdemo-test-ca" + quiet) &&
           sign("local", "IP:127.0.0.1") && sign("wrong", "DNS:wrong.example") &&
           run("openssl req -x509" + key + " -keyout " + d + "/self.key -out " + d +
               "/self.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" +
               quiet);
  }
  // Gives the full path of a file in the temporary directory.
  std::string Path(const std::string& file) const {
    return dir_.path().toStdString() + "/" + file;
  }

 private:
  // Removed with every certificate in it when the Certificates object is destroyed.
  QTemporaryDir dir_;
};

// A TLS peer on 127.0.0.1 that records the request and answers as set.
class HttpsPeer {
 public:
  // The handler answers every POST path. It runs on the server thread, so it copies the request
  // and reads status and reply under lock_ while the test thread reads and changes them.
  HttpsPeer(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str()) {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> guard(lock_);
      request = req;
      ++requests;
      res.status = status;
      res.set_content(reply, "application/json");
    });
    // The port is bound before the thread starts, so it is known at once.
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound already: a connection before listening waits in the backlog.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // stop() ends listen_after_bind, which lets the join return.
  ~HttpsPeer() {
    server_.stop();
    thread_.join();
  }
  // False when the certificate or key failed to load, or when no port was bound.
  bool valid() { return server_.is_valid() && port > 0; }
  std::string Url(const std::string& pathAndQuery) const {
    return "https://127.0.0.1:" + std::to_string(port) + pathAndQuery;
  }

  int port = 0;
  // Taken by the handler and by the tests that read request or change status and reply.
  std::mutex lock_;
  httplib::Request request;
  int requests = 0;
  int status = 200;
  std::string reply = "{\"plate\":\"\xE4\xBA\xAC" "A12345\"}";

 private:
  httplib::SSLServer server_;
  std::thread thread_;
};

class CloudHttpsTest : public ::testing::Test {
 protected:
  // Proxy variables are cleared so the client connects straight to the local peers.
  static void SetUpTestSuite() {
    // Everything stays on this machine.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    // The certificates are made once and shared by every test in the suite; made_ records whether
    // that worked.
    certificates_ = new Certificates;
    made_ = certificates_->Make();
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  void SetUp() override {
    // Without certificates each test in the suite is skipped rather than failed.
    if (!made_) GTEST_SKIP() << "openssl could not make the test certificates";
    // Trusting only the test CA makes "local" pass verification while "wrong" and "self" fail it.
    client.ca_file = certificates_->Path("ca.pem");
  }
  // Starts a peer with the named certificate and key: "local" uses local.pem and local.key.
  static std::unique_ptr<HttpsPeer> Peer(const std::string& name) {
    return std::make_unique<HttpsPeer>(certificates_->Path(name + ".pem"),
                                       certificates_->Path(name + ".key"));
  }

  static Certificates* certificates_;
  static bool made_;
  CHttpClient client;
};

Certificates* CloudHttpsTest::certificates_ = nullptr;
bool CloudHttpsTest::made_ = false;

}  // namespace

TEST_F(CloudHttpsTest, PostsToATrustedPeerAndReturnsTheReply) {
  auto peer = Peer("local");
  ASSERT_TRUE(peer->valid());
  std::string reply = "stale";
  // Post returns 0 on success and puts the reply body into reply.
  ASSERT_EQ(client.Post(peer->Url("/v2/prs/user/apps/a/plates/detect?accesskey_id=k&expires=9"),
                        "{\"image\":\"\"}", &reply),
            0);
  EXPECT_EQ(reply, peer->reply);
  std::lock_guard<std::mutex> guard(peer->lock_);
  EXPECT_EQ(peer->request.method, "POST");
  // The server splits the query off the path, so each parameter is checked by name.
  EXPECT_EQ(peer->request.path, "/v2/prs/user/apps/a/plates/detect");
  EXPECT_EQ(peer->request.get_param_value("accesskey_id"), "k");
  EXPECT_EQ(peer->request.get_param_value("expires"), "9");
  EXPECT_EQ(peer->request.get_header_value("Accept"), "*,*/*");
  EXPECT_EQ(peer->request.get_header_value("Accept-Language"), "zh-cn");
  EXPECT_EQ(peer->request.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(peer->request.get_header_value("User-Agent"), CHttpClient::kUserAgent);
  EXPECT_EQ(peer->request.body, "{\"image\":\"\"}");
}

TEST_F(CloudHttpsTest, RefusesWrongHostsUnknownAuthoritiesAndOtherSchemes) {
  std::string reply = "stale";
  {
    auto peer = Peer("wrong");
    ASSERT_TRUE(peer->valid());
    // The host name mismatch fails verification with 1, and the stale reply is cleared.
    EXPECT_EQ(client.Post(peer->Url("/"), "{}", &reply), 1);
    EXPECT_EQ(reply, "");
  }
  {
    auto peer = Peer("self");
    ASSERT_TRUE(peer->valid());
    reply = "stale";
    EXPECT_EQ(client.Post(peer->Url("/"), "{}", &reply), 1);
    EXPECT_EQ(reply, "");
    // The handshake fails before any request is sent, so the handler never ran.
    EXPECT_EQ(peer->requests, 0);
  }
  // A scheme other than http or https, or no scheme at all, is refused with 1.
  EXPECT_EQ(client.Post("ftp://127.0.0.1/x", "{}", &reply), 1);
  EXPECT_EQ(client.Post("127.0.0.1/x", "{}", &reply), 1);
  // Nobody listening.
  EXPECT_EQ(client.Post("http://127.0.0.1:1/x", "{}", &reply), 1);
}

TEST_F(CloudHttpsTest, SilentServerTimesOut) {
  // Accepts connections (the kernel's backlog) and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // The zeroed address has port 0, so bind picks a free port, which getsockname reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  client.total_timeout_ms = 1000;
  std::string reply = "stale";
  QElapsedTimer timer;
  timer.start();
  // With a 1000 ms bound, Post must give 2, the time-out result.
  EXPECT_EQ(client.Post("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
                        "{}", &reply),
            2);
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(reply, "");
  // The listener stays open until Post returns, so the connection waits unanswered the whole time.
  close(listener);
}

namespace {


// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
long StatusKiB(const char* field) {
  // std::atol skips the blanks after the colon and stops at " kB", giving the bare number.
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  // The key includes its colon, so only the line for that exact field matches.
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// Starts the peak (VmHWM) afresh at the present use; false when it cannot.
bool ResetPeak() {
  // The stream's state after the flush shows whether the file opened and the write went through.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// An HTTP server on 127.0.0.1 whose one reply has a head and then a body that
// never ends: blocks of `block` bytes every `pause`, until the client goes.
class EndlessReply {
 public:
  // Port 0 in the zeroed address lets bind pick a free port. On any failure port stays 0, which
  // the test checks.
  EndlessReply(std::size_t block, std::chrono::milliseconds pause) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port = ntohs(address.sin_port);
    // Serves one client: the head is sent without Content-Length, so the body has no stated end,
    // followed by blocks of '7' until a send fails or stop_ is set.
    thread_ = std::thread([this, block, pause] {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
      const std::string body(block, '7');
      // MSG_NOSIGNAL makes a send to a client that has gone return an error instead of raising
      // SIGPIPE, which ends the loop.
      bool open = send(peer, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (open && !stop_) {
        open = send(peer, body.data(), body.size(), MSG_NOSIGNAL) > 0;
        std::this_thread::sleep_for(pause);
      }
      close(peer);
    });
  }
  ~EndlessReply() {
    // stop_ ends the send loop. Shutting the listener down wakes the thread if it still waits in
    // accept, so the join does not hang.
    stop_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  int port = 0;

 private:
  int listener_ = -1;
  // Atomic because the destructor writes it while the thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

// A reply body that never ends: sent at full speed it fails at the client's
// bound (8 MiB), well within the time-out and without the client holding much
// more; sent a byte at a time it ends at the time-out.
TEST_F(CloudHttpsTest, EndlessReplyFailsAtTheBoundOrTheTimeOut) {
  // "fast" sends 64 KiB blocks back to back with 5000 ms allowed and must stop at the size bound
  // with 1. "slow" sends 1 byte every 50 ms, about 20 bytes a second, and must end at the 1000 ms
  // time-out with 2.
  const struct {
    const char* name;
    std::size_t block;
    int pause_ms;
    long timeout_ms;
    int result;
  } cases[] = {{"fast", 64 * 1024, 0, 5000, 1}, {"slow", 1, 50, 1000, 2}};
  // Memory figures count only without a sanitizer and only while ResetPeak works. Once figures is
  // false it stays false.
  bool figures = !kSanitized;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessReply server(c.block, std::chrono::milliseconds(c.pause_ms));
    ASSERT_GT(server.port, 0);
    client.total_timeout_ms = c.timeout_ms;
    std::string reply = "stale";
    figures = figures && ResetPeak();
    // The peak after Post minus the peak just after the reset is what the client added, in KiB.
    const long before = StatusKiB("VmHWM");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.Post(server.Url(), "{}", &reply), c.result);
    const qint64 elapsed = timer.elapsed();
    const long grown = StatusKiB("VmHWM") - before;
    EXPECT_LT(elapsed, c.timeout_ms + 4000);
    EXPECT_EQ(reply, "");
    if (figures) {
      // 16 * 1024 KiB is 16 MiB, twice the 8 MiB bound.
      EXPECT_LT(grown, 16 * 1024) << "KiB more at the peak after " << elapsed << " ms";
    }
  }
  // The skips come after the loop, so the results are checked before the test is marked skipped.
  if (kSanitized) GTEST_SKIP() << "results checked; memory figures under a sanitizer are not the client's";
  if (!figures) GTEST_SKIP() << "results checked; the peak memory cannot be reset here (/proc/self/clear_refs)";
}

TEST_F(CloudHttpsTest, RecognizerSignsSendsAndReadsTheReply) {
  auto peer = Peer("local");
  ASSERT_TRUE(peer->valid());
  // The fixed clock at 1700000016 and the golden request's credentials make the expiry and
  // signature equal to the golden values.
  HttpCloudRecognizer cloud(QStringLiteral("127.0.0.1:%1").arg(peer->port),
                            QString::fromStdString(certificates_->Path("ca.pem")),
                            QStringLiteral("demoapp"), QStringLiteral("AKID123"),
                            QStringLiteral("s3cr3t"), [] { return std::int64_t{1700000016}; });
  QString plate = QStringLiteral("old");
  ASSERT_TRUE(cloud.Recognize(QByteArray("\xff\xd8\xff"), &plate));
  EXPECT_EQ(plate, U("京A12345"));
  {
    std::lock_guard<std::mutex> guard(peer->lock_);
    EXPECT_EQ(peer->request.path, "/v2/prs/user/apps/demoapp/plates/detect");
    EXPECT_EQ(peer->request.get_param_value("accesskey_id"), "AKID123");
    EXPECT_EQ(peer->request.get_param_value("expires"), "1700007216");
    // The server decodes the query, so the signature appears with '/', '+' and '=' instead of
    // their %-forms.
    EXPECT_EQ(peer->request.get_param_value("signature"), "xMoRIV3FjY5/vVlE21Coc32nS+Y=");
    EXPECT_EQ(peer->request.body,
              "{\n   \"image\" : \"/9j/\",\n   \"image_type\" : \"BASE64\"\n}\n");
    peer->status = 500;
    peer->reply = "{\"error\":1}";
  }
  // A 500 status with a JSON object still counts as a reply: Recognize returns true and the plate
  // becomes the no-plate text.
  ASSERT_TRUE(cloud.Recognize(QByteArray(), &plate));
  EXPECT_EQ(plate, U("_无_"));
  {
    std::lock_guard<std::mutex> guard(peer->lock_);
    peer->status = 200;
    peer->reply = "not json";
  }
  plate = QStringLiteral("old");
  // A body that is not JSON makes Recognize return false and leaves the plate alone. lastResult 0
  // shows that the post itself succeeded.
  EXPECT_FALSE(cloud.Recognize(QByteArray(), &plate));
  EXPECT_EQ(cloud.lastResult(), 0);
  EXPECT_EQ(plate, QStringLiteral("old"));

  // No host configured: nothing is sent.
  HttpCloudRecognizer unset(QString(), QString(), QStringLiteral("a"), QStringLiteral("k"),
                            QStringLiteral("s"));
  const int before = peer->requests;
  // lastResult 1, with the peer's request count unchanged, shows that an empty host fails before
  // anything is sent.
  EXPECT_FALSE(unset.Recognize(QByteArray("x"), &plate));
  EXPECT_EQ(unset.lastResult(), 1);
  EXPECT_EQ(peer->requests, before);
}

TEST(CloudConfigDialog, FillsFromTheTextsAndSavesThemBack) {
  RecordingPrompts prompts;
  QString id = QStringLiteral("AKID"), secret = QStringLiteral("s3"), app = QStringLiteral("app");
  // CCloudCfg fills its edits from the three strings and writes them back only when the save
  // button is clicked.
  CCloudCfg dialog(prompts, &id, &secret, &app);
  EXPECT_EQ(dialog.windowTitle(), U("配置云端识别"));
  EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("id1141"))->property("title").toString(),
            QStringLiteral("AccessKey"));
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("id1148"))->text(), U("保存配置"));
  auto* idEdit = dialog.findChild<QLineEdit*>(QStringLiteral("id1144"));
  auto* secretEdit = dialog.findChild<QLineEdit*>(QStringLiteral("id1145"));
  auto* appEdit = dialog.findChild<QLineEdit*>(QStringLiteral("id1147"));
  EXPECT_EQ(idEdit->text(), id);
  EXPECT_EQ(secretEdit->text(), secret);
  EXPECT_EQ(secretEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(appEdit->text(), app);
  idEdit->setText(QStringLiteral("NEW"));
  secretEdit->setText(QStringLiteral("pw"));
  appEdit->setText(QStringLiteral("app2"));
  EXPECT_EQ(id, QStringLiteral("AKID"));  // only saving copies
  // The click saves: all three strings change, and one message is shown with the application's
  // caption.
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("id1148")), Qt::LeftButton);
  EXPECT_EQ(id, QStringLiteral("NEW"));
  EXPECT_EQ(secret, QStringLiteral("pw"));
  EXPECT_EQ(app, QStringLiteral("app2"));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, U("配置成功"));
  EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("kxBaylaneTest"));

  // Without pointers the edits start empty.
  CCloudCfg empty(prompts, nullptr, nullptr, nullptr);
  EXPECT_EQ(empty.findChild<QLineEdit*>(QStringLiteral("id1144"))->text(), QString());
  // save must also complete when there are no strings to write to.
  empty.save();
}
