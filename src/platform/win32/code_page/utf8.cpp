// Linked into the reentrant API's library: names are UTF-8, as the API
// documents.
#include <windows.h>

#include "platform/win32/wide_names.h"

unsigned korval::win32::nameCodePage() { return CP_UTF8; }
