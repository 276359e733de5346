// What a host test can set and see of the Win32 stand-in.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace standin {

// One recorded platform call. Each argument is written as text: a pointer
// argument as Null() or Text(bytes), a number as Number(n).
struct Call {
    std::string name;
    std::vector<std::string> args;
};

// ExitProcess does not return: in the stand-in it throws this.
struct ProcessExit {
    unsigned status;
};

std::string Null();
std::string Text(const std::string& bytes);
std::string Number(long long n);

// Back to a fresh process: an empty command line, no module path, code
// page 1251, no calls recorded, no allocation failing.
void Reset();

// The bytes GetCommandLineA gives (a NUL is added after them). The line
// that GetCommandLineW gives is those bytes read in the code page; a byte
// the code page cannot read becomes U+FFFD there.
void SetCommandLine(const std::string& bytes);

// The UTF-16 line that GetCommandLineW gives, as Windows keeps it. The line
// that GetCommandLineA gives is made from it as Windows makes it: each
// character that the code page holds as itself, a few others as a
// look-alike (best fit: a fullwidth quote as the quote, Ł as L), every other
// code unit as a question mark.
void SetWideCommandLine(const std::u16string& units);

// UTF-8 text as UTF-16, and back.
std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& utf16);

// The path of the program's file, as GetModuleFileNameA gives it; empty
// makes the call fail.
void SetModulePath(const std::string& path);

// The ANSI code page: 1251 and 1252 are single-byte; in 932 a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character, which
// CharNextA steps as a whole.
void UseCodePage(int codePage);
void UseCodePage932();

// Makes a DLL (by file name, "shell32.dll") fail to load, or a function
// ("SetDefaultDllDirectories", "SetThreadStackGuarantee", "ShellExecuteA")
// be missing from its DLL.
void SetMissing(const std::string& name);

// The folder GetSystemDirectoryA gives.
inline const std::string kSystemFolder = "C:\\Windows\\system32";

// The k-th heap request from now fails (k from 1); 0 lets all succeed.
void FailAllocation(int k);
// Heap requests made by the program since Reset.
int AllocationCount();
// The return addresses on the stack when the failed request was made.
const std::vector<void*>& FailedAllocationStack();

// MessageBoxA, ShellExecuteA and ShellExecuteW calls (a wide text written
// as its UTF-8), and the program's own use of GetCommandLineA,
// GetCommandLineW, GetModuleFileNameA, SetUnhandledExceptionFilter,
// SetThreadStackGuarantee, SetDefaultDllDirectories, SetDllDirectoryA,
// LoadLibraryA and ExitProcess,
// in the order made. Looking a module or a function up is not recorded.
const std::vector<Call>& Calls();
std::vector<Call> CallsNamed(const std::string& name);
int CharNextCount();

// The filter that the program last installed, if any.
LPTOP_LEVEL_EXCEPTION_FILTER InstalledFilter();

}  // namespace standin
