/* A host as legacy programs are: it loads KORVAL2020_DLL by name, finds
 * IKORVAL by its plain name, and for each directory of a list changes into
 * it, writes names.dat when the directory has none, calls IKORVAL(4, 0) and
 * prints the status; all in one process, one call after another. Built for
 * Windows (LoadLibrary) and for Linux (dlopen) from this one source, so that
 * both builds of the engine run exactly the same calls.
 *
 *     legacy_host LIBRARY LIST [hostile | lock:NAME | locale:NAME]
 *
 * With "locale:NAME" the host sets that locale for the whole process first
 * (setlocale(LC_ALL, NAME)) and prints "DECIMAL 1,5" when its printf then
 * writes a decimal comma.
 *
 * With "lock:NAME" (Windows) the host holds the file NAME of each directory
 * open without sharing it during the call, as another program may.
 *
 * With "hostile" the host sets, before every call, the floating-point state
 * a careless host may leave: flush-to-zero, denormals-are-zero, rounding
 * toward zero and every SSE exception unmasked, and on 32-bit x86 an x87
 * control word of 24-bit precision rounding toward zero. The results must
 * not change, and the host must find its state as it left it (exit 4
 * otherwise).
 *
 * LIST holds one directory a line. Prints "TIME MS ms CPU MS ms" (wall and processor time) and
 * "IKORVAL STATUS DIRECTORY", a line each, among the engine's console lines; exits
 * 0 when every call returned, 2 when the library or the function could not
 * be found, 3 when a directory could not be entered. */
#include <stdint.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#include <locale.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
typedef int32_t(__stdcall *ikorval_fn)(int32_t, int32_t);
#define change_directory _chdir
#else
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>
typedef int32_t (*ikorval_fn)(int32_t, int32_t);
#define change_directory chdir
#endif

static const char job_file[] =
    "TEST 1.0\r\nfirst user line\r\nsecond user line\r\n42\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n";

#if defined(__x86_64__) || defined(__i386__)
#define HOSTILE_MXCSR 0xE040u
#define HOSTILE_X87 0x0C7Fu /* bit 6 is reserved and always reads as 1 */
static unsigned short x87_control(void) {
    unsigned short word = 0;
#if defined(__i386__)
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
#endif
    return word;
}
static unsigned current_mxcsr(void) { return _mm_getcsr(); }
static void set_hostile(void) {
    _mm_setcsr(HOSTILE_MXCSR);
#if defined(__i386__)
    unsigned short word = HOSTILE_X87;
    __asm__ __volatile__("fldcw %0" : : "m"(word));
#endif
}
static void set_default(void) {
    _mm_setcsr(0x1F80u);
#if defined(__i386__)
    unsigned short word = 0x027F;
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(word));
#endif
}
/* The control bits as the host left them (the flags the call may raise
 * are its own affair). */
static int hostile_kept(void) {
    if ((_mm_getcsr() & ~0x3Fu) != (HOSTILE_MXCSR & ~0x3Fu)) return 0;
#if defined(__i386__)
    if (x87_control() != HOSTILE_X87) return 0;
#endif
    return 1;
}
#else
static unsigned current_mxcsr(void) { return 0; }
static unsigned short x87_control(void) { return 0; }
static void set_hostile(void) {}
static void set_default(void) {}
static int hostile_kept(void) { return 1; }
#endif

/* Seconds on a monotonic clock, for the time of each call. */
static double now(void) {
#ifdef _WIN32
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
#endif
}

/* Seconds of processor time of this thread (the legacy call runs on it). */
static double cpu_now(void) {
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0.0;
    const double k = (double)(((unsigned long long)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime);
    const double u = (double)(((unsigned long long)user.dwHighDateTime << 32) | user.dwLowDateTime);
    return 1e-7 * (k + u);
#else
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
#endif
}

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
    const int hostile = argc == 4 && strcmp(argv[3], "hostile") == 0;
    const char *locked = argc == 4 && strncmp(argv[3], "lock:", 5) == 0 ? argv[3] + 5 : NULL;
    const char *locale = argc == 4 && strncmp(argv[3], "locale:", 7) == 0 ? argv[3] + 7 : NULL;
    if (argc != 3 && !hostile && locked == NULL && locale == NULL) {
        fprintf(stderr, "usage: legacy_host LIBRARY LIST [hostile | lock:NAME | locale:NAME]\n");
        return 2;
    }
    if (locale != NULL) {
        if (setlocale(LC_ALL, locale) == NULL) {
            fprintf(stderr, "no locale %s\n", locale);
            return 2;
        }
        printf("DECIMAL %.1f\n", 1.5);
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
        /* The clock reads are outside the hostile state: their arithmetic
         * would trap with the exceptions unmasked. */
#ifdef _WIN32
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (locked != NULL)
            lock = CreateFileA(locked, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
#endif
        const double started = now(), cpu_started = cpu_now();
        if (hostile) set_hostile();
        int32_t status = ikorval(4, 0);
        const int kept = !hostile || hostile_kept();
        const unsigned found_mxcsr = current_mxcsr(), found_x87 = x87_control();
        if (hostile) set_default();
        const double seconds = now() - started, cpu_seconds = cpu_now() - cpu_started;
#ifdef _WIN32
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
#endif
        if (!kept) {
            fprintf(stderr, "the call changed the host's floating-point state: MXCSR %04X, x87 %04X\n", found_mxcsr,
                    found_x87);
            result = 4;
        }
        printf("TIME %.3f ms CPU %.3f ms\nIKORVAL %d %s\n", 1000.0 * seconds, 1000.0 * cpu_seconds, (int)status, line);
        fflush(stdout);
        if (change_directory(home) != 0) return 3;
    }
    fclose(list);
    return result;
}
