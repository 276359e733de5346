/* The program that every launcher is asked to open: it tells the benchmark
 * driver that it was started, through a named event, and ends. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    HANDLE opened = OpenEventA(EVENT_MODIFY_STATE, FALSE, "zapusk-bench-opened");
    (void)instance, (void)previous, (void)line, (void)show;
    if (opened != NULL) SetEvent(opened);
    return 0;
}
