// The about and help switches and the texts of their boxes.
#include <gtest/gtest.h>

#include "bytes.h"
#include "texts.h"
#include "zapusk.h"

namespace {

using standin::Null;
using standin::Number;
using standin::Text;

std::string Box(const std::string& text, const std::string& caption)
{
    return Listed({{"MessageBoxA", {Null(), Text(text), Text(caption), Number(0x40)}}});
}

TEST(Switches, OnlyAnExactParameterOneShowsABox)
{
    const std::string about = Box(Cp1251Fixture("about.txt"), "Copyright");
    const std::string help = Box(Cp1251Fixture("help.txt"), "ZAPUSK /?");
    struct Row {
        std::string line, box;
    };
    const Row rows[] = {
        {"ZAPUSK /c", about},
        {"ZAPUSK /?", help},
        {"ZAPUSK \"/c\"", about},
        {"ZAPUSK \"/?\"", help},
        {"ZAPUSK \"\" /c", about},
        // Later parameters are never looked at.
        {"ZAPUSK /c report.doc max", about},
        {"ZAPUSK /? /c", help},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RunEntry(row.line), 0u) << Shown(row.line);
        // One read of the line, for parameter 1: parameter 2 is never asked for.
        EXPECT_EQ(Listed(standin::Calls()), kEntryPrologue + "GetCommandLineA()\n" + row.box + "ExitProcess(0)\n")
            << "line [" << Shown(row.line) << "]";
    }
}

TEST(Switches, NearMissesShowNoBox)
{
    for (const std::string line : {"ZAPUSK /C", "ZAPUSK -?", "ZAPUSK /?x", "ZAPUSK \"/c \"",
                                   "ZAPUSK /help", "ZAPUSK /c/?", "ZAPUSK", "ZAPUSK report.doc /?"}) {
        EXPECT_EQ(RunEntry(line), 0u) << Shown(line);
        EXPECT_TRUE(standin::CallsNamed("MessageBoxA").empty()) << "line [" << Shown(line) << "]";
    }
}

TEST(Switches, TheTextsAreWindows1251LinesJoinedByCrLf)
{
    EXPECT_EQ(Shown(std::string(kAboutText)), Shown(Cp1251Fixture("about.txt")));
    EXPECT_EQ(Shown(std::string(kHelpText)), Shown(Cp1251Fixture("help.txt")));
    for (const std::string_view text : {kAboutText, kHelpText}) {
        const std::string bytes(text);
        EXPECT_EQ(bytes.find("  "), std::string::npos);
        EXPECT_EQ(bytes.find('\t'), std::string::npos);
        EXPECT_NE(bytes.back(), '\n');
        // Every LF comes after a CR, and every CR before an LF.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "at " << i;
            }
            if (bytes[i] == '\r') {
                EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "at " << i;
            }
        }
    }
    // The copyright sign is the single byte 0xA9, as Windows-1251 has it.
    EXPECT_NE(std::string(kAboutText).find("\xA9 "), std::string::npos);
    int lines = 1;
    for (char c : kHelpText) lines += c == '\n';
    EXPECT_EQ(lines, 23);
}

}  // namespace
