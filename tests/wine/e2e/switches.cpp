// The switches group: the help and about boxes, and what is not a switch.
#include "e2e/e2e.h"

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
