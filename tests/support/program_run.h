// An entry routine of the product run inside this process, for the tests
// and the fuzz targets alike: the system-call table put back afterwards,
// standard output captured, the key waits answered at once and the exit
// routine replaced by one that goes back to the caller (by a jump, never an
// exception: the product is built without them). Needs the product
// (the system-call table, the console, the start-up layer), which the
// program that uses it links.
#ifndef BINDLE_TESTS_PROGRAM_RUN_H
#define BINDLE_TESTS_PROGRAM_RUN_H

#include <string>

#include "system_calls.h"

namespace testing_support {

// Puts the whole system-call table back as it was when the object was made.
class SystemCallsGuard {
public:
    SystemCallsGuard() : saved_(system_calls) {}
    ~SystemCallsGuard() { system_calls = saved_; }

private:
    SystemCalls saved_;
};

// What the program wrote to standard output while the object lived.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    // Everything written so far (pending output is flushed first).
    std::string text();

private:
    decltype(SystemCalls::console_write) saved_;
};

// The outcome of running an entry routine in this process.
struct ProgramRun {
    int exit_code;      // what the routine returned, or gave the exit routine
    bool exited_early;  // through the exit routine rather than by returning
    std::string output;
    int keys_waited;
};

// Runs an entry routine with the given command tail (bytes as they are, at
// most 255), a keyboard that answers at once and counts the waits (calling
// `on_key` first, if given), and standard output captured.
ProgramRun run_program(int (*entry)(void), const std::string& tail, void (*on_key)(void) = nullptr);

}  // namespace testing_support

#endif
