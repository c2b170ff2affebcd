/*
 * read_write_setting: opens a camera, reads one setting (the snapshot quality),
 * writes a new value, reads it back and closes the handle.
 *
 *   read_write_setting IP PORT USER PASSWORD [QUALITY]
 *
 * QUALITY is 10 to 100 in steps of 10 (default: 80). Exits 0 when the camera
 * took the new value, 1 when a call failed or the value read back differs, 2 for
 * wrong arguments.
 */
#include <stdio.h>
#include <stdlib.h>

#include "kxBaylineSdk.h"

/* Reads the quality, writes wanted and reads it back. Returns 0 or 1. */
static int read_write(int handle, int wanted) {
    int quality = 0;

    if (KxBLN_Sdk_GetSnapImageQuality(handle, &quality) != 0) {
        fprintf(stderr, "reading the snapshot quality failed\n");
        return 1;
    }
    printf("snapshot quality %d\n", quality);
    if (KxBLN_Sdk_SetSnapImageQuality(handle, wanted) != 0) {
        fprintf(stderr, "writing the snapshot quality %d failed\n", wanted);
        return 1;
    }
    if (KxBLN_Sdk_GetSnapImageQuality(handle, &quality) != 0) {
        fprintf(stderr, "reading the snapshot quality back failed\n");
        return 1;
    }
    if (quality != wanted) {
        fprintf(stderr, "wrote %d, the camera reports %d\n", wanted, quality);
        return 1;
    }
    printf("snapshot quality set to %d\n", quality);
    return 0;
}

int main(int argc, char** argv) {
    int handle;
    int wanted = 80;
    int status;

    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: %s IP PORT USER PASSWORD [QUALITY]\n", argv[0]);
        return 2;
    }
    if (argc == 6) {
        wanted = atoi(argv[5]);
        if (wanted < 10 || wanted > 100 || wanted % 10 != 0) {
            fprintf(stderr, "QUALITY must be 10 to 100 in steps of 10\n");
            return 2;
        }
    }

    handle = KxBLN_Sdk_Open(argv[1], atoi(argv[2]), argv[3], argv[4]);
    if (handle == 0) {
        fprintf(stderr, "could not log in to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    printf("logged in to %s:%s, handle %d\n", argv[1], argv[2], handle);
    status = read_write(handle, wanted);
    KxBLN_Sdk_Close(handle);
    return status;
}
