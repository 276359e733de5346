// The few pieces of the C++ runtime that zapusk.exe supplies itself, so that
// the statically linked runtime does not bring in what the program never
// uses: the default terminate handler alone drags in the name demangler and
// a whole printf (about 80 KB), and the library's throw helpers drag in every
// standard exception class with its strings.
//
// They take the library's place through the linker's --wrap, not by being
// defined under the library's own names. src/CMakeLists.txt lists the names
// and has the linker wrap them: each reference to one, from our objects and
// from the library's own, then goes to the function here, defined under the
// name with the wrap prefix. The list and the names that this file writes
// with that prefix, in code or in comments, are the same, or the
// configuration stops. A library object that defines one of them is
// never needed for it; and where another of that object's functions pulls it
// in all the same (GCC 14's std::string code asks for
// __throw_out_of_range_fmt, which lives with all the other throw helpers),
// its definitions cannot clash with ours. Defined under the library's names,
// the link would fail or pass by which objects a given libstdc++ groups
// together and which of them a program happens to reach. A helper not named
// here still comes from the library, with its exception classes; the
// program's checks name that (tests/pe/check-pe.sh).
//
// Built for Windows only; the host tests use the host's own runtime.
#include <windows.h>

#include <cstdint>

#include "fatal.h"
#include "memory.h"

namespace {

[[noreturn]] void EndWithUnhandledError(void* address)
{
    ExitProcess(ShowRuntimeError(kRuntimeErrorUnhandled, reinterpret_cast<std::uintptr_t>(address)));
}

}  // namespace

extern "C" {

// __gnu_cxx::__verbose_terminate_handler(): an exception nobody catches, or
// one thrown while another is in flight, ends the program through the
// runtime error box, like any other fault.
[[noreturn]] void __wrap__ZN9__gnu_cxx27__verbose_terminate_handlerEv()
{
    EndWithUnhandledError(__builtin_return_address(0));
}

// The library's throw helpers, std::__throw_*. Storage that cannot be had
// ends the program as exhausted memory: a failed request for storage
// (bad_alloc), a byte string asked to grow past the largest size it can have
// (length_error), a string of wide units asked for more units than memory
// can address (bad_array_new_length).
[[noreturn]] void __wrap__ZSt17__throw_bad_allocv()
{
    ThrowOutOfMemory(__builtin_return_address(0));
}
[[noreturn]] void __wrap__ZSt20__throw_length_errorPKc(const char*)
{
    ThrowOutOfMemory(__builtin_return_address(0));
}
[[noreturn]] void __wrap__ZSt28__throw_bad_array_new_lengthv()
{
    ThrowOutOfMemory(__builtin_return_address(0));
}

// Those that the string code calls otherwise are faults in the program,
// which nothing catches: a byte string made from a null pointer
// (logic_error), a position past a string's end (out_of_range_fmt).
[[noreturn]] void __wrap__ZSt19__throw_logic_errorPKc(const char*)
{
    EndWithUnhandledError(__builtin_return_address(0));
}
[[noreturn]] void __wrap__ZSt24__throw_out_of_range_fmtPKcz(const char*, ...)
{
    EndWithUnhandledError(__builtin_return_address(0));
}

}  // extern "C"
