// The command line, cut into numbered parameters.
#pragma once

#include <string>

// Parameter n as a byte string: 0 is the path of the program's own file,
// 1 and up are cut from the command line; empty when there is none.
std::string GetParameter(int n);

// Cuts the token that starts at or after `position` and returns its value;
// `position` is left at the byte that ended it (a separator or the NUL).
std::string TakeToken(const char*& position);
