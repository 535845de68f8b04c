// Updating a member: -u replaces the first member of the file's name, or
// adds the file when there is none, in one rebuild.
#include <sys/stat.h>
#include <unistd.h>

#include "tool_test.h"

namespace testing_support {
namespace {

class Update : public InScratchDirectory {};

const std::string elf_front = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(57, '\0');

TEST_F(Update, ReplacesTheMemberOrAddsTheFile) {
    struct Case {
        const char* what;
        std::string library;
        std::string file;      // the path given to -u
        std::string expected;  // the library afterwards
    };
    ASSERT_TRUE(make_directory("new"));
    write_file("new/title.txt", "the new title");
    write_file("extra.dat", "extra");
    // A library whose data order differs from its directory order: D's data
    // first, its record last.
    const std::string edited = add_layout(create_layout({{"A", "alpha"}, {"B", "bravo!"}}), {"D", "delta"});
    write_file("A", "ALPHA, longer now");
    const Case cases[] = {
        {"a member in the middle", create_layout({{"A", "alpha"}, {"title.txt", "old"}, {"B", "bravo"}}),
         "new/title.txt",
         add_layout(create_layout({{"A", "alpha"}, {"B", "bravo"}}), {"title.txt", "the new title"})},
        {"no member of the name", create_layout({{"A", "alpha"}}), "extra.dat",
         add_layout(create_layout({{"A", "alpha"}}), {"extra.dat", "extra"})},
        {"data order apart from directory order", edited, "A",
         add_layout(add_layout(create_layout({{"B", "bravo!"}}), {"D", "delta"}), {"A", "ALPHA, longer now"})},
        {"a program that carries its data", create_layout({{"title.txt", "old"}, {"A", "alpha"}}, elf_front),
         "new/title.txt", append_layout(create_layout({{"A", "alpha"}}, elf_front), {"title.txt", "the new title"})},
    };
    for (const Case& c : cases) {
        write_file("lib", c.library);
        ASSERT_EQ(chmod("lib", 0640), 0);
        CapturedErrors errors;
        EXPECT_EQ(bindle(" lib -u" + c.file).output, "File " + c.file + " correctly updated.\n\r") << c.what;
        EXPECT_EQ(read_file("lib"), c.expected) << c.what;
        EXPECT_EQ(errors.take(), "") << c.what;
        EXPECT_EQ(kept_permissions(mode_of("lib")), kept_permissions(0640u)) << c.what;
    }
    EXPECT_EQ(temporary_files(), Names{});
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -xtitle.txt").output, "File title.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("title.txt"), "the new title") << "readers find the new one";
}

// A program that carries its data may hold its own image as the member that
// begins the file. Its successor takes its place at the top, so the file
// still begins with the program, which still runs and reads its data; the
// other members' bytes follow in their order and the new record goes last,
// as for any update.
TEST_F(Update, TheImageThatBeginsAProgramStaysFirst) {
    const std::string script_one = "#!/bin/sh\necho one\nexit 0\n", script_two = "#!/bin/sh\necho two, longer\nexit 0\n";
    const struct {
        const char* what;
        std::string old_image, new_image;
    } cases[] = {
        {"an ELF image", elf_front + "old code", elf_front + "new code, longer"},
        {"a script", script_one, script_two},
    };
    ASSERT_TRUE(make_directory("new"));
    for (const auto& c : cases) {
        write_file("lib", create_layout({{"run", c.old_image}, {"A", "alpha"}, {"B", "bravo"}}));
        write_file("new/run", c.new_image);
        CapturedErrors errors;
        EXPECT_EQ(bindle(" lib -unew/run").output, "File new/run correctly updated.\n\r") << c.what;
        EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"A", "alpha"}, {"B", "bravo"}}), {"run", c.new_image}))
            << c.what;
        EXPECT_EQ(errors.take(), "") << c.what;
    }
    EXPECT_EQ(temporary_files(), Names{});
#ifndef _WIN32
    ASSERT_EQ(chmod("lib", 0755), 0);
    ChildRun ran = run_child({"./lib"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.output, "two, longer\n") << "the new script runs, and only it";
#endif
    EXPECT_EQ(bindle(" lib -xB").output, "File B correctly extracted.\n\r");
    EXPECT_EQ(read_file("B"), "bravo");
}

// Of two members of the name the first is replaced; the second stays, and
// as readers now find it, standard error says so.
TEST_F(Update, OfTwoMembersOfTheNameReplacesTheFirstAndSaysWhichReadersFind) {
    write_file("lib", create_layout({{"D", "first"}, {"E", "e"}, {"D", "second"}}));
    write_file("D", "third");
    CapturedErrors errors;
    EXPECT_EQ(bindle(" lib -uD").output, "File D correctly updated.\n\r");
    EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"E", "e"}, {"D", "second"}}), {"D", "third"}));
    EXPECT_EQ(errors.take(), "bindle: D replaced the first of two members D that lib holds: readers find the "
                             "second, not D\n");
}

TEST_F(Update, LeavesTheLibraryAsItWasWhenItCannot) {
    const std::string shared_block = "shared";
    // Two records whose data are the same bytes: replacing one would take
    // the other's data with it.
    const uint32_t block_end = RecordOffsets{shared_block.size(), 2}.end_offset(0);
    const std::string sharing =
        shared_block + trailer_bytes({{name_field("S"), block_end, 6}, {name_field("T"), block_end, 6}});
    struct Case {
        const char* what;
        std::string library;
        std::string tail;
        std::string message;
    };
    write_file("S", "new S");
    ASSERT_TRUE(make_directory("dir"));
    const std::string plain = create_layout({{"S", "old S"}});
    const Case cases[] = {
        {"a missing file", plain, " lib -umissing", "File missing can NOT be opened.\n\r"},
        {"a directory", plain, " lib -udir", "File dir can NOT be opened.\n\r"},
        {"the library itself", plain, " lib -ulib", "File lib can NOT be updated.\n\r"},
        {"data shared with another member", sharing, " lib -uS", "File S can NOT be updated.\n\r"},
        {"no value", plain, " lib -u", "No file specified.\n\r"},
        {"no library", plain, " missing.lib -uS", "Can NOT open the library.\n\r"},
    };
    for (const Case& c : cases) {
        write_file("lib", c.library);
        EXPECT_EQ(bindle(c.tail).output, c.message) << c.what;
        EXPECT_EQ(read_file("lib"), c.library) << c.what;
    }
    EXPECT_FALSE(file_exists("missing.lib"));
    EXPECT_EQ(temporary_files(), Names{});
}

}  // namespace
}  // namespace testing_support
