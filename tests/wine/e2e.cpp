// End-to-end tests of the real zapusk.exe, run under Wine. Each case starts
// zapusk with an exact command line (CreateProcessA, so no layer re-quotes
// it) and looks at what came of it: the probe program it opened and what the
// probe recorded, the box it showed, its exit status.
//
// Usage: e2e GROUP BIN_DIR FIXTURES_DIR SHOTS_DIR, folders as Unix paths;
// GROUP is launch, switches or faults (or watch, for tools/run.sh). This file is compiled to Windows-1251.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const DWORD kExitTimeout = 15000;
const DWORD kRecordTimeout = 20000;
const int kMessageTextId = 0xFFFF;

std::string g_binDir, g_fixtures, g_shots, g_work;

std::string Zapusk() { return g_binDir + "\\zapusk.exe"; }
std::string TestProgram(const char* name) { return g_binDir + "\\..\\tests\\wine\\" + name; }
std::string Probe() { return TestProgram("probe.exe"); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteAll(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// A field of a probe's record, "" when it is missing.
std::string Field(const std::string& record, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = record.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return record.substr(at, record.find('\n', at) - at);
}

// A copy of the probe at `path`; its record goes to path + ".record".
std::string PlaceProbe(const std::string& path)
{
    CopyFileA(Probe().c_str(), path.c_str(), FALSE);
    DeleteFileA((path + ".record").c_str());
    return path;
}

std::string WaitForRecord(const std::string& probe, DWORD timeout = kRecordTimeout)
{
    const std::string path = probe + ".record";
    for (DWORD waited = 0; waited < timeout; waited += 50) {
        if (Exists(path)) return ReadAll(path);
        Sleep(50);
    }
    return "";
}

PROCESS_INFORMATION Start(const std::string& program, const std::string& line)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    if (!CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        g_work.c_str(), &startup, &process))
        Check(false, "could not start " + program + " with [" + line + "]");
    return process;
}

// Waits for the process to end; gives its exit status, or -1 if it had to
// be stopped because it did not end in time.
long Finish(PROCESS_INFORMATION& process, DWORD timeout = kExitTimeout)
{
    if (process.hProcess == nullptr) return -2;
    long status = -1;
    if (WaitForSingleObject(process.hProcess, timeout) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        status = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    process = PROCESS_INFORMATION{};
    return status;
}

long RunZapusk(const std::string& line)
{
    PROCESS_INFORMATION process = Start(Zapusk(), line);
    return Finish(process);
}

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

HWND WaitForBox(const char* caption, DWORD timeout = kExitTimeout)
{
    for (DWORD waited = 0; waited < timeout; waited += 50) {
        HWND box = FindWindowA("#32770", caption);
        if (box != nullptr && IsWindowVisible(box)) return box;
        Sleep(50);
    }
    return nullptr;
}

std::string BoxText(HWND box)
{
    char text[8192];
    const UINT length = GetDlgItemTextA(box, kMessageTextId, text, sizeof text);
    return std::string(text, length);
}

bool HasInformationIcon(HWND box)
{
    // The icon's control: 0x14 on Windows, stc1 (0x440) in Wine.
    for (int id : {0x14, 0x440}) {
        HWND icon = GetDlgItem(box, id);
        if (icon != nullptr && SendMessageA(icon, STM_GETICON, 0, 0) != 0) return true;
    }
    return false;
}

// Saves the box as a 24-bit BMP for a person to look at.
void SaveScreenshot(HWND box, const std::string& name)
{
    RECT rect;
    GetWindowRect(box, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD row = ((width * 3) + 3) & ~3u;
    std::string pixels(row * height, '\0');
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    WriteAll(g_shots + "\\" + name + ".bmp", std::string(reinterpret_cast<char*>(&header), sizeof header) +
                                                 std::string(reinterpret_cast<char*>(&info), sizeof info) + pixels);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Starts `program` with `line`, expects a box with `caption` and `text`,
// presses OK, and gives the exit status.
long ExpectBox(const std::string& program, const std::string& line, const char* caption, const std::string& text,
               const std::string& shot)
{
    PROCESS_INFORMATION process = Start(program, line);
    HWND box = WaitForBox(caption);
    Check(box != nullptr, "no box [" + std::string(caption) + "] for [" + line + "]");
    if (box != nullptr) {
        const std::string shown = BoxText(box);
        Check(shown == text, "box text for [" + line + "]: expected [" + text + "], got [" + shown + "]");
        Check(GetDlgItem(box, IDOK) != nullptr, "no OK button for [" + line + "]");
        Check(GetDlgItem(box, IDCANCEL) == nullptr, "a Cancel button for [" + line + "]");
        Check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT, "ended while its box is up: [" + line + "]");
        if (!shot.empty()) SaveScreenshot(box, shot);
        Check(HasInformationIcon(box), "no information icon for [" + line + "]");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    return Finish(process);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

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
    int i = 0;
    for (const Mode& mode : modes) {
        const std::string probe = PlaceProbe(g_work + "\\mode" + std::to_string(i++) + ".exe");
        const std::string line = "zapusk.exe " + Quoted(probe) + (mode.word.empty() ? "" : " " + mode.word);
        Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
        const std::string show = Field(WaitForRecord(probe), "show");
        Check(show == std::to_string(mode.show),
              "[" + line + "]: expected show " + std::to_string(mode.show) + ", got [" + show + "]");
    }

    // A quoted path with blanks and Cyrillic folder names.
    const std::string folder = g_work + "\\Мои документы";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string cyrillic = PlaceProbe(folder + "\\отчёт за год.exe");
    std::string line = "\"C:\\Program Files\\ZAPUSK.EXE\" " + Quoted(cyrillic) + " max";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    std::string record = WaitForRecord(cyrillic);
    Check(Field(record, "path") == cyrillic, "[" + line + "] opened [" + Field(record, "path") + "]");
    Check(Field(record, "show") == "3", "[" + line + "]: show " + Field(record, "show"));
    // Nothing is passed on to the program opened.
    Check(Field(record, "line").find("max") == std::string::npos, "parameters passed on: " + Field(record, "line"));

    // Unquoted, a path with a blank is cut at the blank: "two" is opened
    // (the shell finds two.exe), in a normal window, and not the file meant.
    const std::string words = g_work + "\\two words";
    CreateDirectoryA(words.c_str(), nullptr);
    const std::string meant = PlaceProbe(words + "\\probe.exe");
    const std::string first = PlaceProbe(g_work + "\\two.exe");
    line = "zapusk " + words + "\\probe.exe max";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    record = WaitForRecord(first);
    Check(Field(record, "show") == "1", "[" + line + "] should open two.exe normally: [" + record + "]");
    Check(!Exists(meant + ".record"), "[" + line + "] opened the path that has a blank");

    // "" MAX: the pair of quotes is dropped, so MAX is the file name and the
    // window is normal. The shell resolves MAX in the current folder.
    const std::string max = PlaceProbe(g_work + "\\MAX.exe");
    line = "zapusk \"\" MAX";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    Check(Field(WaitForRecord(max), "show") == "1", "[" + line + "] should open MAX normally");

    // Nothing to open, or nothing there: no box, no wait, status 0.
    for (const std::string& empty :
         {std::string("zapusk"), std::string("zapusk \"\""), std::string("zapusk   \"\"  \"\"  "),
          "zapusk " + Quoted(g_work + "\\missing.exe") + " max", "zapusk " + Quoted(g_work + "\\missing.zzz")})
        Check(RunZapusk(empty) == 0, "exit status for [" + empty + "]");

    // zapusk ends at once while the program it opened runs on.
    const std::string held = PlaceProbe(g_work + "\\held.exe");
    WriteAll(held + ".hold", "");
    line = "zapusk " + Quoted(held) + " hide";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    record = WaitForRecord(held);
    HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, std::stoul("0" + Field(record, "pid")));
    Check(running != nullptr && WaitForSingleObject(running, 0) == WAIT_TIMEOUT,
          "the opened program should still run after zapusk ended");
    DeleteFileA((held + ".hold").c_str());
    if (running != nullptr) {
        Check(WaitForSingleObject(running, kExitTimeout) == WAIT_OBJECT_0, "the held probe did not end");
        CloseHandle(running);
    }
}

void SwitchesGroup()
{
    const std::string about = Cp1251Fixture("about.txt");
    const std::string help = Cp1251Fixture("help.txt");
    Check(about.size() > 20 && help.size() > 500, "fixtures not read from " + g_fixtures);

    Check(ExpectBox(Zapusk(), "zapusk /c", "Copyright", about, "about") == 0, "exit status after the about box");
    Check(ExpectBox(Zapusk(), "zapusk /?", "ZAPUSK /?", help, "help") == 0, "exit status after the help box");

    // Only parameter 1 decides: with /c first nothing is opened.
    const std::string report = PlaceProbe(g_work + "\\report.exe");
    std::string line = "zapusk /c " + Quoted(report) + " max";
    Check(ExpectBox(Zapusk(), line, "Copyright", about, "") == 0, "exit status for [" + line + "]");
    Check(WaitForRecord(report, 1500).empty(), "[" + line + "] opened the file");
    // A switch in second place is a mode word: no box, a normal window.
    line = "zapusk " + Quoted(report) + " /?";
    Check(RunZapusk(line) == 0, "exit status for [" + line + "]");
    Check(Field(WaitForRecord(report), "show") == "1", "[" + line + "] should open the file normally");
}

void FaultsGroup()
{
    const std::string faulter = TestProgram("faulter.exe");
    const struct {
        const char* kind;
        long number;
    } faults[] = {{"access", 216},    {"divide", 200},    {"privileged", 218},
                  {"stack", 202},     {"terminate", 217}, {"length", 203}};
    for (const auto& fault : faults) {
        const std::string line = std::string("faulter ") + fault.kind;
        PROCESS_INFORMATION process = Start(faulter, line);
        HWND box = WaitForBox("Error");
        Check(box != nullptr, "no Error box for [" + line + "]");
        if (box != nullptr) {
            const std::string text = BoxText(box);
            const std::string head = "Runtime error " + std::to_string(fault.number) + " at ";
            // Eight hex digits for a 32-bit address; a 64-bit one may take more.
            bool hex = sizeof(void*) == 4 ? text.size() == head.size() + 8 : text.size() >= head.size() + 8;
            for (std::size_t i = head.size(); hex && i < text.size(); ++i)
                hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
            Check(text.compare(0, head.size(), head) == 0 && hex, "[" + line + "] box says [" + text + "]");
            Check(GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr,
                  "[" + line + "] box buttons");
            if (fault.number == 216) SaveScreenshot(box, "fault");
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        const long status = Finish(process);
        Check(status == fault.number, "[" + line + "] exit status " + std::to_string(status));
    }
}

// For tools/run.sh: waits for one of zapusk's boxes while zapusk runs, prints
// its caption and text, saves a screenshot and presses OK.
void WatchForBox()
{
    for (int waited = 0; waited < 600; ++waited) {
        for (const char* caption : {"Copyright", "ZAPUSK /?", "Error"}) {
            HWND box = FindWindowA("#32770", caption);
            if (box == nullptr || !IsWindowVisible(box)) continue;
            Sleep(300);
            SaveScreenshot(box, "box");
            std::printf("[%s]\n%s\n", caption, BoxText(box).c_str());
            std::fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return;
        }
        Sleep(100);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::printf("usage: e2e launch|switches|faults BIN_DIR FIXTURES_DIR SHOTS_DIR\n");
        return 2;
    }
    const std::string group = argv[1];
    g_binDir = FromUnix(argv[2]);
    g_fixtures = FromUnix(argv[3]);
    g_shots = FromUnix(argv[4]);
    CreateDirectoryA(g_shots.c_str(), nullptr);
    // The work folder's full path, as the programs started in it see theirs.
    const std::string work = g_binDir + "\\..\\e2e-" + group + "-" + std::to_string(GetCurrentProcessId());
    char full[MAX_PATH];
    g_work.assign(full, GetFullPathNameA(work.c_str(), sizeof full, full, nullptr));
    CreateDirectoryA(g_work.c_str(), nullptr);
    Check(GetACP() == 1251, "the ANSI code page is " + std::to_string(GetACP()) + ", not 1251");

    if (group == "launch") LaunchGroup();
    else if (group == "switches") SwitchesGroup();
    else if (group == "faults") FaultsGroup();
    else if (group == "watch") return WatchForBox(), 0;
    else Check(false, "no group " + group);

    return Verdict(group);
}
