// The command line, cut into numbered parameters.
#pragma once

#include <windows.h>

#include <string>

// A string of UTF-16 code units, as the wide Win32 calls take and give them.
using WideString = std::basic_string<WCHAR>;

// Parameter n as a byte string: 0 is the path of the program's own file,
// 1 and up are cut from the command line (GetCommandLineA); empty when there
// is none.
std::string GetParameter(int n);

// Parameter n, 1 and up, cut by the same rules from the command line as
// Windows keeps it (GetCommandLineW); empty when there is none.
WideString GetParameterW(int n);

// Whether the ANSI command line is an exact image of the UTF-16 one, so that
// cutting either gives the same parameters: no character was outside the
// code page and replaced by a look-alike or a question mark.
bool CommandLineIsFaithful();

// Cuts the token that starts at or after `position` and returns its value;
// `position` is left at the unit that ended it (a separator or the NUL).
// For bytes of the ANSI code page (char) and for UTF-16 code units (WCHAR).
template <typename Char>
std::basic_string<Char> TakeToken(const Char*& position);
