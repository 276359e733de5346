// The fatal end's groups: faults (processor faults and the runtime error
// box), memory (exhausted memory at each request of a run) and locks (a
// fault while a lock that the box needs is held).
#include "e2e/e2e.h"

namespace {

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

}  // namespace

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
