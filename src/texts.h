// The texts of the about and help boxes, Windows-1251 bytes, lines joined by
// CR LF and none after the last.
#pragma once

#include <string_view>

extern const std::string_view kAboutText;
extern const std::string_view kHelpText;
