/*
 * Implements each SdkApi member by calling the KxBLN_Sdk_ function of the same name with the same
 * arguments in the same order and returning its result unchanged. No member checks a handle,
 * pointer or size, converts a type or keeps state, so whatever the library does with an invalid
 * handle, a null pointer or a short buffer reaches the caller as is. CleanUp and StopRealPlay
 * return nothing because their SdkApi members are void; every other member hands back the
 * library's int. Adding an SdkApi member means adding one line here in the same form.
 */
#include "sdk_forwarder.h"

// The interface name is handed over as the caller's C string, unchanged.
int SdkForwarder::ChangeMultiInterface(const char* name) { return KxBLN_Sdk_ChangeMultiInterface(name); }
// Any result the library might have is not visible through SdkApi, since the member is void.
void SdkForwarder::CleanUp() { KxBLN_Sdk_CleanUp(); }
// The handle goes through as given; nothing here remembers that it was closed.
int SdkForwarder::Close(int handle) { return KxBLN_Sdk_Close(handle); }
int SdkForwarder::ForceTrigger(int handle) { return KxBLN_Sdk_ForceTrigger(handle); }
// Uses the exported spelling GeUserKeyword; the keyword buffer and the len pointer are passed as
// given, with no size known on this side.
int SdkForwarder::GeUserKeyword(int handle, char* keyword, int* len) { return KxBLN_Sdk_GeUserKeyword(handle, keyword, len); }
int SdkForwarder::GetControlMode(int handle, int* mode) { return KxBLN_Sdk_GetControlMode(handle, mode); }
int SdkForwarder::GetDetectOnLineEnable(int handle, int* enable) { return KxBLN_Sdk_GetDetectOnLineEnable(handle, enable); }
// size is the caller's buffer size and is not compared with the buffer here.
int SdkForwarder::GetDeviceIP(int handle, char* buffer, unsigned int size) { return KxBLN_Sdk_GetDeviceIP(handle, buffer, size); }
int SdkForwarder::GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg) { return KxBLN_Sdk_GetDeviceNetCfg(handle, cfg); }
int SdkForwarder::GetDeviceTime(int handle, KX_DEVICE_TIME* device_time) { return KxBLN_Sdk_GetDeviceTime(handle, device_time); }
int SdkForwarder::GetDeviceType(int handle, int* kind) { return KxBLN_Sdk_GetDeviceType(handle, kind); }
int SdkForwarder::GetDeviceVersion(int handle, KX_DEVICE_VERSION* version) { return KxBLN_Sdk_GetDeviceVersion(handle, version); }
int SdkForwarder::GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg) { return KxBLN_Sdk_GetExtLedConfig(handle, cfg); }
int SdkForwarder::GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg) { return KxBLN_Sdk_GetHttpHeartBeatCfg(handle, cfg); }
int SdkForwarder::GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param) { return KxBLN_Sdk_GetHttpParam(handle, param); }
int SdkForwarder::GetIbcParamter(int handle, KX_IBC_PARAMETER* param) { return KxBLN_Sdk_GetIbcParamter(handle, param); }
int SdkForwarder::GetLedColor(int handle, int* colour) { return KxBLN_Sdk_GetLedColor(handle, colour); }
int SdkForwarder::GetModeCfg(int handle, int* camera_mode, int* extern_enable) { return KxBLN_Sdk_GetModeCfg(handle, camera_mode, extern_enable); }
int SdkForwarder::GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg) { return KxBLN_Sdk_GetNtpServer(handle, cfg); }
// The config struct is filled by the library in place; nothing is copied here.
int SdkForwarder::GetOsdCfg(int handle, KX_OSD_CFG* cfg) { return KxBLN_Sdk_GetOsdCfg(handle, cfg); }
// count passes through as an unsigned short pointer, so callers must hold an unsigned short, not
// the int that SetParkingAreaCfg takes.
int SdkForwarder::GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas, unsigned short* count) { return KxBLN_Sdk_GetParkingAreaCfg(handle, areas, count); }
int SdkForwarder::GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg) { return KxBLN_Sdk_GetParkingColorCfg(handle, cfg); }
int SdkForwarder::GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg) { return KxBLN_Sdk_GetParkingExtDeviceCfg(handle, cfg); }
int SdkForwarder::GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg) { return KxBLN_Sdk_GetSerialExtCfg(handle, cfg); }
int SdkForwarder::GetSerialParam(int handle, KX_SERIAL_PARAMETER* param) { return KxBLN_Sdk_GetSerialParam(handle, param); }
// The buffer is untyped and its size unsigned, while length is an int pointer, exactly as the
// exported function declares them.
int SdkForwarder::GetSnapImage(int handle, void* buffer, unsigned int size, int* length) { return KxBLN_Sdk_GetSnapImage(handle, buffer, size, length); }
int SdkForwarder::GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable) { return KxBLN_Sdk_GetSnapImageOverlayEnable(handle, osd_enable, area_enable); }
int SdkForwarder::GetSnapImageQuality(int handle, int* quality) { return KxBLN_Sdk_GetSnapImageQuality(handle, quality); }
int SdkForwarder::GetSpecialSceneDisplay(int handle, int* mode) { return KxBLN_Sdk_GetSpecialSceneDisplay(handle, mode); }
// The arguments stay in the order user, user_size, password, password_size; swapping a buffer and
// its size would still compile only if the types matched, so the order must be kept by hand.
int SdkForwarder::GetUserNamePassword(int handle, char* user, int user_size, char* password, int password_size) { return KxBLN_Sdk_GetUserNamePassword(handle, user, user_size, password, password_size); }
int SdkForwarder::GetVideoParam(int handle, KX_VIDEO_PARAMETER* param) { return KxBLN_Sdk_GetVideoParam(handle, param); }
// Address, port and credentials go straight through as C strings, and the library's int comes back
// as is.
int SdkForwarder::Open(const char* ip, int port, const char* user, const char* password) { return KxBLN_Sdk_Open(ip, port, user, password); }
int SdkForwarder::PtzCtrl(int handle, int dir, int degree) { return KxBLN_Sdk_PtzCtrl(handle, dir, degree); }
int SdkForwarder::Reboot(int handle) { return KxBLN_Sdk_Reboot(handle); }
int SdkForwarder::ResetCfg(int handle, int level) { return KxBLN_Sdk_ResetCfg(handle, level); }
// The Root forwarders address a camera by its address text instead of a login handle; this count
// is an int.
int SdkForwarder::RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) { return KxBLN_Sdk_RootGetDeviceDstNode(ip, nodes, count); }
int SdkForwarder::RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) { return KxBLN_Sdk_RootGetParkingStatus(ip, status); }
// Here the count is an unsigned int and the nodes are const, matching the exported setter.
int SdkForwarder::RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) { return KxBLN_Sdk_RootSetDeviceDstNode(ip, nodes, count); }
// Takes an array of IP configs with an unsigned count and no address or handle.
int SdkForwarder::RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count) { return KxBLN_Sdk_RootSetDeviceIp(cfg, count); }
int SdkForwarder::RootUpdate(const char* ip, const char* file) { return KxBLN_Sdk_RootUpdate(ip, file); }
// The callback and its user pointer are passed together, so the library can hand the pointer back
// to the callback; seconds is passed unchanged.
int SdkForwarder::SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) { return KxBLN_Sdk_SearchDevice(callback, user, seconds); }
// reserved is forwarded exactly as the caller gives it.
int SdkForwarder::SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved, void* user) { return KxBLN_Sdk_SearchPlateResult(handle, callback, reserved, user); }
// The length travels as an int beside the data pointer, so data longer than INT_MAX cannot be
// described.
int SdkForwarder::SendSerialData(int handle, const char* data, int length) { return KxBLN_Sdk_SendSerialData(handle, data, length); }
// Registers a callback with its user pointer; no handle is involved.
int SdkForwarder::SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user) { return KxBLN_Sdk_SetCommonNotifyCallBack(callback, user); }
int SdkForwarder::SetControlMode(int handle, int mode) { return KxBLN_Sdk_SetControlMode(handle, mode); }
int SdkForwarder::SetDetectOnLineEnable(int handle, int enable) { return KxBLN_Sdk_SetDetectOnLineEnable(handle, enable); }
int SdkForwarder::SetDeviceLightColor(int handle, int colour) { return KxBLN_Sdk_SetDeviceLightColor(handle, colour); }
int SdkForwarder::SetDeviceName(int handle, const char* name, int len) { return KxBLN_Sdk_SetDeviceName(handle, name, len); }
int SdkForwarder::SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg) { return KxBLN_Sdk_SetDeviceNetCfg(handle, cfg); }
int SdkForwarder::SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time) { return KxBLN_Sdk_SetDeviceTime(handle, device_time); }
int SdkForwarder::SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg) { return KxBLN_Sdk_SetExtLedConfig(handle, cfg); }
int SdkForwarder::SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg) { return KxBLN_Sdk_SetHttpHeartBeatCfg(handle, cfg); }
int SdkForwarder::SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param) { return KxBLN_Sdk_SetHttpParam(handle, param); }
int SdkForwarder::SetIbcLaunchPower(int handle, int power) { return KxBLN_Sdk_SetIbcLaunchPower(handle, power); }
int SdkForwarder::SetIbcParamter(int handle, const KX_IBC_PARAMETER* param) { return KxBLN_Sdk_SetIbcParamter(handle, param); }
int SdkForwarder::SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg) { return KxBLN_Sdk_SetNtpServer(handle, cfg); }
// The config pointer is forwarded without const because both SdkApi and this member declare it
// that way.
int SdkForwarder::SetOsdCfg(int handle, KX_OSD_CFG* cfg) { return KxBLN_Sdk_SetOsdCfg(handle, cfg); }
// The count is an int here, against the unsigned short pointer used by GetParkingAreaCfg.
int SdkForwarder::SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count) { return KxBLN_Sdk_SetParkingAreaCfg(handle, areas, count); }
int SdkForwarder::SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg) { return KxBLN_Sdk_SetParkingColorCfg(handle, cfg); }
int SdkForwarder::SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) { return KxBLN_Sdk_SetParkingExtDeviceCfg(handle, cfg); }
int SdkForwarder::SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg) { return KxBLN_Sdk_SetSerialExtCfg(handle, cfg); }
int SdkForwarder::SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param) { return KxBLN_Sdk_SetSerialParam(handle, param); }
int SdkForwarder::SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable) { return KxBLN_Sdk_SetSnapImageOverlayEnable(handle, osd_enable, area_enable); }
int SdkForwarder::SetSnapImageQuality(int handle, int quality) { return KxBLN_Sdk_SetSnapImageQuality(handle, quality); }
int SdkForwarder::SetSpecialSceneDisplay(int handle, int mode) { return KxBLN_Sdk_SetSpecialSceneDisplay(handle, mode); }
// Takes no arguments and returns the library's int unchanged.
int SdkForwarder::SetUp() { return KxBLN_Sdk_SetUp(); }
int SdkForwarder::SetUserKeyword(int handle, const char* keyword, int len) { return KxBLN_Sdk_SetUserKeyword(handle, keyword, len); }
int SdkForwarder::SetUserNamePassword(int handle, const char* user, const char* password, const char* new_user, const char* new_password) { return KxBLN_Sdk_SetUserNamePassword(handle, user, password, new_user, new_password); }
int SdkForwarder::SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param) { return KxBLN_Sdk_SetVideoParam(handle, param); }
// The window is the library's KX_HWND type and passes through unconverted.
int SdkForwarder::StartRealPlay(int handle, KX_HWND window) { return KxBLN_Sdk_StartRealPlay(handle, window); }
// Forwards the play handle and drops nothing, since the exported call's result is not returned.
void SdkForwarder::StopRealPlay(int play_handle) { KxBLN_Sdk_StopRealPlay(play_handle); }
// Takes no handle; it forwards to the library's stop for a device search.
int SdkForwarder::StopSearchDevice() { return KxBLN_Sdk_StopSearchDevice(); }
