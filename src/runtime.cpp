// The few pieces of the C++ runtime that zapusk.exe supplies itself, so that
// the statically linked runtime does not bring in what the program never
// uses: the default terminate handler alone drags in the name demangler and
// a whole printf (about 80 KB), and the library's throw helpers drag in every
// standard exception class with its strings.
//
// Built for Windows only; the host tests use the host's own runtime.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <new>

#include "fatal.h"
#include "memory.h"

namespace {

[[noreturn]] void EndWithUnhandledError(void* address)
{
    ExitProcess(ShowRuntimeError(kRuntimeErrorUnhandled, reinterpret_cast<std::uintptr_t>(address)));
}

}  // namespace

namespace __gnu_cxx {

// An exception nobody catches, or one thrown while another is in flight,
// ends the program through the runtime error box, like any other fault.
void __verbose_terminate_handler() { EndWithUnhandledError(__builtin_return_address(0)); }

}  // namespace __gnu_cxx

namespace std {

// Failed requests for storage, from the library's own templates.
void __throw_bad_alloc() { ThrowOutOfMemory(__builtin_return_address(0)); }

// A byte string asked to grow past the largest size it can have: storage
// that cannot be had, like any other.
void __throw_length_error(const char*) { ThrowOutOfMemory(__builtin_return_address(0)); }

// A string of wide units asked for more units than memory can address:
// storage that cannot be had too.
void __throw_bad_array_new_length() { ThrowOutOfMemory(__builtin_return_address(0)); }

// A byte string made from a null pointer: a fault in the program.
void __throw_logic_error(const char*) { EndWithUnhandledError(__builtin_return_address(0)); }

}  // namespace std
