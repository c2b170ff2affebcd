// The fake SDK with camera settings for the per-camera dialogs: getters answer with
// the records set here (after the set result, 0 by default), setters keep copies of
// the records they were given.
#pragma once

#include "demo_fakes.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <vector>

// Lets the per-camera dialog tests script what the camera answers and see what the dialogs wrote.
// Each getter calls the matching FakeSdk getter first and keeps its result; only on 0 does the
// static Fill template copy the test's record into the caller's out-parameter. GetLedColor
// differs: any non-negative result fills. Each setter pushes a copy of the record it was handed
// into a sent* vector, then returns the FakeSdk setter's result. A test sets the record fields
// before the dialog reads them and checks the sent* vectors afterwards.
class DialogFakeSdk : public FakeSdk {
 public:
  // Records handed back by the getters; a test fills them before the dialog reads.
  KX_SERIAL_PARAMETER serial{};
  KX_SERIAL_EXT_PARAMETER serialExt{};
  KX_OSD_CFG osd{};
  KX_VIDEO_PARAMETER video{};
  // Answers of the int getters; overlayOsd and overlayArea are the two outputs of
  // GetSnapImageOverlayEnable.
  int quality = 0, overlayOsd = 0, overlayArea = 0, online = 0, scene = 0;
  KX_HTTP_SERVER_PARAMETER http{};
  KX_HTTP_HEART_BEAT_CFG heartbeat{};
  KX_DEVICE_VERSION version{};
  KX_PARKING_STATUS status{};
  KX_IBC_PARAMETER beacon{};
  KX_PARKING_DEVICE_NET_CFG net{};
  KX_PARKING_COLOR_CFG colours{};
  int controlMode = 0;
  int ledColour = 0;
  KX_PARKING_EXT_DEVICE_CFG ext{};
  // Copied byte for byte, cut to the caller's buffer size, with no terminator added, so bytes past
  // the value stay as the caller left them.
  QByteArray user, password;
  KX_DEVICE_TIME time{};
  KX_NTP_SERVER_CFG ntp{};
  // Four nodes, the most RootGetDeviceDstNode copies out.
  KX_DEVICE_DST_NODE nodes[4]{};

  // Each vector gains one entry per call, in call order, whatever result the base setter gives.
  std::vector<QByteArray> sentSerialData;
  std::vector<KX_SERIAL_PARAMETER> sentSerial;
  std::vector<KX_SERIAL_EXT_PARAMETER> sentSerialExt;
  std::vector<KX_OSD_CFG> sentOsd;
  std::vector<KX_VIDEO_PARAMETER> sentVideo;
  std::vector<KX_HTTP_SERVER_PARAMETER> sentHttp;
  std::vector<KX_HTTP_HEART_BEAT_CFG> sentHeartbeat;
  std::vector<KX_IBC_PARAMETER> sentBeacon;
  std::vector<KX_PARKING_DEVICE_NET_CFG> sentNet;
  std::vector<KX_PARKING_COLOR_CFG> sentColours;
  std::vector<KX_PARKING_EXT_DEVICE_CFG> sentExt;
  std::vector<KX_DEVICE_TIME> sentTime;
  std::vector<KX_NTP_SERVER_CFG> sentNtp;
  // Every entry holds four nodes whatever count the dialog passed; that count goes to
  // sentNodeCounts at the same index.
  std::vector<std::vector<KX_DEVICE_DST_NODE>> sentNodes;
  std::vector<unsigned int> sentNodeCounts;

  template <typename T>
  static int Fill(int result, T* out, const T& value) {
    // A non-zero result leaves *out untouched: with a set result of -1 the caller sees -1 and its
    // own buffer.
    if (result == 0 && out != nullptr) *out = value;
    return result;
  }

  int GetSerialParam(int h, KX_SERIAL_PARAMETER* p) override { return Fill(FakeSdk::GetSerialParam(h, p), p, serial); }
  int GetSerialExtCfg(int h, KX_SERIAL_EXT_PARAMETER* p) override { return Fill(FakeSdk::GetSerialExtCfg(h, p), p, serialExt); }
  int GetOsdCfg(int h, KX_OSD_CFG* p) override { return Fill(FakeSdk::GetOsdCfg(h, p), p, osd); }
  int GetVideoParam(int h, KX_VIDEO_PARAMETER* p) override { return Fill(FakeSdk::GetVideoParam(h, p), p, video); }
  int GetSnapImageQuality(int h, int* p) override { return Fill(FakeSdk::GetSnapImageQuality(h, p), p, quality); }
  // Both outputs follow the one base result, so they are filled together or not at all.
  int GetSnapImageOverlayEnable(int h, int* a, int* b) override {
    const int r = FakeSdk::GetSnapImageOverlayEnable(h, a, b);
    Fill(r, a, overlayOsd);
    return Fill(r, b, overlayArea);
  }
  int GetDetectOnLineEnable(int h, int* p) override { return Fill(FakeSdk::GetDetectOnLineEnable(h, p), p, online); }
  int GetSpecialSceneDisplay(int h, int* p) override { return Fill(FakeSdk::GetSpecialSceneDisplay(h, p), p, scene); }
  int GetHttpParam(int h, KX_HTTP_SERVER_PARAMETER* p) override { return Fill(FakeSdk::GetHttpParam(h, p), p, http); }
  int GetHttpHeartBeatCfg(int h, KX_HTTP_HEART_BEAT_CFG* p) override { return Fill(FakeSdk::GetHttpHeartBeatCfg(h, p), p, heartbeat); }
  int GetDeviceVersion(int h, KX_DEVICE_VERSION* p) override { return Fill(FakeSdk::GetDeviceVersion(h, p), p, version); }
  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* p) override { return Fill(FakeSdk::RootGetParkingStatus(ip, p), p, status); }
  // Its result comes from Simple under this name, with the handle as text, not from a FakeSdk
  // getter.
  int GetIbcParamter(int h, KX_IBC_PARAMETER* p) override { return Fill(Simple("GetIbcParamter", std::to_string(h)), p, beacon); }
  int GetDeviceNetCfg(int h, KX_PARKING_DEVICE_NET_CFG* p) override { return Fill(FakeSdk::GetDeviceNetCfg(h, p), p, net); }
  int GetParkingColorCfg(int h, KX_PARKING_COLOR_CFG* p) override { return Fill(FakeSdk::GetParkingColorCfg(h, p), p, colours); }
  int GetControlMode(int h, int* p) override { return Fill(FakeSdk::GetControlMode(h, p), p, controlMode); }
  int GetLedColor(int h, int* p) override {
    const int r = FakeSdk::GetLedColor(h, p);
    // Fills on any non-negative result, unlike Fill's exact zero: a result of 1 still writes
    // ledColour.
    if (r >= 0 && p != nullptr) *p = ledColour;
    return r;
  }
  int GetParkingExtDeviceCfg(int h, KX_PARKING_EXT_DEVICE_CFG* p) override { return Fill(FakeSdk::GetParkingExtDeviceCfg(h, p), p, ext); }
  int GetUserNamePassword(int h, char* u, int us, char* p, int ps) override {
    const int r = FakeSdk::GetUserNamePassword(h, u, us, p, ps);
    // Only a zero result copies; user and password are copied independently, each cut to its own
    // size (us, ps).
    if (r == 0) {
      std::memcpy(u, user.constData(), std::min<std::size_t>(user.size(), static_cast<std::size_t>(us)));
      std::memcpy(p, password.constData(), std::min<std::size_t>(password.size(), static_cast<std::size_t>(ps)));
    }
    return r;
  }
  int GetDeviceTime(int h, KX_DEVICE_TIME* p) override { return Fill(FakeSdk::GetDeviceTime(h, p), p, time); }
  int GetNtpServer(int h, KX_NTP_SERVER_CFG* p) override { return Fill(FakeSdk::GetNtpServer(h, p), p, ntp); }
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* out, int count) override {
    const int r = FakeSdk::RootGetDeviceDstNode(ip, out, count);
    // Copies at most four nodes: with count 6, out[4] and out[5] keep what the caller put there.
    if (r == 0) std::memcpy(out, nodes, sizeof(KX_DEVICE_DST_NODE) * static_cast<std::size_t>(std::min(count, 4)));
    return r;
  }

  int SendSerialData(int h, const char* data, int length) override {
    // Recorded before the check, so even a rejected call shows up in the call record.
    Record("SendSerialData", std::to_string(h) + "," + std::to_string(length));
    if (length <= 0 || data == nullptr) return -1;  // as the library
    // Only calls that pass the check are kept, as QByteArray copies of exactly length bytes.
    sentSerialData.emplace_back(data, length);
    return Result("SendSerialData");
  }
  // The copy is taken before forwarding, so a failing set result still leaves the record for the
  // test to inspect.
  int SetSerialParam(int h, const KX_SERIAL_PARAMETER* p) override { sentSerial.push_back(*p); return FakeSdk::SetSerialParam(h, p); }
  int SetSerialExtCfg(int h, const KX_SERIAL_EXT_PARAMETER* p) override { sentSerialExt.push_back(*p); return FakeSdk::SetSerialExtCfg(h, p); }
  int SetOsdCfg(int h, KX_OSD_CFG* p) override { sentOsd.push_back(*p); return FakeSdk::SetOsdCfg(h, p); }
  int SetVideoParam(int h, const KX_VIDEO_PARAMETER* p) override { sentVideo.push_back(*p); return FakeSdk::SetVideoParam(h, p); }
  int SetHttpParam(int h, const KX_HTTP_SERVER_PARAMETER* p) override { sentHttp.push_back(*p); return FakeSdk::SetHttpParam(h, p); }
  int SetHttpHeartBeatCfg(int h, const KX_HTTP_HEART_BEAT_CFG* p) override { sentHeartbeat.push_back(*p); return FakeSdk::SetHttpHeartBeatCfg(h, p); }
  int SetIbcParamter(int h, const KX_IBC_PARAMETER* p) override { sentBeacon.push_back(*p); return FakeSdk::SetIbcParamter(h, p); }
  int SetDeviceNetCfg(int h, const KX_PARKING_DEVICE_NET_CFG* p) override { sentNet.push_back(*p); return FakeSdk::SetDeviceNetCfg(h, p); }
  int SetParkingColorCfg(int h, const KX_PARKING_COLOR_CFG* p) override { sentColours.push_back(*p); return FakeSdk::SetParkingColorCfg(h, p); }
  int SetParkingExtDeviceCfg(int h, const KX_PARKING_EXT_DEVICE_CFG* p) override { sentExt.push_back(*p); return FakeSdk::SetParkingExtDeviceCfg(h, p); }
  int SetDeviceTime(int h, const KX_DEVICE_TIME* p) override { sentTime.push_back(*p); return FakeSdk::SetDeviceTime(h, p); }
  int SetNtpServer(int h, const KX_NTP_SERVER_CFG* p) override { sentNtp.push_back(*p); return FakeSdk::SetNtpServer(h, p); }
  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* p, unsigned int count) override {
    // Reads four nodes from p even when count is smaller.
    sentNodes.emplace_back(p, p + 4);
    sentNodeCounts.push_back(count);
    return FakeSdk::RootSetDeviceDstNode(ip, p, count);
  }
};
