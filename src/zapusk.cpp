// The entry and the launch path.
#include "zapusk.h"

#include <windows.h>

#include <new>
#include <string_view>

#include "fatal.h"
#include "memory.h"
#include "params.h"
#include "system_dlls.h"
#include "text_helpers.h"
#include "texts.h"

namespace {

const char kAboutSwitch[] = "/c";
const char kHelpSwitch[] = "/?";
const char kOpenVerb[] = "open";
const char kAboutCaption[] = "Copyright";
const char kHelpCaption[] = "ZAPUSK /?";
constexpr UINT kBoxStyle = MB_OK | MB_ICONINFORMATION;
const char kShellExecuteA[] = "ShellExecuteA";

using ShellExecuteACall = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// The text of the box being shown. It keeps that text until the process ends.
std::string g_messageText;

void ShowBox(std::string_view text, const char* caption)
{
    g_messageText = std::string(text);
    MessageBoxA(nullptr, g_messageText.c_str(), caption, kBoxStyle);
}

}  // namespace

int ShowCommandForMode(const std::string& word)
{
    if (word == "HIDE") return SW_HIDE;
    if (word == "MAX") return SW_SHOWMAXIMIZED;
    // Minimized and deactivated, not SW_SHOWMINIMIZED.
    if (word == "MIN") return SW_MINIMIZE;
    // NORM, no word at all and any word we do not know.
    return SW_SHOWNORMAL;
}

void LaunchFile()
{
    const std::string file = StripQuotes(GetParameter(1));
    // With no file name there is nothing to open, and the mode is not read.
    if (file.empty()) return;
    const std::string mode = UpperCaseAscii(GetParameter(2));
    // A shell that cannot be had opens nothing, like a file it cannot open.
    const FARPROC shellExecute = ShellFunction(kShellExecuteA);
    if (shellExecute == nullptr) return;
    // No parameters and no directory are passed: null pointers, not empty
    // texts. What the shell makes of the request is its own affair.
    reinterpret_cast<ShellExecuteACall>(reinterpret_cast<void*>(shellExecute))(
        nullptr, kOpenVerb, file.c_str(), nullptr, nullptr, ShowCommandForMode(mode));
}

void ShowAboutBox() { ShowBox(kAboutText, kAboutCaption); }

void ShowHelpBox() { ShowBox(kHelpText, kHelpCaption); }

void RunZapusk()
{
    // Only parameter 1 decides, and only an exact match is a switch.
    const std::string first = GetParameter(1);
    if (first == kAboutSwitch) {
        ShowAboutBox();
    } else if (first == kHelpSwitch) {
        ShowHelpBox();
    } else {
        LaunchFile();
    }
}

void ZapuskEntry()
{
    RestrictDllSearch();
    InstallFaultHandler();
    UINT status = 0;
    try {
        RunZapusk();
    } catch (const std::bad_alloc&) {
        // The byte strings of the run are released by now.
        status = ShowRuntimeError(kRuntimeErrorOutOfMemory, FailedAllocationAddress());
    }
    ExitProcess(status);
}
