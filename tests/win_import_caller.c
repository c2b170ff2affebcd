/*
 * A C program that uses kxBaylineSdk.dll the way Windows applications do: it
 * includes the public header (dllimport), links the import library and calls
 * exported functions, among them the __stdcall pair exported as
 * _KxBLN_Sdk_GetNtpServer@8 and _KxBLN_Sdk_SetNtpServer@8 when the DLL has them
 * (plain names in the 64-bit build; kx_exports.h, written with the export table,
 * says which functions it has).
 * Prints "import caller: ok" when every call gave the expected result.
 */
#include <stdio.h>
#include <string.h>

#include "kxBaylineSdk.h"
#include "kx_exports.h"

static int failures = 0;

static void expect(int got, int want, const char* what) {
    if (got != want) {
        printf("%s: got %d, want %d\n", what, got, want);
        failures++;
    }
}

int main(void) {
    int kind = -1;
    /* No handle is open: the calls fail or answer "no such handle". */
    expect(KxBLN_Sdk_GetDeviceType(12345, &kind), 0, "KxBLN_Sdk_GetDeviceType");
    expect(kind, 0, "login kind of an unknown handle");
    expect(KxBLN_Sdk_Close(12345), -1, "KxBLN_Sdk_Close");
    expect(KxBLN_Sdk_GetLastError(), -1, "KxBLN_Sdk_GetLastError");
#if defined(KXSDK_EXPORTS_KxBLN_Sdk_GetNtpServer)
    {
        KX_NTP_SERVER_CFG cfg;
        memset(&cfg, 0, sizeof cfg);
        expect(KxBLN_Sdk_GetNtpServer(12345, &cfg), -1, "KxBLN_Sdk_GetNtpServer");
        printf("called the __stdcall export KxBLN_Sdk_GetNtpServer\n");
    }
#else
    printf("the DLL has no KxBLN_Sdk_GetNtpServer yet\n");
#endif
#if defined(KXSDK_EXPORTS_KxBLN_Sdk_SetNtpServer)
    {
        KX_NTP_SERVER_CFG cfg;
        memset(&cfg, 0, sizeof cfg);
        expect(KxBLN_Sdk_SetNtpServer(12345, &cfg), -1, "KxBLN_Sdk_SetNtpServer");
    }
#endif
    if (failures != 0) return 1;
    printf("import caller: ok\n");
    return 0;
}
