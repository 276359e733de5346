#include "boxes.h"

#include <cstdio>
#include <vector>

#include "harness.h"

namespace {

// Pixels of a device context's `left`, `top`, `width` x `height`, as the
// 24-bit bottom-up rows of a BMP; `info` describes them.
std::string Pixels(HDC source, int left, int top, int width, int height, BITMAPINFOHEADER& info)
{
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY);
    SelectObject(memory, old);
    info = BITMAPINFOHEADER{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD row = ((width * 3) + 3) & ~3u;
    std::string pixels(row * height, '\0');
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

// Whether boxes are read as they draw themselves: said once per run, on
// standard error.
bool g_toldHow = false;

// The window as it draws itself (PrintWindow), not the screen where it
// lies: no other window above it, a console's say, spoils the picture.
// Under Wine, PrintWindow draws nothing of another process's window (the
// device context does not cross the process), and the window is read off
// the screen instead, where nothing lies above it. The picture comes in a
// memory device context as big as the window, which `draw` is given to
// read; it gives what `draw` gives.
template <typename Draw>
auto Printed(HWND window, Draw draw)
{
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(canvas, bitmap);
    // A colour no box is drawn in, to see whether PrintWindow drew at all.
    const COLORREF unpainted = RGB(1, 254, 3);
    HBRUSH brush = CreateSolidBrush(unpainted);
    RECT all = {0, 0, width, height};
    FillRect(canvas, &all, brush);
    DeleteObject(brush);
    bool printed = PrintWindow(window, canvas, 0) != 0;
    if (printed) {
        printed = false;
        for (int y = 0; y < height && !printed; y += 4)
            for (int x = 0; x < width && !printed; x += 4) printed = GetPixel(canvas, x, y) != unpainted;
    }
    if (!printed) BitBlt(canvas, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    if (!g_toldHow) {
        g_toldHow = true;
        std::fprintf(stderr, "note: boxes are read %s\n",
                     printed ? "as they draw themselves (PrintWindow)" : "off the screen (PrintWindow drew nothing)");
    }
    auto result = draw(canvas, rect);
    SelectObject(canvas, old);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    return result;
}

// The push buttons among a box's controls.
BOOL CALLBACK TakePushButton(HWND control, LPARAM data)
{
    char kind[16];
    const int length = GetClassNameA(control, kind, sizeof kind);
    const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    if (std::string(kind, length) == "Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) &&
        IsWindowVisible(control))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(control);
    return TRUE;
}

std::vector<HWND> PushButtons(HWND box)
{
    std::vector<HWND> buttons;
    EnumChildWindows(box, TakePushButton, reinterpret_cast<LPARAM>(&buttons));
    return buttons;
}

// The control that shows the box's icon, when it shows one.
HWND IconControl(HWND box)
{
    for (int id : kBoxIconIds) {
        HWND control = GetDlgItem(box, id);
        if (control != nullptr && IsWindowVisible(control) && SendMessageA(control, STM_GETICON, 0, 0) != 0)
            return control;
    }
    return nullptr;
}

}  // namespace

HWND WaitForBox(const char* caption, DWORD timeout)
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
    const UINT length = GetDlgItemTextA(box, kBoxTextId, text, sizeof text);
    return std::string(text, length);
}

bool BoxShowsAnyIcon(HWND box) { return IconControl(box) != nullptr; }

bool BoxShowsIcon(HWND box, LPCSTR which)
{
    HWND control = IconControl(box);
    if (control == nullptr) return false;
    // The icon handle belongs to the box's process, so what is compared is
    // what the box draws: the control's pixels, and the system icon drawn
    // here at the same size on the control's own background (its corner,
    // where every system icon is transparent).
    RECT where;
    GetWindowRect(control, &where);
    const int width = where.right - where.left, height = where.bottom - where.top;
    BITMAPINFOHEADER info;
    COLORREF background = 0;
    const std::string shown = Printed(box, [&](HDC canvas, const RECT& rect) {
        background = GetPixel(canvas, where.left - rect.left, where.top - rect.top);
        return Pixels(canvas, where.left - rect.left, where.top - rect.top, width, height, info);
    });
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(canvas, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, width, height};
    FillRect(canvas, &all, brush);
    DrawIconEx(canvas, 0, 0, LoadIconA(nullptr, which), width, height, 0, nullptr, DI_NORMAL);
    const std::string expected = Pixels(canvas, 0, 0, width, height, info);
    SelectObject(canvas, old);
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ReleaseDC(nullptr, screen);
    return width > 0 && height > 0 && shown == expected;
}

void SaveScreenshot(HWND box, const std::string& folder, const std::string& name)
{
    BITMAPINFOHEADER info;
    const std::string pixels = Printed(box, [&](HDC canvas, const RECT& rect) {
        return Pixels(canvas, 0, 0, rect.right - rect.left, rect.bottom - rect.top, info);
    });
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::string bytes = std::string(reinterpret_cast<char*>(&header), sizeof header) +
                              std::string(reinterpret_cast<char*>(&info), sizeof info) + pixels;
    WriteAll(folder + "\\" + name + ".bmp", bytes);
}

std::string ButtonProblem(HWND box)
{
    const std::vector<HWND> buttons = PushButtons(box);
    if (buttons.size() == 1) return "";
    std::string ids;
    for (HWND button : buttons) ids.append(" ").append(std::to_string(GetDlgCtrlID(button)));
    return std::to_string(buttons.size()) + " push buttons, not one (ids:" + ids + ")";
}

bool PressOk(HWND box)
{
    const std::vector<HWND> buttons = PushButtons(box);
    if (buttons.size() != 1) return false;
    // Pressed as a person presses it: the button sends its own id.
    return PostMessageA(buttons[0], BM_CLICK, 0, 0) != 0;
}

int ButtonId(HWND box)
{
    const std::vector<HWND> buttons = PushButtons(box);
    return buttons.size() == 1 ? GetDlgCtrlID(buttons[0]) : -1;
}
