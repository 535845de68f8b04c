#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "console.h"
#include "startup.h"

namespace testing_support {

ScratchDirectory::ScratchDirectory(const std::string& base) {
    char* current = getcwd(nullptr, 0);
    previous_ = current;
    free(current);
    std::filesystem::path parent = base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
    std::string pattern = (parent / "bindle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter the scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
    if (chdir(previous_.c_str()) != 0) return;
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

std::string read_file(const std::string& name) {
    FILE* file = fopen(name.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + name);
    std::string content;
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    fclose(file);
    return content;
}

bool file_exists(const std::string& name) {
    std::error_code ignored;
    return std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found;
}

std::vector<std::string> directory_names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values) result.push_back(static_cast<char>(value));
    return result;
}

namespace {

std::string* capture_target = nullptr;

ssize_t capture_console(const void* buffer, size_t count) {
    capture_target->append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
}

std::string captured;
int keys_waited = 0;
void (*key_observer)(void) = nullptr;

int scripted_key() {
    ++keys_waited;
    if (key_observer) key_observer();
    return ' ';
}

[[noreturn]] void exit_to_test(int code) { throw ProgramExit{code}; }

struct AllocationState {
    int fail_at = 0;
    int allocations = 0;
    std::set<void*> held;
};
AllocationState* allocation_state = nullptr;

void* watched_malloc(size_t size) {
    AllocationState& state = *allocation_state;
    if (++state.allocations == state.fail_at) return nullptr;
    void* block = default_system_calls.malloc(size);
    if (block) state.held.insert(block);
    return block;
}

void watched_free(void* block) {
    allocation_state->held.erase(block);
    default_system_calls.free(block);
}

}  // namespace

AllocationWatch::AllocationWatch(int fail_at) : saved_(system_calls) {
    allocation_state = new AllocationState{fail_at, 0, {}};
    system_calls.malloc = watched_malloc;
    system_calls.free = watched_free;
}

AllocationWatch::~AllocationWatch() {
    system_calls.malloc = saved_.malloc;
    system_calls.free = saved_.free;
    delete allocation_state;
    allocation_state = nullptr;
}

int AllocationWatch::allocations() const { return allocation_state->allocations; }
int AllocationWatch::outstanding() const { return static_cast<int>(allocation_state->held.size()); }

CapturedOutput::CapturedOutput() : saved_(system_calls.console_write) {
    console_flush();
    captured.clear();
    capture_target = &captured;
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
    system_calls.exit = exit_to_test;
    platform_set_command_tail(tail.data(), tail.size());
    ProgramRun run{};
    try {
        run.exit_code = entry() & 0xFF;
    } catch (const ProgramExit& early) {
        run.exit_code = early.code;
        run.exited_early = true;
    }
    run.output = output.text();
    run.keys_waited = keys_waited;
    return run;
}

ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    int out_pipe[2], error_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        setsid();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (limits.file_size_limit >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(limits.file_size_limit),
                                   static_cast<rlim_t>(limits.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        dup2(out_pipe[1], 1);
        dup2(error_pipe[1], 2);
        std::vector<char*> arguments;
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(error_pipe[1]);
    ChildRun run{};
    bool kill_sent = false;
    if (limits.kill_after_microseconds >= 0) {
        struct timespec pause = {static_cast<time_t>(limits.kill_after_microseconds / 1000000),
                                 static_cast<long>(limits.kill_after_microseconds % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        // Still running when it has not been reaped: waitpid tells without
        // waiting.
        int status;
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            kill_sent = true;
        } else {
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            child = -1;
        }
    }
    struct pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
    std::string* targets[2] = {&run.output, &run.errors};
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
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        // The child may have ended on its own between the look and the kill.
        run.killed = kill_sent && run.signal == SIGKILL;
    }
    return run;
}

}  // namespace testing_support
