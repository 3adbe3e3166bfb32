/* Holds a file open for writing without sharing it, as another program may,
 * and runs a command meanwhile; exits with the command's status.
 *     hold_file FILE COMMAND [ARGUMENTS...]   (the command line is passed on as given) */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int main(void) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == NULL || count < 3) {
        fprintf(stderr, "usage: hold_file FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    HANDLE held = CreateFileW(args[1], GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold_file: cannot open the file: error %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    /* The command: everything after the file's name, quoted again. */
    static wchar_t line[32768];
    size_t used = 0;
    for (int i = 2; i < count && used + wcslen(args[i]) + 4 < sizeof line / sizeof line[0]; ++i)
        used += (size_t)swprintf(line + used, sizeof line / sizeof line[0] - used, L"%ls\"%ls\"", i > 2 ? L" " : L"", args[i]);
    STARTUPINFOW start = {sizeof start};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) {
        fprintf(stderr, "hold_file: cannot run the command: error %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hThread, INFINITE);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(held);
    return (int)status;
}
