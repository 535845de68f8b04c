// Helpers shared by the tests: those the fuzz targets share too (files and
// scratch directories, an entry routine run in this process), binary
// fixtures, allocations watched or failed, and programs run as children.
#ifndef BINDLE_TESTS_TEST_SUPPORT_H
#define BINDLE_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_files.h"
#include "system_calls.h"

namespace testing_support {

// Begins a test that cannot mean anything on Windows, where it is skipped
// with the reason printed; the test's body still builds there.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// Makes a symbolic link in a test. Windows makes them only for a user who
// holds the privilege for it (and wine not at all): there the test is
// skipped, with that reason, when the link cannot be made.
#ifdef _WIN32
#define MAKE_SYMBOLIC_LINK(target, name)                                        \
    do {                                                                        \
        if (!::testing_support::make_symbolic_link(target, name))              \
            GTEST_SKIP() << "not on Windows: symbolic links cannot be made here"; \
    } while (0)
#else
#define MAKE_SYMBOLIC_LINK(target, name) ASSERT_TRUE(::testing_support::make_symbolic_link(target, name))
#endif

// Builds a string from bytes given as numbers, for binary fixtures.
std::string bytes(std::initializer_list<int> values);

// Calls made through replaced entries of the system-call table:
// system_calls.read = counted<&SystemCalls::read> adds one to calls_counted
// for every read and passes it on to the system's own call.
inline int calls_counted = 0;

template <auto member>
struct Counted;

template <typename Result, typename... Arguments, Result (*SystemCalls::*member)(Arguments...)>
struct Counted<member> {
    static Result call(Arguments... arguments) {
        ++calls_counted;
        return (default_system_calls.*member)(arguments...);
    }
};

template <auto member>
constexpr auto counted = Counted<member>::call;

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

// Everything read from the descriptor until its end; the descriptor is
// closed then.
std::string read_to_end(int fd);

// What a shell command writes to standard output ("" when it cannot run).
std::string command_output(const std::string& command);

}  // namespace testing_support

#endif
