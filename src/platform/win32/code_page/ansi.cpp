// Linked into the legacy library: names come from a job file written in
// the ANSI code page.
#include <windows.h>

#include "platform/win32/wide_names.h"

unsigned korval::win32::nameCodePage() { return CP_ACP; }
