// The cutting rules as a one-pass state machine over characters.
//
//   state         character        next state     action
//   kBetween      separator        kBetween
//   kBetween      quote            kOpened
//   kBetween      other            kPlain         take it
//   kOpened       quote            kBetween       (an empty pair is dropped)
//   kOpened       any other        kQuoted        take it
//   kPlain        separator        kBetween       end the token
//   kPlain        quote            kQuoted
//   kPlain        other            kPlain         take it
//   kQuoted       quote            kPlain
//   kQuoted       any other        kQuoted        take it
//   end of line in kPlain or kQuoted ends the token.
#include "reference.h"

namespace {

enum State { kBetween, kOpened, kPlain, kQuoted };

bool IsLead(unsigned char byte, bool doubleByte)
{
    return doubleByte && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

bool IsTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// The width of the character at `i`: a lead byte and the byte after it are
// one character, unless the line ends first; a UTF-16 code unit is one.
std::size_t Width(const std::string& line, std::size_t i, bool doubleByte)
{
    return IsLead(static_cast<unsigned char>(line[i]), doubleByte) && i + 1 < line.size() ? 2 : 1;
}
std::size_t Width(const std::u16string&, std::size_t, bool) { return 1; }

unsigned Unit(char c) { return static_cast<unsigned char>(c); }
unsigned Unit(char16_t c) { return c; }

template <typename Text>
std::vector<Text> Tokens(const Text& line, bool doubleByte)
{
    std::vector<Text> tokens;
    Text token;
    State state = kBetween;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t width = Width(line, i, doubleByte);
        const Text character = line.substr(i, width);
        const bool quote = width == 1 && Unit(character[0]) == '"';
        const bool separator = width == 1 && Unit(character[0]) >= 0x01 && Unit(character[0]) <= 0x20;
        i += width;
        switch (state) {
        case kBetween:
            if (quote) state = kOpened;
            else if (!separator) token += character, state = kPlain;
            break;
        case kOpened:
            if (quote) state = kBetween;
            else token += character, state = kQuoted;
            break;
        case kPlain:
            if (separator) tokens.push_back(token), token.clear(), state = kBetween;
            else if (quote) state = kQuoted;
            else token += character;
            break;
        case kQuoted:
            if (quote) state = kPlain;
            else token += character;
            break;
        }
    }
    if (state == kPlain || state == kQuoted) tokens.push_back(token);
    return tokens;
}

}  // namespace

bool IsSeparatorByte(unsigned char byte) { return byte >= 0x01 && byte <= 0x20; }

std::vector<std::string> ReferenceTokens(const std::string& line, bool doubleByte) { return Tokens(line, doubleByte); }

std::vector<std::u16string> ReferenceTokens(const std::u16string& line) { return Tokens(line, false); }

bool WellFormed(const std::string& line, bool doubleByte)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!IsLead(static_cast<unsigned char>(line[i]), doubleByte)) continue;
        if (i + 1 >= line.size() || !IsTrail(static_cast<unsigned char>(line[i + 1]))) return false;
        ++i;
    }
    return true;
}

std::size_t QuotedSeparators(const std::string& line, bool doubleByte)
{
    std::size_t count = 0;
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); i += Width(line, i, doubleByte)) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        if (byte == '"') inside = !inside;
        else if (inside && IsSeparatorByte(byte)) ++count;
    }
    return count;
}
