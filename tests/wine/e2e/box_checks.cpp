// The boxes as the groups check them: their texts as they come back through
// the system's code page, their one button, and a box expected whole.
#include "e2e/e2e.h"

// Bytes of the ANSI code page, such as a box's text, as UTF-8 for a message.
std::string FromAnsi(const std::string& bytes) { return Utf8(ToWide(bytes, CP_ACP)); }

// A UTF-8 fixture as Windows-1251 bytes, lines joined by CR LF.
std::string Cp1251Fixture(const std::string& name)
{
    std::string utf8 = ReadAll(g_fixtures + "\\" + name);
    if (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
    std::string joined;
    for (char c : utf8) joined += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::wstring wide(joined.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, joined.data(), static_cast<int>(joined.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    std::string bytes(wide.size() * 2, '\0');
    bytes.resize(WideCharToMultiByte(1251, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

// Bytes as they come back from a box: the box takes them in the system's
// code page, and gives its text back in it. In code page 1251 they are the
// same bytes; in another, the same round trip made here.
std::string ThroughCodePage(const std::string& bytes)
{
    const std::wstring wide = ToWide(bytes, CP_ACP);
    std::string back(wide.size() * 2, '\0');
    back.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), back.data(),
                                    static_cast<int>(back.size()), nullptr, nullptr));
    return back;
}

// Checks that the box has one push button, and presses it. Which id that
// button has (IDOK under Wine, IDCANCEL on Windows) is said once per run,
// so that a log shows what this system does.
void PressTheButton(HWND box, const std::string& line)
{
    const std::string problem = ButtonProblem(box);
    Check(problem.empty(), "the box for [" + line + "] has " + problem);
    static bool told = false;
    if (problem.empty() && !told) {
        told = true;
        std::printf("note: the one button of a box has id %d here\n", ButtonId(box));
        std::fflush(stdout);
    }
    Check(PressOk(box), "could not press the button of the box for [" + line + "]");
}

// Starts `program` with `line` in `folder`, expects a box with `caption`,
// `text` and the information icon, presses OK, and gives the exit status.
long ExpectBox(const std::string& program, const std::string& line, const char* caption, const std::string& text,
               const std::string& shot, const std::string& folder)
{
    PROCESS_INFORMATION process = Start(program, line, folder);
    HWND box = WaitForBox(caption, kExitTimeout);
    Check(box != nullptr, "no box [" + std::string(caption) + "] for [" + line + "]");
    if (box != nullptr) {
        const std::string shown = BoxText(box);
        Check(shown == ThroughCodePage(text), "box text for [" + line + "]: expected [" + FromAnsi(text) + "], got [" + FromAnsi(shown) + "]");
        Check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT, "ended while its box is up: [" + line + "]");
        // What the screen shows is read once the box has been drawn; under
        // emulation that takes a moment after the box appears.
        Sleep(kPaintTime);
        if (!shot.empty()) SaveScreenshot(box, g_shots, shot);
        Check(BoxShowsIcon(box, IDI_INFORMATION) && !BoxShowsIcon(box, IDI_ERROR),
              "the box for [" + line + "] does not show the information icon");
        PressTheButton(box, line);
    }
    return Finish(process, kExitTimeout);
}

std::string Bracketed(const std::string& text) { return std::string("[").append(text).append("]"); }
