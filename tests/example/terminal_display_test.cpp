// The viewer in a real terminal: a tmux pane shows the picture, a key ends
// it, and the terminal is as it was before.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

std::string command_output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    pclose(pipe);
    return output;
}

class TerminalDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (system("command -v tmux > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        tmux_ = "tmux -f /dev/null -L bindle-display-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!tmux_.empty()) command_output(tmux_ + " kill-server 2>/dev/null");
    }

    std::string pane(bool with_escapes) {
        return command_output(tmux_ + " capture-pane -p " + (with_escapes ? "-e " : "") + "-t view");
    }

    std::string pane_flag(const std::string& flag) {
        return command_output(tmux_ + " display-message -p -t view '#{" + flag + "}'");
    }

    // Polls the pane until it holds the text; false after a few seconds.
    bool wait_for(const std::string& text, bool with_escapes) {
        for (int i = 0; i < 100; ++i) {
            if (pane(with_escapes).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string tmux_;
};

TEST_F(TerminalDisplay, ShowsThePictureUntilAKeyAndGivesTheTerminalBack) {
    std::string script = std::string("printf 'before-marker\\n'; ") + EXAMPLE_PROGRAM +
                         "; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e -echo -e -icanon | tr '\\n' ' '"
                         "; printf '\\nafter-marker\\n'; sleep 60";
    command_output(tmux_ + " new-session -d -s view -x 120 -y 40 \"" + script + "\"");
    command_output(tmux_ + " set-option -t view -g default-terminal tmux-256color 2>/dev/null");

    ASSERT_TRUE(wait_for("\xE2\x96\x80", false)) << "the picture appears as half blocks:\n" << pane(false);
    std::string shown = pane(true);
    EXPECT_NE(shown.find("38;2;"), std::string::npos) << "24-bit colour";
    EXPECT_EQ(shown.find("before-marker"), std::string::npos) << "on the alternate screen";
    EXPECT_EQ(pane_flag("alternate_on"), "1\n");
    // Greys only: the picture is drawn with the 17 grey levels.
    EXPECT_EQ(shown.find("38;2;255;0;0"), std::string::npos);

    command_output(tmux_ + " send-keys -t view x");
    ASSERT_TRUE(wait_for("after-marker", false)) << pane(false);
    std::string after = pane(false);
    EXPECT_NE(after.find("before-marker"), std::string::npos) << "the text screen is back as it was";
    EXPECT_EQ(after.find("\xE2\x96\x80"), std::string::npos);
    EXPECT_NE(after.find("icanon echo"), std::string::npos) << "input mode restored:\n" << after;
    EXPECT_EQ(pane_flag("alternate_on"), "0\n");
    EXPECT_EQ(pane_flag("cursor_flag"), "1\n");
}

TEST_F(TerminalDisplay, ASignalWhileShowingStillGivesTheTerminalBack) {
    std::string script = std::string("printf 'before-marker\\n'; ") + EXAMPLE_PROGRAM +
                         "; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e -echo -e -icanon | tr '\\n' ' '"
                         "; printf '\\nafter-marker\\n'; sleep 60";
    command_output(tmux_ + " new-session -d -s view -x 100 -y 30 \"" + script + "\"");
    ASSERT_TRUE(wait_for("\xE2\x96\x80", false));
    command_output("pkill -TERM -f '^" + std::string(EXAMPLE_PROGRAM) + "$'");
    ASSERT_TRUE(wait_for("after-marker", false)) << pane(false);
    std::string after = pane(false);
    EXPECT_NE(after.find("before-marker"), std::string::npos);
    EXPECT_NE(after.find("icanon echo"), std::string::npos) << after;
    EXPECT_EQ(pane_flag("alternate_on"), "0\n");
}

}  // namespace
