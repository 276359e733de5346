// DLLs from the system folder alone: a DLL placed beside zapusk.exe, in a
// folder such as Downloads, must never be loaded into it.
#pragma once

#include <windows.h>

// The system DLL whose calls the program looks up.
inline constexpr char kKernel32[] = "kernel32.dll";

// Makes every DLL loaded by bare name from now on, by the program or by the
// system code it calls, come from System32 alone. Called first thing, before
// anything could load a DLL.
void RestrictDllSearch();

// The function `name` of shell32, loaded by its full path in the system
// folder; null when it cannot be had.
FARPROC ShellFunction(const char* name);
