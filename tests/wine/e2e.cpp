// End-to-end tests of the real zapusk.exe, on Windows or under Wine, run by
// the test kit (run-tests). Each case starts zapusk with an exact command
// line (CreateProcessW, so no layer re-quotes it, and no name is lost to the
// ANSI code page) and looks at what came of it: the probe program it opened
// and what the probe recorded, the box it showed, its exit status. Every
// check observes through calls that Windows and Wine both have.
//
// Usage: e2e GROUP ZAPUSK_EXE KIT_DIR WORK_DIR SHOTS_DIR; KIT_DIR holds
// fixtures\ and the test programs of each edition, win32\ and win64\.
// `e2e --groups` prints the groups, one line each: the name and the ANSI
// code page the group is tied to (0 for none); a group tied to a code page
// is skipped, with exit status 3, under another. Paths, lines and messages
// are UTF-8 here; the folders may be named in any letters.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "boxes.h"
#include "harness.h"

namespace {

// The groups, in the order they run: the one list that the kit's runner,
// the test command and the documents read (e2e --groups). A group tied to
// a code page runs only under it: wide checks names that code page 1251
// lacks, wide932 and wide1252 the same under those code pages.
const struct {
    const char* name;
    unsigned codePage;
} kGroups[] = {{"launch", 0},   {"batch", 0},    {"association", 0}, {"planting", 0},
               {"wide", 1251},  {"wide932", 932}, {"wide1252", 1252}, {"switches", 0},
               {"faults", 0},   {"memory", 0},   {"locks", 0},       {"resources", 0}};

const DWORD kExitTimeout = 15000;
// Bounds that only a failure reaches: a probe is seen long before.
const DWORD kRecordTimeout = 60000;
const DWORD kPaintTime = 1000;
// How long after zapusk has ended a probe it opened could still be starting
// up, emulated included: "nothing was opened" is decided after that.
const DWORD kStartMargin = 5000;

// The zapusk.exe under test; the test programs of its edition (win32 or
// win64 in the kit); the kit's fixtures; the screenshots' folder; the work
// folder of this run.
std::string g_zapusk, g_programs, g_fixtures, g_shots, g_work;

std::string Zapusk() { return g_zapusk; }
std::string TestProgram(const char* name) { return g_programs + "\\" + name; }
std::string Probe() { return TestProgram("probe.exe"); }

void Copy(const std::string& from, const std::string& to) { CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE); }
void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// A field of a probe's record, "" when it is missing.
std::string Field(const std::string& record, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = record.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return record.substr(at, record.find('\n', at) - at);
}

// UTF-16 as UTF-8, for the probes' records and the messages.
std::string Utf8(const std::wstring& wide) { return ToUtf8(wide); }

// A copy of the probe at `path`; its record goes to path + ".record". The
// path is UTF-16 or UTF-8.
std::wstring PlaceProbe(const std::wstring& path)
{
    CopyFileW(Wide(Probe()).c_str(), path.c_str(), FALSE);
    DeleteFileW((path + L".record").c_str());
    return path;
}

std::string PlaceProbe(const std::string& path)
{
    PlaceProbe(Wide(path));
    return path;
}

// A file that a test program writes whole (a probe's record, conwin's
// states, faulter's measure), once its last line is "end". If it is not by
// the end of the wait, what was read then, so that a failure can show it.
std::string WaitForWhole(const std::wstring& path, DWORD timeout = kRecordTimeout)
{
    std::string whole;
    for (DWORD waited = 0; waited < timeout; waited += 50) {
        whole = ReadAll(path);
        if (whole.ends_with("\nend\n")) return whole;
        Sleep(50);
    }
    return whole;
}

// A probe's record once it is whole.
std::string WaitForRecord(const std::wstring& probe, DWORD timeout = kRecordTimeout)
{
    return WaitForWhole(probe + L".record", timeout);
}

std::string WaitForRecord(const std::string& probe, DWORD timeout = kRecordTimeout)
{
    return WaitForRecord(Wide(probe), timeout);
}

// Whether the probe stayed unopened; asked once zapusk has ended.
bool NeverOpened(const std::string& probe)
{
    Sleep(kStartMargin);
    return !Exists(probe + ".record");
}

long RunZapusk(const std::string& line)
{
    PROCESS_INFORMATION process = Start(Zapusk(), line);
    return Finish(process, kExitTimeout);
}

long RunZapusk(const std::wstring& line)
{
    PROCESS_INFORMATION process = Start(Zapusk(), line);
    return Finish(process, kExitTimeout);
}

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
               const std::string& shot, const std::string& folder = "")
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

void LaunchGroup()
{
    struct Mode {
        std::string word;
        int show;
    };
    const Mode modes[] = {
        {"hide", SW_HIDE}, {"Hide", SW_HIDE}, {"HIDE", SW_HIDE}, {"max", SW_SHOWMAXIMIZED},
        {"MAX", SW_SHOWMAXIMIZED}, {"min", SW_MINIMIZE}, {"MIN", SW_MINIMIZE}, {"mIn", SW_MINIMIZE},
        {"NORM", SW_SHOWNORMAL}, {"", SW_SHOWNORMAL}, {"MAXIMUM", SW_SHOWNORMAL},
        {"\"HIDE \"", SW_SHOWNORMAL}, {"МАХ", SW_SHOWNORMAL}, {"/?", SW_SHOWNORMAL},
    };
    CheckRows("mode words", std::size(modes));
    int i = 0;
    for (const Mode& mode : modes) {
        const std::string probe = PlaceProbe(g_work + "\\mode" + std::to_string(i++) + ".exe");
        const std::string line = "zapusk.exe " + Quoted(probe) + (mode.word.empty() ? "" : " " + mode.word);
        Case(line);
        Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
        const std::string record = WaitForRecord(probe);
        Check(Field(record, "show") == std::to_string(mode.show),
              "[" + line + "]: expected show " + std::to_string(mode.show) + ", read [" + record + "]");
    }

    Case("a quoted path with blanks and Cyrillic folder names");
    const std::string folder = g_work + "\\Мои документы";
    MakeFolder(folder);
    const std::string cyrillic = PlaceProbe(folder + "\\отчёт за год.exe");
    std::string line = "\"C:\\Program Files\\ZAPUSK.EXE\" " + Quoted(cyrillic) + " max";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    std::string record = WaitForRecord(cyrillic);
    Check(Field(record, "wpath") == cyrillic && Field(record, "show") == "3", "[" + line + "]: read [" + record + "]");
    // Nothing is passed on to the program opened.
    Check(Field(record, "wline").find("max") == std::string::npos, "parameters passed on: " + Field(record, "wline"));

    Case("an unquoted path with a blank");
    // Unquoted, a path with a blank is cut at the blank: "two" is opened
    // (the shell finds two.exe in the current folder, the work folder), in a
    // normal window, and not the file meant. The path is relative, so that
    // no blank of the work folder's own path comes into it.
    const std::string words = g_work + "\\two words";
    MakeFolder(words);
    const std::string meant = PlaceProbe(words + "\\probe.exe");
    const std::string first = PlaceProbe(g_work + "\\two.exe");
    line = "zapusk two words\\probe.exe max";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    record = WaitForRecord(first);
    Check(Field(record, "show") == "1", "[" + line + "] should open two.exe normally: [" + record + "]");
    Check(!Exists(meant + ".record"), "[" + line + "] opened the path that has a blank");

    Case("\"\" MAX");
    // "" MAX: the pair of quotes is dropped, so MAX is the file name and the
    // window is normal. The shell resolves MAX in the current folder.
    const std::string max = PlaceProbe(g_work + "\\MAX.exe");
    line = "zapusk \"\" MAX";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    record = WaitForRecord(max);
    Check(Field(record, "show") == "1", "[" + line + "] should open MAX normally: [" + record + "]");

    // Nothing to open, or nothing there: no box, no wait, status 0.
    for (const std::string& empty :
         {std::string("zapusk"), std::string("zapusk \"\""), std::string("zapusk   \"\"  \"\"  "),
          "zapusk " + Quoted(g_work + "\\missing.exe") + " max", "zapusk " + Quoted(g_work + "\\missing.zzz")}) {
        Case(empty);
        Check(RunZapusk(empty) == 0, "exit status for [" + empty + "]");
    }

    Case("zapusk ends at once while the program it opened runs on");
    const std::string held = PlaceProbe(g_work + "\\held.exe");
    WriteAll(held + ".hold", "");
    line = "zapusk " + Quoted(held) + " hide";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    record = WaitForRecord(held);
    HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, std::stoul("0" + Field(record, "pid")));
    Check(running != nullptr && WaitForSingleObject(running, 0) == WAIT_TIMEOUT,
          "the opened program should still run after zapusk ended");
    Remove(held + ".hold");
    if (running != nullptr) {
        Check(WaitForSingleObject(running, kExitTimeout) == WAIT_OBJECT_0, "the held probe did not end");
        CloseHandle(running);
    }
}

void SwitchesGroup()
{
    Case("the fixtures");
    const std::string about = Cp1251Fixture("about.txt");
    const std::string help = Cp1251Fixture("help.txt");
    Check(about.size() > 20 && help.size() > 500, "fixtures not read from " + g_fixtures);

    Case("zapusk /c");
    Check(ExpectBox(Zapusk(), "zapusk /c", "Copyright", about, "about") == 0, "exit status after the about box");
    Case("zapusk /?");
    Check(ExpectBox(Zapusk(), "zapusk /?", "ZAPUSK /?", help, "help") == 0, "exit status after the help box");

    // Only parameter 1 decides: with /c first nothing is opened.
    const std::string report = PlaceProbe(g_work + "\\report.exe");
    std::string line = "zapusk /c " + Quoted(report) + " max";
    Case(line);
    Check(ExpectBox(Zapusk(), line, "Copyright", about, "") == 0, "exit status for [" + line + "]");
    Check(NeverOpened(report), "[" + line + "] opened the file");
    // The box checks themselves, on boxes of the kit's own making: one whose
    // one button has id 2 (IDCANCEL, as on Windows) and which a posted IDOK
    // does not close is read and closed like zapusk's; one with two push
    // buttons fails them.
    const std::string fakebox = TestProgram("fakebox.exe");
    Case("a box whose one button has id 2, closed only by a press of it");
    Check(ExpectBox(fakebox, "fakebox \"ZAPUSK kit box\" one", "ZAPUSK kit box", "A box of the kit's own making", "") == 0,
          "exit status of the box of the kit's own making");
    Case("a box with two push buttons fails the box checks");
    PROCESS_INFORMATION two = Start(fakebox, "fakebox \"ZAPUSK kit box 2\" two");
    HWND box = WaitForBox("ZAPUSK kit box 2", kExitTimeout);
    Check(box != nullptr, "no box [ZAPUSK kit box 2]");
    if (box != nullptr) {
        const std::string problem = ButtonProblem(box);
        Check(!problem.empty(), "a box with two push buttons passed the button check");
        Check(!PressOk(box), "a box with two push buttons was pressed as if it had one");
        // Closed by one of its own buttons.
        PostMessageA(FindWindowExA(box, nullptr, "Button", nullptr), BM_CLICK, 0, 0);
    }
    Check(Finish(two, kExitTimeout) == 0, "the box with two buttons did not close when one was pressed");

    // A switch in second place is a mode word: no box, a normal window.
    line = "zapusk " + Quoted(report) + " /?";
    Case(line);
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    const std::string record = WaitForRecord(report);
    Check(Field(record, "show") == "1", "[" + line + "] should open the file normally: [" + record + "]");
}

// Where a running process's program image lies: its base and size.
struct Image {
    std::uintptr_t base = 0;
    std::uintptr_t size = 0;
};

Image ProgramImage(DWORD pid)
{
    Image image;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return image;
    MODULEENTRY32 module{};
    module.dwSize = sizeof module;
    // The first module is the program's own file.
    if (Module32First(snapshot, &module)) {
        image.base = reinterpret_cast<std::uintptr_t>(module.modBaseAddr);
        image.size = module.modBaseSize;
    }
    CloseHandle(snapshot);
    return image;
}

std::string Hex(std::uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// The Error box of process `pid`: "Runtime error NNN at XXXXXXXX" with
// `number` and an address inside the program's own image, an OK button
// only, no icon. Presses OK.
void CheckRuntimeErrorBox(HWND box, DWORD pid, const std::string& line, long number, const std::string& shot)
{
    const Image image = ProgramImage(pid);
    const std::string text = BoxText(box);
    const std::string head = "Runtime error " + std::to_string(number) + " at ";
    const std::string digits = text.compare(0, head.size(), head) == 0 ? text.substr(head.size()) : "";
    // Eight upper-case hex digits for a 32-bit address; a 64-bit one may take more.
    bool hex = sizeof(void*) == 4 ? digits.size() == 8 : digits.size() >= 8;
    for (char c : digits) hex = hex && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    Check(hex, "[" + line + "] box says [" + text + "]");
    const std::uintptr_t address = hex ? std::stoull(digits, nullptr, 16) : 0;
    Check(image.size != 0 && address >= image.base && address < image.base + image.size,
          "[" + line + "]: the address in [" + text + "] is not inside the program's image, " + Hex(image.base) +
              " to " + Hex(image.base + image.size));
    Check(!BoxShowsAnyIcon(box), "[" + line + "]: the Error box shows an icon");
    if (!shot.empty()) {
        Sleep(kPaintTime);
        SaveScreenshot(box, g_shots, shot);
    }
    PressTheButton(box, line);
}

// A top-level window's class and title.
std::string ClassOf(HWND window)
{
    char kind[64];
    return std::string(kind, GetClassNameA(window, kind, sizeof kind));
}
std::string TitleOf(HWND window)
{
    char title[1024];
    return std::string(title, GetWindowTextA(window, title, sizeof title));
}

// The windows of a search through all top-level windows.
struct Search {
    std::string kind, title;
    std::vector<HWND> found;
};

// Takes the visible windows of the class whose title is the one sought.
BOOL CALLBACK TakeBox(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    if (ClassOf(window) == search->kind && TitleOf(window) == search->title && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

// The visible boxes captioned `caption`, of any process.
int CountBoxes(const char* caption)
{
    Search search{"#32770", caption, {}};
    EnumWindows(TakeBox, reinterpret_cast<LPARAM>(&search));
    return static_cast<int>(search.found.size());
}

// The version of the Wine that runs this program; empty on Windows.
std::string WineVersion()
{
    using VersionCall = const char*(CDECL*)();
    const FARPROC version = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return version == nullptr ? "" : reinterpret_cast<VersionCall>(reinterpret_cast<void*>(version))();
}

void FaultsGroup()
{
    const std::string faulter = TestProgram("faulter.exe");
    const struct {
        const char* kind;
        long number;
    } faults[] = {{"access", 216},    {"divide", 200},    {"privileged", 218},
                  {"stack", 202},     {"terminate", 217}, {"length", 203}};
    CheckRows("faults", std::size(faults));
    for (const auto& fault : faults) {
        const std::string line = std::string("faulter ") + fault.kind;
        Case(line);
        PROCESS_INFORMATION process = Start(faulter, line);
        HWND box = WaitForBox("Error", kExitTimeout);
        Check(box != nullptr, "no Error box for [" + line + "]");
        if (box != nullptr) CheckRuntimeErrorBox(box, process.dwProcessId, line, fault.number, fault.number == 216 ? "fault" : "");
        const long status = Finish(process, kExitTimeout);
        Check(status == fault.number, "[" + line + "] exit status " + std::to_string(status));
    }

    // A stack overflow reached by small frames, as real code reaches one,
    // leaves the handler only the room that zapusk keeps for it. Wine cannot
    // report such an overflow at all (the thread ends when the stack's last
    // page is reached before any handler runs, whatever room was asked
    // for), so there the case is skipped, and said to be.
    const std::string small = "faulter smallframes";
    const std::string wine = WineVersion();
    if (!wine.empty()) {
        std::printf("skipped: [%s]: Wine %s cannot report a stack overflow reached by small frames (it ends the thread "
                    "without a handler); on Windows it shows the box with 202\n",
                    small.c_str(), wine.c_str());
    } else {
        Case(small);
        PROCESS_INFORMATION process = Start(faulter, small);
        HWND box = WaitForBox("Error", kExitTimeout);
        Check(box != nullptr, "no Error box for [" + small + "]");
        if (box != nullptr) CheckRuntimeErrorBox(box, process.dwProcessId, small, 202, "");
        const long status = Finish(process, kExitTimeout);
        Check(status == 202, "[" + small + "] exit status " + std::to_string(status));
    }

    // What the handling of a fault takes of the stack, from the faulting
    // frame down to the box's thread taking over, measured on this system:
    // the room kept for a stack overflow must hold it.
    const std::string measured = "faulter stackroom";
    Case(measured);
    Remove(g_work + "\\stackroom.txt");
    PROCESS_INFORMATION measuring = Start(faulter, measured);
    HWND measuredBox = WaitForBox("Error", kExitTimeout);
    Check(measuredBox != nullptr, "no Error box for [" + measured + "]");
    const std::string room = WaitForWhole(Wide(g_work + "\\stackroom.txt"));
    if (measuredBox != nullptr) CheckRuntimeErrorBox(measuredBox, measuring.dwProcessId, measured, 216, "");
    Check(Finish(measuring, kExitTimeout) == 216, "[" + measured + "] exit status");
    const long used = std::atol(Field(room, "used").c_str()), kept = std::atol(Field(room, "room").c_str());
    Check(used > 0 && kept > 0 && used < kept, "[" + measured + "]: the handling of a fault took " +
                                                   std::to_string(used) + " bytes of stack, and " +
                                                   std::to_string(kept) + " are kept for it: [" + room + "]");
    std::printf("%s: the handling of a fault took %ld bytes of stack; %ld are kept for handling a stack overflow\n",
                measured.c_str(), used, kept);

    // The handler waits a bounded time for the box to come up; once it is
    // up, it stays until the user closes it, however long that takes. A
    // second fault, in another thread, while it is up changes nothing: the
    // box, its number and the exit status are the first fault's.
    const std::string line = "faulter twice";
    Case(line);
    const DWORD kLongerThanTheWait = 13000;
    PROCESS_INFORMATION process = Start(faulter, line);
    HWND box = WaitForBox("Error", kExitTimeout);
    Check(box != nullptr, "no Error box for [" + line + "]");
    if (box != nullptr) {
        Sleep(kLongerThanTheWait);
        Check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT,
              "[" + line + "] ended before its box was closed");
        Check(IsWindow(box) && IsWindowVisible(box), "[" + line + "]: the box went away by itself");
        const int boxes = CountBoxes("Error");
        Check(boxes == 1, "[" + line + "]: " + std::to_string(boxes) + " Error boxes, not one");
        CheckRuntimeErrorBox(box, process.dwProcessId, line, 216, "");
    }
    const long status = Finish(process, kExitTimeout);
    Check(status == 216, "[" + line + "] exit status " + std::to_string(status));

    // Once the box is closed the process ends, also when the thread that
    // showed it could not end: its end needs a lock the faulting thread holds.
    const std::string locked = "faulter exitlock";
    Case(locked);
    process = Start(faulter, locked);
    box = WaitForBox("Error", kExitTimeout);
    Check(box != nullptr, "no Error box for [" + locked + "]");
    if (box != nullptr) CheckRuntimeErrorBox(box, process.dwProcessId, locked, 216, "");
    const long lockedStatus = Finish(process, kExitTimeout);
    Check(lockedStatus == 216, "[" + locked + "] exit status " + std::to_string(lockedStatus) +
                                   (lockedStatus == -1 ? ": it did not end once its box was closed" : ""));
}

// The first of the boxes captioned `captions` (null ones skipped) to come
// up while the process runs, waiting up to kExitTimeout; null when the
// process ended, or nothing came, first.
HWND FirstBox(const PROCESS_INFORMATION& process, std::initializer_list<const char*> captions, std::string& caption)
{
    for (DWORD waited = 0; waited < kExitTimeout; waited += 50) {
        for (const char* wanted : captions) {
            if (wanted == nullptr) continue;
            HWND box = FindWindowA("#32770", wanted);
            if (box != nullptr && IsWindowVisible(box)) {
                caption = wanted;
                return box;
            }
        }
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    caption.clear();
    return nullptr;
}

// zapusk's own entry, in a test build whose heap fails at the k-th request
// (ZAPUSK_FAIL_AT), for k = 1, 2, ... until a run goes through. The lines
// are given in UTF-16; the last one holds a name that code page 1251 lacks,
// so that the program cuts the UTF-16 line.
void MemoryGroup()
{
    const int kMostRequests = 40;
    const std::string program = TestProgram("failing_heap.exe");
    const struct {
        std::wstring line, probe;
        const char* box;
    } runs[] = {{L"zapusk <probe> max", L"memory", nullptr},
                {L"zapusk /?", L"memory", "ZAPUSK /?"},
                {L"zapusk /c", L"memory", "Copyright"},
                {L"zapusk <probe> max", L"memory\u0141\u00F3d\u017A", nullptr}};
    CheckRows("runs", std::size(runs));
    for (const auto& run : runs) {
        std::vector<std::wstring> unopened;
        std::wstring opened;
        int failed = 0;
        for (int k = 1; k <= kMostRequests && opened.empty(); ++k) {
            // A probe of its own for every run, all with names of one length.
            const std::wstring probe =
                PlaceProbe(Wide(g_work) + L"\\" + run.probe + std::to_wstring(100 + k) + L".exe");
            std::wstring line = run.line;
            if (line.find(L"<probe>") != std::wstring::npos) line.replace(line.find(L"<probe>"), 7, L"\"" + probe + L"\"");
            const std::string label = Bracketed(Utf8(line)) + " with heap request " + std::to_string(k) + " failing";
            Case(label);
            SetEnvironmentVariableA("ZAPUSK_FAIL_AT", std::to_string(k).c_str());
            PROCESS_INFORMATION process = Start(program, line);
            std::string caption;
            HWND box = FirstBox(process, {"Error", run.box}, caption);
            if (caption == "Error") {
                ++failed;
                unopened.push_back(probe);
                CheckRuntimeErrorBox(box, process.dwProcessId, label, 203, "");
                const long status = Finish(process, kExitTimeout);
                Check(status == 203, label + ": exit status " + std::to_string(status));
            } else {
                // Fewer than k requests: the run went through.
                opened = probe;
                Check(run.box == nullptr || box != nullptr, label + ": no box [" + std::string(run.box ? run.box : "") + "]");
                if (box != nullptr) PressTheButton(box, label);
                const long status = Finish(process, kExitTimeout);
                Check(status == 0, label + ": exit status " + std::to_string(status));
            }
        }
        SetEnvironmentVariableA("ZAPUSK_FAIL_AT", nullptr);
        const std::string shown = Utf8(run.line) + " with " + Utf8(run.probe);
        Case("[" + shown + "] until a run goes through");
        Check(failed > 0 && !opened.empty(), "[" + shown + "]: " + std::to_string(failed) + " runs failed, and " +
                                                 (opened.empty() ? "none" : "one") + " went through");
        if (run.box != nullptr) continue;
        // The run that went through asked the shell to open its probe; by the
        // time that probe has written its record, any probe opened by a run
        // that failed would have written one too.
        const std::string record = WaitForRecord(opened);
        Check(Field(record, "show") == "3" && Field(record, "wpath") == Utf8(opened),
              "[" + shown + "]: the run that went through did not open " + Utf8(opened) + ": [" + record + "]");
        for (const std::wstring& probe : unopened)
            Check(!Exists(probe + L".record"), "a run that ran out of memory opened " + Utf8(probe));
    }
}

// A fault while the faulting thread holds a lock that the box's thread
// needs: the process ends with the fault's number all the same, within a
// bounded time, with the box if it can be shown.
void LocksGroup()
{
    const DWORD kBound = 15000;
    const std::string faulter = TestProgram("faulter.exe");
    const char* const kinds[] = {"heaplock", "loaderlock"};
    CheckRows("locks", std::size(kinds));
    for (const char* kind : kinds) {
        const std::string line = std::string("faulter ") + kind;
        Case(line);
        const DWORD started = GetTickCount();
        PROCESS_INFORMATION process = Start(faulter, line);
        bool shown = false;
        while (GetTickCount() - started < 2 * kBound) {
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
            HWND box = FindWindowA("#32770", "Error");
            if (!shown && box != nullptr && IsWindowVisible(box)) {
                shown = true;
                CheckRuntimeErrorBox(box, process.dwProcessId, line, 216, "");
            }
        }
        const DWORD took = GetTickCount() - started;
        const long status = Finish(process, 0);
        Check(status == 216, "[" + line + "] exit status " + std::to_string(status));
        Check(took < kBound, "[" + line + "] took " + std::to_string(took) + " ms to end");
        std::printf("%s: ended after %lu ms, %s\n", line.c_str(), static_cast<unsigned long>(took),
                    shown ? "with the box" : "without the box");
    }
}

// Which terminal a new console goes to. On Windows 11 it goes to Windows
// Terminal unless the user chose Console Host, and a console handed over
// reports a pseudo window (GetConsoleWindow) that is never zoomed and says
// it is visible. Console Host keeps a console started hidden or minimized
// (STARTF_USESHOWWINDOW) and hands over any other. The batch group sets this
// user's choice to Console Host for its run, so that each mode is seen in a
// console window of its own, and puts back exactly what was there: each
// value, or its absence. What was there is kept under kSaved first, so that
// a run killed in between is put right by the next one.
const wchar_t kStartup[] = L"Console\\%%Startup";
const wchar_t* const kDelegation[] = {L"DelegationConsole", L"DelegationTerminal"};
const wchar_t kConsoleHost[] = L"{B23D10C0-E52E-411E-9D5B-C09FDF709C7D}";
const wchar_t kSavedParent[] = L"Software\\ZAPUSK tests";
const wchar_t kSaved[] = L"Software\\ZAPUSK tests\\Terminal before the batch group";
// Set last in kSaved: what was there has been kept whole.
const wchar_t kSavedWhole[] = L"(kept whole)";

// A registry value: its type and bytes; `present` false when it is absent.
struct Value {
    bool present = false;
    DWORD type = 0;
    std::string data;
};

Value ReadValue(HKEY root, const wchar_t* key, const wchar_t* name)
{
    Value value;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (RegQueryValueExW(opened, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.present = RegQueryValueExW(opened, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()),
                                         &size) == ERROR_SUCCESS;
        value.data.resize(size);
    }
    RegCloseKey(opened);
    return value;
}

// Writes the value, or deletes it when it is absent; whether that was done.
bool WriteValue(HKEY root, const wchar_t* key, const wchar_t* name, const Value& value)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG done = value.present ? RegSetValueExW(opened, name, 0, value.type,
                                                     reinterpret_cast<const BYTE*>(value.data.data()),
                                                     static_cast<DWORD>(value.data.size()))
                                    : RegDeleteValueW(opened, name);
    RegCloseKey(opened);
    return done == ERROR_SUCCESS || (!value.present && done == ERROR_FILE_NOT_FOUND);
}

Value Text(const std::wstring& text)
{
    return {true, REG_SZ, std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t))};
}

// This user's terminal setting, in words, for the messages.
std::string TerminalSetting()
{
    std::string words;
    for (const wchar_t* name : kDelegation) {
        const Value value = ReadValue(HKEY_CURRENT_USER, kStartup, name);
        std::wstring text;
        if (value.present && value.type == REG_SZ)
            text.assign(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        words += Utf8(name) + "=" + (!value.present ? "(absent)" : value.type == REG_SZ ? Utf8(text) : "(not text)") + " ";
    }
    return words;
}

// Removes kSaved, and the key above it once that is empty.
void ForgetKept()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kSaved);
    RegDeleteKeyW(HKEY_CURRENT_USER, kSaved);
    RegDeleteKeyW(HKEY_CURRENT_USER, kSavedParent);
}

// Puts back what a run kept under kSaved, and removes kSaved; whether there
// was anything to put back.
bool PutBackTerminal()
{
    if (!ReadValue(HKEY_CURRENT_USER, kSaved, kSavedWhole).present) {
        // Killed before it had kept all: nothing had been changed yet.
        ForgetKept();
        return false;
    }
    bool put = true;
    for (const wchar_t* name : kDelegation)
        put = WriteValue(HKEY_CURRENT_USER, kStartup, name, ReadValue(HKEY_CURRENT_USER, kSaved, name)) && put;
    Check(put, "could not put back this user's terminal setting from HKEY_CURRENT_USER\\" + Utf8(kSaved));
    if (put) ForgetKept();
    return true;
}

// Keeps this user's terminal setting under kSaved, then chooses Console Host.
bool ChooseConsoleHost()
{
    bool done = true;
    for (const wchar_t* name : kDelegation)
        done = done && WriteValue(HKEY_CURRENT_USER, kSaved, name, ReadValue(HKEY_CURRENT_USER, kStartup, name));
    done = done && WriteValue(HKEY_CURRENT_USER, kSaved, kSavedWhole, Text(L"1"));
    for (const wchar_t* name : kDelegation) done = done && WriteValue(HKEY_CURRENT_USER, kStartup, name, Text(kConsoleHost));
    return done;
}

// A batch file run through zapusk, and the state its console's window must
// end in.
struct BatchRun {
    const char* name;
    const char* mode;
    const char* state;
};

// Runs the batch files, all started first, then each looked at while it
// runs. Each leaves a marker and runs a helper in its console that writes
// down the states its console's window takes (conwin), so that no window
// need be looked for from outside. `why` says, on a failure, what the state
// seen means.
template <std::size_t N>
void RunBatchFiles(const BatchRun (&runs)[N], const std::string& why)
{
    CheckRows("batch files", N);
    Copy(TestProgram("conwin.exe"), g_work + "\\conwin.exe");
    for (const BatchRun& run : runs) {
        const std::string bat = g_work + "\\" + run.name;
        Remove(bat + ".marker");
        Remove(bat + ".states");
        // The batch file names its files by its own path (%~f0, %~dp0), so
        // that no path need be written in the console's code page.
        WriteAll(bat, "@echo off\r\necho ran>\"%~f0.marker\"\r\n\"%~dp0conwin.exe\" \"%~f0.states\"\r\n");
        const std::string line = "zapusk " + Quoted(bat) + " " + run.mode;
        Case(line);
        Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    }
    for (const BatchRun& run : runs) {
        const std::string bat = g_work + "\\" + run.name;
        Case(std::string(run.name) + " runs " + run.state);
        const std::string states = WaitForWhole(Wide(bat + ".states"));
        Check(Exists(bat + ".marker"), std::string(run.name) + " did not run: no marker");
        std::vector<std::string> seen = Split(states, '\n');
        if (!seen.empty() && seen.back() == "end") seen.pop_back();
        // The window takes its state in the end; a hidden one is never shown.
        bool ok = !seen.empty() && seen.back() == run.state;
        if (std::string(run.state) == "hidden")
            for (const std::string& state : seen) ok = ok && state == "hidden";
        std::string shown;
        for (const std::string& state : seen) shown += " " + state;
        Check(ok, std::string(run.name) + ": expected a " + run.state + " console window, its states were [" + shown +
                      " ]" + (states.ends_with("end\n") ? "" : ", not all written") + why);
    }
}

// The cmd.exe that runs a batch file which zapusk opens is of zapusk's own
// width: under WoW64 (the 32-bit zapusk.exe on a 64-bit Windows) the 32-bit
// one, which sees System32 redirected; for the 64-bit edition the 64-bit
// one. The batch file says which from inside: PROCESSOR_ARCHITECTURE is its
// cmd.exe's processor, PROCESSOR_ARCHITEW6432 the system's, set under WoW64
// alone. A 32-bit Windows has neither WoW64 nor a second cmd.exe.
void CheckBatchWidth()
{
    if (!Runs64BitPrograms()) {
        std::printf("skipped: [wow64]: this Windows is 32-bit: it has no WoW64, and one cmd.exe\n");
        return;
    }
    const bool wide = Is64BitProgram(g_zapusk);
    Case(std::string("a batch file opened by ") + HowItRuns(g_zapusk) + " runs in the " + (wide ? "64" : "32") +
         "-bit cmd.exe");
    const std::string bat = g_work + "\\width.bat";
    Remove(bat + ".txt");
    // Written aside, then moved into place whole.
    WriteAll(bat, "@echo off\r\necho [%PROCESSOR_ARCHITECTURE%] [%PROCESSOR_ARCHITEW6432%]>\"%~f0.tmp\"\r\n"
                  "move /y \"%~f0.tmp\" \"%~f0.txt\" >nul\r\n");
    const std::string line = "zapusk " + Quoted(bat) + " hide";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    std::string seen;
    for (DWORD waited = 0; seen.empty() && waited < kRecordTimeout; waited += 50) {
        seen = ReadAll(bat + ".txt");
        if (seen.empty()) Sleep(50);
    }
    while (seen.ends_with("\n") || seen.ends_with("\r")) seen.pop_back();
    // [x86] [AMD64] (or [ARM64]) under WoW64; [AMD64] [] for the 64-bit one.
    const bool ok = wide ? seen == "[AMD64] []"
                         : seen.starts_with("[x86] [") && seen != "[x86] []" && seen != "[x86] [x86]";
    Check(ok, "the batch file's cmd.exe sees [PROCESSOR_ARCHITECTURE] [PROCESSOR_ARCHITEW6432] as [" + seen +
                  "], expected " + (wide ? "[AMD64] []" : "[x86] and the system's processor"));
    std::printf("wow64: the batch file's cmd.exe sees %s\n", seen.c_str());
}

// What ZAPUSK is mostly for: a batch file, run in the window the mode names,
// hidden with no console window at all. First with Console Host chosen as
// this user's terminal, every mode; then, the user's own setting put back,
// the hidden and the minimized one again, as they run on a Windows as it
// comes (on Windows 11, with Windows Terminal as the default).
void BatchGroup()
{
    Case("this user's terminal setting, kept and set to Console Host");
    if (PutBackTerminal()) std::printf("note: put back the terminal setting that a run killed halfway had left\n");
    const std::string before = TerminalSetting();
    Check(ChooseConsoleHost(), "could not set this user's terminal to Console Host; it is [" + TerminalSetting() + "]");
    const std::string chosen = TerminalSetting();
    const std::string host = Utf8(kConsoleHost);
    Check(chosen == "DelegationConsole=" + host + " DelegationTerminal=" + host + " ",
          "this user's terminal reads back as [" + chosen + "]");
    std::printf("terminal setting: [%s] for the run, [%s] before it\n", chosen.c_str(), before.c_str());
    std::fflush(stdout);

    const BatchRun runs[] = {{"run-normal.bat", "norm", "normal"},
                             {"run-minimized.bat", "MIN", "minimized"},
                             {"run-maximized.bat", "Max", "maximized"},
                             {"run-hidden.bat", "hide", "hidden"}};
    RunBatchFiles(runs, "");

    Case("this user's terminal setting, put back");
    PutBackTerminal();
    const std::string after = TerminalSetting();
    Check(after == before, "this user's terminal setting was [" + before + "], and is [" + after + "] after the group");

    const BatchRun own[] = {{"own-hidden.bat", "hide", "hidden"}, {"own-minimized.bat", "min", "minimized"}};
    RunBatchFiles(own, " under this user's own terminal setting [" + after +
                           "]: the console was handed to Windows Terminal, so on this Windows a batch file run hidden "
                           "or minimized shows a Terminal window");
    CheckBatchWidth();
}

// Where file types are registered: for this user, under the key
// HKEY_CURRENT_USER\Software\Classes, which needs no administrator, where
// the shell reads them there (Windows merges that key into
// HKEY_CLASSES_ROOT); in HKEY_CLASSES_ROOT itself where it does not (Wine).
struct Classes {
    HKEY root;
    std::string prefix;
};

// A value of the registry's file types: `key` under `classes`.
bool SetClassesValue(const Classes& classes, const std::string& key, const std::string& value)
{
    HKEY opened = nullptr;
    const std::wstring wide = Wide(value);
    const bool made = RegCreateKeyExW(classes.root, Wide(classes.prefix + key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, &opened, nullptr) == ERROR_SUCCESS &&
                      RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    if (opened != nullptr) RegCloseKey(opened);
    return made;
}

std::string ClassesValue(const std::string& key)
{
    wchar_t value[256];
    LONG size = sizeof value;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, Wide(key).c_str(), value, &size) != ERROR_SUCCESS) return "";
    return Utf8(value);
}

void RemoveClasses(const Classes& classes, const std::string& key)
{
    RegDeleteTreeW(classes.root, Wide(classes.prefix + key).c_str());
}

// A document opens in the program that its type is registered with, in the
// window that the mode names.
void AssociationGroup()
{
    const std::string type = "ZapuskTest.Document";
    const std::string opener = PlaceProbe(g_work + "\\opener.exe");
    Case("a file type whose open command is the probe");
    const Classes user{HKEY_CURRENT_USER, "Software\\Classes\\"}, machine{HKEY_CLASSES_ROOT, ""};
    Classes classes = user;
    if (!SetClassesValue(user, ".zapusktest", type) || ClassesValue(".zapusktest") != type) {
        RemoveClasses(user, ".zapusktest");
        classes = machine;
    }
    Check(SetClassesValue(classes, ".zapusktest", type) &&
              SetClassesValue(classes, type + "\\shell\\open\\command", Quoted(opener) + " \"%1\""),
          "could not register the file type under " + std::string(classes.root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER\\" : "HKEY_CLASSES_ROOT\\") + classes.prefix);

    const std::string document = "отчёт за год.zapusktest";
    WriteAll(g_work + "\\" + document, "a document\r\n");
    const std::string line = "zapusk " + Quoted(document) + " max";
    Case(line);
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    const std::string record = WaitForRecord(opener);
    Check(Field(record, "show") == "3" && Field(record, "wline").find(document) != std::string::npos,
          "[" + line + "]: the program of its type should have the document, with show 3: [" + record + "]");
    RemoveClasses(classes, type);
    RemoveClasses(classes, ".zapusktest");
}

// Names that the ANSI code page lacks, in lines started with CreateProcessW:
// each opens exactly the file named, in the window named, and not the file
// that the code page's look-alikes would name (the decoy placed beside it).
void WideGroup(unsigned codePage)
{
    struct Row {
        std::wstring probe, decoy, line;
        int show;
    };
    std::vector<Row> rows;
    if (codePage == 1251) {
        rows = {
            // Ł, ó, ź come out as L, o, z.
            {L"\u0141\u00F3d\u017A.exe", L"Lodz.exe", L"zapusk \"\u0141\u00F3d\u017A.exe\" max", SW_SHOWMAXIMIZED},
            // A fullwidth quote comes out as a real one and re-cuts the line.
            {L"one\uFF02 two\uFF02.exe", L"one.exe", L"zapusk \"one\uFF02 two\uFF02.exe\" min", SW_MINIMIZE},
            // ... which would lead out of the folder: in\"\..\x".exe is x.exe.
            {L"in\\x\uFF02.exe", L"x.exe", L"zapusk \"in\\\uFF02\\..\\x\uFF02.exe\"", SW_SHOWNORMAL},
            // A surrogate pair, quoted and unquoted, and Kazakh letters.
            {L"\U0001F4C4 \u043E\u0442\u0447\u0451\u0442.exe", L"", L"zapusk \"\U0001F4C4 \u043E\u0442\u0447\u0451\u0442.exe\" hide", SW_HIDE},
            {L"\U0001F4C4.exe", L"", L"zapusk \U0001F4C4.exe MAX extra", SW_SHOWMAXIMIZED},
            {L"\u049B\u0430\u043B\u0430.exe", L"", L"zapusk \u049B\u0430\u043B\u0430.exe hide", SW_HIDE},
            // Fullwidth letters are no mode word.
            {L"\U0001F5C2.exe", L"", L"zapusk \U0001F5C2.exe \uFF4D\uFF41\uFF58", SW_SHOWNORMAL},
            // A fullwidth solidus and c is a file name, not the about switch:
            // no box holds zapusk, and the shell finds the program.
            {L"\uFF0Fc.exe", L"", L"zapusk \uFF0Fc", SW_SHOWNORMAL},
        };
    } else if (codePage == 932) {
        rows = {{L"caf\u00E9.exe", L"cafe.exe", L"zapusk \"caf\u00E9.exe\" max", SW_SHOWMAXIMIZED}};
    } else {
        rows = {{L"x\uFF02 y\uFF02.exe", L"x.exe", L"zapusk \"x\uFF02 y\uFF02.exe\"", SW_SHOWNORMAL},
                {L"\u043E\u0442\u0447\u0451\u0442.exe", L"", L"zapusk \u043E\u0442\u0447\u0451\u0442.exe min", SW_MINIMIZE}};
    }
    CheckRows("names code page " + std::to_string(codePage) + " lacks", rows.size());
    const std::wstring work = Wide(g_work);
    CreateDirectoryW((work + L"\\in").c_str(), nullptr);
    CreateDirectoryW((work + L"\\in\\\uFF02").c_str(), nullptr);
    for (const Row& row : rows) {
        const std::string line = Utf8(row.line);
        Case(line);
        const std::wstring probe = PlaceProbe(work + L"\\" + row.probe);
        const std::wstring decoy = row.decoy.empty() ? L"" : PlaceProbe(work + L"\\" + row.decoy);
        Check(RunZapusk(row.line) == 0, "exit status for [" + line + "]");
        const std::string record = WaitForRecord(probe);
        Check(Field(record, "wpath") == Utf8(probe) && Field(record, "show") == std::to_string(row.show) &&
                  Field(record, "acp") == std::to_string(codePage),
              "[" + line + "]: expected " + Utf8(probe) + " opened with show " + std::to_string(row.show) +
                  " under code page " + std::to_string(codePage) + ", read [" + record + "]");
        // By the time the file named has been opened, the decoy would have been.
        if (!decoy.empty()) Check(!Exists(decoy + L".record"), "[" + line + "] opened the look-alike " + Utf8(decoy));
    }
}

// zapusk.exe unpacked into a folder that also holds other people's files: a
// DLL under a system DLL's name there, which also is the current folder, is
// never loaded, in a launch, a box or the fatal end, and every run still
// does its work. The folder is named in letters that no ANSI code page of
// the tests holds, and a control case loads the DLL on purpose from there,
// so that the group is seen to see a load where one happens.
void PlantingGroup()
{
    const char* const names[] = {"shell32",   "shlwapi",  "shcore",   "propsys",         "windows.storage",
                                 "uxtheme",   "dwmapi",   "version",  "cryptbase",       "profapi",
                                 "comctl32",  "ole32",    "oleaut32", "combase",         "sspicli",
                                 "userenv",   "msctf",    "imm32",    "apphelp",         "wintrust"};
    CheckRows("planted DLLs", std::size(names));
    const std::string folder = g_work + "\\downloads " + Utf8(L"\u0141\u00F3d\u017A");
    MakeFolder(folder);
    const std::string zapusk = folder + "\\zapusk.exe";
    const std::string failing = folder + "\\failing_heap.exe";
    Copy(Zapusk(), zapusk);
    Copy(TestProgram("failing_heap.exe"), failing);
    for (const char* name : names) Copy(TestProgram("planted.dll"), folder + "\\" + name + ".dll");

    Case("the planted DLL, loaded on purpose, is seen as loaded");
    const std::string control = folder + "\\control.dll";
    Copy(TestProgram("planted.dll"), control);
    HMODULE loaded = LoadLibraryW(Wide(control).c_str());
    Check(loaded != nullptr && Exists(control + ".loaded"),
          "loading " + control + " on purpose " +
              (loaded == nullptr ? "failed, error " + std::to_string(GetLastError()) : "left no marker " + control + ".loaded") +
              ": the group cannot see a planted load");
    if (loaded != nullptr) FreeLibrary(loaded);

    const struct {
        const char* word;
        int show;
    } modes[] = {{"hide", SW_HIDE}, {"max", SW_SHOWMAXIMIZED}, {"min", SW_MINIMIZE}, {"norm", SW_SHOWNORMAL}};
    int i = 0;
    for (const auto& mode : modes) {
        const std::string probe = PlaceProbe(g_work + "\\planting" + std::to_string(i++) + ".exe");
        const std::string line = "zapusk " + Quoted(probe) + " " + mode.word;
        Case("from a folder with planted DLLs: " + line);
        PROCESS_INFORMATION process = Start(zapusk, line, folder);
        Check(Finish(process, kExitTimeout) == 0, "exit status for [" + line + "]");
        const std::string record = WaitForRecord(probe);
        Check(Field(record, "show") == std::to_string(mode.show), "[" + line + "]: read [" + record + "]");
    }
    Case("from a folder with planted DLLs: the boxes");
    Check(ExpectBox(zapusk, "zapusk /c", "Copyright", Cp1251Fixture("about.txt"), "", folder) == 0, "the about box");
    Check(ExpectBox(zapusk, "zapusk /?", "ZAPUSK /?", Cp1251Fixture("help.txt"), "", folder) == 0, "the help box");
    Case("from a folder with planted DLLs: exhausted memory");
    SetEnvironmentVariableA("ZAPUSK_FAIL_AT", "1");
    PROCESS_INFORMATION process = Start(failing, "zapusk /c", folder);
    SetEnvironmentVariableA("ZAPUSK_FAIL_AT", nullptr);
    HWND box = WaitForBox("Error", kExitTimeout);
    Check(box != nullptr, "no Error box from a folder with planted DLLs");
    if (box != nullptr) CheckRuntimeErrorBox(box, process.dwProcessId, "failing_heap zapusk /c", 203, "");
    Check(Finish(process, kExitTimeout) == 203, "exit status of the run out of memory");

    Case("no planted DLL was loaded");
    for (const char* name : names) {
        const std::string dll = folder + "\\" + name + ".dll";
        Check(!Exists(dll + ".loaded"), "the planted " + std::string(name) + ".dll was loaded");
    }
}

// The version information and the manifest, read back by a program of
// their own; its verdict is the group's.
int ResourcesGroup(const std::string& kit)
{
    PROCESS_INFORMATION process = Start(TestProgram("resources.exe"), "resources " + std::string(ZAPUSK_VERSION) + " " +
                                                                          Quoted(kit + "\\fixtures") + " " + Quoted(g_zapusk));
    const long status = Finish(process, 10 * kExitTimeout);
    return status == 0 ? 0 : 1;
}

}  // namespace

int main()
{
    LinesEndInLf();
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() == 2 && arguments[1] == "--groups") {
        for (const auto& group : kGroups) std::printf("%s %u\n", group.name, group.codePage);
        return 0;
    }
    if (arguments.size() < 6) {
        std::printf("usage: e2e GROUP ZAPUSK_EXE KIT_DIR WORK_DIR SHOTS_DIR\n       e2e --groups\n");
        return 2;
    }
    const std::string group = arguments[1];
    g_zapusk = WindowsPath(arguments[2]);
    const std::string kit = WindowsPath(arguments[3]);
    // The test programs that carry zapusk's code are of its own edition.
    g_programs = kit + (Is64BitProgram(g_zapusk) ? "\\win64" : "\\win32");
    g_fixtures = kit + "\\fixtures";
    g_shots = WindowsPath(arguments[5]);
    MakeFolder(g_shots);
    // The work folder's full path, as the programs started in it see theirs;
    // it is the current folder, in which every program is started.
    const std::string workRoot = WindowsPath(arguments[4]);
    MakeFolder(workRoot);
    g_work = FullPath(workRoot + "\\" + group + "-" + std::to_string(GetCurrentProcessId()));
    MakeFolder(g_work);
    SetCurrentDirectoryW(Wide(g_work).c_str());
    unsigned codePage = 0;
    bool known = false;
    for (const auto& row : kGroups) {
        if (group != row.name) continue;
        known = true;
        codePage = row.codePage;
    }
    if (!known) {
        std::printf("FAIL: no group %s\n", group.c_str());
        return 1;
    }
    // Not a case: a group of another code page is skipped, neither passed
    // nor failed.
    if (codePage != 0 && GetACP() != codePage) {
        std::printf("skipped: needs code page %u (this system's is %u)\n", codePage, GetACP());
        return kSkipped;
    }

    if (group == "launch") LaunchGroup();
    else if (group == "batch") BatchGroup();
    else if (group == "association") AssociationGroup();
    else if (group == "planting") PlantingGroup();
    else if (codePage != 0) WideGroup(codePage);
    else if (group == "switches") SwitchesGroup();
    else if (group == "faults") FaultsGroup();
    else if (group == "memory") MemoryGroup();
    else if (group == "locks") LocksGroup();
    else if (group == "resources") return ResourcesGroup(kit);
    else Check(false, "group " + group + " is in the table but has no code to run it");

    return Verdict(group);
}
