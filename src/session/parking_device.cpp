// Device session: logins of both kinds, requests with re-login and retry, logout.
#include "session/parking_device.h"

#include <cstdlib>
#include <cstring>

#include "device/aes.h"
#include "json/json_convert.h"
#include "network/http_connect.h"
#include "session/session_manager.h"

namespace kxsdk {
namespace session {

namespace {

// The second login kind posts its encrypted credentials to this path, and HttpLogoutFicDevice
// posts the logout text to it as well.
const char kLoginPath[] = "/request.php";
// The first login kind and its re-login post the JSON login text here, and success is judged only
// by HTTP status 200.
const char kLoginCheckPath[] = "/logincheck.php";
// Sent with sizeof minus one as its length, so the terminating null byte never goes on the wire.
const char kLogoutText[] = "{\"type\":\"logout\",\"module\":\"BUS_WEB_REQUEST\"}";

// The GB2312 text the cameras use for "log in again".
const char kReloginGb2312[] = "\xD6\xD8\xD0\xC2\xB5\xC7\xC2\xBC";

// Atomic so that SetImageAllocator on one thread and an allocation on another never race; null
// means std::malloc is used.
std::atomic<ImageAllocator> g_image_allocator{nullptr};

// Uses the installed allocator when one is set, else std::malloc; buffers from either source are
// released with std::free in the destructor.
void* AllocateImage(size_t size) {
  const ImageAllocator allocate = g_image_allocator.load();
  return allocate != nullptr ? allocate(size) : std::malloc(size);
}

}  // namespace

// Only buffers allocated after the call come from the new allocator; buffers a thread already
// holds are kept.
void SetImageAllocator(ImageAllocator allocator) { g_image_allocator.store(allocator); }

std::string GetLoginText(std::string user, std::string password) {
  return CJsonConvert::GetLoginText(std::move(user), std::move(password));
}

// A reply asks for a new login when it holds any one of three markers: the English text, the
// camera's GB2312 text or a JSON state of 800. Exchange tests it after each exchange.
bool HasReloginTrigger(const std::string& reply) {
  return reply.find("Please log in") != std::string::npos ||
         reply.find(kReloginGb2312) != std::string::npos ||
         reply.find("\"state\":800") != std::string::npos;
}

// ResetData leaves port 80, handle 0 and the second login kind assumed until a login says
// otherwise.
parking_device::parking_device() { ResetData(); }

// Frees the big buffer and every plate buffer of each thread that ever asked for one.
parking_device::~parking_device() {
  for (auto& entry : image_buffers_) {
    std::free(entry.second.big);
    for (void* buffer : entry.second.plates) std::free(buffer);
  }
}

// Each calling thread gets its own big buffer and plate buffers, keyed by its thread id and
// allocated on first use; an allocation that failed leaves a null that is tried again on the next
// call.
parking_device::ImageBuffers& parking_device::ThreadImageBuffers() {
  std::lock_guard<std::mutex> guard(images_mutex_);
  ImageBuffers& buffers = image_buffers_[std::this_thread::get_id()];
  if (!buffers.big) buffers.big = AllocateImage(kImgBufferSize);
  for (void*& plate : buffers.plates) {
    if (!plate) plate = AllocateImage(kPlateImgBufferSize);
  }
  return buffers;
}

// Null when the big buffer could not be allocated.
void* parking_device::GetImgBuffer() { return ThreadImageBuffers().big; }

void parking_device::ResetData() {
  ip_.clear();
  cookie_.clear();
  user_.clear();
  password_.clear();
  port_ = 80;
  handle_ = 0;
  connect_flag_ = false;
  response_code_ = 0;
  is_ficlogin_ = true;
  closed_ = false;
  login_generation_ = 0;
  poll_plate_id_.store(0);
}

// Runs with mutex_ held. The handle comes from the session manager only on the first login; every
// login or re-login raises login_generation_, which Exchange compares to tell that another thread
// has already logged in again.
int parking_device::AssignHandleLocked() {
  // The handle never changes once given, also across re-logins.
  if (handle_ == 0) handle_ = g_session_manager.NextHandle();
  ++login_generation_;
  return handle_;
}

// Returns 0 for a null text, for user, colon and password longer than kMaxLoginTextLength, or when
// the session already holds a handle. It tries the cookie login first and falls back to the login
// check.
int parking_device::Login(const char* ip, int port, const char* user, const char* password) {
  if (!ip || !user || !password) return 0;
  if (std::strlen(user) + 1 + std::strlen(password) > kMaxLoginTextLength) return 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (handle_ != 0) return 0;
  }
  int handle = HttpLoginFieDevice(ip, port, user, password, kLoginTimeoutMs);
  // HttpLogin's pointer is only tested; the handle is read back separately.
  if (handle == 0 && HttpLogin(ip, port, user, password)) handle = GetHandle();
  return handle;
}

int parking_device::HttpLoginFieDevice(const char* ip, int port, const char* user,
                                       const char* password, int timeout_ms) {
  if (!ip || !user || !password) return 0;
  // The credentials of an earlier login go to Connect, while the new ones travel encrypted in the
  // body.
  std::string stored_user, stored_password;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ip_ = ip;
    port_ = port;
    stored_user = user_;
    stored_password = password_;
  }
  // The same bound as in Login, checked again for callers that come here directly.
  std::string plain = std::string(user) + ":" + password;
  if (plain.size() > kMaxLoginTextLength) return 0;
  // The result is copied into the JSON text and then released with std::free; a null result fails
  // the login.
  char* encrypted = const_cast<char*>(
      device::AesCtr_encrypt_v2(&plain[0], 128, static_cast<unsigned>(plain.size())));
  if (!encrypted) return 0;
  std::string text = "{\"type\":\"login\",\"module\":\"BUS_WEB_REQUEST\",\"user_info\":\"";
  text += encrypted;
  text += "\"}";
  std::free(encrypted);

  network::HttpConnect connection;
  connection.Connect(ip, port, stored_user.c_str(), stored_password.c_str(), timeout_ms, 2);
  std::string reply;
  const int rc = connection.Request(text.data(), static_cast<int>(text.size()), timeout_ms,
                                    network::HttpConnect::Post_, reply, kLoginPath, "", "");
  // A transport failure or a body above the limit ends the attempt before any state is touched.
  if (rc != 0) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  response_code_ = connection.GetResponseCode();
  if (response_code_ != 200) return 0;
  cookie_ = connection.GetCookie();
  // A login counts only with status 200 and a cookie set by the server; without both no handle is
  // given.
  if (cookie_.empty()) return 0;
  // Marks the session as the cookie kind, so that ReLogin and Unlogin take the logout path.
  is_ficlogin_ = true;
  ip_ = ip;
  user_ = user;
  password_ = password;
  return AssignHandleLocked();
}

parking_device* parking_device::HttpLogin(const char* ip, int port, const char* user,
                                          const char* password) {
  // Returns this on success and null on failure. RequestTo stores any cookie the reply sets, and
  // connect_flag_ is set only by this kind of login.
  if (!ip || !user || !password) return nullptr;
  const std::string text = GetLoginText(user, password);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ip_ = ip;
    port_ = port;
  }
  std::string reply;
  int status = 0;
  if (RequestTo(ip, port, true, text.data(), static_cast<int>(text.size()), kRequestTimeoutMs,
                reply, kLoginCheckPath, nullptr, nullptr, &status) != 0 ||
      status != 200) {
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  connect_flag_ = true;
  user_ = user;
  password_ = password;
  is_ficlogin_ = false;
  AssignHandleLocked();
  return this;
}

// relogin_mutex_ serialises re-logins with Exchange's retry and with Close.
bool parking_device::ReLogin() {
  std::lock_guard<std::mutex> relogin(relogin_mutex_);
  return ReLoginLocked();
}

// The caller holds relogin_mutex_. The settings are copied under mutex_ and the network work runs
// with it released.
bool parking_device::ReLoginLocked() {
  std::string ip, user, password;
  int port;
  bool kind2;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) return false;
    ip = ip_;
    user = user_;
    password = password_;
    port = port_;
    kind2 = is_ficlogin_;
  }
  // The cookie kind logs out and in again; HttpLoginFieDevice raises the generation through
  // AssignHandleLocked and keeps the same handle.
  if (kind2) {
    // Only the logout: a re-login is no reconnection, so the connected flag stays
    // (only a close clears it).
    HttpLogoutFicDevice();
    return HttpLoginFieDevice(ip.c_str(), port, user.c_str(), password.c_str(),
                              kLoginTimeoutMs) != 0;
  }
  // The first kind posts the login text again; on status 200 only the generation advances.
  const std::string text = GetLoginText(user, password);
  std::string reply;
  int status = 0;
  if (RequestTo(ip, port, true, text.data(), static_cast<int>(text.size()), kRequestTimeoutMs,
                reply, kLoginCheckPath, nullptr, nullptr, &status) != 0 ||
      status != 200) {
    return false;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  ++login_generation_;
  return true;
}

// The logout message is sent only for the cookie kind; the connected flag is then cleared. The
// result is HttpUnlogin's, always 0.
int parking_device::Unlogin() {
  if (GetIsFiclogin()) HttpLogoutFicDevice();
  return HttpUnlogin();
}

// Takes relogin_mutex_ before mutex_, the same order as Exchange, so closed_ is set while no
// re-login is under way; later re-logins see it and fail.
int parking_device::Close() {
  {
    std::lock_guard<std::mutex> relogin(relogin_mutex_);
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
  }
  return Unlogin();
}

bool parking_device::IsClosed() {
  std::lock_guard<std::mutex> guard(mutex_);
  return closed_;
}

// Changes nothing unless the session still logs in as old_user, so the credentials of another
// account are never overwritten.
void parking_device::UpdateCredentials(const std::string& old_user, const std::string& new_user,
                                       const std::string& new_password) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (user_ != old_user) return;
  user_ = new_user;
  password_ = new_password;
}

// Logs out with a copy of the current cookie, then clears the stored cookie whatever the result;
// the clear runs after RequestTo, so a cookie set by the logout reply is dropped too.
int parking_device::HttpLogoutFicDevice() {
  std::string cookie;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    cookie = cookie_;
  }
  std::string reply;
  const int rc = Request(kLogoutText, static_cast<int>(sizeof kLogoutText - 1),
                         kRequestTimeoutMs, reply, kLoginPath, nullptr, cookie.c_str());
  std::lock_guard<std::mutex> guard(mutex_);
  cookie_.clear();
  return rc;
}

int parking_device::HttpUnlogin() {
  std::lock_guard<std::mutex> guard(mutex_);
  connect_flag_ = false;
  return 0;
}

bool parking_device::post(std::string path, const std::string& text, std::string& reply,
                          int& code, size_t body_limit) {
  return Exchange(true, path, &text, reply, code, body_limit);
}

bool parking_device::get(std::string path, std::string& reply, int& code, size_t body_limit) {
  return Exchange(false, path, nullptr, reply, code, body_limit);
}

// Snapshots address, cookie and generation, then exchanges without a lock; false with no handle.
// For example, a reply holding "\"state\":800" seen at generation 3 while another thread has
// already moved it to 4 needs no own re-login: the fresh cookie is read and the exchange is
// repeated once.
bool parking_device::Exchange(bool is_post, const std::string& path, const std::string* text,
                              std::string& reply, int& code, size_t body_limit) {
  std::string ip, cookie;
  int port;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (handle_ == 0) return false;
    ip = ip_;
    port = port_;
    cookie = cookie_;
    generation = login_generation_;
  }
  // Captures ip, port and cookie by reference, so the retry uses the values GetBasicInfo
  // refreshes.
  auto exchange = [&]() {
    return is_post ? InnerPost(ip.c_str(), port, path, cookie, *text, reply, code, body_limit)
                   : InnerGet(ip.c_str(), port, path, cookie, reply, code, body_limit);
  };
  // A transport failure is returned as it is, with no re-login and no retry.
  if (!exchange()) return false;
  if (!HasReloginTrigger(reply)) return true;
  {
    std::lock_guard<std::mutex> relogin(relogin_mutex_);
    bool renewed;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      renewed = login_generation_ != generation && !closed_;
    }
    // Another thread logged in again while this request was under way: use its login.
    // A closed session logs in no more, so the request fails.
    if (!renewed && !ReLoginLocked()) return false;
  }
  GetBasicInfo(ip, port, cookie);
  // A reply that still asks for a login after the one retry is a failure.
  return exchange() && !HasReloginTrigger(reply);
}

// code is written only when the transfer succeeded; a null ip becomes an empty host.
bool parking_device::InnerPost(const char* ip, int port, std::string path, std::string cookie,
                               std::string text, std::string& reply, int& code,
                               size_t body_limit) {
  int status = 0;
  const int rc = RequestTo(ip ? ip : "", port, true, text.data(), static_cast<int>(text.size()),
                           kRequestTimeoutMs, reply, path.c_str(), nullptr, cookie.c_str(),
                           &status, body_limit);
  if (rc != 0) return false;
  code = status;
  return true;
}

bool parking_device::InnerGet(const char* ip, int port, std::string path, std::string cookie,
                              std::string& reply, int& code, size_t body_limit) {
  int status = 0;
  const int rc = RequestTo(ip ? ip : "", port, false, nullptr, 0, kRequestTimeoutMs, reply,
                           path.c_str(), nullptr, cookie.c_str(), &status, body_limit);
  if (rc != 0) return false;
  code = status;
  return true;
}

// Posts to the session's current address; unlike Exchange, a reply asking for a login is neither
// detected nor retried.
int parking_device::Request(const void* data, int length, int timeout_ms, std::string& reply,
                            const char* path, const char* header_line, const char* cookie) {
  std::string ip;
  int port;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ip = ip_;
    port = port_;
  }
  return RequestTo(ip, port, true, data, length, timeout_ms, reply, path, header_line, cookie);
}

int parking_device::Request(int timeout_ms, std::string& reply, const char* path,
                            const char* header_line, const char* cookie) {
  std::string ip;
  int port;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ip = ip_;
    port = port_;
  }
  return RequestTo(ip, port, false, nullptr, 0, timeout_ms, reply, path, header_line, cookie);
}

// A fresh HttpConnect per call, so concurrent requests share no libcurl handle. The credentials
// are read at call time; afterwards response_code_ is stored and, for a post, any cookie the
// server set.
int parking_device::RequestTo(const std::string& ip, int port, bool is_post, const void* data,
                              int length, int timeout_ms, std::string& reply, const char* path,
                              const char* header_line, const char* cookie, int* status,
                              size_t body_limit) {
  std::string user, password;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    user = user_;
    password = password_;
  }
  network::HttpConnect connection;
  connection.Connect(ip.c_str(), port, user.c_str(), password.c_str(), timeout_ms, 2);
  const int rc = connection.Request(
      data, length, timeout_ms, is_post ? network::HttpConnect::Post_ : network::HttpConnect::Get_,
      reply, path, header_line, cookie, body_limit);
  // GET replies never replace the stored cookie.
  const std::string captured = is_post ? connection.GetCookie() : std::string();
  if (status) *status = connection.GetResponseCode();
  std::lock_guard<std::mutex> guard(mutex_);
  response_code_ = connection.GetResponseCode();
  if (!captured.empty()) cookie_ = captured;
  return rc;
}

// A throwaway device with empty user, password and cookie: nothing of this session is read or
// changed.
bool parking_device::RootPost(std::string ip, int port, std::string path, std::string text,
                              std::string& reply, int& code) {
  parking_device temporary;
  return temporary.InnerPost(ip.c_str(), port, std::move(path), std::string(), std::move(text),
                             reply, code);
}

// The upload runs on the updater's thread with the session's current cookie; -1 for a null
// argument or when Start refuses, such as while an upload still runs.
int parking_device::Update(const char* file, const char* path) {
  if (file == nullptr || path == nullptr) return -1;
  std::string ip, cookie;
  int port = 0;
  GetBasicInfo(ip, port, cookie);
  return updater.Start(ip.c_str(), static_cast<unsigned short>(port), path, cookie.c_str(), file,
                       "file")
             ? 0
             : -1;
}

// 0 idle, 2 uploading, 3 file sent and awaiting the reply, 4 finished with a write, time-out or
// network error, 1 for any other ending, success included.
int parking_device::GetUpdateState() {
  const UPDATE_ERROR error = updater.GetUpdateError();
  switch (updater.GetUpdateState()) {
    case UPDATE_IDLE:
      return 0;
    case UPDATE_UPLOADING:
      return 2;
    case UPDATE_UPLOADED:
      return 3;
    case UPDATE_FINISHED:
      if (error == UPDATE_ERROR_WRITE || error == UPDATE_ERROR_TIMEOUT ||
          error == UPDATE_ERROR_NETWORK) {
        return 4;
      }
      return 1;
    case UPDATE_FAILED:
      return 1;
  }
  return 1;
}

void parking_device::GetBasicInfo(std::string& ip, int& port, std::string& cookie) {
  std::lock_guard<std::mutex> guard(mutex_);
  ip = ip_;
  port = port_;
  cookie = cookie_;
}

int parking_device::GetHandle() {
  std::lock_guard<std::mutex> guard(mutex_);
  return handle_;
}

bool parking_device::IsConnect() {
  std::lock_guard<std::mutex> guard(mutex_);
  return connect_flag_;
}

void parking_device::SetConnectFlag(bool flag) {
  std::lock_guard<std::mutex> guard(mutex_);
  connect_flag_ = flag;
}

// True only when the flag really changes and the session is not closed, so each transition is
// acted on once.
bool parking_device::ChangeConnectFlag(bool flag) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (closed_ || connect_flag_ == flag) return false;
  connect_flag_ = flag;
  return true;
}

int parking_device::GetResponseCode() {
  std::lock_guard<std::mutex> guard(mutex_);
  return response_code_;
}

bool parking_device::GetIsFiclogin() {
  std::lock_guard<std::mutex> guard(mutex_);
  return is_ficlogin_;
}

// An index outside 0 to kPlateImgBufferCount minus one gives null and allocates nothing.
void* parking_device::GetPlateImgBuffer(int index) {
  if (index < 0 || index >= kPlateImgBufferCount) return nullptr;
  return ThreadImageBuffers().plates[index];
}

std::string parking_device::GetCookie() {
  std::lock_guard<std::mutex> guard(mutex_);
  return cookie_;
}

std::string parking_device::GetDeviceIp() {
  std::lock_guard<std::mutex> guard(mutex_);
  return ip_;
}

bool parking_device::IsIp(const char* text) {
  if (!text) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  return ip_ == text;
}

// Fixed RTSP port and stream path on the device address; always 0.
int parking_device::GetUrl(std::string& url) {
  url = "rtsp://" + GetDeviceIp() + ":8557/h264";
  return 0;
}

// These three queries are not supported here and always return -1.
int parking_device::GetSubStreamUrl(std::string&) { return -1; }
int parking_device::GetDeviceRtspPort(int&) { return -1; }
int parking_device::GetSesID(char*, int) { return -1; }

}  // namespace session
}  // namespace kxsdk
