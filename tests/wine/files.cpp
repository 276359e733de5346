// Files and texts by UTF-8 paths, through kernel32 alone: a program that
// needs no more (the probe, which the tests start most often) then loads no
// system DLL but kernel32 and the C runtime, and starts in half the time
// under emulation.
#include "harness.h"

#include <windows.h>

std::string ReadAll(const std::string& path) { return ReadAll(Wide(path)); }

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    // Shared every way: a writer may still hold the file, even one that is
    // renaming it into place (which holds it with delete access).
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) { return Exists(Wide(path)); }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    return CloseHandle(file) && wrote;
}

}  // namespace

bool WriteAll(const std::string& path, const std::string& bytes) { return WriteAll(Wide(path), bytes); }

bool Publish(const std::wstring& path, const std::string& bytes, unsigned long bound)
{
    const std::wstring partial = path + L".partial";
    if (!WriteAll(partial, bytes)) return false;
    const DWORD started = GetTickCount();
    while (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        if (GetTickCount() - started >= bound) return false;
        Sleep(20);
    }
    return true;
}

// A path that a call writes into a buffer of the size given, returning the
// length written, or the size it needs when the buffer is too small (with
// `needsMore`), or one that fills the buffer when it has cut the path short
// (without), or 0 when it fails.
template <typename Call>
std::string GrownPath(Call call, bool needsMore)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return "";
        if (length < buffer.size()) return ToUtf8(std::wstring(buffer.data(), length));
        buffer.resize(needsMore ? length : 2 * buffer.size());
    }
}

std::string FullPath(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const std::string full = GrownPath(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); }, true);
    return full.empty() ? path : full;
}

std::string OwnPath()
{
    return GrownPath([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }, false);
}

void MakeFolder(const std::string& path)
{
    // The folders above it first, where they are missing.
    const std::size_t above = path.find_last_of('\\');
    if (above != std::string::npos && above > 2 && !Exists(path.substr(0, above))) MakeFolder(path.substr(0, above));
    CreateDirectoryW(Wide(path).c_str(), nullptr);
}

std::wstring ToWide(const std::string& bytes, unsigned codePage)
{
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

std::string ToUtf8(const std::wstring& wide)
{
    std::string bytes(wide.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::wstring Wide(const std::string& utf8) { return ToWide(utf8, CP_UTF8); }

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

std::string Environment(const wchar_t* name)
{
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? ToUtf8(std::wstring(value, length)) : "";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
