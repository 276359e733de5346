// Message boxes of another process, as a person sees them: found by caption,
// their text, icon and buttons read back, a screenshot saved, OK pressed.
#pragma once

#include <windows.h>

#include <string>

// The visible box with this caption, waiting up to `timeout` ms; null if none.
HWND WaitForBox(const char* caption, DWORD timeout);

// The box's message text, as the bytes of the ANSI code page.
std::string BoxText(HWND box);

// Whether the box shows an icon at all, and whether it shows the system
// icon `which` (IDI_INFORMATION, IDI_ERROR, ...).
bool BoxShowsAnyIcon(HWND box);
bool BoxShowsIcon(HWND box, LPCSTR which);

// Saves the box as a 24-bit BMP, `folder`\`name`.bmp.
void SaveScreenshot(HWND box, const std::string& folder, const std::string& name);

// Presses the box's OK button.
void PressOk(HWND box);
