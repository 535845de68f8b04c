// A Windows program that runs for the milliseconds its argument gives, for
// the tests that edit a running program carrying its data.
#include <stdlib.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main(int argc, char** argv) {
    Sleep(argc > 1 ? static_cast<DWORD>(atol(argv[1])) : 30000);
    return 0;
}
