/*
 * A few interface functions with fixed ordinals, a plain one and a __stdcall one,
 * each returning a value of its own. The test build makes a second DLL of them
 * with the same export-table generator as kxBaylineSdk.dll, so that the ordinal
 * and decorated-name checks have something to check before the library itself
 * has those functions.
 */
#include "kxBaylineSdk.h"

int KxBLN_Sdk_Open(const char* ip, int port, const char* user, const char* password) {
    (void)ip; (void)port; (void)user; (void)password;
    return 1;
}
int KxBLN_Sdk_SetOsdCfg(int handle, KX_OSD_CFG* cfg) { (void)handle; (void)cfg; return 10; }
int KxBLN_Sdk_RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) {
    (void)ip; (void)status;
    return 21;
}
int KxBLN_Sdk_SetExternLightColor(int handle, int index, int colour) {
    (void)handle; (void)index; (void)colour;
    return 106;
}
int KxBLN_Sdk_GetModeCfg(int handle, int* camera_mode, int* extern_enable) {
    (void)handle; (void)camera_mode; (void)extern_enable;
    return 111;
}
int KXSDK_CALL KxBLN_Sdk_GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg) {
    (void)cfg;
    return handle + 8;
}
