// The end of a program by a signal that asks it to stop: SIGINT (Ctrl-C),
// SIGTERM, SIGHUP and SIGQUIT.
//
// The program then first undoes what would otherwise outlive it: the file
// named by signal_cleanup_file (signal_cleanup.h) is removed and the terminal
// is put back (terminal.h). It then ends as that signal ends a program, so
// that whoever started it sees the signal, not an exit code.
#ifndef BINDLE_PLATFORM_FATAL_SIGNALS_H
#define BINDLE_PLATFORM_FATAL_SIGNALS_H

// Installs the handlers; a second call does nothing. A signal that the
// program was started with ignored (as nohup starts it for SIGHUP) stays
// ignored.
void fatal_signals_install(void);

#endif
