// Stand-in for <shellapi.h>: the one shell call that zapusk makes.
#pragma once

#include "windows.h"

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, int show);
