// What the Win32 test programs share: cases and their checks, the verdict,
// their arguments, Unix paths as Wine shows them, files by UTF-8 paths.
// Paths and texts are UTF-8 throughout, and wide calls take them, so that a
// build folder may be named in any letters.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The exit status of a group that does not apply here (one tied to another
// code page): neither passed nor failed.
const int kSkipped = 3;

// Standard output with lines that end in LF alone (not CR LF), as they are
// read on Linux; a console shows them alike.
void LinesEndInLf();

// Starts a case: the checks that follow, up to the next case, are its own.
// A case that makes no check did not run, and fails the verdict.
void Case(const std::string& name);

// Counts a check; a failed one is printed at once with `what`.
void Check(bool ok, const std::string& what);

// A table of cases must have rows: an emptied one fails its group.
void CheckRows(const std::string& table, std::size_t rows);

// Prints "`name`: N passed, N failed" and gives the exit status: 0 when at
// least one case ran, every case made a check and no check failed.
int Verdict(const std::string& name);

// The program's arguments, argv[0] included, read in UTF-16 and given as
// UTF-8. The narrow argv is a best-fit copy in the ANSI code page, where a
// folder named with letters the code page lacks becomes another folder.
std::vector<std::string> Arguments();

// A path as the Win32 calls take it: a Unix path (one that begins with a
// slash, given from Linux) as Wine's Z: drive shows it; any other as it is.
std::string WindowsPath(const std::string& path);

// The file's bytes; empty when it cannot be read. The path is UTF-8 or
// UTF-16. The file is read while others may still hold it open.
std::string ReadAll(const std::string& path);
std::string ReadAll(const std::wstring& path);

// Files and folders by UTF-8 or UTF-16 paths, through the wide calls.
bool Exists(const std::string& path);
bool Exists(const std::wstring& path);
// Whether the file was made and every byte written.
bool WriteAll(const std::string& path, const std::string& bytes);
void MakeFolder(const std::string& path);  // and the folders above it

// Writes the file whole for readers that look at it while it is written: the
// bytes go to `path`.partial, which is then renamed over `path`, so that a
// reader sees the old file or the new one, never half of one. A reader that
// has the file open makes the rename fail (under Wine with error 5), so it is
// tried again until it lands, for `bound` ms at most. Whether it landed.
bool Publish(const std::wstring& path, const std::string& bytes, unsigned long bound = 30000);

// The full path of `path` (relative to the current folder, or with . and ..
// in it), however long; `path` itself when the system cannot make one.
std::string FullPath(const std::string& path);

// The path of this program's own file, however long.
std::string OwnPath();

// Text in code page `codePage` (CP_ACP, CP_UTF8, ...) as UTF-16, and UTF-16
// as UTF-8; UTF-8 as UTF-16.
std::wstring ToWide(const std::string& bytes, unsigned codePage);
std::string ToUtf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

// The pieces of `text` between the separators, empty ones left out.
std::vector<std::string> Split(const std::string& text, char separator);

// An environment variable as UTF-8; empty when it is not set.
std::string Environment(const wchar_t* name);

// `text` in double quotes, as a path is given on a command line.
std::string Quoted(const std::string& text);

// Starts `program` with the exact UTF-16 line (a line given in UTF-8 is the
// same characters) in `folder`, or in the current folder when it is empty,
// and, when `job` is given, inside that job object from its first
// instruction. A program that cannot be started is said, with the error,
// and gives handles of null. Under Wine, a start that Wine loses in its own
// start-up (CreateProcessW's ERROR_INTERNAL_ERROR, 1359, before any code of
// the program has run) is made once more, with a line that says so; lost
// again, it fails as any other.
PROCESS_INFORMATION Start(const std::string& program, const std::wstring& line, const std::string& folder = "",
                          HANDLE job = nullptr);
PROCESS_INFORMATION Start(const std::string& program, const std::string& line, const std::string& folder = "",
                          HANDLE job = nullptr);

// What Start makes a process with: CreateProcessW, or a stand-in of the same
// form that the harness's own tests plant; null puts CreateProcessW back.
using ProcessMaker = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                                   LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
void UseProcessMaker(ProcessMaker maker);

// Waits up to `timeout` ms for the process to end and closes its handles;
// gives its exit status, -1 when it had to be stopped at the bound, -2 when
// it never started.
long Finish(PROCESS_INFORMATION& process, DWORD timeout);

// Whether this Windows runs 64-bit programs (x64 or ARM64), whatever the
// width of the program that asks.
bool Runs64BitPrograms();

// Whether the program at `path` is a 64-bit one.
bool Is64BitProgram(const std::string& path);

// How this Windows runs the zapusk.exe at `path`, in words: "the 64-bit
// edition", "the 32-bit product under WoW64" (a 32-bit process on a 64-bit
// Windows: System32 redirected, the 32-bit cmd.exe), or "the 32-bit product
// on a 32-bit system".
std::string HowItRuns(const std::string& path);
