// One job of a dialog at the cameras at a time, and the newest wins: a second
// click while the first job's write is still under way leaves the camera on the
// second click's setting, and a burst of clicks against a camera that logs in
// slowly makes neither threads nor sessions pile up, holds the window's thread
// for no click, and leaves the close one login to wait for.
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch_fakes.h"
#include "core/demo_settings.h"
#include "qt_wait.h"
#include "widgets/check_list_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Cameras that hold what was written last, with writes that take write_ms and
// land at their end. A camera keeps one login at a time: a write whose session was
// replaced by another login during the call is answered "log in again", and the
// library logs in again and sends it again (its own login replaces no one's), so
// that write lands write_ms later. Counts the sessions of each camera, from the
// start of Open to Close, and the most at once.
class OneLoginCameras : public BatchSdk {
 public:
  std::atomic<int> write_ms{1000};

  int Open(const char* ip, int port, const char* user, const char* password) override {
    const std::string address = ip != nullptr ? ip : "";
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++logins_[address];
      most_sessions_ = std::max(most_sessions_, ++sessions_[address]);
    }
    const int handle = BatchSdk::Open(ip, port, user, password);
    std::lock_guard<std::mutex> guard(lock_);
    if (handle == 0) {
      --sessions_[address];
    } else {
      session_of_[handle] = address;
    }
    return handle;
  }
  int Close(int handle) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = session_of_.find(handle);
      if (it != session_of_.end()) {
        --sessions_[it->second];
        session_of_.erase(it);
      }
    }
    return BatchSdk::Close(handle);
  }
  int SetDetectOnLineEnable(int handle, int enable) override {
    const int result = BatchSdk::SetDetectOnLineEnable(handle, enable);
    Land(AddressOf(handle), enable);
    return result;
  }
  int SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) override {
    const int result = BatchSdk::SetParkingExtDeviceCfg(handle, cfg);
    Land(AddressOf(handle), cfg->ext_device_enable);
    return result;
  }

  // The value the camera holds (-1: never written), and whether a write is under
  // way.
  int Value(const std::string& address) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = values_.find(address);
    return it != values_.end() ? it->second : -1;
  }
  bool Writing() const { return writing_ > 0; }
  int MostSessionsOfOneCamera() const {
    std::lock_guard<std::mutex> guard(lock_);
    return most_sessions_;
  }

 private:
  void Land(const std::string& address, int value) {
    ++writing_;
    for (;;) {
      long before = 0;
      {
        std::lock_guard<std::mutex> guard(lock_);
        before = logins_[address];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(write_ms.load()));
      std::lock_guard<std::mutex> guard(lock_);
      if (logins_[address] == before) {
        values_[address] = value;
        break;
      }
    }
    --writing_;
  }

  mutable std::mutex lock_;
  std::map<std::string, long> logins_;
  std::map<std::string, int> sessions_;
  std::map<int, std::string> session_of_;
  std::map<std::string, int> values_;
  int most_sessions_ = 0;
  std::atomic<int> writing_{0};
};

// ---- A second click while the first job's write is under way ----------------------

// 批量配置 with the box ticked, then at once (while that write is under way) with it
// unticked: the camera ends unticked and the row shows the second job's result. The
// online dialog, whose button stays enabled, and the lamp dialog's external device
// (its button is disabled while a job runs, so the second start calls the slot).
TEST(SecondClick, TheCameraEndsOnTheLastClicksSetting) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<BatchRowDialog>(OneLoginCameras&, RecordingPrompts&, const DemoSettings&)> make;
    std::function<void(BatchRowDialog*, bool)> click;  // with the box ticked or not
  };
  const std::vector<Case> cases = {
      {"online",
       [](OneLoginCameras& sdk, RecordingPrompts&, const DemoSettings& settings) {
         return std::make_unique<CGroupSetResultParam>(sdk, settings);
       },
       [](BatchRowDialog* d, bool ticked) {
         Find<QCheckBox>(d, "id1127")->setChecked(ticked);
         Find<QPushButton>(d, "id1126")->click();
       }},
      {"lamp",
       [](OneLoginCameras& sdk, RecordingPrompts& prompts, const DemoSettings& settings) {
         return std::make_unique<CGroupSetBusiness>(sdk, prompts, settings);
       },
       [](BatchRowDialog* d, bool ticked) {
         Find<QCheckBox>(d, "id1080")->setChecked(ticked);
         static_cast<CGroupSetBusiness*>(d)->onExtDeviceClicked();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneLoginCameras sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    std::unique_ptr<BatchRowDialog> d = c.make(sdk, prompts, settings);
    d->addAddress(QStringLiteral("10.0.0.1"));
    d->list()->setChecked(0, true);

    c.click(d.get(), true);
    ASSERT_TRUE(WaitFor([&] { return sdk.Writing(); }, 10000));
    QElapsedTimer clock;
    clock.start();
    c.click(d.get(), false);
    EXPECT_LT(clock.elapsed(), 500) << "ms for the second click";
    ASSERT_TRUE(WaitFor([&] { return !d->jobRunning() && !sdk.Writing(); }, 15000));
    QCoreApplication::processEvents();
    std::printf("%s: the camera holds %d\n", c.name, sdk.Value("10.0.0.1"));
    EXPECT_EQ(sdk.Value("10.0.0.1"), 0);
    EXPECT_EQ(d->list()->text(0, 2), U("配置成功"));
    EXPECT_LE(sdk.MostSessionsOfOneCamera(), 1);
    d->reject();
  }
}

// ---- A burst of clicks against a camera that logs in slowly -------------------------

// Nanoseconds this thread has run, plus those it has waited for a processor while
// ready to run (the scheduler's own figures): what a click takes beyond these it
// spent asleep, waiting for something (a lock, a join).
long long AwakeNs() {
  long long run = 0;
  long long ready = 0;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    if (std::fscanf(f, "%lld %lld", &run, &ready) != 2) run = ready = 0;
    std::fclose(f);
  }
  return run + ready;
}

// The threads of this process now.
int ThreadCount() {
  int n = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(tasks)) n += e->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
  }
  return n;
}

// The most threads of the process at once, beyond those there when it began (its
// own thread not counted).
class ThreadSampler {
 public:
  ThreadSampler() : base_(ThreadCount()), thread_([this] {
      while (!done_) {
        const int now = ThreadCount() - base_ - 1;
        int most = most_;
        if (now > most) most_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  ~ThreadSampler() {
    done_ = true;
    thread_.join();
  }
  int most() const { return most_; }

 private:
  int base_;
  std::atomic<bool> done_{false};
  std::atomic<int> most_{0};
  std::thread thread_;
};

// 50 clicks of 批量配置 within 1 s, each with the box set the other way, at one
// camera whose login takes 3 s (the same burst inside one login as 50 clicks at
// logins of 9 s): the dialog has at most 2 threads (in fact one, plus the moment
// an ended one is joined), the camera at most one session at any moment, no click
// holds the window's thread asleep for 100 ms (a click that waited that long for
// a processor on a loaded machine is printed, not failed), and the close
// waits for the one login under way, after which no further camera call starts.
TEST(ClickBurst, OneThreadOneSessionAndTheCloseWaitsForOneLogin) {
  const int kLoginMs = 3000;
  OneLoginCameras sdk;
  sdk.write_ms = 10;
  DemoSettings settings;
  auto d = std::make_unique<CGroupSetResultParam>(sdk, settings);
  d->addAddress(QStringLiteral("10.0.0.1"));
  d->list()->setChecked(0, true);
  sdk.open_delay_ms = kLoginMs;
  auto* button = Find<QPushButton>(d.get(), "id1126");
  auto* enable = Find<QCheckBox>(d.get(), "id1127");
  QCoreApplication::processEvents();

  ThreadSampler threads;
  QElapsedTimer burst;
  burst.start();
  qint64 longest_click = 0;
  qint64 longest_sleep = 0;
  for (int click = 0; click < 50; ++click) {
    // Click n at n × 20 ms.
    WaitFor([&] { return burst.elapsed() >= click * 20; });
    enable->setChecked(click % 2 == 1);
    const long long awake = AwakeNs();
    QElapsedTimer clock;
    clock.start();
    button->click();
    const qint64 took_ns = clock.nsecsElapsed();
    longest_click = std::max(longest_click, took_ns / 1000000);
    longest_sleep = std::max(longest_sleep, (took_ns - (AwakeNs() - awake)) / 1000000);
  }
  const qint64 burst_ms = burst.elapsed();
  QCoreApplication::processEvents();
  const int logins_at_close = sdk.OpensUnderWay();
  QElapsedTimer close;
  close.start();
  d->reject();
  const qint64 close_ms = close.elapsed();
  const int opens = sdk.Count("Open");
  const int most_threads = threads.most();
  std::printf("burst %lld ms, longest click %lld ms (asleep %lld ms), most threads %d, most sessions %d, logins under way at "
              "the close %d, close %lld ms, opens %d\n",
              static_cast<long long>(burst_ms), static_cast<long long>(longest_click),
              static_cast<long long>(longest_sleep), most_threads,
              sdk.MostSessionsOfOneCamera(), logins_at_close, static_cast<long long>(close_ms), opens);
  EXPECT_LE(most_threads, 2);
  EXPECT_LE(sdk.MostSessionsOfOneCamera(), 1);
  EXPECT_LT(longest_sleep, 100);
  EXPECT_EQ(logins_at_close, 1);
  EXPECT_LT(close_ms, kLoginMs + 1000);
  EXPECT_EQ(opens, 1);  // the jobs that waited to begin never ran
  EXPECT_EQ(sdk.Count("SetDetectOnLineEnable"), 0);
  d.reset();
  QCoreApplication::processEvents();
}

}  // namespace
