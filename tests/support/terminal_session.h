// A program run in a real terminal: a tmux pane of its own, to look at what
// the terminal shows and to type keys.
#ifndef BINDLE_TESTS_TERMINAL_SESSION_H
#define BINDLE_TESTS_TERMINAL_SESSION_H

#include <string>

namespace testing_support {

class TerminalSession {
public:
    // Whether tmux is installed; without it the terminal tests are skipped.
    static bool available();

    // Starts the shell command in a pane of the given size, without DISPLAY
    // and WAYLAND_DISPLAY, so that a program shows on the terminal and not
    // in a window.
    TerminalSession(const std::string& command, int columns, int rows);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // What the pane shows, with or without the escape sequences of colours.
    std::string screen(bool with_escapes = false) const;

    // A tmux format value of the pane, such as alternate_on or cursor_flag.
    std::string flag(const std::string& name) const;

    // Waits up to five seconds for the pane to show the text.
    bool wait_for(const std::string& text) const;

    void send_keys(const std::string& keys) const;

private:
    std::string tmux_;
};

}  // namespace testing_support

#endif
