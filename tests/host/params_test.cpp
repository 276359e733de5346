// Cutting the command line: whole lines in, parameters 1 to 3 out.
#include <gtest/gtest.h>

#include "bytes.h"
#include "params.h"

namespace {

struct Row {
    std::string line;
    std::string first, second, third;
};

void ExpectCut(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        standin::SetCommandLine(row.line);
        const std::string expected[] = {row.first, row.second, row.third};
        for (int n = 1; n <= 3; ++n) {
            const std::string actual = GetParameter(n);
            EXPECT_EQ(actual, expected[n - 1])
                << "line [" << Shown(row.line) << "] parameter " << n << ": expected ["
                << Shown(expected[n - 1]) << "], got [" << Shown(actual) << "]";
        }
    }
}

class Params : public ::testing::Test {
protected:
    void SetUp() override { standin::Reset(); }
};

TEST_F(Params, SeparatorsSplitAndRunsCountAsOne)
{
    ExpectCut({
        {"ZAPUSK", "", "", ""},
        {"", "", "", ""},
        {"ZAPUSK \t  \t ", "", "", ""},
        {" \t ZAPUSK \t a.txt  \t max \t ", "a.txt", "max", ""},
        {"ZAPUSK run.bat HIDE extra words", "run.bat", "HIDE", "extra"},
        // Every control byte separates, not only blank and tab.
        {"ZAPUSK a\x01" "b\x1F" "c\r\nd", "a", "b", "c"},
        // 0x7F, the no-break space 0xA0 and Cyrillic letters are ordinary.
        {"ZAPUSK a\x7F" "b c\xA0" "d", "a\x7F" "b", "c\xA0" "d", ""},
        {"ZAPUSK \xEE\xF2\xF7\xB8\xF2.doc \xEC\xE0\xEA\xF1", "\xEE\xF2\xF7\xB8\xF2.doc",
         "\xEC\xE0\xEA\xF1", ""},
    });
}

TEST_F(Params, QuotedSectionsKeepSeparatorsAndLoseTheirQuotes)
{
    ExpectCut({
        {"ZAPUSK \"a b\"c", "a bc", "", ""},
        {"ZAPUSK a\"b c\"d e", "ab cd", "e", ""},
        {"ZAPUSK \"a\x01\tb\r\" c", "a\x01\tb\r", "c", ""},
        {"ZAPUSK \"a\"\" b\"", "a b", "", ""},
        {"ZAPUSK \"say \"\"hi\"\"\"", "say hi", "", ""},
        // A backslash is an ordinary character, before a quote too.
        {"ZAPUSK \"C:\\dir\\\" max", "C:\\dir\\", "max", ""},
        {"ZAPUSK \"C:\\Program Files\\tool.exe\" max", "C:\\Program Files\\tool.exe", "max", ""},
        {"ZAPUSK C:\\Program Files\\tool.exe max", "C:\\Program", "Files\\tool.exe", "max"},
    });
}

TEST_F(Params, AnUnterminatedQuoteRunsToTheEndOfTheLine)
{
    ExpectCut({
        {"ZAPUSK \"a b max", "a b max", "", ""},
        {"ZAPUSK \"a b  \t ", "a b  \t ", "", ""},
        {"ZAPUSK x \"", "x", "", ""},
        {"ZAPUSK x \" ", "x", " ", ""},
        {"ZAPUSK \"", "", "", ""},
    });
}

TEST_F(Params, PairsOfQuotesWhereAParameterWouldBeginAreDropped)
{
    ExpectCut({
        {"ZAPUSK \"\" max", "max", "", ""},
        {"ZAPUSK \"\"", "", "", ""},
        {"ZAPUSK \"\"\"\"", "", "", ""},
        {"ZAPUSK \"\" \t \"\" x", "x", "", ""},
        {"ZAPUSK \"\"\"\"x y", "x", "y", ""},
        {"ZAPUSK \"\"\"x\"", "x", "", ""},
        {"ZAPUSK a \"\" b", "a", "b", ""},
        {"ZAPUSK a \"\"", "a", "", ""},
        // Inside a token a pair is an empty section and joins what is around it.
        {"ZAPUSK a\"\"b", "ab", "", ""},
    });
}

TEST_F(Params, TheFirstTokenIsTheProgramAsStarted)
{
    ExpectCut({
        {"\"C:\\Program Files\\ZAPUSK.EXE\" a.txt", "a.txt", "", ""},
        {"C:\\Program Files\\ZAPUSK.EXE a.txt", "Files\\ZAPUSK.EXE", "a.txt", ""},
        {"\"C:\\My Tools\\z.exe\"a.txt max", "max", "", ""},
        // The starting process left the program's name out of the line.
        {"a.txt max", "max", "", ""},
    });
}

TEST_F(Params, DoubleByteCharactersAreSteppedWhole)
{
    standin::UseCodePage932();
    ExpectCut({
        // ファイル.txt in code page 932, quoted, then the mode word.
        {"ZAPUSK \"\x83t\x83@\x83" "C\x83\x8B.txt\" max", "\x83t\x83@\x83" "C\x83\x8B.txt", "max", ""},
        // 表 ends in 0x5C, the backslash; it stays one character.
        {"ZAPUSK C:\\\x95\\\\a.txt min", "C:\\\x95\\\\a.txt", "min", ""},
        // A lead byte takes the next byte along, even a blank or a quote.
        {"ZAPUSK \x81 x y", "\x81 x", "y", ""},
        {"ZAPUSK \"\x81\" x", "\x81\" x", "", ""},
        // A lead byte at the very end is one byte wide.
        {"ZAPUSK a\x81", "a\x81", "", ""},
    });
    // The same bytes in a single-byte code page are cut at the blank.
    standin::UseCodePage(1251);
    ExpectCut({{"ZAPUSK \x81 x y", "\x81", "x", "y"}});
}

TEST_F(Params, AbsentParametersAreEmptyAndAnswersDoNotChange)
{
    standin::SetCommandLine("ZAPUSK one \"two 2\" three");
    EXPECT_EQ(GetParameter(4), "");
    EXPECT_EQ(GetParameter(1000), "");
    EXPECT_EQ(GetParameter(-1), "");
    EXPECT_EQ(GetParameter(2), "two 2");
    EXPECT_EQ(GetParameter(2), "two 2");
    EXPECT_EQ(GetParameter(3), "three");
}

TEST_F(Params, EveryRequestReadsTheLineAfresh)
{
    standin::SetCommandLine("ZAPUSK a b");
    GetParameter(1);
    GetParameter(2);
    GetParameter(1);
    EXPECT_EQ(standin::CallsNamed("GetCommandLineA").size(), 3u);
    // The line is only read: nothing is left changed in it.
    standin::SetCommandLine("ZAPUSK \"a b\"");
    EXPECT_EQ(GetParameter(1), "a b");
    EXPECT_STREQ(GetCommandLineA(), "ZAPUSK \"a b\"");
}

TEST_F(Params, TakeTokenStopsAtTheByteThatEndedTheToken)
{
    const char line[] = "\"\" ab\"c d\"e\tf \"";
    const char* position = line;
    EXPECT_EQ(TakeToken(position), "abc de");
    EXPECT_EQ(position - line, 11) << "should stop at the tab";
    EXPECT_EQ(TakeToken(position), "f");
    EXPECT_EQ(TakeToken(position), "");
    EXPECT_EQ(*position, '\0');
    EXPECT_EQ(TakeToken(position), "");
    EXPECT_EQ(*position, '\0');
}

TEST_F(Params, ParameterZeroIsTheModulePath)
{
    standin::SetCommandLine("zapusk a.txt");
    standin::SetModulePath("C:\\Tools\\\xD1\xEB\xF3\xE6\xE5\xE1\xED\xFB\xE5\\ZAPUSK.EXE");
    EXPECT_EQ(GetParameter(0), "C:\\Tools\\\xD1\xEB\xF3\xE6\xE5\xE1\xED\xFB\xE5\\ZAPUSK.EXE");
    EXPECT_EQ(Listed(standin::Calls()), "GetModuleFileNameA(null, 261)\n")
        << "the command line is not read for parameter 0";

    standin::SetModulePath("");
    EXPECT_EQ(GetParameter(0), "") << "a failed call gives an empty parameter 0";

    // Paths around the buffer's 261 bytes: one that fits with its NUL is
    // taken whole; a longer one is cut by the call to 260 bytes and a NUL,
    // with 261 reported, and the value ends before that NUL.
    for (const std::size_t length : {259u, 260u, 261u, 300u}) {
        const std::string path = "C:\\" + std::string(length - 3, 'p');
        standin::SetModulePath(path);
        const std::string value = GetParameter(0);
        EXPECT_EQ(value, path.substr(0, 260)) << "a path of " << length << " bytes gave " << value.size();
    }
}

}  // namespace
