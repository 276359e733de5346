// What the Win32 test programs share: counting checks, Unix paths as Wine
// shows them, reading a file whole.
#pragma once

#include <string>

// Counts a check; a failed one is printed at once with `what`.
void Check(bool ok, const std::string& what);

// Prints "`name`: N passed, N failed" and gives the exit status: 0 when
// something was checked and nothing failed.
int Verdict(const std::string& name);

// A Unix path as Wine's Z: drive shows it.
std::string FromUnix(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);
