// A character of either width as an unsigned number: a byte of the ANSI code
// page, or a UTF-16 code unit. Compared as such, a byte from 0x80 up is never
// taken for a negative number.
#pragma once

#include <windows.h>

inline unsigned Unit(char c) { return static_cast<unsigned char>(c); }
inline unsigned Unit(WCHAR c) { return static_cast<unsigned>(c); }
