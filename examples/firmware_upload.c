/*
 * firmware_upload: uploads a firmware file to the camera at an address, on port 80
 * with the default user and password of the SDK's settings (KXSDK_DEFAULT_USER,
 * KXSDK_DEFAULT_PASSWORD), and waits until the upload has ended.
 *
 *   firmware_upload IP FILE
 *
 * The SDK reports that the upload ended, not whether the camera took the file:
 * read the camera's version afterwards to know. Exits 0 when the upload ended, 1
 * when the file cannot be read, no login succeeded, the upload did not start or
 * it did not end in time (about two minutes), 2 for wrong arguments.
 */
#include <stdio.h>

#include "kxBaylineSdk.h"

int main(int argc, char** argv) {
    FILE* file;
    long size;

    if (argc != 3) {
        fprintf(stderr, "usage: %s IP FILE\n", argv[0]);
        return 2;
    }
    /* The SDK does not tell a missing file from a refused one: check it first. */
    file = fopen(argv[2], "rb");
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) <= 0) {
        fprintf(stderr, "cannot read %s, or it is empty\n", argv[2]);
        if (file != NULL) fclose(file);
        return 1;
    }
    fclose(file);

    printf("uploading %s (%ld bytes) to %s, port 80\n", argv[2], size, argv[1]);
    if (KxBLN_Sdk_RootUpdate(argv[1], argv[2]) != 0) {
        fprintf(stderr, "the upload failed: no login, not started, or not ended in time\n");
        return 1;
    }
    printf("upload ended; read the camera's version to see whether it took the file\n");
    return 0;
}
