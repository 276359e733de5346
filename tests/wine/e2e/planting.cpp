// The planting group: DLLs planted beside zapusk.exe are never loaded.
#include "e2e/e2e.h"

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
