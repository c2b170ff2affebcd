/*
 * Test double for a device SDK: each call is logged with its arguments and calling thread, and
 * returns a scripted result looked up by call name. Open maps an IP text to a handle and remembers
 * that address, so later calls such as GetIbcParamter and GetModeCfg find their canned data by the
 * address behind the handle. Search and notify callbacks are stored when registered and later
 * fired from several threads at once by DeliverReports and DeliverStates. Methods that take lock_
 * must not call Result or Record while holding it, since std::mutex is not recursive.
 */
#include "demo_fakes.h"

#include <cstring>
#include <memory>

FakeSdk::~FakeSdk() = default;

// The thread id lets tests check which thread made each call.
void FakeSdk::Record(const std::string& name, const std::string& args) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back({name, args, std::this_thread::get_id()});
}

int FakeSdk::Result(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = results_.find(name);
  // A name with no scripted result yields 0.
  return it != results_.end() ? it->second : 0;
}

void FakeSdk::SetResult(const std::string& name, int result) {
  std::lock_guard<std::mutex> guard(lock_);
  results_[name] = result;
}

std::vector<FakeSdk::Call> FakeSdk::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

std::vector<std::string> FakeSdk::CallNames() const {
  std::vector<std::string> names;
  // Calls returns a copy made under the lock, so this loop runs without holding it.
  for (const Call& c : Calls()) names.push_back(c.name);
  return names;
}

int FakeSdk::Count(const std::string& name) const {
  int n = 0;
  for (const Call& c : Calls()) n += c.name == name ? 1 : 0;
  return n;
}

std::string FakeSdk::AddressOf(int handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = handle_addresses_.find(handle);
  // A handle that Open never mapped gives an empty string.
  return it != handle_addresses_.end() ? it->second : std::string();
}

int FakeSdk::SetUp() { return Simple("SetUp", ""); }

void FakeSdk::CleanUp() {
  // Record locks on its own, so it runs before the guard below; taking lock_ first would deadlock.
  Record("CleanUp", "");
  std::lock_guard<std::mutex> guard(lock_);
  // With both callbacks cleared, later DeliverReports and DeliverStates calls return without
  // firing anything.
  search_callback_ = nullptr;
  notify_callback_ = nullptr;
}

int FakeSdk::Open(const char* ip, int port, const char* user, const char* password) {
  Record("Open", Text(ip) + "," + std::to_string(port) + "," + Text(user) + "," + Text(password));
  std::lock_guard<std::mutex> guard(lock_);
  const std::string address = Text(ip);
  int handle;
  // An address preset in open_handles always gets its preset handle. Any other address gets a
  // fresh counter value, so two unknown addresses get 1 and then 2, and reopening the same one
  // gets a new handle each time.
  const auto it = open_handles.find(address);
  if (it != open_handles.end()) {
    handle = it->second;
  } else {
    handle = ++next_handle_;
  }
  // A handle of 0 is never mapped, so AddressOf(0) stays empty.
  if (handle != 0) handle_addresses_[handle] = address;
  return handle;
}

int FakeSdk::Close(int handle) { return Simple("Close", std::to_string(handle)); }

int FakeSdk::GetDeviceType(int handle, int* kind) {
  Record("GetDeviceType", std::to_string(handle));
  // kind is filled even when a failing result is scripted.
  if (kind != nullptr) *kind = 2;
  return Result("GetDeviceType");
}

int FakeSdk::SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) {
  Record("SearchDevice", std::to_string(seconds));
  std::lock_guard<std::mutex> guard(lock_);
  search_callback_ = callback;
  search_user_ = user;
  // results_ is read directly because lock_ is already held here.
  return results_.count("SearchDevice") ? results_["SearchDevice"] : 0;
}

int FakeSdk::StopSearchDevice() { return Simple("StopSearchDevice", ""); }

int FakeSdk::SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user) {
  Record("SetCommonNotifyCallBack", Pointer(reinterpret_cast<const void*>(callback)));
  std::lock_guard<std::mutex> guard(lock_);
  notify_callback_ = callback;
  notify_user_ = user;
  return 0;
}

int FakeSdk::GetDeviceIP(int handle, char* buffer, unsigned int size) {
  Record("GetDeviceIP", std::to_string(handle));
  // The result is read before lock_ is taken, since Result locks too.
  const int result = Result("GetDeviceIP");
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = device_ips.find(handle);
  // A scripted failure, an unknown handle or an unusable buffer all give -1; snprintf truncates
  // the IP to size - 1 characters and terminates it.
  if (result != 0 || it == device_ips.end() || buffer == nullptr || size == 0) return -1;
  std::snprintf(buffer, size, "%s", it->second.c_str());
  return 0;
}

int FakeSdk::GetIbcParamter(int handle, KX_IBC_PARAMETER* param) {
  Record("GetIbcParamter", std::to_string(handle));
  // The hook runs before lock_ is taken, so it may call back into the fake.
  if (on_get_ibc) on_get_ibc();
  const std::string address = AddressOf(handle);
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = ibc.find(address);
  if (it == ibc.end()) return -1;
  if (param != nullptr) *param = it->second;
  return 0;
}

int FakeSdk::GetModeCfg(int handle, int* camera_mode, int* extern_enable) {
  Record("GetModeCfg", std::to_string(handle));
  const std::string address = AddressOf(handle);
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = modes.find(address);
  if (it == modes.end()) return -1;
  if (camera_mode != nullptr) *camera_mode = it->second.first;
  if (extern_enable != nullptr) *extern_enable = it->second.second;
  return 0;
}

int FakeSdk::SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved,
                               void* user) {
  Record("SearchPlateResult", std::to_string(handle) + "," + std::to_string(reserved));
  const int result = Result("SearchPlateResult");
  // A scripted failure is returned unchanged; with no result present or no callback, nothing is
  // delivered.
  if (result != 0 || !plate_result_present || callback == nullptr) return result;
  // The images live only while the callback runs, as in the library.
  KX_PARKING_INFO info = plate_info;
  std::unique_ptr<unsigned char[]> big;
  if (!plate_big_image.empty()) {
    big.reset(new unsigned char[plate_big_image.size()]);
    std::memcpy(big.get(), plate_big_image.data(), plate_big_image.size());
    info.big_image = big.get();
    info.big_image_len = static_cast<uint32_t>(plate_big_image.size());
  }
  std::vector<std::unique_ptr<unsigned char[]>> plates;
  // The loop stops at KX_PARKING_RESULT_MAX so it stays inside info.results; an empty image leaves
  // that slot's fields as plate_info had them.
  for (size_t i = 0; i < plate_images.size() && i < KX_PARKING_RESULT_MAX; ++i) {
    if (plate_images[i].empty()) continue;
    plates.emplace_back(new unsigned char[plate_images[i].size()]);
    std::memcpy(plates.back().get(), plate_images[i].data(), plate_images[i].size());
    info.results[i].plate_image = plates.back().get();
    info.results[i].plate_image_len = static_cast<uint32_t>(plate_images[i].size());
  }
  callback(handle, &info, user);
  return 0;  // the images are freed here, as soon as the callback returned
}

int FakeSdk::StartRealPlay(int handle, KX_HWND) {
  Record("StartRealPlay", std::to_string(handle));
  return Result("StartRealPlay");
}

// StopRealPlay returns nothing, so only the call is recorded.
void FakeSdk::StopRealPlay(int play_handle) { Record("StopRealPlay", std::to_string(play_handle)); }

void FakeSdk::DeliverReports(const std::vector<std::vector<KX_DEVICE_RELATION>>& perThread) {
  // The callback and user pointer are copied under the lock and used after it is released, so
  // callbacks can call into the fake.
  KX_SEARCH_DEVICE_CALLBACK callback;
  void* user;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callback = search_callback_;
    user = search_user_;
  }
  if (callback == nullptr) return;
  std::vector<std::thread> threads;
  for (const auto& reports : perThread) {
    // Each inner vector gets its own thread and is captured by value. Each report is copied into
    // r, so the callback gets a pointer that lives only for that call.
    threads.emplace_back([callback, user, reports] {
      for (KX_DEVICE_RELATION r : reports) callback(&r, user);
    });
  }
  // Joining means every callback has finished when this returns; order holds within one thread but
  // not across threads.
  for (std::thread& t : threads) t.join();
}

void FakeSdk::DeliverStates(const std::vector<std::vector<std::pair<int, int>>>& perThread) {
  KX_COMMON_NOTIFY_CALLBACK callback;
  void* user;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callback = notify_callback_;
    user = notify_user_;
  }
  if (callback == nullptr) return;
  std::vector<std::thread> threads;
  for (const auto& states : perThread) {
    threads.emplace_back([callback, user, states] {
      // Each pair supplies the callback's first and third arguments.
      for (const auto& s : states) callback(s.first, user, s.second, "");
    });
  }
  for (std::thread& t : threads) t.join();
}

KX_DEVICE_RELATION MakeRelation(const char* address, const char* mac, const char* name,
                                const char* uuid) {
  // Zero-initialising leaves unused bytes zero; each snprintf truncates its text to the field size
  // and terminates it.
  KX_DEVICE_RELATION r{};
  std::snprintf(r.dev_addr, sizeof r.dev_addr, "%s", address);
  std::snprintf(r.mac, sizeof r.mac, "%s", mac);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.uuid, sizeof r.uuid, "%s", uuid);
  return r;
}
