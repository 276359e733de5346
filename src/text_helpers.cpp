// The two string helpers that the launch path applies to its parameters.
// Both work on single units, bytes or UTF-16 code units: no code page or
// locale is consulted, and only the ASCII letters change case.
#include "text_helpers.h"

#include <windows.h>

#include "units.h"

namespace {

constexpr unsigned kQuote = '"';
constexpr unsigned kLowerA = 0x61;
constexpr unsigned kLowerZ = 0x7A;
constexpr unsigned kCaseDistance = 0x20;

bool IsLowerAscii(unsigned unit) { return unit >= kLowerA && unit <= kLowerZ; }

}  // namespace

template <typename Char>
std::basic_string<Char> StripQuotes(const std::basic_string<Char>& text)
{
    const std::size_t n = text.size();
    // One outermost pair, and only one; a lone quote is no pair.
    if (n >= 2 && Unit(text.front()) == kQuote && Unit(text.back()) == kQuote)
        return std::basic_string<Char>(text.data() + 1, n - 2);
    return text;
}

template <typename Char>
std::basic_string<Char> UpperCaseAscii(const std::basic_string<Char>& text)
{
    std::basic_string<Char> result(text.size(), Char());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned unit = Unit(text[i]);
        result[i] = static_cast<Char>(IsLowerAscii(unit) ? unit - kCaseDistance : unit);
    }
    return result;
}

template std::string StripQuotes(const std::string& text);
template std::basic_string<WCHAR> StripQuotes(const std::basic_string<WCHAR>& text);
template std::string UpperCaseAscii(const std::string& text);
template std::basic_string<WCHAR> UpperCaseAscii(const std::basic_string<WCHAR>& text);
