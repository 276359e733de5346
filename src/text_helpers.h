// The two string helpers that the launch path applies to its parameters:
// for byte strings, and for strings of UTF-16 code units alike.
#pragma once

#include <string>

// The text without one enclosing pair of double quotes, if it has one.
template <typename Char>
std::basic_string<Char> StripQuotes(const std::basic_string<Char>& text);

// The text with the ASCII letters a to z in upper case; no other unit changes.
template <typename Char>
std::basic_string<Char> UpperCaseAscii(const std::basic_string<Char>& text);
