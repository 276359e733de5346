// The wide groups: names that the ANSI code page lacks (wide for 1251,
// wide932 and wide1252 for those code pages).
#include "e2e/e2e.h"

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
