// What a program's start needs of the system it runs on, before its entry
// routine is called (startup.cpp): one side per system.
#ifndef BINDLE_PLATFORM_SYSTEM_START_H
#define BINDLE_PLATFORM_SYSTEM_START_H

// The name of the device that reads as empty and takes no writes, which
// stands in for a closed standard descriptor.
extern const char* const system_null_device;

// Readies the process: a limit on the size of files shows as a failed write
// instead of ending the program, and the console (where there is one) takes
// the programs' UTF-8. Gives the program's arguments in UTF-8 and their
// number in *argc: argv itself where the system hands them over so, else a
// vector that lives as long as the program.
char** system_start(int* argc, char** argv);

#endif
