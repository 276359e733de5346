// The fatal end: the runtime error text, processor faults and exhausted memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "bytes.h"
#include "fatal.h"
#include "memory.h"
#include "zapusk.h"

namespace {

std::string Formatted(unsigned number, std::uintptr_t address)
{
    char text[kRuntimeErrorTextSize];
    const std::size_t length = FormatRuntimeError(text, number, address);
    EXPECT_EQ(length, std::strlen(text));
    return std::string(text, length);
}

TEST(Fatal, TheNumberStandsRightAlignedAndTheAddressInEightHexDigits)
{
    EXPECT_EQ(Formatted(203, 0x0040123A), "Runtime error 203 at 0040123A");
    EXPECT_EQ(Formatted(5, 0x1), "Runtime error   5 at 00000001");
    EXPECT_EQ(Formatted(42, 0xabc), "Runtime error  42 at 00000ABC");
    EXPECT_EQ(Formatted(1234, 0xDEADBEEF), "Runtime error1234 at DEADBEEF");
    EXPECT_EQ(Formatted(0, 0), "Runtime error   0 at 00000000");
    EXPECT_EQ(Formatted(216, 0x7FFE0000), "Runtime error 216 at 7FFE0000");
    // Every text is as long as the template.
    EXPECT_EQ(Formatted(1, 0).size(), std::string("Runtime error     at 00000000").size());
}

TEST(Fatal, EachKindOfFaultHasItsNumber)
{
    const struct {
        DWORD code;
        unsigned number;
    } rows[] = {
        {EXCEPTION_INT_DIVIDE_BY_ZERO, 200},    {EXCEPTION_FLT_DIVIDE_BY_ZERO, 200},
        {EXCEPTION_STACK_OVERFLOW, 202},        {EXCEPTION_FLT_OVERFLOW, 205},
        {EXCEPTION_FLT_UNDERFLOW, 206},         {EXCEPTION_FLT_INVALID_OPERATION, 207},
        {EXCEPTION_FLT_STACK_CHECK, 207},       {EXCEPTION_INT_OVERFLOW, 215},
        {EXCEPTION_ACCESS_VIOLATION, 216},      {EXCEPTION_PRIV_INSTRUCTION, 218},
        {EXCEPTION_ILLEGAL_INSTRUCTION, 217},   {EXCEPTION_FLT_DENORMAL_OPERAND, 217},
        {EXCEPTION_FLT_INEXACT_RESULT, 217},    {0xE06D7363u, 217},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RuntimeErrorForException(row.code), row.number) << std::hex << row.code;
}

TEST(Fatal, AFaultEndsInTheErrorBoxWithItsNumberAsStatus)
{
    RunEntry("ZAPUSK");
    LPTOP_LEVEL_EXCEPTION_FILTER filter = standin::InstalledFilter();
    ASSERT_EQ(filter, &FatalFaultFilter);

    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(0x00401A2C);
    EXCEPTION_POINTERS pointers{&record, nullptr};
    standin::Reset();
    unsigned status = 0;
    try {
        filter(&pointers);
    } catch (const standin::ProcessExit& exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 216u);
    EXPECT_EQ(Listed(standin::Calls()),
              "MessageBoxA(null, \"Runtime error 216 at 00401A2C\", \"Error\", 0)\nTerminateProcess(216)\n");

    // A later fault on the same thread (here, while the process ends) shows
    // no second box and keeps the first one's number.
    record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
    record.ExceptionAddress = reinterpret_cast<void*>(0x00405000);
    standin::Reset();
    status = 0;
    try {
        filter(&pointers);
    } catch (const standin::ProcessExit& exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, 216u);
    EXPECT_EQ(Listed(standin::Calls()), "TerminateProcess(216)\n");
}

// Leaves `address` as the recorded place of a failed request.
void RecordFailedAllocation(std::uintptr_t address)
{
    try {
        ThrowOutOfMemory(reinterpret_cast<void*>(address));
    } catch (const std::bad_alloc&) {
    }
}

TEST(Fatal, EachFailedRequestRecordsItsOwnPlace)
{
    RecordFailedAllocation(0x1234);
    EXPECT_EQ(FailedAllocationAddress(), 0x1234u);
    RecordFailedAllocation(0x5678);
    EXPECT_EQ(FailedAllocationAddress(), 0x5678u) << "the second failure must replace the first";
}

// Memory runs out at each request that a run makes, in turn: every such run
// ends in the 203 box, naming a place on the stack of the request that
// failed, and the sanitizers see nothing leak.
TEST(Fatal, ExhaustedMemoryAtAnyRequestEndsWithRuntimeError203)
{
    const struct {
        std::string line;
        // Given as UTF-16 (the line is UTF-8 here), with characters that
        // code page 1251 lacks: the run cuts the UTF-16 line.
        bool wide;
    } runs[] = {
        {"ZAPUSK \"C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.doc\" maximised-window", false},
        {"ZAPUSK /?", false},
        {"ZAPUSK /c", false},
        {"ZAPUSK \"C:\\\u0141\u00F3d\u017A \u043E\u0442\u0447\u0451\u0442.doc\" maximised-window", true},
        {"ZAPUSK /? \u0141\u00F3d\u017A", true},
    };
    // What a run that does not record its failure would leave behind.
    const std::uintptr_t stale = 0x5EE;
    for (const auto& run : runs) {
        const std::string& line = run.line;
        int failed = 0;
        for (int k = 1;; ++k) {
            RecordFailedAllocation(stale);
            standin::Reset();
            if (run.wide) standin::SetWideCommandLine(standin::Utf16(line));
            else standin::SetCommandLine(line);
            standin::FailAllocation(k);
            const unsigned status = RunPreparedEntry();
            const int requests = standin::AllocationCount();
            standin::FailAllocation(0);
            if (requests < k) {
                // The run made fewer than k requests: it went through.
                EXPECT_EQ(status, 0u) << Shown(line);
                break;
            }
            ++failed;
            const std::string where = "line [" + Shown(line) + "], request " + std::to_string(k);
            EXPECT_EQ(status, 203u) << where;
            const std::uintptr_t address = FailedAllocationAddress();
            const std::vector<void*>& stack = standin::FailedAllocationStack();
            EXPECT_TRUE(std::find(stack.begin(), stack.end(), reinterpret_cast<void*>(address)) != stack.end())
                << where << ": the box names " << std::hex << address
                << ", which is not a return address on the stack of the failed request";
            char expected[kRuntimeErrorTextSize];
            FormatRuntimeError(expected, 203, address);
            const std::string tail = "MessageBoxA(null, \"" + std::string(expected) +
                                     "\", \"Error\", 0)\nExitProcess(203)\n";
            const std::string calls = Listed(standin::Calls());
            EXPECT_TRUE(calls.size() >= tail.size() && calls.compare(calls.size() - tail.size(), tail.size(), tail) == 0)
                << where << ", calls:\n" << calls;
            EXPECT_TRUE(standin::CallsNamed("ShellExecuteA").empty() && standin::CallsNamed("ShellExecuteW").empty())
                << where;
        }
        EXPECT_GT(failed, 0) << "no request was failed for [" << Shown(line) << "]";
    }
}

}  // namespace
