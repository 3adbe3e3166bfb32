/* A program built against an installed korval: it prints the version, runs
 * the input data file argv[1] through the reentrant API with everything in
 * memory, runs it again through IKORVAL with a job file in the directory
 * argv[2], and exits 0 only when both runs end normally and wrote the same
 * three texts. */
#include <korval.h>
#include <korval/api.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *readAll(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    char *text = NULL;
    size_t size = 0, capacity = 0, n;
    char chunk[4096];
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (size + n + 1 > capacity) {
            capacity = 2 * (size + n + 1);
            text = realloc(text, capacity);
            if (text == NULL) return NULL;
        }
        memcpy(text + size, chunk, n);
        size += n;
    }
    fclose(f);
    if (text == NULL) text = calloc(1, 1);
    else text[size] = '\0';
    *length = size;
    return text;
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    printf("korval %s\n", korval_version());
    if (strcmp(korval_version(), KORVAL_VERSION_STRING) != 0) return 1;

    korval_run *run = korval_run_new();
    if (run == NULL || korval_run_set_input_file(run, argv[1]) != KORVAL_OK) return 1;
    int status = korval_run_execute(run);
    printf("API status %d\n", status);
    if (status != KORVAL_STATUS_NORMAL) return 1;

    if (chdir(argv[2]) != 0) return 1;
    FILE *job = fopen("names.dat", "wb");
    if (job == NULL) return 1;
    fprintf(job, "\r\n\r\n\r\n0\r\n%s\r\nreport.out\r\nplot.out\r\ntrace.out\r\n", argv[1]);
    fclose(job);
    int legacy = IKORVAL(4, 0);
    printf("IKORVAL status %d\n", legacy);
    if (legacy != StatusNormal) return 1;

    const char *names[] = {"report.out", "plot.out", "trace.out"};
    for (int which = KORVAL_REPORT; which <= KORVAL_TRACE; ++which) {
        size_t apiLength = 0, fileLength = 0;
        const char *apiText = korval_run_output(run, which, &apiLength);
        char *fileText = readAll(names[which], &fileLength);
        if (apiText == NULL || fileText == NULL || apiLength != fileLength || memcmp(apiText, fileText, apiLength) != 0) {
            printf("%s differs\n", names[which]);
            return 1;
        }
        free(fileText);
        printf("%s: %zu bytes, the same\n", names[which], apiLength);
    }
    korval_run_free(run);
    return 0;
}
