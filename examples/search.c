/*
 * search: sets the SDK up, searches the local network for cameras by multicast
 * and prints each camera that answers or announces itself (a camera may be
 * reported more than once: by its reply and by its announcements).
 *
 *   search [SECONDS [ADDRESS]]
 *
 * SECONDS is how long to search (default 4). With ADDRESS the search ends as soon
 * as that camera is found. Exits 0 when the camera at ADDRESS (without ADDRESS:
 * any camera) was found, 1 otherwise, 2 for wrong arguments.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kxBaylineSdk.h"

static const char* wanted_address; /* NULL: any camera */
static atomic_int found;

/* Runs on the search thread and on the announcement listener's thread, possibly
 * both at once: it only prints (one call, so lines do not mix) and sets a flag. */
static void on_device(KX_DEVICE_RELATION* device, void* user) {
    (void)user;
    printf("found %.*s, serial number %.*s\n", (int)sizeof device->dev_addr, device->dev_addr,
           (int)sizeof device->sn, device->sn);
    if (wanted_address == NULL ||
        strncmp(device->dev_addr, wanted_address, sizeof device->dev_addr) == 0) {
        atomic_store(&found, 1);
    }
}

int main(int argc, char** argv) {
    const struct timespec step = {0, 100 * 1000 * 1000};
    int seconds = 4;
    int waited_ms;

    if (argc > 3 || (argc >= 2 && (seconds = atoi(argv[1])) <= 0)) {
        fprintf(stderr, "usage: %s [SECONDS [ADDRESS]]  (SECONDS > 0)\n", argv[0]);
        return 2;
    }
    if (argc == 3) wanted_address = argv[2];

    if (KxBLN_Sdk_SetUp() != 0) {
        fprintf(stderr, "setting the SDK up failed\n");
        return 1;
    }
    if (KxBLN_Sdk_SearchDevice(on_device, NULL, seconds) != 1) {
        fprintf(stderr, "the search did not start\n");
        KxBLN_Sdk_CleanUp();
        return 1;
    }
    printf("searching for %d s\n", seconds);
    for (waited_ms = 0; waited_ms < seconds * 1000 && !atomic_load(&found); waited_ms += 100) {
        nanosleep(&step, NULL);
    }
    /* Once these return, no callback comes any more. */
    KxBLN_Sdk_StopSearchDevice();
    KxBLN_Sdk_CleanUp();

    if (!atomic_load(&found)) {
        fprintf(stderr, "%s%s found\n", wanted_address ? wanted_address : "no camera",
                wanted_address ? " not" : "");
        return 1;
    }
    printf("search done\n");
    return 0;
}
