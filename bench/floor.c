/* The floor: the least a launcher can do. It hands its first argument to
 * the shell to open, hidden, and ends; zapusk is measured against it. */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    (void)instance, (void)previous, (void)line, (void)show;
    ShellExecuteA(NULL, "open", __argv[1], NULL, NULL, SW_HIDE);
    ExitProcess(0);
}
