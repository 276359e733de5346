// The program: the entry, the launch path and the information switches.
#pragma once

#include <string>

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

void ShowAboutBox();
void ShowHelpBox();
