/*
 * Loads a DLL made with the generated export table and checks it at run time, as
 * a program importing by ordinal sees it: each function with a fixed ordinal is
 * found under that ordinal and under its name at the same address, and each
 * __stdcall function is found under its decorated export name and under no other
 * form of its name. The tables come from the DLL's kx_exports.h.
 *   win_ordinals DLL
 * Prints "ordinals: ok" when every check holds.
 */
#include <stdio.h>
#include <windows.h>

#include "kx_exports.h"

struct fixed { const char* name; int ordinal; };
struct decorated { const char* export_name; const char* plain; };

static const struct fixed fixed_ordinals[] = {KXSDK_FIXED_ORDINALS};
static const struct decorated decorated_exports[] = {KXSDK_DECORATED_EXPORTS};

int main(int argc, char** argv) {
    HMODULE dll;
    int i, failures = 0, checked = 0;
    char text[256];
    if (argc != 2) {
        fprintf(stderr, "usage: win_ordinals DLL\n");
        return 2;
    }
    dll = LoadLibraryA(argv[1]);
    if (dll == NULL) {
        printf("cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    for (i = 0; fixed_ordinals[i].name != NULL; ++i) {
        FARPROC by_name = GetProcAddress(dll, fixed_ordinals[i].name);
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(fixed_ordinals[i].ordinal));
        if (by_name == NULL || by_name != by_ordinal) {
            printf("%s is not ordinal %d\n", fixed_ordinals[i].name, fixed_ordinals[i].ordinal);
            failures++;
        }
        checked++;
    }
    for (i = 0; decorated_exports[i].export_name != NULL; ++i) {
        if (GetProcAddress(dll, decorated_exports[i].export_name) == NULL) {
            printf("no export %s\n", decorated_exports[i].export_name);
            failures++;
        }
        snprintf(text, sizeof text, "%s", decorated_exports[i].plain);
        if (GetProcAddress(dll, text) != NULL) {
            printf("%s is exported undecorated too\n", text);
            failures++;
        }
        snprintf(text, sizeof text, "%s@8", decorated_exports[i].plain);
        if (GetProcAddress(dll, text) != NULL) {
            printf("%s is exported too\n", text);
            failures++;
        }
        checked++;
    }
    FreeLibrary(dll);
    printf("%d of %d exports checked by ordinal or decorated name\n", checked, KXSDK_EXPORT_COUNT);
    if (failures != 0) return 1;
    printf("ordinals: ok\n");
    return 0;
}
