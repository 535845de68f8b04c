// The POSIX signals that ask a program to stop: the requests that
// `hold_signals` (system_calls.h) holds back and whose ending the platform
// cleans up after. For the POSIX side alone.
#ifndef BINDLE_PLATFORM_SYSTEM_STOP_SIGNALS_H
#define BINDLE_PLATFORM_SYSTEM_STOP_SIGNALS_H

#include <signal.h>

inline namespace bindle_internal {

// A constant of each file that names it, so that it is no symbol of the
// reader library.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace bindle_internal

#endif
