// The viewer in a window, on a virtual X server: the window shows the
// screen scaled at 4:3 with the DAC's greys, and a key or closing the
// window ends the program, which leaves no window behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "example_viewer.h"
#include "test_support.h"

namespace testing_support {
namespace {

// The viewer's code also runs inside this test program (example_viewer_test),
// where its key waits are answered at once: it must never open a window on
// whatever display the suite happens to run under.
const bool no_display_here = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

// The virtual screen, and the window the viewer opens on it: the largest
// whole factor with 320k x 240k inside 1024 x 768 is 3.
const int screen_width = 1024, screen_height = 768;
const int factor = 3;
const int window_width = 320 * factor, window_height = 240 * factor;

using Clock = std::chrono::steady_clock;

// Waits up to `seconds` for the child to end. Its exit status; -1 when it
// died of a signal, or when it still ran and was killed.
int exit_status_within(pid_t& child, int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            child = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The colours of the VGA screen as the viewer fills it: the picture at
// PICTURE_X, PICTURE_Y over black, each 6-bit grey spread over 8 bits.
std::vector<uint32_t> expected_screen() {
    std::string picture = read_file(KESTREL_PICTURE);
    int width = static_cast<uint8_t>(picture[0]) | static_cast<uint8_t>(picture[1]) << 8;
    int height = static_cast<uint8_t>(picture[2]) | static_cast<uint8_t>(picture[3]) << 8;
    std::vector<uint32_t> screen(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int index = static_cast<uint8_t>(picture[4 + static_cast<size_t>(y * width + x)]);
            uint32_t grey = palette_table[index * 3] * 255u / 63u;
            if (index != 0) screen[static_cast<size_t>((PICTURE_Y + y) * SCREEN_WIDTH + PICTURE_X + x)] =
                grey << 16 | grey << 8 | grey;
        }
    return screen;
}

// Ignores the errors of requests about windows that are gone: a check
// fails then, instead of Xlib ending the test program.
int ignore_error(Display*, XErrorEvent*) { return 0; }

class WindowDisplay : public testing::Test {
protected:
    void SetUp() override {
        std::string why = start_server();
        if (!why.empty()) GTEST_SKIP() << "the virtual X server (Xvfb) cannot start: " << why;
        display_ = XOpenDisplay(name_.c_str());
        ASSERT_NE(display_, nullptr) << "Xvfb runs on " << name_ << " but cannot be reached";
        XSetErrorHandler(ignore_error);
    }

    void TearDown() override {
        if (viewer_ > 0) exit_status_within(viewer_, 0);
        if (display_) XCloseDisplay(display_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            exit_status_within(server_, 5);
        }
    }

    // Starts Xvfb on a display number of its choosing, which it writes to
    // the pipe once it takes connections. An empty text, or what went wrong.
    std::string start_server() {
        int ready[2];
        if (pipe(ready) != 0) return "no pipe";
        server_ = fork();
        if (server_ < 0) return "no process";
        if (server_ == 0) {
            close(ready[0]);
            int null_device = open("/dev/null", O_RDWR);
            dup2(null_device, 0);
            dup2(null_device, 1);
            dup2(null_device, 2);
            std::string fd = std::to_string(ready[1]);
            std::string size = std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        struct pollfd wait = {ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return "it is not installed, or gave no display within 10 s";
        name_ = ":" + number;
        return "";
    }

    // Runs the viewer off any terminal, on the virtual display only.
    void start_viewer() {
        viewer_ = fork();
        ASSERT_GE(viewer_, 0);
        if (viewer_ == 0) {
            setsid();
            setenv("DISPLAY", name_.c_str(), 1);
            int null_device = open("/dev/null", O_RDWR);
            dup2(null_device, 0);
            dup2(null_device, 1);
            execl(EXAMPLE_PROGRAM, EXAMPLE_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // The viewer's visible window, waited for up to 10 s; 0 when none came.
    Window viewer_window() {
        std::string found = command_output("DISPLAY=" + name_ + " timeout 10 xdotool search --sync --onlyvisible --pid " +
                                           std::to_string(viewer_) + " 2> /dev/null");
        return static_cast<Window>(strtoul(found.c_str(), nullptr, 10));
    }

    // How many windows show on the screen: the viewer's and none other, as
    // no window manager runs.
    int windows_shown() {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return -1;
        int shown = 0;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
                ++shown;
        }
        if (children) XFree(children);
        return shown;
    }

    // The screen's pixels in the rectangle, as 0xRRGGBB, read from the
    // server as a screenshot does.
    std::vector<uint32_t> screenshot(int left, int top, int width, int height) {
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                uint32_t red = static_cast<uint32_t>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
                uint32_t green = static_cast<uint32_t>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
                uint32_t blue = static_cast<uint32_t>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
                pixels.push_back(red << 16 | green << 8 | blue);
            }
        XDestroyImage(image);
        return pixels;
    }

    // Expects the window's rectangle to show the pixels within 5 s.
    void expect_shown_within(int left, int top, const std::vector<uint32_t>& expected, const char* what) {
        std::vector<uint32_t> shown;
        auto deadline = Clock::now() + std::chrono::seconds(5);
        do {
            shown = screenshot(left, top, window_width, window_height);
            if (shown == expected) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        ASSERT_EQ(shown.size(), expected.size()) << what;
        size_t wrong = 0, first_wrong = 0;
        for (size_t i = shown.size(); i-- > 0;)
            if (shown[i] != expected[i]) ++wrong, first_wrong = i;
        ADD_FAILURE() << what << ": " << wrong << " pixels differ; the first at " << first_wrong % window_width << ","
                      << first_wrong / window_width << ": " << std::hex << shown[first_wrong] << " for "
                      << expected[first_wrong];
    }

    // Expects the window to lie on the screen and to show the picture, which
    // the viewer draws when it begins to wait for a key, a moment after the
    // window appears; gives where it lies and the pixels it shows.
    void expect_picture(Window window, int* left, int* top, std::vector<uint32_t>* expected) {
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, left, top, &child);
        ASSERT_TRUE(*left >= 0 && *top >= 0 && *left + window_width <= screen_width &&
                    *top + window_height <= screen_height)
            << "the window lies on the screen, at " << *left << "," << *top;
        // Window row Y shows the VGA row under its centre, y = (10 Y + 5) /
        // 12k: with k = 3 the 200 rows are 3 or 4 window rows tall. The
        // colours are the DAC's own, exactly: the viewer scales in software
        // and the server has 8 bits a colour.
        std::vector<uint32_t> screen = expected_screen();
        expected->clear();
        for (int y = 0; y < window_height; ++y)
            for (int x = 0; x < window_width; ++x)
                expected->push_back(
                    screen[static_cast<size_t>((10 * y + 5) / (12 * factor) * SCREEN_WIDTH + x / factor)]);
        expect_shown_within(*left, *top, *expected, "the picture");
    }

    // Asks the window to close, as a window manager's close button does.
    void close_window(Window window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    std::string name_;
    Display* display_ = nullptr;
    pid_t server_ = -1;
    pid_t viewer_ = -1;
};

TEST_F(WindowDisplay, ShowsTheScreenAt4To3UntilAKeyAndLeavesNoWindow) {
    start_viewer();
    Window window = viewer_window();
    ASSERT_NE(window, 0u) << "no window of the viewer within 10 s";

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
    EXPECT_EQ(attributes.width, window_width);
    EXPECT_EQ(attributes.height, window_height);
    int left = 0, top = 0;
    std::vector<uint32_t> expected;
    expect_picture(window, &left, &top, &expected);

    // Another window over it and gone again: the viewer draws what it
    // uncovers.
    Window cover = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, screen_width, screen_height, 0, 0,
                                       0xFF0000);
    XSetWindowAttributes placed_as_is;
    placed_as_is.override_redirect = True;
    XChangeWindowAttributes(display_, cover, CWOverrideRedirect, &placed_as_is);
    XMapRaised(display_, cover);
    XSync(display_, False);
    std::vector<uint32_t> covered = screenshot(left, top, 1, 1);
    EXPECT_EQ(covered, std::vector<uint32_t>{0xFF0000}) << "covered";
    XDestroyWindow(display_, cover);
    XSync(display_, False);
    expect_shown_within(left, top, expected, "the picture uncovered");

    command_output("DISPLAY=" + name_ + " timeout 10 xdotool key x");
    EXPECT_EQ(exit_status_within(viewer_, 10), 0) << "a key ends the viewer";
    EXPECT_EQ(windows_shown(), 0);
}

TEST_F(WindowDisplay, ClosingTheWindowEndsTheViewer) {
    start_viewer();
    Window window = viewer_window();
    ASSERT_NE(window, 0u) << "no window of the viewer within 10 s";
    // Closed once the viewer waits for a key, as a user closes it: not while
    // the window is still being made.
    int left = 0, top = 0;
    std::vector<uint32_t> shown;
    expect_picture(window, &left, &top, &shown);
    close_window(window);
    EXPECT_EQ(exit_status_within(viewer_, 10), 0) << "closing the window ends the viewer";
    EXPECT_EQ(windows_shown(), 0);
}

TEST(NoWindowSystem, ADisplayThatCannotBeOpenedLeavesTheViewerAsWithoutOne) {
    // No server listens on this display: the viewer ends at once, silently,
    // as without a display and without a terminal.
    ChildRun run = run_child({"/usr/bin/timeout", "10", "/usr/bin/env", "DISPLAY=:4093", EXAMPLE_PROGRAM});
    EXPECT_EQ(run.exit_code, 0) << "124: it waited for a key";
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace testing_support
