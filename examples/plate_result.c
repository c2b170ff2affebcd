/*
 * plate_result: opens a camera, polls its newest plate result with the scene image
 * and the plate images, prints the spaces and image sizes and, given a folder,
 * saves the images there (scene.jpg, plate1.jpg to plate3.jpg).
 *
 *   plate_result IP PORT USER PASSWORD [FOLDER]
 *
 * Exits 0 when the poll succeeded (and every image received was saved), 1
 * otherwise, 2 for wrong arguments.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kxBaylineSdk.h"

/* Prints a GB2312 text of at most size bytes: ASCII as it is, other bytes as \xNN. */
static void print_text(const char* text, size_t size) {
    size_t i;
    for (i = 0; i < size && text[i] != '\0'; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= 0x20 && c < 0x7F) {
            putchar(c);
        } else {
            printf("\\x%02X", c);
        }
    }
}

/* Writes length bytes to folder/name. Returns 0 or 1. */
static int save(const char* folder, const char* name, const unsigned char* data,
                unsigned int length) {
    char path[1024];
    FILE* file;
    int ok;

    if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) return 1;
    file = fopen(path, "wb");
    if (file == NULL) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    ok = fwrite(data, 1, length, file) == length;
    ok = fclose(file) == 0 && ok;
    if (!ok) fprintf(stderr, "cannot write %s\n", path);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    /* The image pointers in it belong to the SDK and stay valid until the next poll
     * on this handle from this thread, or until the handle is closed. */
    static KX_PARKING_INFO info;
    const char* folder = argc == 6 ? argv[5] : NULL;
    int status = 0;
    int handle;
    int i;

    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: %s IP PORT USER PASSWORD [FOLDER]\n", argv[0]);
        return 2;
    }
    handle = KxBLN_Sdk_Open(argv[1], atoi(argv[2]), argv[3], argv[4]);
    if (handle == 0) {
        fprintf(stderr, "could not log in to %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    memset(&info, 0, sizeof info); /* image fields are written only for images received */
    if (KxBLN_Sdk_GetPlateResult(handle, &info, 0) != 0) {
        fprintf(stderr, "the plate-result poll failed\n");
        KxBLN_Sdk_Close(handle);
        return 1;
    }
    printf("%u spaces\n", (unsigned)info.count);
    for (i = 0; i < info.count && i < KX_PARKING_RESULT_MAX; ++i) {
        const KX_SINGLE_PARKING_INFO* space = &info.results[i];
        char name[32];
        printf("space %d: %s, plate \"", i + 1, space->parking_status ? "occupied" : "free");
        print_text(space->license, sizeof space->license);
        printf("\", plate image %u bytes\n", space->plate_image ? space->plate_image_len : 0u);
        if (folder != NULL && space->plate_image != NULL) {
            snprintf(name, sizeof name, "plate%d.jpg", i + 1);
            status |= save(folder, name, space->plate_image, space->plate_image_len);
        }
    }
    printf("scene image %u bytes\n", info.big_image ? info.big_image_len : 0u);
    if (folder != NULL && info.big_image != NULL) {
        status |= save(folder, "scene.jpg", info.big_image, info.big_image_len);
    }
    /* Closing the handle frees the images. */
    KxBLN_Sdk_Close(handle);
    return status;
}
