// A box of the kit's own making, built as Windows builds a message box of
// style MB_OK | MB_ICONINFORMATION, but with the button ids of Windows:
// its one button has id 2 (IDCANCEL), and a WM_COMMAND with IDOK posted to
// the box does not close it, only a press of the button does. With "two" it
// has two push buttons, ids 1 and 2, and either closes it. The box checks
// must read and close the first like zapusk's boxes, and fail the second.
//
// Usage: fakebox CAPTION one|two; ends with 0 once a button was pressed.
#include <windows.h>

#include <string>
#include <vector>

#include "boxes.h"
#include "harness.h"

namespace {

const wchar_t kText[] = L"A box of the kit's own making";
std::vector<HWND> g_buttons;

INT_PTR CALLBACK BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND) return FALSE;
    // Only a button of the box, clicked, closes it: not an id posted alone.
    for (HWND button : g_buttons)
        if (reinterpret_cast<HWND>(lParam) == button && HIWORD(wParam) == BN_CLICKED) DestroyWindow(box);
    return TRUE;
}

HWND Control(HWND box, const wchar_t* kind, const wchar_t* text, DWORD style, int id, int x, int y, int width,
             int height)
{
    return CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, box,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 3) return 2;
    const bool two = arguments[2] == "two";
    HWND box = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, L"#32770", Wide(arguments[1]).c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 200, 360, 160, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (box == nullptr) return 1;
    SetWindowLongPtrW(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(BoxProcedure));
    HWND icon = Control(box, L"Static", nullptr, SS_ICON, kBoxIconIds[0], 16, 16, 32, 32);
    // IDI_INFORMATION, as a wide resource name.
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32516))), 0);
    Control(box, L"Static", kText, SS_LEFT, kBoxTextId, 64, 24, 270, 40);
    if (two) g_buttons.push_back(Control(box, L"Button", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 90, 80, 80, 26));
    g_buttons.push_back(Control(box, L"Button", two ? L"Cancel" : L"OK", (two ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON) | WS_TABSTOP,
                                IDCANCEL, 190, 80, 80, 26));
    ShowWindow(box, SW_SHOWNORMAL);
    MSG message;
    while (IsWindow(box) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(box, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
