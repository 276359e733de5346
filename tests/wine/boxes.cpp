#include "boxes.h"
#include "harness.h"

namespace {

const int kMessageTextId = 0xFFFF;
// The icon's control: 0x14 on Windows, stc1 (0x440) in Wine.
const int kIconIds[] = {0x14, 0x440};

// The screen's pixels of `rect` of a device context, as 24-bit rows.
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

// The control that shows the box's icon, when it shows one.
HWND IconControl(HWND box)
{
    for (int id : kIconIds) {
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
    const UINT length = GetDlgItemTextA(box, kMessageTextId, text, sizeof text);
    return std::string(text, length);
}

bool BoxShowsAnyIcon(HWND box) { return IconControl(box) != nullptr; }

bool BoxShowsIcon(HWND box, LPCSTR which)
{
    HWND control = IconControl(box);
    if (control == nullptr) return false;
    // The icon handle belongs to the box's process, so what is compared is
    // what the screen shows: the control's pixels, and the system icon drawn
    // here at the same size on the control's own background (its corner, where
    // every system icon is transparent).
    RECT rect;
    GetWindowRect(control, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    BITMAPINFOHEADER info;
    const std::string shown = Pixels(screen, rect.left, rect.top, width, height, info);
    const COLORREF background = GetPixel(screen, rect.left, rect.top);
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
    RECT rect;
    GetWindowRect(box, &rect);
    HDC screen = GetDC(nullptr);
    BITMAPINFOHEADER info;
    const std::string pixels = Pixels(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, info);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::string bytes = std::string(reinterpret_cast<char*>(&header), sizeof header) +
                              std::string(reinterpret_cast<char*>(&info), sizeof info) + pixels;
    HANDLE file = CreateFileW(Wide(folder + "\\" + name + ".bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void PressOk(HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }
