/* Prints the short (8.3) form of each name given, one a line (UTF-8), or
 * "ERROR code" when the system has none to give. */
#include <windows.h>
#include <stdio.h>

int main(void) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == NULL) return 2;
    for (int i = 1; i < count; ++i) {
        wchar_t shortName[MAX_PATH];
        char text[4 * MAX_PATH];
        DWORD got = GetShortPathNameW(args[i], shortName, MAX_PATH);
        if (got == 0 || got >= MAX_PATH) {
            printf("ERROR %lu\n", (unsigned long)GetLastError());
            continue;
        }
        WideCharToMultiByte(CP_UTF8, 0, shortName, -1, text, (int)sizeof text, NULL, NULL);
        printf("%s\n", text);
    }
    LocalFree(args);
    return 0;
}
