// What the Win32 test programs share: cases and their checks, the verdict,
// Unix paths as Wine shows them, reading a file whole.
#pragma once

#include <cstddef>
#include <string>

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

// A Unix path as Wine's Z: drive shows it.
std::string FromUnix(const std::string& path);

// The file's bytes; empty when it cannot be read. The path is in the ANSI
// code page, or UTF-16.
std::string ReadAll(const std::string& path);
std::string ReadAll(const std::wstring& path);

// Text in code page `codePage` (CP_ACP, CP_UTF8, ...) as UTF-16, and UTF-16
// as UTF-8.
std::wstring ToWide(const std::string& bytes, unsigned codePage);
std::string ToUtf8(const std::wstring& wide);
