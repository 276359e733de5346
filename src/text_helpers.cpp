// The two byte-string helpers that the launch path applies to its parameters.
// Both work on single bytes: no code page or locale is consulted.
#include "text_helpers.h"

namespace {

constexpr char kQuote = '"';
constexpr unsigned char kLowerA = 0x61;
constexpr unsigned char kLowerZ = 0x7A;
constexpr unsigned char kCaseDistance = 0x20;

bool IsLowerAscii(unsigned char byte) { return byte >= kLowerA && byte <= kLowerZ; }

}  // namespace

std::string StripQuotes(const std::string& text)
{
    const std::size_t n = text.size();
    // One outermost pair, and only one; a lone quote is no pair.
    if (n >= 2 && text.front() == kQuote && text.back() == kQuote) return text.substr(1, n - 2);
    return text;
}

std::string UpperCaseAscii(const std::string& text)
{
    std::string result(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        result[i] = static_cast<char>(IsLowerAscii(byte) ? byte - kCaseDistance : byte);
    }
    return result;
}
