// Between the terminal's shared routines (terminal_routines.cpp) and each
// system's terminal file.
#ifndef BINDLE_PLATFORM_TERMINAL_SYSTEM_H
#define BINDLE_PLATFORM_TERMINAL_SYSTEM_H

// Makes terminal_restore run when the program returns or exits; once, however
// often it is called.
void terminal_install_guards(void);

// Each system's: puts back what its terminal changed beyond the input mode,
// after the screen's own routine has run (the console's output mode on
// Windows; nothing on POSIX).
void terminal_system_restore(void);

#endif
