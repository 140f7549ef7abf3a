// A program of its own: main() from the layer must hand WinMain an instance,
// no previous instance, the arguments as one command line and the default
// show state. The exit code says which of them was wrong.
#include <cstring>

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  if (!instance || previous) return 2;
  if (std::strcmp(commandLine, "alpha beta") != 0) return 3;
  if (show != SW_SHOWDEFAULT) return 4;
  return 0;
}
