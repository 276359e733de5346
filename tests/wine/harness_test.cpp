// Tests of the harness that the Win32 test programs share, where a fault of
// it would let a check pass without having looked: paths longer than any
// fixed buffer, a record written while its reader holds it open, a start
// that Wine loses in its own start-up, and the manifest that every test
// program carries.
//
// Usage: harness_test; it works in the current folder.
#include <windows.h>

#include <iterator>
#include <string>

#include "harness.h"

namespace {

void FullPaths()
{
    const std::string folder = OwnPath().substr(0, OwnPath().find_last_of('\\'));
    wchar_t current[MAX_PATH * 4];
    const std::string here = ToUtf8(std::wstring(current, GetCurrentDirectoryW(MAX_PATH * 4, current)));
    // Names past MAX_PATH, and past MAX_PATH * 4, a buffer once used here.
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "folder" + std::to_string(100 + i) + "\\";
    deep += "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt";  // Łódź.txt
    std::string deeper;
    for (int i = 0; i < 120; ++i) deeper += "long folder name " + std::to_string(i) + "\\";
    const struct {
        std::string path, full;
    } rows[] = {
        {"C:\\a\\..\\" + deep, "C:\\" + deep},
        {"C:\\a\\.\\b\\..\\" + deeper + "x", "C:\\a\\" + deeper + "x"},
        {deep, here + (here.ends_with("\\") ? "" : "\\") + deep},
        {"C:\\short\\.\\x", "C:\\short\\x"},
    };
    CheckRows("paths", std::size(rows));
    int i = 0;
    for (const auto& row : rows) {
        Case("FullPath, row " + std::to_string(i));
        const std::string full = FullPath(row.path);
        Check(full == row.full, "FullPath row " + std::to_string(i) + " (" + std::to_string(row.path.size()) +
                                    " bytes): expected [" + row.full + "], got [" + full + "]");
        ++i;
    }
    Case("OwnPath");
    Check(folder.size() > 3 && Exists(OwnPath()), "OwnPath gave [" + OwnPath() + "]");
}

struct Publishing {
    std::wstring path;
    std::string bytes;
    bool landed;
};

DWORD WINAPI PublishOnThread(LPVOID data)
{
    auto* publishing = static_cast<Publishing*>(data);
    publishing->landed = Publish(publishing->path, publishing->bytes);
    return 0;
}

void Publishes()
{
    const std::wstring path = L"published \u0141\u00F3d\u017A.txt";
    Case("Publish while a reader holds the file open");
    Check(WriteAll(ToUtf8(path), "old\n"), "could not write " + ToUtf8(path));
    // Opened as a reader opens it (ReadAll): shared every way.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    Check(reader != INVALID_HANDLE_VALUE, "could not open " + ToUtf8(path) + " to read");
    Publishing publishing{path, "new\nend\n", false};
    HANDLE thread = CreateThread(nullptr, 0, PublishOnThread, &publishing, 0, nullptr);
    // The reader lets go only once the writer has written its new bytes
    // aside and tried to rename them over the file.
    const std::wstring partial = path + L".partial";
    for (int i = 0; i < 600 && !Exists(partial) && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; ++i) Sleep(50);
    Sleep(500);
    CloseHandle(reader);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const std::string read = ReadAll(path);
    Check(publishing.landed && read == "new\nend\n",
          std::string("Publish ") + (publishing.landed ? "said it landed" : "gave up") + ", the file holds [" + read + "]");
    Check(!Exists(partial), "the bytes written aside were left behind");

    Case("Publish and WriteAll say when they cannot write");
    const std::wstring nowhere = L"no such folder\\x.txt";
    Check(!Publish(nowhere, "x", 1000), "Publish into a folder that does not exist said it landed");
    Check(!WriteAll(ToUtf8(nowhere), "x"), "WriteAll into a folder that does not exist said it wrote");
    DeleteFileW(path.c_str());
}

// A stand-in for CreateProcessW that fails its first `g_losses` calls with
// `g_error`, as Wine fails a start that it loses in its own start-up
// (error 1359), then makes the process; it counts its calls.
int g_losses = 0, g_calls = 0;
DWORD g_error = 0;

BOOL WINAPI LosingMaker(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES processAttributes,
                        LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment,
                        LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process)
{
    if (++g_calls <= g_losses) {
        SetLastError(g_error);
        return FALSE;
    }
    return CreateProcessW(program, line, processAttributes, threadAttributes, inherit, flags, environment, folder,
                          startup, process);
}

// Run under Wine, as the test command runs these tests: a lost start is
// made once more, and no other failure is.
void LostStarts()
{
    wchar_t system[MAX_PATH];
    const std::string cmd = ToUtf8(std::wstring(system, GetSystemDirectoryW(system, MAX_PATH))) + "\\cmd.exe";
    const struct {
        const char* what;
        int losses;
        DWORD error;
        int calls;
        long status;
    } rows[] = {
        {"a start that Wine loses once (error 1359) is made once more", 1, ERROR_INTERNAL_ERROR, 2, 7},
        {"a start that Wine loses twice fails, made twice and no more", 2, ERROR_INTERNAL_ERROR, 2, -2},
        {"a start that fails otherwise (error 2) is not made again", 1, ERROR_FILE_NOT_FOUND, 1, -2},
    };
    CheckRows("lost starts", std::size(rows));
    UseProcessMaker(LosingMaker);
    for (const auto& row : rows) {
        Case(row.what);
        g_losses = row.losses;
        g_error = row.error;
        g_calls = 0;
        PROCESS_INFORMATION process = Start(cmd, "cmd /c exit 7");
        const long status = Finish(process, 60000);
        Check(g_calls == row.calls && status == row.status,
              std::string(row.what) + ": CreateProcessW called " + std::to_string(g_calls) + " times (expected " +
                  std::to_string(row.calls) + "), status " + std::to_string(status) + " (expected " +
                  std::to_string(row.status) + ")");
    }
    UseProcessMaker(nullptr);
}

}  // namespace

// The test programs carry the kit's manifest: per-monitor DPI aware, so
// that what they read of zapusk's boxes is not scaled.
void DpiAwareness()
{
    Case("the test programs are per-monitor DPI aware");
    using ThreadContext = HANDLE(WINAPI*)();
    using AwarenessOf = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<ThreadContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context == nullptr || awareness == nullptr) {
        // Before Windows 10: DPI aware at all is what there is.
        Check(IsProcessDPIAware(), "this program is not DPI aware");
        return;
    }
    // DPI_AWARENESS_PER_MONITOR_AWARE
    const int aware = awareness(context());
    Check(aware == 2, "this program's DPI awareness is " + std::to_string(aware) + ", not per monitor (2)");
}

int main()
{
    LinesEndInLf();
    FullPaths();
    Publishes();
    LostStarts();
    DpiAwareness();
    return Verdict("harness");
}
