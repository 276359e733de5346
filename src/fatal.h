// The fatal end: exhausted memory or a processor fault shows the box
// "Runtime error NNN at XXXXXXXX" captioned "Error" and ends the process with
// the error number as its exit status.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr unsigned kRuntimeErrorOutOfMemory = 203;
// An exception that no handler takes, and any fault without a number of its own.
constexpr unsigned kRuntimeErrorUnhandled = 217;

// Room for the longest text that FormatRuntimeError writes, with its NUL.
constexpr std::size_t kRuntimeErrorTextSize = 64;

// Writes the box text into `out` (kRuntimeErrorTextSize bytes), NUL-ended,
// and returns its length. It allocates nothing, since memory may be gone.
std::size_t FormatRuntimeError(char* out, unsigned number, std::uintptr_t address);

// Shows the runtime error box and returns `number`, the exit status to end with.
unsigned ShowRuntimeError(unsigned number, std::uintptr_t address);

// The error number for a processor exception code.
unsigned RuntimeErrorForException(DWORD code);

// The stack kept back on the program's thread for the handling of a stack
// overflow (SetThreadStackGuarantee): what is left of the stack once it has
// overflowed may be too little for the exception's dispatch and the filter
// up to the moment the box's thread takes over. The faulter's stackroom
// case measures what that takes, on Windows and under Wine, and checks it
// against this.
constexpr unsigned long kStackOverflowRoom = 32 * 1024;

// Makes processor faults end through the runtime error box, and keeps the
// room for a stack overflow's handling where the system can (Vista and
// later).
void InstallFaultHandler();
LONG WINAPI FatalFaultFilter(EXCEPTION_POINTERS* info);
