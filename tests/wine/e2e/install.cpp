// The install group: the release's Windows Installer package of zapusk's
// edition, installed for the machine as an administrator installs it
// (msiexec /qn), then found by name from a new console, replaced by the
// package of the next patch version (the kit's next-version.msi), refusing
// the earlier one after that, and removed, leaving nothing behind. Then the
// same into a folder chosen with INSTALLDIR, which the upgrade keeps; on
// Windows also from an administrative image (msiexec /a).
//
// It changes the machine, so it runs only when asked for (run-tests --install
// sets ZAPUSK_TEST_INSTALL), as an administrator, and never touches an
// installation that it did not make: it is skipped where ZAPUSK is installed
// already, or where the folder it would install into is there, and it stops
// before installing where it cannot read the packages or tell what is
// installed. Before each install it adds the package's product code to a
// mark of its own; it removes only the products of its mark, and clears the
// mark once none of them is installed, so that a run stopped halfway is put
// right by the next one.
#include "e2e/e2e.h"

#include <algorithm>
#include <cctype>

#include <msi.h>
#include <msiquery.h>
#include <userenv.h>

namespace {

// The mark, a key of its own under the one that the batch group keeps its
// own in, removed with that one once both are empty.
const wchar_t kMarkParent[] = L"Software\\ZAPUSK tests";
const wchar_t kMarkKey[] = L"Software\\ZAPUSK tests\\Install group";
// The product codes installed by the group, separated by semicolons.
const wchar_t kMark[] = L"Installed";
const wchar_t kEnvironment[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const DWORD kInstallTimeout = 180000;

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// The release's package of zapusk's edition: zapusk-<v>-win64.msi, say,
// beside the folder that holds zapusk.exe, or beside the folder above it
// where each archive was unpacked into a folder of its own name.
std::string ReleasePackage()
{
    const std::string folder = FolderOf(g_zapusk);
    const std::string name = NameOf(folder) + ".msi";
    const std::string beside = FolderOf(folder) + "\\" + name;
    const std::string above = FolderOf(FolderOf(folder)) + "\\" + name;
    return Exists(beside) || !Exists(above) ? beside : above;
}

// A property of a package, from its Property table; "" when it has none.
std::string PackageProperty(const std::string& package, const wchar_t* name)
{
    MSIHANDLE database = 0, view = 0, record = 0;
    std::string value;
    if (MsiOpenDatabaseW(Wide(package).c_str(), reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), &database) != ERROR_SUCCESS) return value;
    const std::wstring query = std::wstring(L"SELECT `Value` FROM `Property` WHERE `Property` = '") + name + L"'";
    if (MsiDatabaseOpenViewW(database, query.c_str(), &view) == ERROR_SUCCESS && MsiViewExecute(view, 0) == ERROR_SUCCESS &&
        MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        wchar_t text[1024];
        DWORD size = 1024;
        if (MsiRecordGetStringW(record, 1, text, &size) == ERROR_SUCCESS) value = Utf8(text);
        MsiCloseHandle(record);
    }
    if (view != 0) MsiCloseHandle(view);
    MsiCloseHandle(database);
    return value;
}

// Whether `text` is a GUID in braces, as the packages' codes are written:
// Wine's MsiEnumRelatedProducts finds nothing under any other text, and
// reports no error.
bool IsCode(const std::string& text)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (std::size_t at = 1; at < 37; ++at) {
        const bool dash = at == 9 || at == 14 || at == 19 || at == 24;
        if (dash ? text[at] != '-' : !std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
    }
    return true;
}

// The product codes installed under an upgrade code; `error` is set to
// Windows Installer's error where it could not tell them all.
std::vector<std::string> Installed(const std::string& upgradeCode, UINT* error = nullptr)
{
    std::vector<std::string> products;
    wchar_t product[39];
    UINT status = ERROR_SUCCESS;
    for (DWORD index = 0; (status = MsiEnumRelatedProductsW(Wide(upgradeCode).c_str(), 0, index, product)) == ERROR_SUCCESS;
         ++index)
        products.push_back(Utf8(product));
    if (error != nullptr) *error = status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
    return products;
}

// Whether Windows Installer knows the product as installed, or cannot tell
// that it is not.
bool ProductThere(const std::string& product)
{
    return MsiQueryProductStateW(Wide(product).c_str()) != INSTALLSTATE_UNKNOWN;
}

std::string Joined(const std::vector<std::string>& items, const char* between = ", ")
{
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : between) + item;
    return joined;
}

// A text value of the registry, unexpanded; "" when it is absent.
std::string RegistryText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return "";
    std::wstring text(32768, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LONG read = RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                   text.data(), &size);
    RegCloseKey(opened);
    if (read != ERROR_SUCCESS) return "";
    text.resize(wcsnlen(text.c_str(), text.size()));
    return Utf8(text);
}

// The machine's PATH, and its entries: the empty ones left out.
std::string MachinePath() { return RegistryText(HKEY_LOCAL_MACHINE, kEnvironment, L"Path"); }
bool SetMachinePath(const std::string& path)
{
    const std::wstring text = Wide(path);
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, kEnvironment, L"Path", REG_EXPAND_SZ, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}
std::vector<std::string> Entries(const std::string& path)
{
    std::vector<std::string> entries;
    for (const std::string& entry : Split(path, ';'))
        if (!entry.empty()) entries.push_back(entry);
    return entries;
}

// Whether a PATH entry names `folder`, with or without a last backslash, in
// any case.
bool Names(std::string entry, const std::string& folder)
{
    if (entry.ends_with("\\")) entry.pop_back();
    return CompareStringOrdinal(Wide(entry).c_str(), -1, Wide(folder).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The entries of Programs and Features named ZAPUSK (the name first), as
// "name version, publisher", in each view of the registry that this
// Windows has.
std::vector<std::string> ProgramsAndFeatures()
{
    std::vector<std::string> entries;
    std::vector<REGSAM> views = {KEY_WOW64_64KEY};
    if (Runs64BitPrograms()) views.push_back(KEY_WOW64_32KEY);
    for (REGSAM view : views) {
        HKEY uninstall = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_READ | view, &uninstall) != ERROR_SUCCESS) continue;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD size = 256;
            if (RegEnumKeyExW(uninstall, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const std::wstring key = std::wstring(kUninstall) + L"\\" + name;
            const std::string shown = RegistryText(HKEY_LOCAL_MACHINE, key, L"DisplayName", view);
            if (!shown.starts_with("ZAPUSK")) continue;
            entries.push_back(shown + " " + RegistryText(HKEY_LOCAL_MACHINE, key, L"DisplayVersion", view) + ", " +
                              RegistryText(HKEY_LOCAL_MACHINE, key, L"Publisher", view));
        }
        RegCloseKey(uninstall);
    }
    return entries;
}

bool IsAdministrator()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

// The system's own msiexec.exe, as an administrator starts it: the native
// one also from a 32-bit process on a 64-bit Windows.
std::string Msiexec()
{
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return Utf8(windows) + (wow64 ? "\\Sysnative\\msiexec.exe" : "\\System32\\msiexec.exe");
}

// Runs msiexec with `options` (its log into the work folder, as `log`.log),
// and gives its exit status; on a status other than `expected`, the log's
// last lines are shown.
long RunMsiexec(const std::string& options, const std::string& log, long expected)
{
    const std::string logFile = g_work + "\\" + log + ".log";
    const std::string line = "msiexec " + options + " /l*v " + Quoted(logFile);
    PROCESS_INFORMATION process = Start(Msiexec(), line);
    const long status = Finish(process, kInstallTimeout);
    if (status != expected) {
        std::printf("[%s] ended with %ld; the end of its log, %s:\n", line.c_str(), status, logFile.c_str());
        const std::vector<std::string> lines = Split(ReadAll(logFile), '\n');
        for (std::size_t at = lines.size() > 15 ? lines.size() - 15 : 0; at < lines.size(); ++at)
            std::printf("    %s\n", lines[at].c_str());
    }
    return status;
}

// The texts of a window and of the windows in it, a line each.
BOOL CALLBACK AddText(HWND window, LPARAM texts)
{
    wchar_t text[2048];
    if (GetWindowTextW(window, text, 2048) > 0) *reinterpret_cast<std::string*>(texts) += Utf8(text) + "\n";
    return TRUE;
}
std::string Texts(HWND window)
{
    std::string texts;
    AddText(window, reinterpret_cast<LPARAM>(&texts));
    EnumChildWindows(window, AddText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The visible windows of a process.
struct Windows {
    DWORD process;
    std::vector<HWND> found;
};
BOOL CALLBACK AddWindow(HWND window, LPARAM windows)
{
    auto* of = reinterpret_cast<Windows*>(windows);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == of->process && IsWindowVisible(window)) of->found.push_back(window);
    return TRUE;
}

// msiexec with `options` and the basic user interface (/qb), as a person
// starts it: the box that it shows with `text` in it, its texts read and
// its one button pressed. Gives msiexec's exit status, and what the box
// said ("" when no box said `text`).
long ShowsBox(const std::string& options, const std::string& text, std::string& said)
{
    const std::string line = "msiexec " + options + " /qb /l*v " + Quoted(g_work + "\\refused.log");
    PROCESS_INFORMATION process = Start(Msiexec(), line);
    said.clear();
    for (DWORD waited = 0; said.empty() && waited < kInstallTimeout; waited += 100) {
        Windows windows{process.dwProcessId, {}};
        EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
        for (HWND window : windows.found) {
            const std::string texts = Texts(window);
            if (texts.find(text) == std::string::npos) continue;
            said = texts;
            Sleep(kPaintTime);
            SaveScreenshot(window, g_shots, "install-refused");
            Check(PressOk(window), "the box that says [" + text + "] has not one button: " + ButtonProblem(window));
            break;
        }
        if (said.empty() && WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    }
    return Finish(process, kInstallTimeout);
}

// The mark: what this group installed, and from where, "PRODUCT|FOLDER" an
// entry, separated by ";". The product code alone would not tell the
// group's installation from an administrator's of the same package: the
// folder that the package was installed from (Windows Installer's
// InstallSource) does, as long as the administrator did not install it
// from the kit's own folder.
std::vector<std::string> Marked() { return Split(RegistryText(HKEY_CURRENT_USER, kMarkKey, kMark), ';'); }

// Adds a product code and the package's folder to the mark, before the
// package is installed; whether the mark holds them.
bool Mark(const std::string& product, const std::string& package)
{
    const std::string entry = product + "|" + FolderOf(package);
    std::vector<std::string> entries = Marked();
    for (const std::string& marked : entries)
        if (marked == entry) return true;
    entries.push_back(entry);
    const std::wstring text = Wide(Joined(entries, ";"));
    return RegSetKeyValueW(HKEY_CURRENT_USER, kMarkKey, kMark, REG_SZ, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The folder that the installed `product` was installed from; "" where
// Windows Installer cannot say.
std::string InstalledFrom(const std::string& product)
{
    wchar_t text[2 * MAX_PATH];
    DWORD size = 2 * MAX_PATH;
    if (MsiGetProductInfoW(Wide(product).c_str(), L"InstallSource", text, &size) != ERROR_SUCCESS)
        return "";
    return Utf8(std::wstring(text, size));
}

// Removes what the mark names where it is installed from the folder the
// mark names, and nothing else: a product installed from elsewhere, or from
// a folder that cannot be told, is an administrator's, and is left. The
// mark is cleared once none of its own is there. Gives those still there.
std::vector<std::string> RemoveMarked()
{
    std::vector<std::string> left;
    for (const std::string& entry : Marked()) {
        const std::size_t bar = entry.find('|');
        const std::string product = entry.substr(0, bar);
        const std::string source = bar == std::string::npos ? "" : entry.substr(bar + 1);
        if (!ProductThere(product)) continue;
        const std::string from = InstalledFrom(product);
        if (source.empty() || from.empty() || !Names(from, source)) {
            std::printf("note: %s is installed from [%s], not from [%s], where this group installs it from: it is "
                        "not this group's, and is left\n", product.c_str(), from.c_str(), source.c_str());
            continue;
        }
        const std::string pathBefore = MachinePath();
        RunMsiexec("/x " + product + " /qn", "remove-left", 0);
        if (ProductThere(product)) {
            left.push_back(product);
            continue;
        }
        // Wine's own removal leaves the separator of the entry it took out:
        // the text is put back as it was, less the entries that are gone.
        const std::vector<std::string> kept = Entries(MachinePath());
        std::vector<std::string> pieces;
        for (std::size_t begin = 0; begin <= pathBefore.size();) {
            std::size_t end = pathBefore.find(';', begin);
            if (end == std::string::npos) end = pathBefore.size();
            const std::string piece = pathBefore.substr(begin, end - begin);
            if (piece.empty() || std::find(kept.begin(), kept.end(), piece) != kept.end()) pieces.push_back(piece);
            begin = end + 1;
        }
        std::string tidy;
        for (std::size_t i = 0; i < pieces.size(); ++i) tidy += (i == 0 ? "" : ";") + pieces[i];
        if (Entries(tidy) == kept && tidy != MachinePath()) {
            std::printf("note: the removal left the machine's PATH as [%s]; put back as [%s]\n", MachinePath().c_str(),
                        tidy.c_str());
            Check(SetMachinePath(tidy), "could not put back the machine's PATH [" + tidy + "]");
        }
    }
    if (left.empty()) {
        RegDeleteKeyW(HKEY_CURRENT_USER, kMarkKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kMarkParent);  // fails while the batch group's key is in it
    }
    return left;
}

// cmd.exe /c `command`, in a new console, with the environment given;
// its exit status, -2 where it could not be started.
long InNewConsole(const std::wstring& command, void* environment)
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring line = L"cmd.exe /c " + command;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW((std::wstring(system) + L"\\cmd.exe").c_str(), line.data(), nullptr, nullptr,
                                        FALSE, CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, environment,
                                        Wide(g_work).c_str(), &startup, &process);
    Check(started, "could not start [" + Utf8(line) + "], error " + std::to_string(GetLastError()));
    return started ? Finish(process, kExitTimeout) : -2;
}

// A batch file run by `zapusk FILE hide` in a new console: cmd.exe with the
// environment that the registry now gives this user (CreateEnvironmentBlock),
// as in a console opened after the install, so that zapusk is found on the
// machine's PATH. A cmd.exe of the same environment first names the
// zapusk.exe it finds on PATH (for's ~$PATH), which must be the one
// installed in `folder`: a copy in an earlier entry (C:\Windows, say) would
// run instead. The batch file leaves a marker and writes down the states of
// its console's window (conwin).
void RunByName(const std::string& folder)
{
    Copy(TestProgram("conwin.exe"), g_work + "\\conwin.exe");
    const std::string bat = g_work + "\\by-name.bat";
    Remove(bat + ".marker");
    Remove(bat + ".states");
    Remove(bat + ".found");
    WriteAll(bat, "@echo off\r\necho ran>\"%~f0.marker\"\r\n\"%~dp0conwin.exe\" \"%~f0.states\"\r\n");
    HANDLE token = nullptr;
    void* environment = nullptr;
    const bool made = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE, &token) &&
                      CreateEnvironmentBlock(&environment, token, FALSE);
    if (token != nullptr) CloseHandle(token);
    Check(made, "could not make the environment of a new console (CreateEnvironmentBlock), error " +
                    std::to_string(GetLastError()));
    if (!made) return;
    InNewConsole(L"for %i in (zapusk.exe) do @echo %~$PATH:i>" + Wide(Quoted(bat + ".found")), environment);
    const std::wstring command = L"zapusk " + Wide(Quoted(bat)) + L" hide";
    const long status = InNewConsole(command, environment);
    DestroyEnvironmentBlock(environment);
    std::string found = FromAnsi(ReadAll(bat + ".found"));
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r' || found.back() == ' ')) found.pop_back();
    Check(Names(found, folder + "\\zapusk.exe"),
          "zapusk.exe found by name on the new console's PATH is [" + found + "], not the one installed in " + folder);
    Check(status == 0, "[cmd.exe /c " + Utf8(command) + "] ended with " + std::to_string(status) +
                           ": zapusk was not found by name");
    const std::string states = WaitForWhole(Wide(bat + ".states"));
    Check(Exists(bat + ".marker"), "the batch file did not run: no marker");
    std::vector<std::string> seen = Split(states, '\n');
    if (!seen.empty() && seen.back() == "end") seen.pop_back();
    bool hidden = !seen.empty();
    for (const std::string& state : seen) hidden = hidden && state == "hidden";
    Check(hidden, "the batch file's console window took the states [" + Joined(seen, " ") + "], not hidden alone");
}

// Whether the machine's PATH is the entries of `pathBefore` with `folder`
// appended, once: no other entry added, none lost.
void CheckPathAppended(const std::string& pathBefore, const std::string& folder, const std::string& when)
{
    const std::vector<std::string> before = Entries(pathBefore), path = Entries(MachinePath());
    const bool kept = path.size() == before.size() + 1 && std::equal(before.begin(), before.end(), path.begin());
    Check(kept && Names(path.back(), folder), "the machine's PATH is [" + MachinePath() + "] " + when + ", was [" +
                                                  pathBefore + "]: not " + folder + " appended once");
}

// After a removal: nothing left in `folder`, PATH's entries those of
// `pathBefore`, no entry of Programs and Features but `entriesBefore`, no
// product of the upgrade code.
void CheckRemoved(const std::string& folder, const std::string& pathBefore, const std::vector<std::string>& entriesBefore,
                  const std::string& upgradeCode)
{
    Check(!Exists(folder), folder + " is left");
    Check(Entries(MachinePath()) == Entries(pathBefore),
          "the machine's PATH is [" + MachinePath() + "] after the removal, was [" + pathBefore + "]");
    // Wine's own removal leaves the separator behind, and Wine's cmd.exe
    // stops at an empty entry: the text is put back as it was.
    if (Entries(MachinePath()) == Entries(pathBefore) && MachinePath() != pathBefore) {
        std::printf("note: the removal left the machine's PATH as [%s], the same entries as [%s]; put back\n",
                    MachinePath().c_str(), pathBefore.c_str());
        Check(SetMachinePath(pathBefore), "could not put back the machine's PATH [" + pathBefore + "]");
    }
    const std::vector<std::string> left = ProgramsAndFeatures();
    Check(left == entriesBefore && Installed(upgradeCode).empty(),
          "Programs and Features has [" + Joined(left, "; ") + "], installed under the upgrade code: [" +
              Joined(Installed(upgradeCode)) + "]");
}

// msiexec /i `package` with `options`, the product code and the package's
// folder marked first: the install is not tried where the mark cannot hold
// them.
bool Install(const std::string& product, const std::string& package, const std::string& options,
             const std::string& log)
{
    const bool marked = Mark(product, package);
    Check(marked, "could not add " + product + " to the mark HKEY_CURRENT_USER\\" + Utf8(kMarkKey) +
                      ", so it is not installed");
    return marked && RunMsiexec("/i " + Quoted(package) + " " + options, log, 0) == 0;
}

// A folder of this run's own under the temporary folder, named with a blank
// and Cyrillic letters; the temporary folder in its long form, as Windows
// Installer may write it into PATH so (a runner's may be C:\Users\RUNNER~1).
std::string ChosenFolder()
{
    wchar_t temporary[MAX_PATH + 1], longer[32768];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    const DWORD long_length = GetLongPathNameW(temporary, longer, 32768);
    const std::wstring folder = long_length > 0 && long_length < 32768 ? std::wstring(longer, long_length)
                                                                         : std::wstring(temporary, length);
    return Utf8(folder) + "ZAPUSK тест " + std::to_string(GetCurrentProcessId());
}

}  // namespace

int InstallGroup()
{
    if (Environment(L"ZAPUSK_TEST_INSTALL").empty()) {
        std::printf("skipped: installs ZAPUSK on this machine and removes it again; asked for with "
                    "run-tests.cmd --install\n");
        return kSkipped;
    }
    if (!IsAdministrator()) {
        std::printf("skipped: needs an administrator (an elevated command prompt)\n");
        return kSkipped;
    }
    // Nothing is installed unless both packages can be read and what is
    // installed can be told.
    Case("the packages");
    const std::string package = ReleasePackage(), next = g_programs + "\\next-version.msi";
    Check(Exists(package), "no package of the release at " + package);
    Check(Exists(next), "no package of the next version at " + next);
    if (!Exists(package) || !Exists(next)) return Verdict("install");
    const std::string upgradeCode = PackageProperty(package, L"UpgradeCode");
    const std::string productCode = PackageProperty(package, L"ProductCode");
    const std::string version = PackageProperty(package, L"ProductVersion");
    const std::string nextUpgradeCode = PackageProperty(next, L"UpgradeCode");
    const std::string nextProductCode = PackageProperty(next, L"ProductCode");
    const std::string nextVersion = PackageProperty(next, L"ProductVersion");
    std::printf("packages: %s (%s, %s), %s (%s, %s), upgrade code %s\n", package.c_str(), version.c_str(),
                productCode.c_str(), next.c_str(), nextVersion.c_str(), nextProductCode.c_str(), upgradeCode.c_str());
    const bool read = IsCode(upgradeCode) && nextUpgradeCode == upgradeCode && IsCode(productCode) &&
                      IsCode(nextProductCode) && productCode != nextProductCode;
    Check(read, "the packages' upgrade codes are [" + upgradeCode + "] and [" + nextUpgradeCode +
                    "], their product codes [" + productCode + "] and [" + nextProductCode +
                    "]: not one upgrade code and two product codes, each a GUID in braces; nothing is installed");
    Check(version == ZAPUSK_VERSION, "the release's package is of version [" + version + "], not " + ZAPUSK_VERSION);
    if (!read) return Verdict("install");

    const std::vector<std::string> marked = Marked();
    if (!marked.empty()) {
        Case("what a run stopped halfway installed, removed, and nothing else");
        const std::vector<std::string> left = RemoveMarked();
        Check(left.empty(), "could not remove [" + Joined(left) + "], which a run stopped halfway had installed; its mark "
                            "HKEY_CURRENT_USER\\" + Utf8(kMarkKey) + " is kept, and nothing is installed");
        if (!left.empty()) return Verdict("install");
        std::printf("note: the mark of a run stopped halfway named [%s]; what of it was this group's is removed\n",
                    Joined(marked).c_str());
    }
    UINT error = ERROR_SUCCESS;
    const std::vector<std::string> there = Installed(upgradeCode, &error);
    if (error != ERROR_SUCCESS) {
        Check(false, "what is installed under the upgrade code " + upgradeCode + " cannot be told (MsiEnumRelatedProducts "
                     "gave error " + std::to_string(error) + "); nothing is installed");
        return Verdict("install");
    }
    if (!there.empty()) {
        std::printf("skipped: ZAPUSK is installed on this machine (%s), and the group would replace it\n",
                    Joined(there).c_str());
        return kSkipped;
    }
    const bool wide = Is64BitProgram(g_zapusk);
    const std::string programFiles =
        Environment(wide ? L"ProgramW6432" : Runs64BitPrograms() ? L"ProgramFiles(x86)" : L"ProgramFiles");
    const std::string folder = programFiles + "\\ZAPUSK", chosen = ChosenFolder();
    for (const std::string& into : {folder, chosen}) {
        if (!Exists(into)) continue;
        std::printf("skipped: %s is there while no ZAPUSK is installed (a copy placed by hand?); the group would "
                    "install into it, and leaves it alone\n",
                    into.c_str());
        return kSkipped;
    }
    const std::string pathBefore = MachinePath();
    const std::vector<std::string> entriesBefore = ProgramsAndFeatures();
    const std::string name = wide ? "ZAPUSK (64-bit)" : "ZAPUSK";

    // Installed, found, replaced, kept, removed: each step on what the one
    // before left.
    Case("msiexec /i " + package + " /qn");
    Check(Install(productCode, package, "/qn", "install"), "the install failed");
    Check(ReadAll(folder + "\\zapusk.exe") == ReadAll(g_zapusk), "no zapusk.exe of this release in " + folder);
    Check(Exists(folder + "\\README.txt") && Exists(folder + "\\LICENSE.txt"), "no README.txt and LICENSE.txt in " + folder);
    CheckPathAppended(pathBefore, folder, "after the install");
    const std::vector<std::string> installed = ProgramsAndFeatures();
    Check(installed == std::vector<std::string>{name + " " + version + ", " + "Проект ZAPUSK"},
          "Programs and Features has [" + Joined(installed, "; ") + "], was [" + Joined(entriesBefore, "; ") + "]");

    Case("a new console runs `zapusk BATCH hide` by name, the installed zapusk.exe");
    PutBackTerminal();
    ChooseConsoleHost();
    RunByName(folder);
    PutBackTerminal();

    Case("the package of " + nextVersion + " replaces " + version);
    Check(Install(nextProductCode, next, "/qn", "upgrade"), "the upgrade failed");
    const std::vector<std::string> upgraded = ProgramsAndFeatures();
    Check(upgraded == std::vector<std::string>{name + " " + nextVersion + ", " + "Проект ZAPUSK"},
          "Programs and Features has [" + Joined(upgraded, "; ") + "] after the upgrade");
    Check(Installed(upgradeCode) == std::vector<std::string>{nextProductCode},
          "installed under the upgrade code: [" + Joined(Installed(upgradeCode)) + "], not " + nextProductCode);
    Check(Exists(folder + "\\zapusk.exe"), "no zapusk.exe in " + folder + " after the upgrade");
    CheckPathAppended(pathBefore, folder, "after the upgrade");

    Case("the package of " + version + " is refused over " + nextVersion + ", saying why");
    Check(RunMsiexec("/i " + Quoted(package) + " /qn", "downgrade", ERROR_INSTALL_FAILURE) == ERROR_INSTALL_FAILURE,
          "msiexec /qn did not refuse it with " + std::to_string(ERROR_INSTALL_FAILURE));
    std::string said;
    const long status = ShowsBox("/i " + Quoted(package), "более новая версия ZAPUSK", said);
    Check(status == ERROR_INSTALL_FAILURE && said.find("версия " + version + " её не заменит") != std::string::npos,
          "msiexec /qb ended with " + std::to_string(status) + ", its box saying [" + said + "]");
    const std::vector<std::string> kept = ProgramsAndFeatures();
    Check(kept == upgraded, "Programs and Features has [" + Joined(kept, "; ") + "] after the refusal");

    Case("msiexec /x " + next + " /qn leaves nothing");
    Check(RunMsiexec("/x " + Quoted(next) + " /qn", "remove", 0) == 0, "the removal failed");
    CheckRemoved(folder, pathBefore, entriesBefore, upgradeCode);

    // A folder chosen with INSTALLDIR, as an administrator chooses it, kept
    // by the next version's package, and left empty by the removal.
    Case("msiexec /i " + package + " /qn INSTALLDIR=\"" + chosen + "\", upgraded there");
    Check(Install(productCode, package, "/qn INSTALLDIR=" + Quoted(chosen), "install-chosen"),
          "the install into " + chosen + " failed");
    Check(ReadAll(chosen + "\\zapusk.exe") == ReadAll(g_zapusk), "no zapusk.exe of this release in " + chosen);
    CheckPathAppended(pathBefore, chosen, "after the install into " + chosen);
    Check(Install(nextProductCode, next, "/qn", "upgrade-chosen"), "the upgrade failed");
    Check(Exists(chosen + "\\zapusk.exe") && Exists(chosen + "\\README.txt") && Exists(chosen + "\\LICENSE.txt"),
          "zapusk.exe, README.txt and LICENSE.txt are not all in " + chosen + " after the upgrade");
    Check(!Exists(folder), folder + " is there after the upgrade of the installation in " + chosen);
    CheckPathAppended(pathBefore, chosen, "after the upgrade in " + chosen);
    Check(RunMsiexec("/x " + Quoted(next) + " /qn", "remove-chosen", 0) == 0, "the removal failed");
    CheckRemoved(chosen, pathBefore, entriesBefore, upgradeCode);

    // An administrative image, installed from; Wine's msiexec makes none.
    const std::string image = g_work + "\\image", imaged = image + "\\" + NameOf(package);
    if (!WineVersion().empty()) {
        std::printf("note: not run under Wine %s: an administrative image (msiexec /a), since Wine's msiexec runs no "
                    "sequence for it\n",
                    WineVersion().c_str());
    } else {
        Case("msiexec /a " + package + " /qn TARGETDIR=" + image + ", installed from there and removed");
        Check(RunMsiexec("/a " + Quoted(package) + " /qn TARGETDIR=" + Quoted(image), "image", 0) == 0,
              "the administrative image failed");
        Check(Exists(imaged), "no package in the administrative image at " + imaged);
        Check(Install(productCode, imaged, "/qn", "install-image"), "the install from the image failed");
        Check(ReadAll(folder + "\\zapusk.exe") == ReadAll(g_zapusk), "no zapusk.exe of this release in " + folder);
        CheckPathAppended(pathBefore, folder, "after the install from the image");
        Check(RunMsiexec("/x " + Quoted(imaged) + " /qn", "remove-image", 0) == 0, "the removal failed");
        CheckRemoved(folder, pathBefore, entriesBefore, upgradeCode);
    }

    // Whatever a failure above left of the group's own.
    const std::vector<std::string> left = RemoveMarked();
    Check(left.empty(), "could not remove [" + Joined(left) + "]; the mark HKEY_CURRENT_USER\\" + Utf8(kMarkKey) +
                            " keeps them for the next run");
    return Verdict("install");
}
