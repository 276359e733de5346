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

// Back to a fresh process: an empty command line, no module path, a
// single-byte code page, no calls recorded, no allocation failing.
void Reset();

// The bytes GetCommandLineA gives (a NUL is added after them).
void SetCommandLine(const std::string& bytes);

// The path of the program's file, as GetModuleFileNameA gives it; empty
// makes the call fail.
void SetModulePath(const std::string& path);

// Lead bytes of a double-byte code page (for instance code page 932's
// 0x81-0x9F and 0xE0-0xFC): CharNextA steps such a byte and the one after it
// as one character. Empty means a single-byte code page.
void SetLeadBytes(const std::string& leads);
void UseCodePage932();

// Makes a DLL (by file name, "shell32.dll") fail to load, or a function
// ("SetDefaultDllDirectories", "ShellExecuteA") be missing from its DLL.
void SetMissing(const std::string& name);

// The folder GetSystemDirectoryA gives.
inline const std::string kSystemFolder = "C:\\Windows\\system32";

// The k-th heap request from now fails (k from 1); 0 lets all succeed.
void FailAllocation(int k);
// Heap requests made by the program since Reset.
int AllocationCount();
// The return addresses on the stack when the failed request was made.
const std::vector<void*>& FailedAllocationStack();

// MessageBoxA and ShellExecuteA calls, and the program's own use of
// GetCommandLineA, GetModuleFileNameA, SetUnhandledExceptionFilter,
// SetDefaultDllDirectories, SetDllDirectoryA, LoadLibraryA and ExitProcess,
// in the order made. Looking a module or a function up is not recorded.
const std::vector<Call>& Calls();
std::vector<Call> CallsNamed(const std::string& name);
int CharNextCount();

// The filter that the program last installed, if any.
LPTOP_LEVEL_EXCEPTION_FILTER InstalledFilter();

}  // namespace standin
