// StripQuotes and UpperCaseAscii, byte for byte.
#include <gtest/gtest.h>

#include "bytes.h"
#include "text_helpers.h"

namespace {

struct Row {
    std::string argument, result;
};

TEST(TextHelpers, StripQuotesTakesOffOneEnclosingPair)
{
    const Row rows[] = {
        {"", ""},
        {"\"", "\""},
        {"\"\"", ""},
        {"\"\"\"", "\""},
        {"\"abc", "\"abc"},
        {"abc\"", "abc\""},
        {"\"a\"b\"", "a\"b"},
        {"\"\"abc\"\"", "\"abc\""},
        {"\"  \"", "  "},
        {"   ", "   "},
        {" \"abc\"", " \"abc\""},
        {"\"abc\" ", "\"abc\" "},
        {"\"C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.doc\"",
         "C:\\\xCC\xEE\xE8 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xFB\\\xEE\xF2\xF7\xB8\xF2.doc"},
        {std::string("\"a\0b\"", 5), std::string("a\0b", 3)},
    };
    for (const Row& row : rows) {
        // A variable the helper could change, were it to cast away const.
        std::string argument = row.argument;
        EXPECT_EQ(StripQuotes(argument), row.result) << "argument [" << Shown(row.argument) << "]";
        EXPECT_EQ(argument, row.argument) << "the argument must stay unchanged";
    }
}

TEST(TextHelpers, UpperCaseAsciiChangesOnlyTheLettersAToZ)
{
    const Row rows[] = {
        {"", ""},
        {"min", "MIN"},
        {"Max", "MAX"},
        {"hIdE", "HIDE"},
        {"norm", "NORM"},
        {"a1-b_z", "A1-B_Z"},
        {"\x60\x61\x7A\x7B", "\x60\x41\x5A\x7B"},
        // макс and МАХ in Windows-1251 stay as typed.
        {"\xEC\xE0\xEA\xF1", "\xEC\xE0\xEA\xF1"},
        {"\xCC\xC0\xD5", "\xCC\xC0\xD5"},
        {std::string("MAx\0x", 5), std::string("MAX\0X", 5)},
        // A trail byte of a double-byte character is just a byte here.
        {"\x83t", "\x83T"},
    };
    for (const Row& row : rows) {
        // A variable the helper could change, were it to cast away const.
        std::string argument = row.argument;
        EXPECT_EQ(UpperCaseAscii(argument), row.result) << "argument [" << Shown(row.argument) << "]";
        EXPECT_EQ(argument, row.argument) << "the argument must stay unchanged";
    }

    // Every byte value: only 0x61 to 0x7A move, by 0x20.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string upper = UpperCaseAscii(all);
    ASSERT_EQ(upper.size(), all.size());
    for (int b = 0; b < 256; ++b) {
        const int expected = b >= 0x61 && b <= 0x7A ? b - 0x20 : b;
        EXPECT_EQ(static_cast<unsigned char>(upper[b]), expected) << "byte " << b;
    }
}

}  // namespace
