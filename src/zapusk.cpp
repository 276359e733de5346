// The entry and the launch path.
//
// The command line is cut as the ANSI copy that GetCommandLineA gives, as
// long as that copy is faithful. Windows keeps the line in UTF-16, and a
// character that the code page lacks comes out of the copy as a look-alike
// or a question mark (a fullwidth quote even as a real one), which would
// name another file or none. Such a line is cut from GetCommandLineW by the
// same rules, and the file is opened with ShellExecuteW.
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
#include "units.h"

namespace {

const char kAboutSwitch[] = "/c";
const char kHelpSwitch[] = "/?";
const char kOpenVerb[] = "open";
const char kAboutCaption[] = "Copyright";
const char kHelpCaption[] = "ZAPUSK /?";
constexpr UINT kBoxStyle = MB_OK | MB_ICONINFORMATION;
const char kShellExecuteA[] = "ShellExecuteA";
const char kShellExecuteW[] = "ShellExecuteW";

using ShellExecuteACall = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
using ShellExecuteWCall = HINSTANCE(WINAPI*)(HWND, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*, INT);

// The text of the box being shown. It keeps that text until the process ends.
std::string g_messageText;

void ShowBox(std::string_view text, const char* caption)
{
    g_messageText = std::string(text);
    MessageBoxA(nullptr, g_messageText.c_str(), caption, kBoxStyle);
}

// Whether `text` is exactly the ASCII word `word`, unit for unit: the same
// length and the same value in every place.
template <typename Char>
bool IsWord(const std::basic_string<Char>& text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Unit(text[i]) != Unit(word[i])) return false;
    }
    return true;
}

// Parameter n of the line of that width.
template <typename Char>
std::basic_string<Char> Parameter(int n);
template <>
std::string Parameter<char>(int n)
{
    return GetParameter(n);
}
template <>
WideString Parameter<WCHAR>(int n)
{
    return GetParameterW(n);
}

// The shell's open request, for a file name of either width. No parameters
// and no directory are passed: null pointers, not empty texts. A shell that
// cannot be had opens nothing, like a file it cannot open; what the shell
// makes of the request is its own affair.
void OpenWithShell(const std::string& file, int show)
{
    const FARPROC shellExecute = ShellFunction(kShellExecuteA);
    if (shellExecute == nullptr) return;
    reinterpret_cast<ShellExecuteACall>(reinterpret_cast<void*>(shellExecute))(nullptr, kOpenVerb, file.c_str(),
                                                                               nullptr, nullptr, show);
}

void OpenWithShell(const WideString& file, int show)
{
    const FARPROC shellExecute = ShellFunction(kShellExecuteW);
    if (shellExecute == nullptr) return;
    const WCHAR verb[] = {'o', 'p', 'e', 'n', 0};
    reinterpret_cast<ShellExecuteWCall>(reinterpret_cast<void*>(shellExecute))(nullptr, verb, file.c_str(), nullptr,
                                                                               nullptr, show);
}

template <typename Char>
int ShowCommandForWord(const std::basic_string<Char>& word)
{
    if (IsWord(word, "HIDE")) return SW_HIDE;
    if (IsWord(word, "MAX")) return SW_SHOWMAXIMIZED;
    // Minimized and deactivated, not SW_SHOWMINIMIZED.
    if (IsWord(word, "MIN")) return SW_MINIMIZE;
    // NORM, no word at all and any word we do not know.
    return SW_SHOWNORMAL;
}

template <typename Char>
void Launch()
{
    const std::basic_string<Char> file = StripQuotes(Parameter<Char>(1));
    // With no file name there is nothing to open, and the mode is not read.
    if (file.empty()) return;
    const std::basic_string<Char> mode = UpperCaseAscii(Parameter<Char>(2));
    OpenWithShell(file, ShowCommandForWord(mode));
}

template <typename Char>
void Run()
{
    // Only parameter 1 decides, and only an exact match is a switch.
    const std::basic_string<Char> first = Parameter<Char>(1);
    if (IsWord(first, kAboutSwitch)) {
        ShowAboutBox();
    } else if (IsWord(first, kHelpSwitch)) {
        ShowHelpBox();
    } else {
        Launch<Char>();
    }
}

}  // namespace

int ShowCommandForMode(const std::string& word) { return ShowCommandForWord(word); }

void LaunchFile() { Launch<char>(); }

void ShowAboutBox() { ShowBox(kAboutText, kAboutCaption); }

void ShowHelpBox() { ShowBox(kHelpText, kHelpCaption); }

void RunZapusk()
{
    if (CommandLineIsFaithful()) {
        Run<char>();
    } else {
        Run<WCHAR>();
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
