// A second splitter, written from the cutting rules in another shape, for the
// fuzz target to hold the program's own against.
#pragma once

#include <string>
#include <vector>

// Bytes 0x01 to 0x20: blank, tab, CR, LF and the other control bytes.
bool IsSeparatorByte(unsigned char byte);

// Every token of `line` (token 0, the program as started, first), cut in
// one pass by a state machine. A double-byte code page is code page 932.
std::vector<std::string> ReferenceTokens(const std::string& line, bool doubleByte);

// The same for a line of UTF-16 code units.
std::vector<std::u16string> ReferenceTokens(const std::u16string& line);

// Whether every lead byte of `line` has a trail byte that code page 932
// allows after it; always so in a single-byte code page.
bool WellFormed(const std::string& line, bool doubleByte);

// Bytes 0x01 to 0x20 that stand inside double quotes: after an odd number
// of quote characters from the start of the line.
std::size_t QuotedSeparators(const std::string& line, bool doubleByte);
