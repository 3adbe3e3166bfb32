/* A host as legacy programs are: it loads KORVAL2020_DLL by name, finds
 * IKORVAL by its plain name, and for each directory of a list changes into
 * it, writes names.dat when the directory has none, calls IKORVAL(4, 0) and
 * prints the status; all in one process, one call after another. Built for
 * Windows (LoadLibrary) and for Linux (dlopen) from this one source, so that
 * both builds of the engine run exactly the same calls.
 *
 *     legacy_host LIBRARY LIST
 *
 * LIST holds one directory a line. Prints "IKORVAL STATUS DIRECTORY" a line among the engine's console lines; exits
 * 0 when every call returned, 2 when the library or the function could not
 * be found, 3 when a directory could not be entered. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
typedef int32_t(__stdcall *ikorval_fn)(int32_t, int32_t);
#define change_directory _chdir
#else
#include <dlfcn.h>
#include <unistd.h>
typedef int32_t (*ikorval_fn)(int32_t, int32_t);
#define change_directory chdir
#endif

static const char job_file[] =
    "TEST 1.0\r\nfirst user line\r\nsecond user line\r\n42\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n";

static ikorval_fn load(const char *library) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(library);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s: error %lu\n", library, (unsigned long)GetLastError());
        return NULL;
    }
    FARPROC entry = GetProcAddress(module, "IKORVAL");
    if (entry == NULL) fprintf(stderr, "IKORVAL not found in %s: error %lu\n", library, (unsigned long)GetLastError());
    ikorval_fn fn;
    memcpy(&fn, &entry, sizeof fn);
    return fn;
#else
    void *module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
        return NULL;
    }
    void *entry = dlsym(module, "IKORVAL");
    if (entry == NULL) fprintf(stderr, "IKORVAL not found in %s\n", library);
    ikorval_fn fn;
    memcpy(&fn, &entry, sizeof fn);
    return fn;
#endif
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: legacy_host LIBRARY LIST\n");
        return 2;
    }
    ikorval_fn ikorval = load(argv[1]);
    if (ikorval == NULL) return 2;
    FILE *list = fopen(argv[2], "rb");
    if (list == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    char home[4096];
#ifdef _WIN32
    if (_getcwd(home, sizeof home) == NULL) return 3;
#else
    if (getcwd(home, sizeof home) == NULL) return 3;
#endif
    char line[4096];
    int result = 0;
    while (fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        if (change_directory(line) != 0) {
            fprintf(stderr, "cannot enter %s\n", line);
            result = 3;
            break;
        }
        FILE *names = fopen("names.dat", "rb");
        if (names != NULL) {
            fclose(names);
        } else if ((names = fopen("names.dat", "wb")) != NULL) {
            fwrite(job_file, 1, sizeof job_file - 1, names);
            fclose(names);
        }
        int32_t status = ikorval(4, 0);
        printf("IKORVAL %d %s\n", (int)status, line);
        fflush(stdout);
        if (change_directory(home) != 0) return 3;
    }
    fclose(list);
    return result;
}
