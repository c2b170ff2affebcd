/*
 * connection_monitor: opens a camera, registers the connection-state callback and
 * prints the monitor's reports until the camera is reported connected or the time
 * is up; then stops the monitor and closes the handle.
 *
 *   connection_monitor IP PORT USER PASSWORD [SECONDS]
 *
 * SECONDS defaults to 10. The monitor reports a JSON-login camera as connected at
 * its first probe; a form-login camera only when its state changes. Exits 0 when
 * the camera was reported connected, 1 otherwise, 2 for wrong arguments.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "kxBaylineSdk.h"

static atomic_int connected;

/* Runs on a monitor thread, once per change of the handle's state. */
static void on_state(int handle, void* user, int state, const char* text) {
    (void)user;
    (void)text;
    printf("handle %d: %s\n", handle,
           state == KX_DEVICE_CONNECTED ? "connected" : "disconnected");
    atomic_store(&connected, state == KX_DEVICE_CONNECTED);
}

int main(int argc, char** argv) {
    const struct timespec step = {0, 100 * 1000 * 1000};
    int seconds = 10;
    int waited_ms;
    int handle;

    if ((argc != 5 && argc != 6) || (argc == 6 && (seconds = atoi(argv[5])) <= 0)) {
        fprintf(stderr, "usage: %s IP PORT USER PASSWORD [SECONDS]  (SECONDS > 0)\n", argv[0]);
        return 2;
    }
    if (KxBLN_Sdk_SetUp() != 0) {
        fprintf(stderr, "setting the SDK up failed\n");
        return 1;
    }
    handle = KxBLN_Sdk_Open(argv[1], atoi(argv[2]), argv[3], argv[4]);
    if (handle == 0) {
        fprintf(stderr, "could not log in to %s:%s\n", argv[1], argv[2]);
        KxBLN_Sdk_CleanUp();
        return 1;
    }
    printf("logged in to %s:%s, handle %d; monitoring for up to %d s\n", argv[1], argv[2],
           handle, seconds);
    KxBLN_Sdk_SetCommonNotifyCallBack(on_state, NULL);
    for (waited_ms = 0; waited_ms < seconds * 1000 && !atomic_load(&connected); waited_ms += 100) {
        nanosleep(&step, NULL);
    }
    /* Stops the monitor: no report comes after this returns. */
    KxBLN_Sdk_SetCommonNotifyCallBack(NULL, NULL);
    KxBLN_Sdk_Close(handle);
    KxBLN_Sdk_CleanUp();

    if (!atomic_load(&connected)) {
        fprintf(stderr, "no report of a connected camera within %d s\n", seconds);
        return 1;
    }
    printf("monitor stopped\n");
    return 0;
}
