// The program: the entry, the launch path, the information switches and the
// text helpers it applies to the parameters.
#pragma once

#include <string>
#include <string_view>

// The process entry: shows a box or opens the named file, then ends the
// process through ExitProcess. Never returns.
[[noreturn]] void ZapuskEntry();

// The switches and the launch, without the process's end.
void RunZapusk();

// Opens parameter 1 with the shell, in the window that parameter 2 names.
void LaunchFile();

// SW_HIDE, SW_SHOWMAXIMIZED or SW_MINIMIZE for the upper-case words HIDE,
// MAX and MIN; SW_SHOWNORMAL for every other word.
int ShowCommandForMode(const std::string& word);

// The text without one enclosing pair of double quotes, if it has one.
std::string StripQuotes(const std::string& text);

// The text with the ASCII letters a to z in upper case; no other byte changes.
std::string UpperCaseAscii(const std::string& text);

void ShowAboutBox();
void ShowHelpBox();

// The texts of the two boxes, Windows-1251 bytes.
extern const std::string_view kAboutText;
extern const std::string_view kHelpText;
