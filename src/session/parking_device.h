// One logged-in connection to one camera: address, login kind, credentials and
// session cookie; both logins, GET/POST with the cookie, one re-login and retry
// when the camera has forgotten the login, logout, and the image buffers into which
// plate results and snapshots are downloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "network/reply_limit.h"

#include "session/kx_update_http.h"

namespace kxsdk {
namespace session {

// Room of the session's image buffers.
constexpr size_t kImgBufferSize = 0xC0000;       // 786,432 bytes: the big image
constexpr size_t kPlateImgBufferSize = 0x40000;  // 262,144 bytes: each plate image
constexpr int kPlateImgBufferCount = 3;

// What the image buffers are allocated with (std::malloc unless set; null sets it
// back). Tests put in one that fails, to show that only the call that needs the
// room fails.
using ImageAllocator = void* (*)(size_t size);
void SetImageAllocator(ImageAllocator allocator);

// Longest user + ":" + password the JSON login can carry.
constexpr size_t kMaxLoginTextLength = 97;

// Timeouts of the logins and of every request, in milliseconds.
constexpr int kLoginTimeoutMs = 4000;
constexpr int kRequestTimeoutMs = 5000;

// The kind-1 login text: {"password":..., "user":...} in the styled layout.
std::string GetLoginText(std::string user, std::string password);

// True when a reply says that the camera has forgotten the login.
bool HasReloginTrigger(const std::string& reply);

class parking_device : public std::enable_shared_from_this<parking_device> {
 public:
  parking_device();
  ~parking_device();
  parking_device(const parking_device&) = delete;
  parking_device& operator=(const parking_device&) = delete;

  // Logs in, first with the JSON login (kind 2), then with the login text posted to
  // "/logincheck.php" (kind 1). Returns the handle (non-zero) or 0; 0 without
  // sending anything for a null argument, a second login, or a user + ":" +
  // password longer than kMaxLoginTextLength bytes.
  int Login(const char* ip, int port, const char* user, const char* password);
  // Kind-2 login; the handle or 0.
  int HttpLoginFieDevice(const char* ip, int port, const char* user, const char* password,
                         int timeout_ms);
  // Kind-1 login; this session or null.
  parking_device* HttpLogin(const char* ip, int port, const char* user, const char* password);
  // Logs in again with the stored address, port and credentials.
  bool ReLogin();
  // Kind 2: JSON logout; then marks the session off line. Always 0.
  int Unlogin();
  // Closes the session for good: from now on it never logs in again (a re-login in
  // progress on another thread finishes first), then logs out as Unlogin. Always 0.
  int Close();
  bool IsClosed();
  // After the camera took new credentials for the session's user: when old_user is
  // the session's user name, later requests and re-logins use the new pair.
  void UpdateCredentials(const std::string& old_user, const std::string& new_user,
                         const std::string& new_password);
  int HttpLogoutFicDevice();
  int HttpUnlogin();

  // One request with at most one re-login and one retry. True when the last exchange
  // completed at the transport level (whatever its HTTP status) and its reply no
  // longer asks for a login; reply and code are written only by a completed
  // exchange. False without traffic before a login, and without a re-login once the
  // session is closed. A body longer than body_limit fails the exchange.
  bool post(std::string path, const std::string& text, std::string& reply, int& code,
            size_t body_limit = network::kMaxReplyBytes);
  bool get(std::string path, std::string& reply, int& code,
           size_t body_limit = network::kMaxReplyBytes);

  // One exchange with the given address, path and cookie, with this session's
  // credentials and a 5000 ms timeout.
  bool InnerPost(const char* ip, int port, std::string path, std::string cookie,
                 std::string text, std::string& reply, int& code,
                 size_t body_limit = network::kMaxReplyBytes);
  bool InnerGet(const char* ip, int port, std::string path, std::string cookie,
                std::string& reply, int& code, size_t body_limit = network::kMaxReplyBytes);

  // POST and GET to this session's own address; 0 or -1. The POST keeps a cookie the
  // camera sets; the GET never touches the cookie.
  int Request(const void* data, int length, int timeout_ms, std::string& reply,
              const char* path, const char* header_line, const char* cookie);
  int Request(int timeout_ms, std::string& reply, const char* path, const char* header_line,
              const char* cookie);

  // A POST that needs no login: no cookie, no credentials.
  static bool RootPost(std::string ip, int port, std::string path, std::string text,
                       std::string& reply, int& code);

  void GetBasicInfo(std::string& ip, int& port, std::string& cookie);

  int GetHandle();
  bool IsConnect();
  void SetConnectFlag(bool flag);
  // Sets the connected flag in one step and tells whether that changed it: of two
  // threads that see the same change, only one gets true. A closed session keeps
  // its flag and gets false: its close cleared the flag, which is no change of
  // the camera's state.
  bool ChangeConnectFlag(bool flag);
  // A temporary session lives for one root operation; the connection monitor never
  // probes it. Set before the session is registered.
  void SetTemporary(bool temporary) { temporary_.store(temporary); }
  bool IsTemporary() const { return temporary_.load(); }
  int GetResponseCode();
  bool GetIsFiclogin();
  void SetPollPlateId(int id) { poll_plate_id_.store(id); }
  int GetPollPlateId() const { return poll_plate_id_.load(); }
  // The image buffers of the calling thread on this session (made on its first use,
  // freed with the session), so that calls on several threads never write into each
  // other's images. Null when the room can't be had; GetPlateImgBuffer also for an
  // index other than 0, 1 or 2.
  void* GetImgBuffer();
  void* GetPlateImgBuffer(int index);
  std::string GetCookie();
  std::string GetDeviceIp();
  bool IsIp(const char* text);
  int GetUrl(std::string& url);

  // Starts the firmware upload of file to path on this session's camera, with its
  // cookie, as the form field "file". 0 when the upload thread started; -1 for a
  // null argument or while an upload runs.
  int Update(const char* file, const char* path);
  // Progress of the upload: 0 not begun, 2 uploading, 3 file sent and the answer
  // awaited, 1 ended (success and every ending not under 4), 4 ended with a write,
  // time-out or network error.
  int GetUpdateState();

  // Not offered by the cameras: each returns -1.
  int GetSubStreamUrl(std::string& url);
  int GetDeviceRtspPort(int& port);
  int GetSesID(char* id, int length);

 private:
  void ResetData();
  bool Exchange(bool is_post, const std::string& path, const std::string* text,
                std::string& reply, int& code, size_t body_limit);
  int RequestTo(const std::string& ip, int port, bool is_post, const void* data, int length,
                int timeout_ms, std::string& reply, const char* path, const char* header_line,
                const char* cookie, int* status = nullptr,
                size_t body_limit = network::kMaxReplyBytes);
  bool ReLoginLocked();
  int AssignHandleLocked();

  // Guards every field below up to relogin_mutex_; never held across an exchange.
  std::mutex mutex_;
  std::string ip_;
  std::string cookie_;
  std::string user_;
  std::string password_;
  int port_;
  int handle_;
  bool connect_flag_;
  int response_code_;
  bool is_ficlogin_;
  bool closed_;  // set by Close; a closed session never logs in again
  // Counts successful logins, so a thread that saw an expired login can tell whether
  // another thread has already logged in again meanwhile.
  uint64_t login_generation_;

  // Serialises re-logins of this session (held across the login exchange), so two
  // threads repairing the same expired login don't log each other out, and a Close
  // waits for a re-login under way before it logs out.
  std::mutex relogin_mutex_;

  std::atomic<int> poll_plate_id_;
  std::atomic<bool> temporary_{false};

  // One set of image buffers per calling thread; a thread uses only its own set, so
  // the lock guards only the map.
  struct ImageBuffers {
    void* big = nullptr;
    void* plates[kPlateImgBufferCount] = {};
  };
  ImageBuffers& ThreadImageBuffers();
  std::mutex images_mutex_;
  std::map<std::thread::id, ImageBuffers> image_buffers_;

 public:
  // The session's firmware upload; destroyed first, so a running upload is stopped
  // and awaited before anything else of the session goes.
  KxUpdateHttp updater;
};

}  // namespace session
}  // namespace kxsdk
