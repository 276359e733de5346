// Run by the batch files of the end-to-end tests, in their console: writes
// the states that its console's window takes (GetConsoleWindow), one line
// each as it changes, into the file named: hidden, minimized, maximized,
// normal, or none when the console has no window. It looks every 100 ms for
// six seconds, rewriting the file whole each time, and then adds a last line
// "end". A window may come up, and take its state, a moment after the batch
// file has begun to run. Each writing lands whole (Publish), also while the
// test reads the file; one that cannot land ends conwin with status 1, so
// that no state is lost unseen.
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

}  // namespace

int main()
{
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() < 2) return 2;
    const std::wstring path = Wide(arguments[1]);
    std::string states, last;
    for (int look = 0; look < 60; ++look) {
        const std::string state = State(GetConsoleWindow());
        if (state != last) {
            states += state + "\n";
            last = state;
            if (!Publish(path, states)) return 1;
        }
        Sleep(100);
    }
    return Publish(path, states + "end\n") ? 0 : 1;
}
