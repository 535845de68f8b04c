/*
 * Drives a tmux server through shell commands. The constructor builds the common start of the
 * command line in tmux_, the other methods append a subcommand to it, and the destructor ends the
 * server and with it the session.
 */
#include "terminal_session.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace testing_support {

namespace {

// Quotes a text for the shell.
std::string quoted(const std::string& text) {
    std::string result = "'";
    // A quote closes the quoted text, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

int sessions = 0;

}  // namespace

bool TerminalSession::available() { return system("command -v tmux > /dev/null 2>&1") == 0; }

// Process id and counter give a session its own server socket, and /dev/null as configuration
// keeps the user's tmux settings out.
TerminalSession::TerminalSession(const std::string& command, int columns, int rows)
    : tmux_("env -u DISPLAY -u WAYLAND_DISPLAY tmux -f /dev/null -L bindle-test-" + std::to_string(getpid()) + "-" +
            std::to_string(++sessions)) {
    command_output(tmux_ + " new-session -d -s test -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                   " " + quoted(command));
}

TerminalSession::~TerminalSession() { command_output(tmux_ + " kill-server 2>/dev/null"); }

std::string TerminalSession::screen(bool with_escapes) const {
    return command_output(tmux_ + " capture-pane -p " + (with_escapes ? "-e " : "") + "-t test");
}

std::string TerminalSession::flag(const std::string& name) const {
    std::string value = command_output(tmux_ + " display-message -p -t test '#{" + name + "}'");
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

bool TerminalSession::wait_for(const std::string& text) const {
    // 100 looks with 50 ms between them make the five seconds.
    for (int i = 0; i < 100; ++i) {
        if (screen().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The keys reach tmux as one argument, so a key name such as Enter is pressed as that key.
void TerminalSession::send_keys(const std::string& keys) const {
    command_output(tmux_ + " send-keys -t test " + quoted(keys));
}

}  // namespace testing_support
