// Linked into the reentrant API's library and the command-line host: names
// are UTF-8, as the API documents.
#include <windows.h>

#include "platform/win32/wide_names.h"

unsigned korval::win32::nameCodePage() { return CP_UTF8; }
