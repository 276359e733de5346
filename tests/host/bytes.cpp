#include "bytes.h"

#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "zapusk.h"

std::string Shown(const std::string& bytes)
{
    std::string shown;
    for (unsigned char byte : bytes) {
        // A backslash is escaped too, as \x5C, so it cannot be mistaken for the start of an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown.push_back(static_cast<char>(byte));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

unsigned RunEntry(const std::string& line)
{
    standin::Reset();
    standin::SetCommandLine(line);
    return RunPreparedEntry();
}

unsigned RunPreparedEntry()
{
    // ZapuskEntry never returns: the status arrives as the exception thrown for the process's end,
    // so no return follows the try.
    try {
        ZapuskEntry();
    } catch (const standin::ProcessExit& exit) {
        return exit.status;
    }
}

std::string Listed(const std::vector<standin::Call>& calls)
{
    std::string listed;
    for (const standin::Call& call : calls) {
        listed += call.name + "(";
        for (std::size_t i = 0; i < call.args.size(); ++i)
            listed += (i == 0 ? "" : ", ") + Shown(call.args[i]);
        listed += ")\n";
    }
    return listed;
}

std::string Cp1251(const std::string& utf8)
{
    iconv_t converter = iconv_open("CP1251", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1251 in iconv");
    std::string in = utf8;
    // A CP1251 character is one byte and takes at least one in UTF-8, so the input's size is room
    // enough.
    std::string out(in.size(), '\0');
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible: " + utf8);
    out.resize(out.size() - toLeft);
    return out;
}

std::string Cp1251Fixture(const std::string& name)
{
    std::ifstream file(std::string(ZAPUSK_FIXTURES) + "/" + name, std::ios::binary);
    if (!file) throw std::runtime_error("no fixture " + name);
    std::ostringstream text;
    text << file.rdbuf();
    std::string lines = text.str();
    // Only one final line feed is dropped: "a\nb\n" becomes "a\r\nb".
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    std::string joined;
    for (char c : lines) joined += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return Cp1251(joined);
}
