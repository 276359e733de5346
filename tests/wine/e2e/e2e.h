// What the end-to-end groups share: the bounds, the run's folders, the
// probes and zapusk's runs (probes.cpp), the boxes' checks
// (box_checks.cpp), the runtime error box (faults.cpp), and each group's
// entry, called by the table of groups in e2e.cpp.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "boxes.h"
#include "harness.h"

const DWORD kExitTimeout = 15000;
// Bounds that only a failure reaches: a probe is seen long before.
const DWORD kRecordTimeout = 60000;
const DWORD kPaintTime = 1000;
// How long after zapusk has ended a probe it opened could still be starting
// up, emulated included: "nothing was opened" is decided after that.
const DWORD kStartMargin = 5000;

// The zapusk.exe under test; the test programs of its edition (win32 or
// win64 in the kit); the kit's fixtures; the screenshots' folder; the work
// folder of this run.
extern std::string g_zapusk, g_programs, g_fixtures, g_shots, g_work;

// The probes and zapusk's runs: probes.cpp.
std::string Zapusk();
std::string TestProgram(const char* name);
std::string Probe();
void Copy(const std::string& from, const std::string& to);
void Remove(const std::string& path);
std::string Field(const std::string& record, const std::string& name);
std::string Utf8(const std::wstring& wide);
std::wstring PlaceProbe(const std::wstring& path);
std::string PlaceProbe(const std::string& path);
std::string WaitForWhole(const std::wstring& path, DWORD timeout = kRecordTimeout);
std::string WaitForRecord(const std::wstring& probe, DWORD timeout = kRecordTimeout);
std::string WaitForRecord(const std::string& probe, DWORD timeout = kRecordTimeout);
bool NeverOpened(const std::string& probe);
// The version of the Wine that runs this program; empty on Windows.
std::string WineVersion();
long RunZapusk(const std::string& line);
long RunZapusk(const std::wstring& line);

// The boxes: box_checks.cpp.
std::string FromAnsi(const std::string& bytes);
std::string Cp1251Fixture(const std::string& name);
std::string ThroughCodePage(const std::string& bytes);
void PressTheButton(HWND box, const std::string& line);
long ExpectBox(const std::string& program, const std::string& line, const char* caption, const std::string& text,
               const std::string& shot, const std::string& folder = "");
std::string Bracketed(const std::string& text);

// The runtime error box: faults.cpp.
void CheckRuntimeErrorBox(HWND box, DWORD pid, const std::string& line, long number, const std::string& shot);

// The groups, each in the file of its name; faults.cpp holds the fatal
// end's three.
void LaunchGroup();
void BatchGroup();
void AssociationGroup();
void PlantingGroup();
void WideGroup(unsigned codePage);
void SwitchesGroup();
void FaultsGroup();
void MemoryGroup();
void LocksGroup();
int ResourcesGroup(const std::string& kit);
int InstallGroup();

// This user's terminal for new consoles (batch.cpp): Console Host chosen,
// what was there kept first; and what was kept put back, whether there was.
bool ChooseConsoleHost();
bool PutBackTerminal();
