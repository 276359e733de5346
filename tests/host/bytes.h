// Helpers shared by the host tests.
#pragma once

#include <string>
#include <vector>

#include "fatal.h"
#include "standin.h"

// The bytes written so that every one can be read in a failure message:
// printable ASCII as it is, everything else as \xNN.
std::string Shown(const std::string& bytes);

// Runs the program's entry on `line` in a fresh stand-in process and gives
// the exit status.
unsigned RunEntry(const std::string& line);

// Runs the program's entry on the stand-in as a test has set it up, and
// gives the exit status.
unsigned RunPreparedEntry();

// What every run of the entry does before it cuts the command line: the DLL
// search restricted to System32 first, the fault handler and the room kept
// for a stack overflow's handling, then the ANSI line
// held against the UTF-16 one.
inline const std::string kLineCheck = "GetCommandLineA()\nGetCommandLineW()\n";
// The room kept for a stack overflow's handling, as it is asked for.
inline const std::string kStackRoom = "SetThreadStackGuarantee(" + std::to_string(kStackOverflowRoom) + ")\n";
inline const std::string kEntryPrologue =
    "SetDefaultDllDirectories(2048)\nSetUnhandledExceptionFilter(filter)\n" + kStackRoom + kLineCheck;

// The calls recorded, one per line, for comparing and printing.
std::string Listed(const std::vector<standin::Call>& calls);

// A UTF-8 text file of tests/fixtures as the program keeps it: Windows-1251,
// lines joined by CR LF, none after the last.
std::string Cp1251Fixture(const std::string& name);

// UTF-8 text as Windows-1251 bytes.
std::string Cp1251(const std::string& utf8);
