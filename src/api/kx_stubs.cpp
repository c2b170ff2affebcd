// Exported functions that the cameras do not offer: each ignores its arguments,
// touches nothing and returns its fixed result.
#include "kxBaylineSdk.h"

extern "C" {

// Each of these seven returns 0 for any arguments, and the int* outputs of the Get calls are never
// written, so a caller's value stays as it was.
int KxBLN_Sdk_FilterOpenLight(int, int, int) { return 0; }
int KxBLN_Sdk_SetDeviceStatus(int, int) { return 0; }
int KxBLN_Sdk_SetIbcBroper(int, int) { return 0; }
int KxBLN_Sdk_GetIbcBroper(int, int*) { return 0; }
int KxBLN_Sdk_GetIbcLaunchPower(int, int*) { return 0; }
int KxBLN_Sdk_SetIbcTestPower(int, int) { return 0; }
int KxBLN_Sdk_GetIbcTestPower(int, int*) { return 0; }

// Each of these returns -1 for any arguments; no buffer, record or callback passed in is read or
// written.
int KxBLN_Sdk_GetUserNamePassword(int, char*, int, char*, int) { return -1; }
int KxBLN_Sdk_SetTcpServerCfg(int, const KX_TCP_SERVER_CFG*) { return -1; }
int KxBLN_Sdk_GetTcpServerCfg(int, KX_TCP_SERVER_CFG*) { return -1; }
int KxBLN_Sdk_GetTcpServerConnectStatus(int, int*) { return -1; }
int KxBLN_Sdk_SdkRegistePlateRes(int, const KX_HTTP_REG_PLATE_CFG*, int) { return -1; }
int KxBLN_Sdk_SdkRegisteRs485(int, const KX_HTTP_REG_SERIAL_CFG*, int) { return -1; }
int KxBLN_Sdk_SdkUnRegisteAll(int) { return -1; }
int KxBLN_Sdk_SdkUnRegistePlateRes(int) { return -1; }
int KxBLN_Sdk_SdkUnRegisteRs485(int) { return -1; }
int KxBLN_Sdk_GetLedColor(int, int*) { return -1; }
// The callback is never stored or called, so nothing ever reaches it.
int KxBLN_Sdk_RegisteHttpIvsResult(int, KX_PLATE_RESULT_CALLBACK, void*) { return -1; }
int KxBLN_Sdk_UnRegisteHttpIvsResult(void) { return -1; }

}  // extern "C"
