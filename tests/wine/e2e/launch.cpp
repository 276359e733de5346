// The launch group: files opened in each window mode, through exact command
// lines.
#include "e2e/e2e.h"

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
