/*
 * Checks the example viewer from its shipped bytes up to the pixels it shows. The Viewer tests
 * point the program path at a chosen file and run the main routine inside the test process; a
 * callback copies the emulated screen into the fixture through a global pointer while the viewer
 * waits for its key, and the copy is then compared with the picture file. The remaining tests
 * drive the palette, the drawing and the video interrupt directly. The emulated screen is shared
 * by all of these, so each test resets it before use.
 */
#include "example_viewer.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "dos_extender.h"
#include "library_fixture.h"
#include "own_program.h"
#include "startup.h"
#include "system_calls.h"
#include "test_support.h"
#include "vga.h"

namespace testing_support {
namespace {

// The build supplies these paths as macros. The shipped program is the bare image, the picture and
// a trailer, in that order.
const std::string shipped = EXAMPLE_PROGRAM;
const std::string bare_image = EXAMPLE_IMAGE;
const std::string picture_file = KESTREL_PICTURE;

TEST(ShippedExample, IsTheProgramImageFollowedByThePicture) {
    std::string program = read_file(shipped);
    std::string image = read_file(bare_image);
    std::string picture = read_file(picture_file);
    // Four bytes of width and height, then 245 x 86 = 21070 pixels.
    ASSERT_EQ(picture.size(), 21074u);
    // Built from the length of all contents and the number of members; end_offset then takes the
    // place where a member starts, 0 for the image and the image's size for the picture.
    const RecordOffsets at{image.size() + picture.size(), 2};
    EXPECT_EQ(program.substr(program.size() - 4), "DATA");
    EXPECT_EQ(u32_at(program, program.size() - 8), at.trailer_length());
    std::vector<FixtureRecord> records = records_of(program);
    // Fatal, because the lines below index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name_field, name_field("example.exe"));
    EXPECT_EQ(records[0].end_offset, at.end_offset(0));
    EXPECT_EQ(records[0].size, image.size());
    EXPECT_EQ(records[1].name_field, name_field("kestrel1.raw"));
    EXPECT_EQ(records[1].end_offset, at.end_offset(image.size()));
    EXPECT_EQ(records[1].size, 21074u);
    EXPECT_TRUE(program == create_layout({{"example.exe", image}, {"kestrel1.raw", picture}}))
        << "the create layout of the image and the picture";
    struct stat status;
    ASSERT_EQ(stat(shipped.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR) << "still a program";
}

TEST(ShippedExample, TheToolListsBothMembers) {
    // The tool opens a library for writing too, which the system refuses
    // while the program runs, as another test may make it do: a copy is
    // listed.
    ScratchDirectory scratch;
    write_file("example", read_file(shipped));
    auto run = run_child({BINDLE_PROGRAM, "example", "-v"});
    // The image's size varies with the build and is read from the file; the picture's is fixed.
    EXPECT_EQ(run.output, "Files in example"
                              " library contents:\n\n\rNAME            SIZE\n\r------------------------\n\r"
                              "example.exe\t" + std::to_string(read_file(bare_image).size()) +
                              "\n\rkestrel1.raw\t21074\n\r");
}

TEST(ShippedExample, WithoutATerminalItEndsAtOnceSilently) {
    auto run = run_child({shipped});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
}

// What the screen held while the viewer waited for its key.
struct ScreenAtKey {
    // Stays false when the viewer ends without waiting for a key, which is how the failure tests
    // know that nothing was shown.
    bool waited = false;
    uint8_t mode = 0;
    std::vector<uint8_t> memory;
    // Meaningful only once waited is true, as the callback fills it.
    uint8_t dac[PALETTE_COLOURS][3];
    const char* save_as = nullptr;  // where to save the screen as a PNG image, if anywhere
};

// The callback takes no argument, so it finds its destination here. SetUp must set this before any
// run, since look_at_screen does not check it.
ScreenAtKey* screen_at_key = nullptr;

void look_at_screen() {
    ScreenAtKey& seen = *screen_at_key;
    seen.waited = true;
    seen.mode = vga_mode();
    // A copy is needed: the viewer goes back to text mode before it returns, and a mode switch
    // clears the video memory.
    seen.memory.assign(vga_memory(), vga_memory() + VGA_WIDTH * VGA_HEIGHT);
    for (int i = 0; i < PALETTE_COLOURS; ++i) vga_dac_colour(static_cast<uint8_t>(i), seen.dac[i]);
    if (seen.save_as) vga_save_png(seen.save_as);
}

// The screen at the key showed the picture in graphics mode with the greys:
// columns 37 to 281 and rows 57 to 142 hold it; transparent pixels and
// everything around it stay 0.
void expect_picture_shown(const ScreenAtKey& seen, const std::string& picture) {
    // Without a wait the memory copy is empty, and the comparisons below would index past its end.
    // A fatal failure leaves this function only, not the calling test.
    ASSERT_TRUE(seen.waited);
    EXPECT_EQ(seen.mode, VIDEO_MODE_GRAPHICS);
    for (int i = 0; i < PALETTE_COLOURS; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(seen.dac[i][c], palette_table[i * 3 + c]) << "colour " << i;
    int drawn = 0;
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x) {
            uint8_t expected = 0;
            // The pixels follow the 4 size bytes row by row, 245 to a row: (37,57) is byte 4,
            // (38,58) is byte 250, and (281,142) is byte 21073, the last of the file.
            if (x >= 37 && x <= 281 && y >= 57 && y <= 142)
                expected = static_cast<uint8_t>(picture[4 + static_cast<size_t>((y - 57) * 245 + (x - 37))]);
            ASSERT_EQ(seen.memory[static_cast<size_t>(y * VGA_WIDTH + x)], expected) << x << "," << y;
            // A picture of zeros would match a blank screen everywhere, so the drawn pixels are
            // counted too.
            drawn += expected != 0;
        }
    EXPECT_GT(drawn, 2000) << "a picture, not an empty frame";
}

// Opens as the system does, but refuses every opening for writing, as the
// system refuses it for the file of a running program.
int open_refusing_writes(const char* path, int flags, uint32_t mode) {
    // Comparing the access bits with read-only catches write-only and read-write openings alike.
    if ((flags & SYSTEM_OPEN_ACCESS) != SYSTEM_OPEN_READ) {
        errno = ETXTBSY;
        return -1;
    }
    // Goes to the default table, because system_calls.open is this very function while the test
    // runs.
    return default_system_calls.open(path, flags, mode);
}

class Viewer : public testing::Test {
protected:
    void SetUp() override {
        vga_reset();
        screen_at_key = &seen;
    }
    // The program path lives outside the fixture and would otherwise carry over into the next
    // test.
    void TearDown() override { platform_set_program_path(""); }

    // Runs the main routine as if its program were the file `program`.
    ProgramRun run_as(const std::string& program) {
        platform_set_program_path(program.c_str());
        return run_program(example_main, "", look_at_screen);
    }

    // The modes switched to since the last vga_reset, oldest first. Pointers do not convert to
    // uint8_t, so the braces build the vector from the range.
    std::vector<uint8_t> modes() {
        uint8_t log[VGA_MODE_LOG_SIZE];
        size_t count = vga_mode_log(log, sizeof log);
        return {log, log + count};
    }

    ScreenAtKey seen;
};

TEST_F(Viewer, ShowsThePictureFromItsOwnFileUntilAKeyIsPressed) {
    std::string picture = read_file(picture_file);
    // Made before the run, so that outstanding() tells what the run left unfreed.
    AllocationWatch watch;
    seen.save_as = EXAMPLE_SCREEN_PNG;  // left behind for people to look at
    ProgramRun run = run_as(shipped);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    expect_picture_shown(seen, picture);
    // Exactly one switch each way: a viewer that set a mode twice or never restored text mode
    // would fail here.
    EXPECT_EQ(modes(), (std::vector<uint8_t>{VIDEO_MODE_GRAPHICS, VIDEO_MODE_TEXT}));
    EXPECT_EQ(vga_mode(), VIDEO_MODE_TEXT);
    EXPECT_EQ(watch.outstanding(), 0) << "the picture and the directory are freed";
}

TEST_F(Viewer, ReadsItselfEvenWhenItsFileCannotBeOpenedForWriting) {
    ScratchDirectory scratch;
    write_file("example", read_file(shipped));
    ASSERT_EQ(chmod("example", 0555), 0);
    SystemCallsGuard guard;
    // File permissions alone would not stop a privileged user, so the system call is replaced as
    // well.
    system_calls.open = open_refusing_writes;
    ProgramRun run = run_as(scratch.path() + "/example");
    EXPECT_EQ(run.output, "");
    expect_picture_shown(seen, read_file(picture_file));
}

struct BadProgram {
    const char* what;
    std::string bytes;
};

TEST_F(Viewer, EveryFailureEndsSilentlyWithTheScreenUntouched) {
    std::string image = read_file(bare_image);
    std::string picture = read_file(picture_file);
    // The size is little-endian: 0x0120 = 288 columns and 1 row. Only 320 - 37 = 283 columns fit.
    std::string too_wide = bytes({0x20, 0x01, 0x01, 0x00}) + std::string(288, 5);  // 288 columns from x 37
    // 57 + 144 = 201 rows, just one more than the screen has.
    std::string too_tall = bytes({0x01, 0x00, 0x90, 0x00}) + std::string(144, 5);  // 144 rows from y 57
    // Keeps the size of 245 x 86 but only 996 of its pixels.
    std::string short_picture = picture.substr(0, 1000);
    // The joined bytes move the trailer away from the end of the file. The last case cuts ten
    // bytes off the front, so the trailer is still at the end but describes more data than is
    // there.
    const BadProgram cases[] = {
        {"the bare image", image},
        {"bytes joined behind the library", read_file(shipped) + "junk"},
        {"no picture member", create_layout({{"example.exe", image}, {"other.raw", picture}})},
        {"the name in capitals", create_layout({{"example.exe", image}, {"KESTREL1.RAW", picture}})},
        {"a picture wider than the screen", create_layout({{"example.exe", image}, {"kestrel1.raw", too_wide}})},
        {"a picture taller than the screen", create_layout({{"example.exe", image}, {"kestrel1.raw", too_tall}})},
        {"a picture shorter than its size", create_layout({{"example.exe", image}, {"kestrel1.raw", short_picture}})},
        {"an empty picture", create_layout({{"example.exe", image}, {"kestrel1.raw", ""}})},
        {"a damaged trailer", create_layout({{"kestrel1.raw", picture}}).substr(10)},
    };
    ScratchDirectory scratch;
    for (const BadProgram& c : cases) {
        write_file("program", c.bytes);
        vga_reset();
        // Assigned in place, so screen_at_key still points at it; a wait seen in an earlier case
        // must not count for this one.
        seen = ScreenAtKey{};
        AllocationWatch watch;
        ProgramRun run = run_as(scratch.path() + "/program");
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_EQ(run.exit_code, 0) << c.what;
        EXPECT_FALSE(seen.waited) << c.what;
        // No mode was ever set, so the picture has to be checked before the switch to graphics,
        // not while drawing.
        EXPECT_EQ(modes(), std::vector<uint8_t>{}) << c.what;
        EXPECT_EQ(watch.outstanding(), 0) << c.what;
    }
}

TEST(Palette, TheDacTakesThreeLevelsAColourFromTheFirstIndex) {
    vga_reset();
    const uint8_t table[] = {1, 2, 3, 63, 64, 255};
    set_palette(200, 2, table);
    uint8_t rgb[3];
    vga_dac_colour(200, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{1, 2, 3}));
    vga_dac_colour(201, rgb);
    // The DAC keeps the low six bits of a level: 63 stays 63, 64 becomes 0 and 255 becomes 63.
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{63, 0, 63})) << "6-bit levels";
    // The count was 2, so the colour after them is still as the reset left it.
    vga_dac_colour(202, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{0, 0, 0}));
    // The 17 greys: red = green = blue, 15 and 16 both 59.
    for (int i = 0; i < PALETTE_COLOURS; ++i) {
        EXPECT_EQ(palette_table[i * 3], palette_table[i * 3 + 1]);
        EXPECT_EQ(palette_table[i * 3], palette_table[i * 3 + 2]);
    }
    EXPECT_EQ(palette_table[15 * 3], 59);
    EXPECT_EQ(palette_table[16 * 3], 59);
}

TEST(DrawPicture, TransparentPixelsLeaveTheScreenAsItWas) {
    vga_reset();
    enter_graphics_mode();
    EXPECT_EQ(frame_buffer, vga_memory()) << "linear A0000h lands on the video memory";
    // A nonzero background tells a skipped pixel, still 9, from one drawn as 0.
    std::memset(vga_memory(), 9, VGA_WIDTH * VGA_HEIGHT);
    // Width and height as 16-bit little-endian numbers, then the rows 1 0 2 and 0 3 0. The last
    // pixel would land at 199 * 320 + 320 = 64000, one past the screen; it must stay 0, which is
    // not drawn.
    const uint8_t picture[] = {3, 0, 2, 0, 1, 0, 2, 0, 3, 0};  // 3 x 2
    draw_picture(318, 198, picture);
    const uint8_t* screen = vga_memory();
    EXPECT_EQ(screen[198 * 320 + 317], 9);
    EXPECT_EQ(screen[198 * 320 + 318], 1);
    EXPECT_EQ(screen[198 * 320 + 319], 9);
    EXPECT_EQ(screen[199 * 320 + 0], 2) << "a row of 3 from column 318 runs into the next row: no clipping";
    leave_graphics_mode();
}

TEST(VideoBios, ServesModeSwitchesAndRefusesTheRest) {
    vga_reset();
    RealModeRegisters registers{};
    // The high byte of AX selects the function, 0 for setting a mode, and the low byte is the
    // mode.
    registers.eax = 0x0013;
    EXPECT_EQ(real_mode_interrupt(0x10, &registers, 0), 0);
    EXPECT_EQ(vga_mode(), 0x13);
    vga_memory()[100] = 7;
    registers.eax = 0x0003;
    EXPECT_EQ(real_mode_interrupt(0x10, &registers, 0), 0);
    EXPECT_EQ(vga_memory()[100], 0) << "a mode switch clears the screen";
    // Another mode, function 1 with a valid mode number, and function 0Fh: each is refused with
    // the same negative code.
    for (uint32_t ax : {0x0012u, 0x0113u, 0x0F00u}) {
        registers.eax = ax;
        EXPECT_EQ(real_mode_interrupt(0x10, &registers, 0), static_cast<int32_t>(0xFFFF8001u)) << ax;
    }
    // A request that interrupt 10h accepts, so the refusal can only come from the interrupt
    // number.
    registers.eax = 0x0013;
    EXPECT_LT(real_mode_interrupt(0x21, &registers, 0), 0);
    // Still the last mode that was accepted; none of the refused calls changed it.
    EXPECT_EQ(vga_mode(), 0x03);
    // The size of the DPMI real-mode register structure; padding to a multiple of four would make
    // it 52.
    EXPECT_EQ(sizeof(RealModeRegisters), 50u);
}

}  // namespace
}  // namespace testing_support
