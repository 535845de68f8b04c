// The viewer in a real terminal: the pane shows the picture, a key ends it,
// and the terminal is as it was before.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "terminal_session.h"
#include "test_support.h"

namespace testing_support {
namespace {

// Runs the viewer between two markers, then shows the input mode it left.
std::string viewer_between_markers(const std::string& program) {
    return "printf 'before-marker\\n'; " + program +
           "; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e icanon -e -echo -e -icanon | tr '\\n' ' '"
           "; printf '\\nafter-marker\\n'; sleep 60";
}

const std::string half_block = "\xE2\x96\x80";

class TerminalDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(TerminalDisplay, ShowsThePictureUntilAKeyAndGivesTheTerminalBack) {
    TerminalSession terminal(viewer_between_markers(EXAMPLE_PROGRAM), 120, 40);
    ASSERT_TRUE(terminal.wait_for(half_block)) << "the picture appears as half blocks:\n" << terminal.screen();
    std::string shown = terminal.screen(true);
    EXPECT_NE(shown.find("38;2;"), std::string::npos) << "24-bit colour";
    EXPECT_EQ(shown.find("before-marker"), std::string::npos) << "on the alternate screen";
    EXPECT_EQ(terminal.flag("alternate_on"), "1");

    terminal.send_keys("x");
    ASSERT_TRUE(terminal.wait_for("after-marker")) << terminal.screen();
    std::string after = terminal.screen();
    EXPECT_NE(after.find("before-marker"), std::string::npos) << "the text screen is back as it was";
    EXPECT_EQ(after.find(half_block), std::string::npos);
    EXPECT_NE(after.find("icanon echo"), std::string::npos) << "input mode restored:\n" << after;
    EXPECT_EQ(terminal.flag("alternate_on"), "0");
    EXPECT_EQ(terminal.flag("cursor_flag"), "1");
}

TEST_F(TerminalDisplay, ASignalWhileShowingStillGivesTheTerminalBack) {
    // A copy of its own, so that the signal reaches this viewer only.
    ScratchDirectory scratch;
    std::string program = scratch.path() + "/example-to-stop";
    write_file(program, read_file(EXAMPLE_PROGRAM));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    TerminalSession terminal(viewer_between_markers(program), 100, 30);
    ASSERT_TRUE(terminal.wait_for(half_block));
    ASSERT_EQ(system(("pkill -TERM -x -f '" + program + "'").c_str()), 0);
    ASSERT_TRUE(terminal.wait_for("after-marker")) << terminal.screen();
    std::string after = terminal.screen();
    EXPECT_NE(after.find("before-marker"), std::string::npos);
    EXPECT_NE(after.find("icanon echo"), std::string::npos) << after;
    EXPECT_EQ(terminal.flag("alternate_on"), "0");
}

}  // namespace
}  // namespace testing_support
