// Cutting the command line into parameters.
//
// The line is read as GetCommandLineA gives it and walked a character at a
// time with CharNextA, so a double-byte character is never split; or, when
// that ANSI copy is not faithful, as GetCommandLineW gives it, a UTF-16 code
// unit at a time (no half of a surrogate pair is a separator or a quote).
// The same rules for both; a character below is a byte or a code unit:
//
// * Characters 0x01 to 0x20 separate parameters; runs of them count as one.
//       a.txt \t max          -> [a.txt] [max]
// * A double quote opens a section that runs to the next double quote, or to
//   the end of the line; inside it separators are ordinary characters.
//       "a b"c                -> [a bc]
//       "a b max              -> [a b max]
// * Quoted and unquoted stretches with no separator between them join.
//       a"b c"d e             -> [ab cd] [e]
// * Double quotes never become part of a value, and a backslash is an
//   ordinary character.
//       "C:\dir\" max         -> [C:\dir\] [max]
//       "say ""hi"""          -> [say hi]
// * A pair of double quotes where a parameter would begin is dropped, so an
//   empty parameter cannot be given.
//       "" max                -> [max]
//       """"x y               -> [x] [y]
// * The first token is the program as started and is never a parameter.
//       C:\Program Files\ZAPUSK.EXE a.txt   -> [Files\ZAPUSK.EXE] [a.txt]
//
// Every line has a result: a parameter that is not there is empty, and an
// empty one is only ever followed by empty ones.
#include "params.h"

#include <windows.h>

#include <cstring>

#include "units.h"

namespace {

constexpr char kQuote = '"';
constexpr char kNul = '\0';
constexpr unsigned kLastSeparator = 0x20;
// GetModuleFileNameA's buffer, the classic MAX_PATH and its NUL.
constexpr DWORD kModulePathBuffer = 261;

// Blank, tab, CR, LF and every other control character.
template <typename Char>
bool IsSeparator(Char c)
{
    return Unit(c) != 0 && Unit(c) <= kLastSeparator;
}

template <typename Char>
bool IsQuote(Char c)
{
    return Unit(c) == static_cast<unsigned>(kQuote);
}

// A separator or the NUL at the end of the line ends a token.
template <typename Char>
bool EndsToken(Char c)
{
    return Unit(c) == 0 || IsSeparator(c);
}

// The next character: a double-byte one whole, in the ANSI code page; the
// next code unit, in UTF-16. Never past the NUL.
const char* Next(const char* p) { return CharNextA(p); }
const WCHAR* Next(const WCHAR* p) { return Unit(*p) == 0 ? p : p + 1; }

// Takes the character at `p` whole: adds its units to `count` and, when
// `out` is given, copies them to `out` at that offset. Returns the next one.
template <typename Char>
const Char* TakeCharacter(const Char* p, std::size_t& count, Char* out)
{
    const Char* next = Next(p);
    const std::size_t width = static_cast<std::size_t>(next - p);
    if (out != nullptr) std::memcpy(out + count, p, width * sizeof(Char));
    count += width;
    return next;
}

// Walks one token from its beginning and returns where it ended; counts
// its units, and copies them too when `out` is given.
template <typename Char>
const Char* WalkToken(const Char* p, std::size_t& count, Char* out)
{
    while (!EndsToken(*p)) {
        if (IsQuote(*p)) {
            // A quote opens a section that keeps separators, up to the next
            // quote or the end of the line; the quotes themselves are dropped.
            p = Next(p);
            while (Unit(*p) != 0 && !IsQuote(*p)) p = TakeCharacter(p, count, out);
            if (IsQuote(*p)) p = Next(p);
        } else {
            // Any other character is taken as it stands.
            p = TakeCharacter(p, count, out);
        }
    }
    return p;
}

// Parameter n, 1 and up, of `line`.
template <typename Char>
std::basic_string<Char> CutParameter(const Char* position, int n)
{
    // Token 0 is the program as started; token k is parameter k.
    for (int k = n;; --k) {
        std::basic_string<Char> value = TakeToken(position);
        if (k == 0) return value;
        // An empty token means the line is used up.
        if (value.empty()) return value;
    }
}

std::string ModulePath()
{
    char buffer[kModulePathBuffer];
    const DWORD reported = GetModuleFileNameA(nullptr, buffer, kModulePathBuffer);
    // A path too long for the buffer is cut to what fits and its NUL, and
    // the buffer's whole size is reported: the path ends at the first NUL
    // within what was reported, and never runs past the buffer.
    const std::size_t within = reported < kModulePathBuffer ? reported : kModulePathBuffer;
    const void* nul = std::memchr(buffer, kNul, within);
    return std::string(buffer, nul == nullptr ? within : static_cast<const char*>(nul) - buffer);
}

}  // namespace

template <typename Char>
std::basic_string<Char> TakeToken(const Char*& position)
{
    const Char* p = position;
    for (;;) {
        // Separators between tokens are skipped.
        while (IsSeparator(*p)) p = Next(p);
        // So is a pair of quotes where a token would begin.
        if (IsQuote(p[0]) && IsQuote(p[1])) {
            p += 2;
            continue;
        }
        break;
    }
    const Char* const begin = p;

    // Count, then copy: the value is sized once, before a unit goes in.
    std::size_t count = 0;
    WalkToken(begin, count, static_cast<Char*>(nullptr));
    std::basic_string<Char> value(count, Char());
    std::size_t copied = 0;
    position = WalkToken(begin, copied, value.data());
    return value;
}

template std::string TakeToken(const char*& position);
template WideString TakeToken(const WCHAR*& position);

std::string GetParameter(int n)
{
    if (n < 0) return std::string();
    if (n == 0) return ModulePath();
    return CutParameter(static_cast<const char*>(GetCommandLineA()), n);
}

WideString GetParameterW(int n)
{
    if (n <= 0) return WideString();
    return CutParameter(static_cast<const WCHAR*>(GetCommandLineW()), n);
}

bool CommandLineIsFaithful()
{
    const char* ansi = GetCommandLineA();
    const WCHAR* wide = GetCommandLineW();
    // The ANSI line read back into UTF-16, its NUL included, must give the
    // UTF-16 line unchanged. A byte the code page cannot read fails it too.
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, nullptr, 0);
    if (units <= 0) return false;
    WideString back(static_cast<std::size_t>(units), WCHAR());
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, back.data(), units) != units) return false;
    for (int i = 0; i < units; ++i) {
        if (back[i] != wide[i]) return false;
    }
    return true;
}
