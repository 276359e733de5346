// The entry's launch path: which platform calls a command line leads to.
#include <gtest/gtest.h>

#include "bytes.h"
#include "zapusk.h"

namespace {

using standin::Null;
using standin::Number;
using standin::Text;

const std::string kLoadShell32 = Listed({{"LoadLibraryA", {Text(standin::kSystemFolder + "\\shell32.dll")}}});

std::string Launched(const std::string& file, int show)
{
    return kLoadShell32 + Listed({{"ShellExecuteA", {Null(), Text("open"), Text(file), Null(), Null(), Number(show)}}});
}

TEST(Launch, OpensParameterOneInTheWindowThatTheModeNames)
{
    struct Row {
        std::string line, file;
        int show;
    };
    const Row rows[] = {
        {"ZAPUSK run.bat hide", "run.bat", 0},
        {"ZAPUSK run.bat Hide", "run.bat", 0},
        {"ZAPUSK run.bat HIDE", "run.bat", 0},
        {"ZAPUSK run.bat max", "run.bat", 3},
        {"ZAPUSK run.bat mAx", "run.bat", 3},
        {"ZAPUSK run.bat min", "run.bat", 6},
        {"ZAPUSK run.bat MIN", "run.bat", 6},
        {"ZAPUSK run.bat NORM", "run.bat", 1},
        {"ZAPUSK run.bat", "run.bat", 1},
        {"ZAPUSK run.bat MAXIMUM", "run.bat", 1},
        {"ZAPUSK run.bat MAXI", "run.bat", 1},
        {"ZAPUSK run.bat HIDDEN", "run.bat", 1},
        {"ZAPUSK run.bat \"HIDE \"", "run.bat", 1},
        // МАХ typed in Cyrillic letters, and макс.
        {"ZAPUSK run.bat \xCC\xC0\xD5", "run.bat", 1},
        {"ZAPUSK run.bat \xEC\xE0\xEA\xF1", "run.bat", 1},
        {"ZAPUSK run.bat HIDE extra words", "run.bat", 0},
        {"ZAPUSK \"\" MAX", "MAX", 1},
        {"ZAPUSK C:\\Program Files\\tool.exe max", "C:\\Program", 1},
        {"ZAPUSK \"C:\\Program Files\\tool.exe\" max", "C:\\Program Files\\tool.exe", 3},
        {"ZAPUSK \"C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.doc\" max",
         "C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.doc", 3},
        {"ZAPUSK report.doc /?", "report.doc", 1},
        // Near misses of the switches are file names.
        {"ZAPUSK /C", "/C", 1},
        {"ZAPUSK -?", "-?", 1},
        {"ZAPUSK /?x", "/?x", 1},
        {"ZAPUSK /help", "/help", 1},
        {"ZAPUSK /c/?", "/c/?", 1},
        {"ZAPUSK \"/c \" min", "/c ", 6},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RunEntry(row.line), 0u) << Shown(row.line);
        // Parameter 1 for the switches, again for the launch, then parameter 2.
        const std::string expected = kEntryPrologue + "GetCommandLineA()\nGetCommandLineA()\nGetCommandLineA()\n" +
                                     Launched(row.file, row.show) + "ExitProcess(0)\n";
        EXPECT_EQ(Listed(standin::Calls()), expected) << "line [" << Shown(row.line) << "]";
    }
}

TEST(Launch, WithNoFileNameNothingIsOpenedAndTheModeIsNotRead)
{
    for (const std::string line : {"ZAPUSK", "ZAPUSK   ", "ZAPUSK \"\"", "ZAPUSK \"", "ZAPUSK \"\" \"\""}) {
        EXPECT_EQ(RunEntry(line), 0u) << Shown(line);
        // Two reads of the line: parameter 1 for the switches and for the
        // launch. A third would be parameter 2.
        EXPECT_EQ(Listed(standin::Calls()),
                  kEntryPrologue + "GetCommandLineA()\nGetCommandLineA()\nExitProcess(0)\n")
            << "line [" << Shown(line) << "]";
    }
}

// Lines with characters that the code page lacks, given as Windows keeps
// them, in UTF-16 (written here in UTF-8): the ANSI copy of such a line
// names another file, or none, so the UTF-16 line is cut and the file is
// opened with ShellExecuteW. The mode words and the switches are ASCII as
// before.
TEST(Launch, ALineTheCodePageCannotHoldIsCutAsUtf16)
{
    struct Row {
        int codePage;
        std::string line, file;
        int show;
    };
    const Row rows[] = {
        // Ł, ó and ź come out of code page 1251 as L, o and z: Lodz.exe.
        {1251, "zapusk \"\u0141\u00F3d\u017A.exe\" max", "\u0141\u00F3d\u017A.exe", 3},
        // A fullwidth quote comes out as a real one, which would re-cut the line.
        {1251, "zapusk \"one\uFF02 two\uFF02.exe\" min", "one\uFF02 two\uFF02.exe", 6},
        {1251, "zapusk \"C:\\in\\\uFF02..\\..\\x\uFF02.bat\"", "C:\\in\\\uFF02..\\..\\x\uFF02.bat", 1},
        // A surrogate pair, quoted and unquoted, with the mode words.
        {1251, "zapusk \"\U0001F4C4 \u043E\u0442\u0447\u0451\u0442.exe\"", "\U0001F4C4 \u043E\u0442\u0447\u0451\u0442.exe", 1},
        {1251, "zapusk \U0001F4C4.exe HIDE extra", "\U0001F4C4.exe", 0},
        {1251, "zapusk \u049B\u0430\u043B\u0430.exe hide", "\u049B\u0430\u043B\u0430.exe", 0},
        // Only the ASCII letters change case: fullwidth max is no mode word.
        {1251, "zapusk \U0001F4C4.exe \uFF4D\uFF41\uFF58", "\U0001F4C4.exe", 1},
        // A fullwidth solidus and c is a file name, not the about switch.
        {1251, "zapusk \uFF0Fc", "\uFF0Fc", 1},
        {932, "zapusk \"caf\u00E9.exe\" max", "caf\u00E9.exe", 3},
        {1252, "zapusk \"x\uFF02 y\uFF02.exe\"", "x\uFF02 y\uFF02.exe", 1},
        {1252, "zapusk \u043E\u0442\u0447\u0451\u0442.exe min", "\u043E\u0442\u0447\u0451\u0442.exe", 6},
    };
    for (const Row& row : rows) {
        standin::Reset();
        standin::UseCodePage(row.codePage);
        standin::SetWideCommandLine(standin::Utf16(row.line));
        EXPECT_EQ(RunPreparedEntry(), 0u) << row.line;
        const std::string expected =
            kEntryPrologue + "GetCommandLineW()\nGetCommandLineW()\nGetCommandLineW()\n" + kLoadShell32 +
            Listed({{"ShellExecuteW", {Null(), Text("open"), Text(row.file), Null(), Null(), Number(row.show)}}}) +
            "ExitProcess(0)\n";
        EXPECT_EQ(Listed(standin::Calls()), expected) << "code page " << row.codePage << ", line [" << row.line << "]";
    }
}

TEST(Launch, ALineTheCodePageHoldsIsCutAsItsBytes)
{
    // The same names where the code page holds them: the bytes are cut, and
    // ShellExecuteA gets them.
    struct Row {
        int codePage;
        std::string line, file;
    };
    const Row rows[] = {
        {1251, "zapusk \"\u043E\u0442\u0447\u0451\u0442 \u0437\u0430 \u0433\u043E\u0434.exe\" max",
         "\xEE\xF2\xF7\xB8\xF2 \xE7\xE0 \xE3\xEE\xE4.exe"},
        {1252, "zapusk \"caf\u00E9.exe\" max", "caf\xE9.exe"},
        {932, "zapusk \"\uFF02.exe\" max", "\xFA\x57.exe"},
    };
    for (const Row& row : rows) {
        standin::Reset();
        standin::UseCodePage(row.codePage);
        standin::SetWideCommandLine(standin::Utf16(row.line));
        EXPECT_EQ(RunPreparedEntry(), 0u) << row.line;
        EXPECT_EQ(Listed(standin::Calls()), kEntryPrologue + "GetCommandLineA()\nGetCommandLineA()\nGetCommandLineA()\n" +
                                                Launched(row.file, 3) + "ExitProcess(0)\n")
            << "code page " << row.codePage << ", line [" << row.line << "]";
    }
}

TEST(Launch, DllsComeFromTheSystemFolderAlone)
{
    const std::string line = "ZAPUSK run.bat max";
    const std::string reads = "GetCommandLineA()\nGetCommandLineA()\nGetCommandLineA()\n";
    struct Row {
        std::string missing, calls;
    };
    const Row rows[] = {
        // Windows 7 without its update, and Vista: the current folder is
        // taken out of the search, and shell32 still comes by its full path.
        {"SetDefaultDllDirectories", "SetDllDirectoryA(\"\")\nSetUnhandledExceptionFilter(filter)\n" + kStackRoom +
                                         kLineCheck + reads + Launched("run.bat", 3)},
        // Without SetThreadStackGuarantee (Windows XP): no room is kept for
        // a stack overflow's handling, and the rest is as ever.
        {"SetThreadStackGuarantee", "SetDefaultDllDirectories(2048)\nSetUnhandledExceptionFilter(filter)\n" + kLineCheck +
                                        reads + Launched("run.bat", 3)},
        // No shell, or none with the call: nothing is opened, status 0.
        {"shell32.dll", kEntryPrologue + reads + kLoadShell32},
        {"ShellExecuteA", kEntryPrologue + reads + kLoadShell32},
    };
    for (const Row& row : rows) {
        standin::Reset();
        standin::SetMissing(row.missing);
        standin::SetCommandLine(line);
        EXPECT_EQ(RunPreparedEntry(), 0u) << "without " << row.missing;
        EXPECT_EQ(Listed(standin::Calls()), row.calls + "ExitProcess(0)\n") << "without " << row.missing;
    }
}

TEST(Launch, ShowCommandForModeComparesTheWordAsGiven)
{
    // The values Windows gives these show commands, written out, so that the
    // program is held to them and not to the stand-in's own macros: SW_HIDE,
    // SW_SHOWMAXIMIZED, SW_MINIMIZE (not SW_SHOWMINIMIZED, 2), SW_SHOWNORMAL.
    EXPECT_EQ(ShowCommandForMode("HIDE"), 0);
    EXPECT_EQ(ShowCommandForMode("MAX"), 3);
    EXPECT_EQ(ShowCommandForMode("MIN"), 6);
    for (const std::string word : {"", "NORM", "hide", "max", "min", "HIDE ", " MAX", "MI", "MINIMUM"})
        EXPECT_EQ(ShowCommandForMode(word), 1) << "[" << word << "]";
    EXPECT_EQ(ShowCommandForMode(std::string("MAX\0", 4)), 1);
}

}  // namespace
