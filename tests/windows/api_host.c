/* A host of the reentrant API, linked against korval.dll (Windows) or
 * libkorval.so (Linux) from this one source: for each directory of a list
 * it reads input.dat there into one run handle, keeps the three outputs in
 * memory, writes them as api_report.out, api_plot.out and api_trace.out, and
 * prints "STATUS DIRECTORY". One handle serves every run of the list.
 *
 *     api_host LIST */
#include <korval/api.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#define change_directory _chdir
#define current_directory _getcwd
#else
#include <unistd.h>
#define change_directory chdir
#define current_directory getcwd
#endif

static int save(const korval_run *run, int which, const char *name) {
    size_t length = 0;
    const char *text = korval_run_output(run, which, &length);
    FILE *out = fopen(name, "wb");
    if (out == NULL) return 0;
    if (text != NULL && length > 0) fwrite(text, 1, length, out);
    return fclose(out) == 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: api_host LIST\n");
        return 2;
    }
    FILE *list = fopen(argv[1], "rb");
    char home[4096];
    if (list == NULL || current_directory(home, sizeof home) == NULL) return 2;
    korval_run *run = korval_run_new();
    if (run == NULL) return 2;
    korval_run_set_text(run, KORVAL_VERSION_TEXT, "TEST 1.0");
    korval_run_set_date(run, 2023, 11, 14, 22, 13, 20);
    korval_run_set_output(run, KORVAL_REPORT, "report.out", KORVAL_TO_MEMORY);
    korval_run_set_output(run, KORVAL_PLOT, "plot.out", KORVAL_TO_MEMORY);
    korval_run_set_output(run, KORVAL_TRACE, "trace.out", KORVAL_TO_MEMORY);
    char line[4096];
    int result = 0;
    while (fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        if (change_directory(line) != 0) {
            result = 3;
            break;
        }
        korval_run_set_input_file(run, "input.dat");
        int status = korval_run_execute(run);
        if (!save(run, KORVAL_REPORT, "api_report.out") || !save(run, KORVAL_PLOT, "api_plot.out") ||
            !save(run, KORVAL_TRACE, "api_trace.out"))
            result = 4;
        printf("API %d %s\n", status, line);
        fflush(stdout);
        if (change_directory(home) != 0) return 3;
    }
    korval_run_free(run);
    fclose(list);
    return result;
}
