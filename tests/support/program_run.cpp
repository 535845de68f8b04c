/*
 * Runs an entry routine in this process by swapping entries of the system-call table for functions
 * that work on variables of this file. Those variables are shared, so captures and runs must not
 * overlap.
 */
#include "program_run.h"

#include "console.h"
#include "startup.h"

namespace testing_support {

namespace {

std::string captured;

ssize_t capture_console(const void* buffer, size_t count) {
    captured.append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
}

int keys_waited = 0;
void (*key_observer)(void) = nullptr;

int scripted_key() {
    ++keys_waited;
    if (key_observer) key_observer();
    return ' ';
}

[[noreturn]] void exit_to_caller(int code) { throw ProgramExit{code}; }

}  // namespace

CapturedOutput::CapturedOutput() : saved_(system_calls.console_write) {
    // Text still pending goes to the old writer first; flushed later, it would count as captured.
    console_flush();
    captured.clear();
    system_calls.console_write = capture_console;
}

CapturedOutput::~CapturedOutput() {
    console_flush();
    system_calls.console_write = saved_;
}

std::string CapturedOutput::text() {
    console_flush();
    return captured;
}

ProgramRun run_program(int (*entry)(void), const std::string& tail, void (*on_key)(void)) {
    // Made before the capture and so destroyed after it: the table goes back once the last flush
    // is done.
    SystemCallsGuard guard;
    CapturedOutput output;
    keys_waited = 0;
    key_observer = on_key;
    system_calls.wait_key = scripted_key;
    system_calls.exit = exit_to_caller;
    platform_set_command_tail(tail.data(), tail.size());
    ProgramRun run{};
    try {
        // An early exit arrives here as a ProgramExit, because the replaced exit must not return.
        run.exit_code = entry();
    } catch (const ProgramExit& early) {
        run.exit_code = early.code;
        run.exited_early = true;
    }
    run.output = output.text();
    run.keys_waited = keys_waited;
    return run;
}

}  // namespace testing_support
