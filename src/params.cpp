// Cutting the command line into parameters.
//
// The line is read as GetCommandLineA gives it and walked a character at a
// time with CharNextA, so a double-byte character is never split. The rules:
//
// * Bytes 0x01 to 0x20 separate parameters; runs of them count as one.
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

namespace {

constexpr char kQuote = '"';
constexpr char kNul = '\0';
// GetModuleFileNameA's buffer, the classic MAX_PATH and its NUL.
constexpr DWORD kModulePathBuffer = 261;

// Blank, tab, CR, LF and every other control byte.
bool IsSeparator(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x01 && byte <= 0x20;
}

// A separator or the NUL at the end of the line ends a token.
bool EndsToken(char c) { return c == kNul || IsSeparator(c); }

// Takes the character at `p` whole: adds its bytes to `count` and, when
// `out` is given, copies them to `out` at that offset. Returns the next one.
const char* TakeCharacter(const char* p, std::size_t& count, char* out)
{
    const char* next = CharNextA(p);
    const std::size_t width = static_cast<std::size_t>(next - p);
    if (out != nullptr) std::memcpy(out + count, p, width);
    count += width;
    return next;
}

// Walks one token from its beginning and returns where it ended; counts
// its bytes, and copies them too when `out` is given.
const char* WalkToken(const char* p, std::size_t& count, char* out)
{
    while (!EndsToken(*p)) {
        if (*p == kQuote) {
            // A quote opens a section that keeps separators, up to the next
            // quote or the end of the line; the quotes themselves are dropped.
            p = CharNextA(p);
            while (*p != kNul && *p != kQuote) p = TakeCharacter(p, count, out);
            if (*p == kQuote) p = CharNextA(p);
        } else {
            // Any other character is taken as it stands.
            p = TakeCharacter(p, count, out);
        }
    }
    return p;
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

std::string TakeToken(const char*& position)
{
    const char* p = position;
    for (;;) {
        // Separators between tokens are skipped.
        while (IsSeparator(*p)) p = CharNextA(p);
        // So is a pair of quotes where a token would begin.
        if (p[0] == kQuote && p[1] == kQuote) {
            p += 2;
            continue;
        }
        break;
    }
    const char* const begin = p;

    // Count, then copy: the value is sized once, before a byte goes in.
    std::size_t count = 0;
    WalkToken(begin, count, nullptr);
    std::string value(count, kNul);
    std::size_t copied = 0;
    position = WalkToken(begin, copied, value.data());
    return value;
}

std::string GetParameter(int n)
{
    if (n < 0) return std::string();
    if (n == 0) return ModulePath();
    const char* position = GetCommandLineA();
    // Token 0 is the program as started; token k is parameter k.
    for (int k = n;; --k) {
        std::string value = TakeToken(position);
        if (k == 0) return value;
        // An empty token means the line is used up.
        if (value.empty()) return value;
    }
}
