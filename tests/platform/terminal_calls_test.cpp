// The key wait and the screen reach the terminal through the system-call
// table alone: a terminal faked in the table's entries drives them.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "keyboard.h"
#include "terminal.h"
#include "test_support.h"
#ifdef BINDLE_TEST_SCREEN
#include "terminal_screen.h"
#include "vga.h"
#endif

namespace testing_support {
namespace {

// The terminal is a socket pair: one end the program's, the other the
// user's, who types keys into it and reads what the program drew. The
// platform asks for its terminal once a process, so all tests share it.
struct FakeTerminal {
    int program_end = -1;
    int user_end = -1;
};

const FakeTerminal& fake_terminal() {
    static const FakeTerminal terminal = [] {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return FakeTerminal{};
        return FakeTerminal{ends[0], ends[1]};
    }();
    return terminal;
}

int open_fake_terminal() { return fake_terminal().program_end; }

// What the entries were asked, and how they answer.
std::vector<int> raw_asked;       // `enter` of each call of terminal_raw
int raw_error = 0;                // terminal_raw fails with it when not 0
std::vector<bool> watch_asked;    // whether each call of resize_watch gave a routine
void (*watching)(void) = nullptr;
int resizes_before_key = 0;       // reads that a size change interrupts first
int redraws = 0;
int size_result = 0, size_columns = 0, size_rows = 0;

int fake_raw(int fd, int enter) {
    if (fd != fake_terminal().program_end) return errno = EBADF, -1;
    raw_asked.push_back(enter);
    return raw_error ? (errno = raw_error, -1) : 0;
}

int fake_resize_watch(void (*on_resize)(void)) {
    watch_asked.push_back(on_resize != nullptr);
    watching = on_resize;
    return 0;
}

// The size changes as the read waits: the watch's routine runs, as from the
// signal, and the read fails with EINTR.
SystemCount read_after_resizes(int fd, void* buffer, size_t count) {
    if (resizes_before_key > 0) {
        --resizes_before_key;
        if (watching) watching();
        errno = EINTR;
        return -1;
    }
    return default_system_calls.read(fd, buffer, count);
}

int fake_size(int, int* columns, int* rows) {
    if (size_result != 0) return errno = size_result, -1;
    *columns = size_columns;
    *rows = size_rows;
    return 0;
}

void count_redraw() { ++redraws; }

// What waits unread at an end of the pair, taken out.
std::string take_pending(int fd) {
    std::string taken;
    char chunk[4096];
    for (SystemCount got; (got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
        taken.append(chunk, static_cast<size_t>(got));
    return taken;
}

class TerminalThroughTheTable : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(fake_terminal().program_end, 0);
        system_calls.terminal_open = open_fake_terminal;
        system_calls.terminal_raw = fake_raw;
        system_calls.resize_watch = fake_resize_watch;
        system_calls.read = read_after_resizes;
        system_calls.terminal_size = fake_size;
        raw_asked.clear();
        raw_error = 0;
        watch_asked.clear();
        watching = nullptr;
        resizes_before_key = 0;
        redraws = 0;
        size_result = 0;
        ASSERT_EQ(terminal_descriptor(), fake_terminal().program_end) << "the terminal was looked for before";
        terminal_set_redraw(count_redraw);
    }
    void TearDown() override {
        terminal_set_redraw(nullptr);
        take_pending(fake_terminal().program_end);
        take_pending(fake_terminal().user_end);
    }

    void type(const std::string& keys) {
        ASSERT_EQ(send(fake_terminal().user_end, keys.data(), keys.size(), 0), static_cast<SystemCount>(keys.size()));
    }

    SystemCallsGuard guard;
};

TEST_F(TerminalThroughTheTable, ARawModeRefusedEndsTheWaitAtOnceAsWithoutATerminal) {
    raw_error = EIO;
    type("q");
    EXPECT_EQ(keyboard_wait_key(), 0);
    EXPECT_EQ(raw_asked, std::vector<int>{1}) << "nothing to put back";
    EXPECT_EQ(watch_asked, std::vector<bool>{});
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(take_pending(fake_terminal().program_end), "q") << "the key stays unread";
}

TEST_F(TerminalThroughTheTable, AKeyIsReadInRawModeAndEachSizeChangeRedraws) {
    resizes_before_key = 2;
    type("\x1b[A");
    EXPECT_EQ(keyboard_wait_key(), 0x1B);
    EXPECT_EQ(raw_asked, (std::vector<int>{1, 0}));
    EXPECT_EQ(watch_asked, (std::vector<bool>{true, false})) << "watched during the wait alone";
    EXPECT_EQ(redraws, 3) << "once before the wait and once a size change";
    EXPECT_EQ(take_pending(fake_terminal().program_end), "") << "a special key is taken whole";
}

#ifdef BINDLE_TEST_SCREEN
struct SizeCase {
    int result, columns, rows;
    int cell_rows, top, left, width;  // of the picture drawn
};

TEST_F(TerminalThroughTheTable, TheScreenFitsThePictureToTheSizeTheTableTells) {
    const SizeCase cases[] = {
        {0, 40, 12, 12, 1, 5, 32},     // as high as the terminal, 4:3
        {0, 100, 60, 37, 12, 1, 100},  // as wide as the terminal, centred
        {ENOSYS, 0, 0, 24, 1, 9, 64},  // unknown: 80 x 24
    };
    const std::string half_block = "\xE2\x96\x80";
    for (const SizeCase& c : cases) {
        size_result = c.result;
        size_columns = c.columns;
        size_rows = c.rows;
        vga_reset();
        screen_show_graphics();
        std::string drawn = take_pending(fake_terminal().user_end);
        screen_show_text();
        take_pending(fake_terminal().user_end);
        std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_EQ(drawn.rfind("\x1b[?1049h\x1b[?25l\x1b[2J", 0), 0u) << what;
        for (int row = c.top; row < c.top + c.cell_rows; ++row) {
            std::string place = "\x1b[" + std::to_string(row) + ";" + std::to_string(c.left) + "H";
            size_t start = drawn.find(place), end = drawn.find("\x1b[0m", start);
            ASSERT_NE(start, std::string::npos) << what << " row " << row;
            int cells = 0;
            for (size_t at = drawn.find(half_block, start); at < end; at = drawn.find(half_block, at + 1)) ++cells;
            EXPECT_EQ(cells, c.width) << what << " row " << row;
        }
        EXPECT_EQ(drawn.find("\x1b[" + std::to_string(c.top + c.cell_rows) + ";"), std::string::npos) << what;
        EXPECT_EQ(drawn.find("\x1b[" + std::to_string(c.top - 1) + ";"), std::string::npos) << what;
    }
}
#endif

}  // namespace
}  // namespace testing_support
