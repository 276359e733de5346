// GetParameter(2) on the longest command line Windows allows, 32,767 bytes
// with its NUL: parameter 1 is a quoted path that fills the line, so the
// whole line is walked (counted, then copied). CharNextA is the stand-in's.
#include <benchmark/benchmark.h>

#include <string>

#include "params.h"
#include "standin.h"

namespace {

constexpr std::size_t kLongestLine = 32767 - 1;

// zapusk.exe "<path of `unit` repeated>" hide, exactly kLongestLine bytes.
std::string LongestLine(const std::string& unit)
{
    const std::string head = "zapusk.exe \"", tail = "\" hide";
    std::string path;
    while (path.size() + unit.size() <= kLongestLine - head.size() - tail.size()) path += unit;
    path.append(kLongestLine - head.size() - tail.size() - path.size(), 'x');
    return head + path + tail;
}

void Run(benchmark::State& state, const std::string& line)
{
    standin::SetCommandLine(line);
    for (auto _ : state) benchmark::DoNotOptimize(GetParameter(2));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

void SingleByte(benchmark::State& state)
{
    standin::Reset();
    Run(state, LongestLine("C:\\Program Files\\Common Files\\"));
}

void CodePage932(benchmark::State& state)
{
    standin::Reset();
    standin::UseCodePage932();
    // Double-byte characters, 0x5C (the backslash byte) among the trail bytes.
    Run(state, LongestLine("C:\\\x83\x5C\x83\x74\x83\x67\\\x95\x5C\\"));
}

// The same line as Windows keeps it, UTF-16, with a character that no ANSI
// code page holds in every path element: GetParameterW(2) walks it unit by
// unit.
void Utf16(benchmark::State& state)
{
    standin::Reset();
    const std::u16string line = standin::Utf16(LongestLine("C:\\\xF0\x9F\x93\x84 Files\\"));
    standin::SetWideCommandLine(line.substr(0, kLongestLine));
    for (auto _ : state) benchmark::DoNotOptimize(GetParameterW(2));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size() * 2));
}

}  // namespace

BENCHMARK(SingleByte)->Name("GetParameter(2)/32767-byte line/single-byte");
BENCHMARK(CodePage932)->Name("GetParameter(2)/32767-byte line/code page 932");
BENCHMARK(Utf16)->Name("GetParameterW(2)/UTF-16 line of up to 32767 units");
BENCHMARK_MAIN();
