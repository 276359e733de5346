// Fuzzes the command-line splitter. The first input byte picks the code page
// (even: single-byte, 1251; odd: code page 932); the bytes after it, up to a
// NUL, are the command line. Every parameter is held against the reference
// splitter, and the rules' invariants are checked on the program's own
// results:
// * no value holds a NUL, nor, in well-formed text, a double quote;
// * in well-formed text, separators reach the values only from inside
//   double quotes, all of them;
// * no parameter is empty while a later one is not;
// * asking for a parameter twice gives the same value.
// Then the UTF-16 cut:
// * where the code page reads the whole line (a faithful line), cutting the
//   UTF-16 line gives the byte parameters, converted;
// * the same bytes taken as UTF-16 code units, two by two, are a line that
//   the UTF-16 cut holds against the reference's.
// A failed check prints the line, the index, the expected and the actual
// value, and aborts, so that libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "params.h"
#include "reference.h"
#include "standin.h"

namespace {

// A byte as \xNN, a UTF-16 code unit as \uNNNN, printable ASCII as itself.
std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char byte : bytes) {
        char hex[8];
        if (byte >= 0x21 && byte < 0x7F && byte != '\\') out.push_back(static_cast<char>(byte));
        else std::snprintf(hex, sizeof hex, "\\x%02X", byte), out += hex;
    }
    return out;
}

std::string Printable(const std::u16string& units)
{
    std::string out;
    for (char16_t unit : units) {
        char hex[12];
        if (unit >= 0x21 && unit < 0x7F && unit != '\\') out.push_back(static_cast<char>(unit));
        else std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(unit)), out += hex;
    }
    return out;
}

// The line decides whether bytes or UTF-16 are printed.
template <typename Text>
void Require(bool ok, const char* what, const Text& line, int index, const std::type_identity_t<Text>& expected,
             const std::type_identity_t<Text>& actual)
{
    if (ok) return;
    std::fprintf(stderr, "%s\n  line     [%s]\n  index    %d\n  expected [%s]\n  actual   [%s]\n", what,
                 Printable(line).c_str(), index, Printable(expected).c_str(), Printable(actual).c_str());
    std::abort();
}

// A byte string read in the code page, as UTF-16.
std::u16string Read(const std::string& bytes)
{
    std::u16string units(bytes.size(), u'\0');
    units.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), units.data(),
                            static_cast<int>(units.size()))));
    return units;
}

// The line as UTF-16 and its byte parameters, converted, against the UTF-16
// cut.
void CheckFaithfulLine(int last)
{
    if (!CommandLineIsFaithful()) return;
    const std::u16string wide = GetCommandLineW();
    for (int k = 1; k <= last; ++k) {
        const std::u16string expected = Read(GetParameter(k));
        Require(GetParameterW(k) == expected, "differs from the byte cut", wide, k, expected, GetParameterW(k));
    }
}

// The input's bytes as UTF-16 code units, up to a NUL unit, against the
// reference.
void CheckUtf16Line(const std::uint8_t* data, std::size_t size)
{
    std::u16string line;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        line.push_back(unit);
    }
    standin::SetWideCommandLine(line);
    const std::vector<std::u16string> expected = ReferenceTokens(line);
    const int last = static_cast<int>(expected.size()) + 1;
    std::u16string previous = u"x";
    for (int k = 1; k <= last; ++k) {
        const std::u16string value = GetParameterW(k);
        const std::u16string wanted = k < static_cast<int>(expected.size()) ? expected[k] : std::u16string();
        Require(value == wanted, "differs from the reference", line, k, wanted, value);
        Require(value.find(u'\0') == std::u16string::npos && value.find(u'"') == std::u16string::npos,
                "holds a NUL or a double quote", line, k, u"", value);
        Require(!previous.empty() || value.empty(), "follows an empty parameter", line, k, u"", value);
        previous = value;
    }
}

std::size_t CountSeparators(const std::string& value)
{
    std::size_t count = 0;
    for (unsigned char byte : value) count += IsSeparatorByte(byte);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const bool doubleByte = (data[0] & 1) != 0;
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    // GetCommandLineA gives a NUL-ended line.
    line = line.substr(0, line.find('\0'));

    standin::Reset();
    if (doubleByte) standin::UseCodePage932();
    standin::SetCommandLine(line);
    const bool wellFormed = WellFormed(line, doubleByte);
    const std::vector<std::string> expected = ReferenceTokens(line, doubleByte);

    // Parameters 1 and up, one past the last the reference finds and more.
    const int last = static_cast<int>(expected.size()) + 1;
    std::string previous = "x";
    for (int k = 1; k <= last; ++k) {
        const std::string value = GetParameter(k);
        const std::string wanted = k < static_cast<int>(expected.size()) ? expected[k] : std::string();
        Require(value == wanted, "differs from the reference", line, k, wanted, value);
        Require(GetParameter(k) == value, "asked twice, differs", line, k, value, GetParameter(k));
        Require(value.find('\0') == std::string::npos, "holds a NUL", line, k, "", value);
        Require(!wellFormed || value.find('"') == std::string::npos, "holds a double quote", line, k, "", value);
        Require(!previous.empty() || value.empty(), "follows an empty parameter", line, k, "", value);
        previous = value;
    }
    Require(GetParameter(static_cast<int>(line.size()) + 2).empty(), "a parameter past the line", line,
            static_cast<int>(line.size()) + 2, "", GetParameter(static_cast<int>(line.size()) + 2));

    // Every token the splitter cuts, token 0 included: the separators in them
    // are exactly those that stand inside double quotes.
    if (wellFormed) {
        const char* position = line.c_str();
        std::size_t separators = 0;
        for (std::string token = TakeToken(position); !token.empty(); token = TakeToken(position))
            separators += CountSeparators(token);
        const std::size_t quoted = QuotedSeparators(line, doubleByte);
        Require(separators == quoted, "separators in the values", line, -1, std::to_string(quoted),
                std::to_string(separators));
    }

    CheckFaithfulLine(last);
    CheckUtf16Line(data + 1, size - 1);
    return 0;
}
