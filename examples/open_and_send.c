/*
 * open_and_send: opens a camera, prints its login kind, passes one raw JSON
 * request through and closes the handle.
 *
 *   open_and_send IP PORT USER PASSWORD
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kxBaylineSdk.h"

int main(int argc, char** argv) {
    static char reply[64 * 1024];
    const char* path;
    const char* request;
    int handle;
    int kind = 0;

    if (argc != 5) {
        fprintf(stderr, "usage: %s IP PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    handle = KxBLN_Sdk_Open(argv[1], atoi(argv[2]), argv[3], argv[4]);
    if (handle == 0) {
        fprintf(stderr, "could not log in to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    KxBLN_Sdk_GetDeviceType(handle, &kind);
    printf("logged in to %s:%s, handle %d, login kind %d (%s)\n", argv[1], argv[2], handle,
           kind, kind == KX_DEVICE_TYPE_V2 ? "JSON login at /request.php"
                                           : "form login at /logincheck.php");

    /* Kind-2 cameras take every request at "/request.php" with a module; kind-1
     * cameras take each module's requests at its own path. */
    if (kind == KX_DEVICE_TYPE_V2) {
        path = "/request.php";
        request = "{\"type\":\"get_device_name\",\"module\":\"BUS_REQUEST_MESSAGE\"}";
    } else {
        path = "/sys_request_message.php";
        request = "{\"type\":\"get_device_name\"}";
    }
    printf("request  %s %s\n", path, request);
    if (KxBLN_Sdk_HttpTransSend(handle, path, request, reply, sizeof reply) != 0) {
        fprintf(stderr, "the request failed\n");
        KxBLN_Sdk_Close(handle);
        return 1;
    }
    printf("reply    %s\n", reply);
    printf("close    %d\n", KxBLN_Sdk_Close(handle));
    return 0;
}
