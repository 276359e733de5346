// The Windows entry point of the GUI-subsystem program.
#include <windows.h>

#include "zapusk.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { ZapuskEntry(); }
