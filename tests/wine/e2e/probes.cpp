// The run's folders, the probes that zapusk opens and what they record,
// and zapusk's own runs.
#include "e2e/e2e.h"

std::string g_zapusk, g_programs, g_fixtures, g_shots, g_work;

std::string Zapusk() { return g_zapusk; }
std::string TestProgram(const char* name) { return g_programs + "\\" + name; }
std::string Probe() { return TestProgram("probe.exe"); }

void Copy(const std::string& from, const std::string& to) { CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE); }
void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// A field of a probe's record, "" when it is missing.
std::string Field(const std::string& record, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = record.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return record.substr(at, record.find('\n', at) - at);
}

// UTF-16 as UTF-8, for the probes' records and the messages.
std::string Utf8(const std::wstring& wide) { return ToUtf8(wide); }

std::string WineVersion()
{
    using VersionCall = const char*(CDECL*)();
    const FARPROC version = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return version == nullptr ? "" : reinterpret_cast<VersionCall>(reinterpret_cast<void*>(version))();
}

// A copy of the probe at `path`; its record goes to path + ".record". The
// path is UTF-16 or UTF-8.
std::wstring PlaceProbe(const std::wstring& path)
{
    CopyFileW(Wide(Probe()).c_str(), path.c_str(), FALSE);
    DeleteFileW((path + L".record").c_str());
    return path;
}

std::string PlaceProbe(const std::string& path)
{
    PlaceProbe(Wide(path));
    return path;
}

// A file that a test program writes whole (a probe's record, conwin's
// states, faulter's measure), once its last line is "end". If it is not by
// the end of the wait, what was read then, so that a failure can show it.
std::string WaitForWhole(const std::wstring& path, DWORD timeout)
{
    std::string whole;
    for (DWORD waited = 0; waited < timeout; waited += 50) {
        whole = ReadAll(path);
        if (whole.ends_with("\nend\n")) return whole;
        Sleep(50);
    }
    return whole;
}

// A probe's record once it is whole.
std::string WaitForRecord(const std::wstring& probe, DWORD timeout)
{
    return WaitForWhole(probe + L".record", timeout);
}

std::string WaitForRecord(const std::string& probe, DWORD timeout)
{
    return WaitForRecord(Wide(probe), timeout);
}

// Whether the probe stayed unopened; asked once zapusk has ended.
bool NeverOpened(const std::string& probe)
{
    Sleep(kStartMargin);
    return !Exists(probe + ".record");
}

long RunZapusk(const std::string& line)
{
    PROCESS_INFORMATION process = Start(Zapusk(), line);
    return Finish(process, kExitTimeout);
}

long RunZapusk(const std::wstring& line)
{
    PROCESS_INFORMATION process = Start(Zapusk(), line);
    return Finish(process, kExitTimeout);
}
