// Programs run as children on Windows: CreateProcessW with pipes for the
// standard output and error, the null device as standard input, and no
// console at all, so that a key wait returns at once as it does for a POSIX
// child in a session of its own.
#include "test_support.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdio.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return L"";
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), units);
    return result;
}

// One argument quoted so that the child's CommandLineToArgvW gives it back
// exactly: backslashes count only in front of a quote.
void append_quoted(std::wstring* line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        *line += argument;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        if (unit == L'"') backslashes = backslashes * 2 + 1;
        line->append(backslashes, L'\\');
        backslashes = 0;
        *line += unit;
    }
    line->append(backslashes * 2, L'\\');
    *line += L'"';
}

// Handles meant for one child are inheritable only while that child is
// made, so that no other child started meanwhile holds a pipe open.
std::mutex starting;

struct Child {
    HANDLE process;
    HANDLE output;
    HANDLE errors;
};

HANDLE inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

Child start_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    std::wstring line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += L' ';
        append_quoted(&line, wide(argument));
    }
    std::lock_guard<std::mutex> hold(starting);
    HANDLE out_read, out_write, error_read, error_write;
    if (!CreatePipe(&out_read, &out_write, nullptr, 0) || !CreatePipe(&error_read, &error_write, nullptr, 0))
        throw std::runtime_error("cannot make pipes");
    HANDLE input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE output = out_write;
    if (!limits.output_path.empty()) {
        output = CreateFileW(wide(limits.output_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, CREATE_ALWAYS, 0, nullptr);
        if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + limits.output_path);
    }
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inheritable(input);
    start.hStdOutput = inheritable(output);
    start.hStdError = inheritable(error_write);
    PROCESS_INFORMATION information = {};
    std::wstring program = wide(argv[0]);
    BOOL made = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                               DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &start, &information);
    CloseHandle(input);
    CloseHandle(out_write);
    CloseHandle(error_write);
    if (output != out_write) CloseHandle(output);
    if (!made) {
        CloseHandle(out_read);
        CloseHandle(error_read);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    CloseHandle(information.hThread);
    return {information.hProcess, out_read, error_read};
}

std::string read_to_end(HANDLE pipe) {
    std::string content;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) content.append(chunk, got);
    CloseHandle(pipe);
    return content;
}

// Reads both pipes to their ends, each on a thread of its own so that the
// child never waits on a full pipe.
void drain(const Child& child, ChildRun* run) {
    std::thread errors([&] { run->errors = read_to_end(child.errors); });
    run->output = read_to_end(child.output);
    errors.join();
}

// The exit status; a program ended by Ctrl-C or Ctrl-Break ends with
// STATUS_CONTROL_C_EXIT, which counts as ended by SIGINT.
void note_status(HANDLE process, ChildRun* run) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) {
        run->exit_code = -1;
        run->signal = 2;
        return;
    }
    run->exit_code = static_cast<int>(code);
    run->signal = 0;
}

// A child ended by TerminateProcess gets the signal's number above 128, as
// a shell reports a POSIX child ended by a signal.
const UINT terminated_base = 128;

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const ChildLimits& limits) {
    Child child = start_child(argv, limits);
    ChildRun run{};
    bool terminated = false;
    if (limits.kill_after_microseconds >= 0) {
        DWORD wait = static_cast<DWORD>(limits.kill_after_microseconds / 1000);
        if (WaitForSingleObject(child.process, wait) == WAIT_TIMEOUT)
            terminated = TerminateProcess(child.process, terminated_base + static_cast<UINT>(limits.kill_signal));
    }
    drain(child, &run);
    WaitForSingleObject(child.process, INFINITE);
    note_status(child.process, &run);
    if (terminated && run.exit_code == static_cast<int>(terminated_base) + limits.kill_signal) {
        run.exit_code = -1;
        run.signal = limits.kill_signal;
        run.killed = true;
    }
    return run;
}

std::vector<ChildRun> run_children(const std::vector<std::vector<std::string>>& argvs) {
    std::vector<Child> children;
    for (const std::vector<std::string>& argv : argvs) children.push_back(start_child(argv, {}));
    std::vector<ChildRun> runs(children.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < children.size(); ++i)
        readers.emplace_back([&, i] {
            drain(children[i], &runs[i]);
            WaitForSingleObject(children[i].process, INFINITE);
            note_status(children[i].process, &runs[i]);
        });
    for (std::thread& reader : readers) reader.join();
    return runs;
}

std::string command_output(const std::string& command) {
    FILE* pipe = _popen(command.c_str(), "rb");
    if (!pipe) return "";
    std::string output = read_stream(pipe);
    _pclose(pipe);
    return output;
}

}  // namespace testing_support
