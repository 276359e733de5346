// Reads the version information and the manifest back from built zapusk.exe
// files through the Win32 calls that Windows itself uses for them: the
// version API, as Explorer's Details tab does, and an activation context
// made from the manifest, as the loader does when the program starts.
//
// Usage: resources VERSION FIXTURES_DIR EXE..., Unix or Windows paths.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "harness.h"

namespace {

std::string g_exe;

// A check on the file being read; its failure names the file.
void Expect(bool ok, const std::string& what) { Check(ok, g_exe + ": " + what); }

std::string Utf8(const std::wstring& wide) { return ToUtf8(wide); }

// The line of the about box that names the copyright holder, from the
// fixture that the box tests compare with.
std::wstring AboutCopyrightLine(const std::string& fixtures)
{
    for (const std::string& line : Split(ReadAll(fixtures + "\\about.txt"), '\n'))
        if (line.rfind("\xC2\xA9", 0) == 0) return Wide(line);  // starts with ©
    return std::wstring();
}

// A string value of the Russian (Windows-1251) block.
std::wstring StringValue(const std::string& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
}

void CheckVersion(const std::string& exe, const std::string& version, const std::wstring& copyright)
{
    DWORD ignored = 0;
    const std::wstring file = Wide(exe);
    std::string block(GetFileVersionInfoSizeW(file.c_str(), &ignored), '\0');
    Expect(!block.empty() && GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()),
          "no version information");
    if (block.empty()) return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    Expect(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr &&
              fixed->dwSignature == VS_FFI_SIGNATURE,
          "no fixed version information");
    if (fixed == nullptr) return;
    unsigned major = 0, minor = 0, patch = 0;
    std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch);
    const DWORD high = major << 16 | minor, low = patch << 16;
    Expect(fixed->dwFileVersionMS == high && fixed->dwFileVersionLS == low, "the file version numbers are not " + version);
    Expect(fixed->dwProductVersionMS == high && fixed->dwProductVersionLS == low,
          "the product version numbers are not " + version);
    Expect(fixed->dwFileType == VFT_APP && fixed->dwFileOS == VOS_NT_WINDOWS32, "not a Windows application");

    WORD* translation = nullptr;
    Expect(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                         &length) &&
              length >= 4 && translation[0] == 0x0419 && translation[1] == 1251,
          "the translation is not Russian, Windows-1251");

    const struct {
        const wchar_t* name;
        std::wstring expected;
    } strings[] = {{L"ProductName", L"ZAPUSK"},
                   {L"FileVersion", Wide(version)},
                   {L"ProductVersion", Wide(version)},
                   {L"OriginalFilename", L"zapusk.exe"},
                   {L"LegalCopyright", copyright}};
    for (const auto& string : strings) {
        const std::wstring actual = StringValue(block, string.name);
        Expect(!string.expected.empty() && actual == string.expected,
              Utf8(string.name) + " is [" + Utf8(actual) + "], expected [" + Utf8(string.expected) + "]");
    }
    Expect(StringValue(block, L"FileDescription").size() > 10, "no file description");
}

// The manifest as the loader reads it: an activation context made from
// resource 1 of the file, and the settings that the context then holds.
void CheckManifest(const std::string& exe)
{
    const std::wstring file = Wide(exe);
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = file.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    Expect(context != INVALID_HANDLE_VALUE,
          "no activation context from the manifest, error " + std::to_string(GetLastError()));
    if (context == INVALID_HANDLE_VALUE) return;

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    Expect(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level,
                       nullptr) &&
              level.RunLevel == ACTCTX_RUN_LEVEL_AS_INVOKER && !level.UiAccess,
          "the run level is not asInvoker, it is " + std::to_string(level.RunLevel));

    // Vista, 7, 8, 8.1, 10 and 11, in the order the manifest gives them.
    const GUID kSupported[] = {
        {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}};
    const std::size_t kCount = sizeof kSupported / sizeof kSupported[0];
    // Windows 10 and Wine add the highest version tested to each element;
    // older headers lack it, so the elements are read at either width.
    struct ElementWithVersion {
        GUID Id;
        ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
        ULONGLONG MaxVersionTested;
    };
    alignas(8) char buffer[1024] = {};
    SIZE_T written = 0;
    const bool got = QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, buffer,
                                  sizeof buffer, &written);
    const DWORD count = got ? *reinterpret_cast<const DWORD*>(buffer) : 0;
    const bool wide = written == 8 + count * sizeof(ElementWithVersion);
    const std::size_t first = wide ? 8 : sizeof(DWORD);
    const std::size_t stride = wide ? sizeof(ElementWithVersion) : sizeof(COMPATIBILITY_CONTEXT_ELEMENT);
    std::size_t operatingSystems = 0;
    for (DWORD i = 0; i < count && first + (i + 1) * stride <= sizeof buffer; ++i) {
        const auto* element = reinterpret_cast<const COMPATIBILITY_CONTEXT_ELEMENT*>(buffer + first + i * stride);
        if (element->Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
        Expect(operatingSystems < kCount && IsEqualGUID(element->Id, kSupported[operatingSystems]),
              "supported system " + std::to_string(operatingSystems) + " is not the one expected");
        ++operatingSystems;
    }
    Expect(operatingSystems == kCount,
          "the manifest names " + std::to_string(operatingSystems) + " supported systems, not " + std::to_string(kCount));

    const struct {
        const wchar_t* space;
        const wchar_t* name;
        const wchar_t* expected;
    } settings[] = {{L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true"},
                    {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2"}};
    for (const auto& setting : settings) {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        const bool found = QueryActCtxSettingsW(0, context, setting.space, setting.name, value, 64, &written);
        Expect(found && std::wstring(value) == setting.expected,
              Utf8(setting.name) + " is [" + Utf8(value) + "], expected [" + Utf8(setting.expected) + "]");
    }

    // Common controls 6: the dependency resolved, so the context holds a
    // second assembly beside the program's own, and it is version 6.
    // The details are followed by the texts they point to.
    std::memset(buffer, 0, sizeof buffer);
    QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, buffer, sizeof buffer, nullptr);
    const DWORD assemblies = reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(buffer)->ulAssemblyCount;
    Expect(assemblies == 2,
          "the context holds " + std::to_string(assemblies) + " assemblies, not the program and common controls");
    std::memset(buffer, 0, sizeof buffer);
    DWORD index = 2;
    const bool assembly = QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, buffer,
                                       sizeof buffer, nullptr);
    const auto* controls = reinterpret_cast<ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer);
    const std::wstring identity = assembly && controls->lpAssemblyEncodedAssemblyIdentity != nullptr
                                      ? controls->lpAssemblyEncodedAssemblyIdentity
                                      : L"";
    Expect(identity.find(L"Microsoft.Windows.Common-Controls") != std::wstring::npos &&
              identity.find(L"6.0.") != std::wstring::npos,
          "the second assembly is [" + Utf8(identity) + "], not common controls 6");
    ReleaseActCtx(context);
}

}  // namespace

int main()
{
    LinesEndInLf();
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 4) {
        std::printf("usage: resources VERSION FIXTURES_DIR EXE...\n");
        return 2;
    }
    const std::string& version = arguments[1];
    Case("the about fixture");
    const std::wstring copyright = AboutCopyrightLine(WindowsPath(arguments[2]));
    Check(!copyright.empty(), "no copyright line in the about fixture");
    for (std::size_t i = 3; i < arguments.size(); ++i) {
        g_exe = WindowsPath(arguments[i]);
        Case(g_exe);
        CheckVersion(g_exe, version, copyright);
        CheckManifest(g_exe);
    }
    return Verdict("resources");
}
