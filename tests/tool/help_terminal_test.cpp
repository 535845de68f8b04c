// The help screen in a real terminal: it stops at "(MORE)" until a key is
// pressed on the terminal, also with its output sent to a file.
#include <gtest/gtest.h>

#include "terminal_session.h"
#include "tool_test.h"

namespace testing_support {
namespace {

TEST(HelpInATerminal, WaitsForAKeyAfterTheFirstPageEvenWithOutputInAFile) {
    if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    std::string out = scratch.path() + "/help.txt";
    TerminalSession terminal(std::string(BINDLE_PROGRAM) + " -h > " + out +
                                 "; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e -echo -e -icanon"
                                 " | tr '\\n' ' '; echo; echo help-ended; sleep 60",
                             100, 30);
    // While it waits, the first page is in the file, up to its pause, and
    // nothing more.
    const std::string pause = "(MORE)\r";
    const std::string first_page = help_screen.substr(0, help_screen.find(pause) + pause.size());
    bool paused = false;
    for (int i = 0; i < 100 && !paused; ++i) {
        paused = file_exists(out) && read_file(out).size() >= first_page.size();
        if (!paused) usleep(50000);
    }
    ASSERT_TRUE(paused);
    usleep(200000);
    EXPECT_EQ(terminal.screen().find("help-ended"), std::string::npos) << "still waiting for the key";
    EXPECT_EQ(read_file(out), first_page);

    terminal.send_keys("q");
    ASSERT_TRUE(terminal.wait_for("help-ended")) << terminal.screen();
    EXPECT_EQ(read_file(out), help_screen);
    EXPECT_NE(terminal.screen().find("icanon echo"), std::string::npos) << "input mode restored";
}

}  // namespace
}  // namespace testing_support
