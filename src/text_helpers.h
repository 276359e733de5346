// The two byte-string helpers that the launch path applies to its parameters.
#pragma once

#include <string>

// The text without one enclosing pair of double quotes, if it has one.
std::string StripQuotes(const std::string& text);

// The text with the ASCII letters a to z in upper case; no other byte changes.
std::string UpperCaseAscii(const std::string& text);
