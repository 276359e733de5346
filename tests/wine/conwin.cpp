// Run by the batch files of the end-to-end tests, in their console: writes
// the states that its console's window takes (GetConsoleWindow), one line
// each as it changes, into the file named: hidden, minimized, maximized,
// normal, or none when the console has no window. It looks every 100 ms for
// six seconds, rewriting the file whole each time, and then adds a last line
// "end". A window may come up, and take its state, a moment after the batch
// file has begun to run.
//
// Usage: conwin FILE
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

std::string State(HWND console)
{
    if (console == nullptr) return "none";
    if (!IsWindowVisible(console)) return "hidden";
    if (IsIconic(console)) return "minimized";
    if (IsZoomed(console)) return "maximized";
    return "normal";
}

// Written aside, then renamed, so that a reader never sees half of it.
void Publish(const std::string& path, const std::string& bytes)
{
    WriteAll(path + ".partial", bytes);
    MoveFileExW(Wide(path + ".partial").c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main()
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 2) return 2;
    const std::string& path = arguments[1];
    std::string states, last;
    for (int look = 0; look < 60; ++look) {
        const std::string state = State(GetConsoleWindow());
        if (state != last) {
            states += state + "\n";
            last = state;
            Publish(path, states);
        }
        Sleep(100);
    }
    Publish(path, states + "end\n");
    return 0;
}
