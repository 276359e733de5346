// The batch group: batch files run in each window mode, as seen from their
// own consoles, with this user's terminal setting chosen and put back, and
// the cmd.exe of zapusk's own width.
#include "e2e/e2e.h"

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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
