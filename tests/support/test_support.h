// Helpers shared by the tests: scratch directories, files as strings, and
// control over the system-call table (captured output, scripted keys, an
// exit that returns to the test).
#ifndef BINDLE_TESTS_TEST_SUPPORT_H
#define BINDLE_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "system_calls.h"

namespace testing_support {

// A fresh empty directory that is the current directory while the object
// lives; it is removed with everything in it afterwards.
class ScratchDirectory {
public:
    // Made in the system's directory for temporary files, or in `base`.
    explicit ScratchDirectory(const std::string& base = "");
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directory_names(const std::string& directory = ".");

// Builds a string from bytes given as numbers, for binary fixtures.
std::string bytes(std::initializer_list<int> values);

// Puts the whole system-call table back as it was when the object was made.
class SystemCallsGuard {
public:
    SystemCallsGuard() : saved_(system_calls) {}
    ~SystemCallsGuard() { system_calls = saved_; }

private:
    SystemCalls saved_;
};

// Watches the allocations made through the system-call table while it
// lives: counts them, knows the blocks not yet freed, and can fail the Nth
// allocation from now (1 is the next one; 0 fails none).
class AllocationWatch {
public:
    explicit AllocationWatch(int fail_at = 0);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    int allocations() const;  // asked for, the failed one included
    int outstanding() const;  // given and not freed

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

// Thrown by the replaced exit entry so an early end returns to the test.
struct ProgramExit {
    int code;
};

// The outcome of running an entry routine in this process.
struct ProgramRun {
    int exit_code;
    bool exited_early;  // through the exit routine rather than by returning
    std::string output;
    int keys_waited;
};

// Runs an entry routine with the given command tail (bytes as they are, at
// most 255), a keyboard that answers at once and counts the waits (calling
// `on_key` first, if given), and standard output captured.
ProgramRun run_program(int (*entry)(void), const std::string& tail, void (*on_key)(void) = nullptr);

// The outcome of a program run as a child process.
struct ChildRun {
    int exit_code;  // -1 when the child did not end normally
    int signal;     // the signal that ended it, or 0
    bool killed;    // ended by the signal of the limits while it still ran
    std::string output;
    std::string errors;
};

// How a child is run: with a limit on the size of the files it writes
// (RLIMIT_FSIZE; negative for none), sent a signal (SIGKILL by default) if it
// still runs after this many microseconds (negative: never), and with
// its standard output sent to a file instead of the pipe that `output`
// reads (empty: the pipe).
struct ChildLimits {
    long long file_size_limit = -1;
    long long kill_after_microseconds = -1;
    int kill_signal = 9;
    std::string output_path = "";
};

// Runs argv[0] with the arguments in a new session (so it has no
// controlling terminal) and without DISPLAY and WAYLAND_DISPLAY (so it opens
// no window): a key wait returns at once. Standard input is /dev/null; the
// current directory is this one. `killed` tells that the signal of the limits
// ended it.
ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits = {});

// Runs every command as a child at once, as run_child does, and gives their
// outcomes in the same order.
std::vector<ChildRun> run_children(const std::vector<std::vector<std::string>>& argvs);

}  // namespace testing_support

#endif
