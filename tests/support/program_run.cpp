#include "program_run.h"

#include <setjmp.h>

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

// The product is built without exceptions, so an early end cannot be thrown
// back through its frames: an optimiser may leave them without the tables
// an exception needs (under -flto GCC drops the catch, and the run ends as
// "unknown exception"). The replaced exit routine jumps back to the point
// the run started from instead. Nothing in the product's frames has a
// destructor to skip, and the signal mask is put back as it was, in case
// the program ended while it held signals back. Windows has no signal mask,
// and its longjmp unwinds the frames as an exception would: the compiler's
// own jump, which only restores registers, serves there.
#ifdef _WIN32
using JumpTarget = void* [5];
#define SET_JUMP_TARGET(target) __builtin_setjmp(target)
#define JUMP_TO(target) __builtin_longjmp(target, 1)
#else
using JumpTarget = sigjmp_buf;
#define SET_JUMP_TARGET(target) sigsetjmp(target, 1)
#define JUMP_TO(target) siglongjmp(target, 1)
#endif
JumpTarget* exit_target = nullptr;
int exit_code = 0;

[[noreturn]] void exit_to_caller(int code) {
    exit_code = code;
    JUMP_TO(*exit_target);
}

// Runs the routine; true when it returned, false when it ended early. Kept
// apart from run_program, whose objects have destructors, so that no frame
// the jump leaves holds one.
bool run_to_end(int (*entry)(void), int* code) {
    JumpTarget target;
    JumpTarget* outer = exit_target;
    exit_target = &target;
    if (SET_JUMP_TARGET(target) != 0) {
        exit_target = outer;
        *code = exit_code;
        return false;
    }
    *code = entry();
    exit_target = outer;
    return true;
}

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
    SystemCallsGuard guard;
    CapturedOutput output;
    keys_waited = 0;
    key_observer = on_key;
    system_calls.wait_key = scripted_key;
    system_calls.exit = exit_to_caller;
    platform_set_command_tail(tail.data(), tail.size());
    ProgramRun run{};
    run.exited_early = !run_to_end(entry, &run.exit_code);
    run.output = output.text();
    run.keys_waited = keys_waited;
    return run;
}

}  // namespace testing_support
