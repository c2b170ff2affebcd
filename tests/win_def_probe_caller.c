/*
 * Calls the probe DLL through its import library the way a C program does: a plain
 * function, functions with fixed ordinals, and the __stdcall function exported
 * under its decorated name. Prints "probe caller: ok" when each answers its value.
 */
#include <stdio.h>

#include "kxBaylineSdk.h"

int main(void) {
    int failures = 0;
    if (KxBLN_Sdk_Open("127.0.0.1", 80, "u", "p") != 1) failures++;
    if (KxBLN_Sdk_SetOsdCfg(0, NULL) != 10) failures++;
    if (KxBLN_Sdk_RootGetParkingStatus("127.0.0.1", NULL) != 21) failures++;
    if (KxBLN_Sdk_GetModeCfg(0, NULL, NULL) != 111) failures++;
    if (KxBLN_Sdk_GetNtpServer(100, NULL) != 108) failures++;
    if (failures != 0) {
        printf("%d calls answered wrongly\n", failures);
        return 1;
    }
    printf("probe caller: ok\n");
    return 0;
}
