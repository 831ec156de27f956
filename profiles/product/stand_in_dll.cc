// A stand-in for one of the shared libraries the first product places into
// the system folder: it loads, answers its own name and does nothing else.
// STAND_IN_NAME comes from the build.

#include <windows.h>

extern "C" __declspec(dllexport) const char* StandInName() {
  return STAND_IN_NAME;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
