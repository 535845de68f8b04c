// The POSIX signals that ask a program to stop: the requests that
// `hold_signals` (system_calls.h) holds back and whose ending the platform
// cleans up after. For the POSIX side alone.
#ifndef BINDLE_PLATFORM_SYSTEM_STOP_SIGNALS_H
#define BINDLE_PLATFORM_SYSTEM_STOP_SIGNALS_H

#include <signal.h>

inline constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

#endif
