#include "test_support.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include <set>
#include <stdexcept>
#include <thread>

namespace testing_support {

std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values) result.push_back(static_cast<char>(value));
    return result;
}

namespace {

struct AllocationState {
    int fail_at = 0;
    int allocations = 0;
    std::set<void*> held;
};
AllocationState* allocation_state = nullptr;

void* watched(void* block) {
    if (block) allocation_state->held.insert(block);
    return block;
}

void* watched_malloc(size_t size) {
    if (++allocation_state->allocations == allocation_state->fail_at) return nullptr;
    return watched(default_system_calls.malloc(size));
}

void* watched_malloc_aligned(size_t alignment, size_t size) {
    if (++allocation_state->allocations == allocation_state->fail_at) return nullptr;
    return watched(default_system_calls.malloc_aligned(alignment, size));
}

void watched_free(void* block) {
    allocation_state->held.erase(block);
    default_system_calls.free(block);
}

}  // namespace

AllocationWatch::AllocationWatch(int fail_at) : saved_(system_calls) {
    allocation_state = new AllocationState{fail_at, 0, {}};
    system_calls.malloc = watched_malloc;
    system_calls.malloc_aligned = watched_malloc_aligned;
    system_calls.free = watched_free;
}

AllocationWatch::~AllocationWatch() {
    system_calls.malloc = saved_.malloc;
    system_calls.malloc_aligned = saved_.malloc_aligned;
    system_calls.free = saved_.free;
    delete allocation_state;
    allocation_state = nullptr;
}

int AllocationWatch::allocations() const { return allocation_state->allocations; }
int AllocationWatch::outstanding() const { return static_cast<int>(allocation_state->held.size()); }

// Programs run as children: the POSIX runner (Windows has its own in
// child_process_windows.cpp).
#ifndef _WIN32

namespace {

// A started child and the ends of its pipes.
struct Child {
    pid_t pid;
    int output;
    int errors;
};

// Starts the child. Everything it needs is prepared before the fork, so that
// the child, which may be forked from one of several threads, calls nothing
// but the system before it runs the program.
Child start_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    int out_pipe[2], error_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    struct rlimit limit = {static_cast<rlim_t>(limits.file_size_limit), static_cast<rlim_t>(limits.file_size_limit)};
    const char* output_path = limits.output_path.empty() ? nullptr : limits.output_path.c_str();
    // Without DISPLAY and WAYLAND_DISPLAY, nothing the child starts opens a window.
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        if (strncmp(*variable, "DISPLAY=", 8) != 0 && strncmp(*variable, "WAYLAND_DISPLAY=", 16) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        setsid();
        if (limits.file_size_limit >= 0) setrlimit(RLIMIT_FSIZE, &limit);
        // A child ended by SIGQUIT leaves no core file behind.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        int output = output_path ? open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : out_pipe[1];
        dup2(output, 1);
        dup2(error_pipe[1], 2);
        execve(arguments[0], arguments.data(), environment.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(error_pipe[1]);
    return {child, out_pipe[0], error_pipe[0]};
}

// Reads both pipes to their ends.
void drain(const Child& child, ChildRun* run) {
    struct pollfd streams[2] = {{child.output, POLLIN, 0}, {child.errors, POLLIN, 0}};
    std::string* targets[2] = {&run->output, &run->errors};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(streams, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                targets[i]->append(chunk, static_cast<size_t>(got));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
}

void note_status(int status, ChildRun* run) {
    run->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    Child child = start_child(argv, limits);
    ChildRun run{};
    bool signal_sent = false;
    bool reaped = false;
    if (limits.kill_after_microseconds >= 0) {
        // Waits for the child to end, for the given time at the most.
        struct timespec pause = {static_cast<time_t>(limits.kill_after_microseconds / 1000000),
                                 static_cast<long>(limits.kill_after_microseconds % 1000000) * 1000};
        int ended = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
        if (ended >= 0) {
            struct pollfd waiting = {ended, POLLIN, 0};
            ppoll(&waiting, 1, &pause, nullptr);
            close(ended);
        } else {
            nanosleep(&pause, nullptr);
        }
        // Still running when it has not been reaped: waitpid tells without
        // waiting.
        int status;
        if (waitpid(child.pid, &status, WNOHANG) == 0) {
            kill(child.pid, limits.kill_signal);
            signal_sent = true;
        } else {
            note_status(status, &run);
            reaped = true;
        }
    }
    drain(child, &run);
    if (!reaped) {
        int status = 0;
        waitpid(child.pid, &status, 0);
        note_status(status, &run);
        // The child may have ended on its own between the look and the signal.
        run.killed = signal_sent && run.signal == limits.kill_signal;
    }
    return run;
}

std::string read_to_end(int fd) {
    std::string bytes;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
    close(fd);
    return bytes;
}

std::string command_output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string output = read_stream(pipe);
    pclose(pipe);
    return output;
}

std::vector<ChildRun> run_children(const std::vector<std::vector<std::string>>& argvs) {
    std::vector<Child> children;
    for (const std::vector<std::string>& argv : argvs) children.push_back(start_child(argv, {}));
    std::vector<ChildRun> runs(children.size());
    // Each child's pipes are read by a thread of their own, so that none
    // waits on a full pipe while another is read.
    std::vector<std::thread> readers;
    for (size_t i = 0; i < children.size(); ++i)
        readers.emplace_back([&, i] {
            drain(children[i], &runs[i]);
            int status = 0;
            waitpid(children[i].pid, &status, 0);
            note_status(status, &runs[i]);
        });
    for (std::thread& reader : readers) reader.join();
    return runs;
}

#endif

}  // namespace testing_support
