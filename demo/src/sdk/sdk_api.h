// The demo's only way to the SDK: one virtual method per exported function that the
// demo program calls, with the exported function's signature and its name without
// the "KxBLN_Sdk_" prefix. The program uses SdkForwarder, which calls the library;
// the tests use a fake that records calls and answers as configured.
#pragma once

#include "kxBaylineSdk.h"

// Members are sorted by name in byte order, so GeUserKeyword comes before GetControlMode; each
// pure virtual added here must be overridden by every concrete class, SdkForwarder included, or
// that class stays abstract.
class SdkApi {
 public:
  // Virtual so that a forwarder or fake deleted through an SdkApi pointer is destroyed completely.
  virtual ~SdkApi() = default;

  virtual int ChangeMultiInterface(const char* name) = 0;
  // CleanUp and StopRealPlay are the two members with no result to check.
  virtual void CleanUp() = 0;
  virtual int Close(int handle) = 0;
  virtual int ForceTrigger(int handle) = 0;
  // The length is passed by pointer here but by value to SetUserKeyword.
  virtual int GeUserKeyword(int handle, char* keyword, int* len) = 0;
  virtual int GetControlMode(int handle, int* mode) = 0;
  virtual int GetDetectOnLineEnable(int handle, int* enable) = 0;
  // The caller owns the buffer and states its size.
  virtual int GetDeviceIP(int handle, char* buffer, unsigned int size) = 0;
  virtual int GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg) = 0;
  virtual int GetDeviceTime(int handle, KX_DEVICE_TIME* device_time) = 0;
  virtual int GetDeviceType(int handle, int* kind) = 0;
  virtual int GetDeviceVersion(int handle, KX_DEVICE_VERSION* version) = 0;
  virtual int GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg) = 0;
  virtual int GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg) = 0;
  virtual int GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param) = 0;
  virtual int GetIbcParamter(int handle, KX_IBC_PARAMETER* param) = 0;
  virtual int GetLedColor(int handle, int* colour) = 0;
  virtual int GetModeCfg(int handle, int* camera_mode, int* extern_enable) = 0;
  virtual int GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg) = 0;
  virtual int GetOsdCfg(int handle, KX_OSD_CFG* cfg) = 0;
  // The count is an unsigned short pointer here, while SetParkingAreaCfg takes an int count.
  virtual int GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas, unsigned short* count) = 0;
  virtual int GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg) = 0;
  virtual int GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg) = 0;
  virtual int GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg) = 0;
  virtual int GetSerialParam(int handle, KX_SERIAL_PARAMETER* param) = 0;
  // The caller supplies buffer and size; length is a separate int pointer the call may fill.
  virtual int GetSnapImage(int handle, void* buffer, unsigned int size, int* length) = 0;
  virtual int GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable) = 0;
  virtual int GetSnapImageQuality(int handle, int* quality) = 0;
  virtual int GetSpecialSceneDisplay(int handle, int* mode) = 0;
  // Each buffer comes with its own size, user first, then password.
  virtual int GetUserNamePassword(int handle, char* user, int user_size, char* password, int password_size) = 0;
  virtual int GetVideoParam(int handle, KX_VIDEO_PARAMETER* param) = 0;
  // Takes the address, port and credentials as C strings instead of a handle.
  virtual int Open(const char* ip, int port, const char* user, const char* password) = 0;
  virtual int PtzCtrl(int handle, int dir, int degree) = 0;
  virtual int Reboot(int handle) = 0;
  virtual int ResetCfg(int handle, int level) = 0;
  // The Root members name a camera by its address text, not by a login handle; this count is an
  // int, the setter's is unsigned.
  virtual int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) = 0;
  virtual int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) = 0;
  virtual int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) = 0;
  virtual int RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count) = 0;
  virtual int RootUpdate(const char* ip, const char* file) = 0;
  // The user pointer travels alongside the callback; seconds is a plain int.
  virtual int SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) = 0;
  virtual int SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved, void* user) = 0;
  virtual int SendSerialData(int handle, const char* data, int length) = 0;
  virtual int SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user) = 0;
  virtual int SetControlMode(int handle, int mode) = 0;
  virtual int SetDetectOnLineEnable(int handle, int enable) = 0;
  virtual int SetDeviceLightColor(int handle, int colour) = 0;
  virtual int SetDeviceName(int handle, const char* name, int len) = 0;
  virtual int SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg) = 0;
  virtual int SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time) = 0;
  virtual int SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg) = 0;
  virtual int SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg) = 0;
  virtual int SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param) = 0;
  virtual int SetIbcLaunchPower(int handle, int power) = 0;
  virtual int SetIbcParamter(int handle, const KX_IBC_PARAMETER* param) = 0;
  virtual int SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg) = 0;
  // The one struct setter whose config pointer is not const, so callers must pass a modifiable
  // KX_OSD_CFG.
  virtual int SetOsdCfg(int handle, KX_OSD_CFG* cfg) = 0;
  virtual int SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count) = 0;
  virtual int SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg) = 0;
  virtual int SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) = 0;
  virtual int SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg) = 0;
  virtual int SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param) = 0;
  virtual int SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable) = 0;
  virtual int SetSnapImageQuality(int handle, int quality) = 0;
  virtual int SetSpecialSceneDisplay(int handle, int mode) = 0;
  virtual int SetUp() = 0;
  virtual int SetUserKeyword(int handle, const char* keyword, int len) = 0;
  virtual int SetUserNamePassword(int handle, const char* user, const char* password, const char* new_user, const char* new_password) = 0;
  virtual int SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param) = 0;
  virtual int StartRealPlay(int handle, KX_HWND window) = 0;
  // Takes a play handle, named apart from the login handle that StartRealPlay receives, and
  // returns nothing.
  virtual void StopRealPlay(int play_handle) = 0;
  virtual int StopSearchDevice() = 0;
};
