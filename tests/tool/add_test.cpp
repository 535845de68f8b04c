// Adding a file at the top of a library.
#include <sys/stat.h>
#include <unistd.h>

#include "tool_test.h"

namespace testing_support {
namespace {

// Adds files to small libraries by running the whole tool and compares the outcome byte for byte
// with a layout built by the fixtures. A successful add puts the new data in front of the old and
// the new record behind the old records. The expected image is carried from one add to the next,
// so the order of the steps matters. A refused add must leave the library unchanged.
class Add : public InScratchDirectory {};

TEST_F(Add, PutsTheDataFirstAndTheRecordLast) {
    std::string library = create_layout({{"OLD.DAT", "old data"}});
    write_file("lib", library);
    ASSERT_EQ(chmod("lib", 0604), 0);
    ASSERT_TRUE(make_directory("sub"));
    write_file("sub/First.Bin", "first added");
    write_file("second", "2nd");
    write_file("empty", "");
    EXPECT_EQ(bindle(" lib -asub/First.Bin").output, "File sub/First.Bin correctly added.\n\r");
    library = add_layout(library, {"First.Bin", "first added"});
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(bindle(" lib -asecond").output, "File second correctly added.\n\r");
    library = add_layout(library, {"second", "2nd"});
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(read_file("lib").substr(0, 14), "2ndfirst added");
    size_t before_empty = library.size();
    EXPECT_EQ(bindle(" lib -aempty").output, "File empty correctly added.\n\r");
    library = add_layout(library, {"empty", ""});
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(library.size(), before_empty + 21) << "an empty member adds its record only";
    std::vector<FixtureRecord> records = records_of(library);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].end_offset, offsets_of(library).end_offset(0)) << "its data at the very front";
    EXPECT_EQ(kept_permissions(mode_of("lib")), kept_permissions(0604u)) << "the library's permissions are kept";
    EXPECT_EQ(temporary_files(), Names{});
}

// A name the library already has is stored as the layout says, and
// standard error says that readers find the older member.
TEST_F(Add, TheOlderMemberOfANameAddedTwiceIsReachedFirstAndSaidSo) {
    write_file("lib", create_layout({{"same", "older"}, {"backgrou.pcx", "first"}}));
    write_file("same", "newer");
    ASSERT_TRUE(make_directory("new"));
    write_file("new/background2.pcx", "second");
    write_file("other", "other");
    CapturedErrors errors;
    EXPECT_EQ(bindle(" lib -asame").output, "File same correctly added.\n\r");
    EXPECT_EQ(errors.take(), "bindle: same is stored as same, the name of a member that lib already holds: "
                             "readers find that member, not same (-u replaces it)\n");
    EXPECT_EQ(bindle(" lib -anew/background2.pcx").output, "File new/background2.pcx correctly added.\n\r");
    EXPECT_EQ(errors.take(), "bindle: new/background2.pcx is stored as backgrou.pcx, the name of a member that "
                             "lib already holds: readers find that member, not new/background2.pcx (-u replaces it)\n");
    EXPECT_EQ(bindle(" lib -aother").output, "File other correctly added.\n\r");
    EXPECT_EQ(errors.take(), "") << "a new name is no news";
    EXPECT_EQ(bindle(" lib -xsame").output, "File same correctly extracted.\n\r");
    EXPECT_EQ(read_file("same"), "older");

    // On a terminal the names' control bytes show as '?' there too (on
    // Windows no file name holds a control byte).
#ifndef _WIN32
    write_file("\x1b[2J", "clear");
    SystemCallsGuard guard;
    system_calls.error_is_terminal = [] { return 1; };
    bindle(" lib -a\x1b[2J");
    EXPECT_EQ(errors.take(), "");
    bindle(" lib -a\x1b[2J");
    EXPECT_EQ(errors.take(), "bindle: ?[2J is stored as ?[2J, the name of a member that lib already holds: "
                             "readers find that member, not ?[2J (-u replaces it)\n");
#endif
}

// The library's own file, under any name, and a file that would be stored
// under an empty name are refused; the library stays as it was.
// A lock that cannot be had (the system refuses it, not another editor
// holding it) stops the edit, and standard error says it was the lock.
TEST_F(Add, ALockThatCannotBeTakenStopsTheEditAndIsSaidSo) {
    const std::string library = create_layout({{"A", "alpha"}});
    write_file("lib", library);
    write_file("B", "bravo");
    CapturedErrors errors;
    {
        SystemCallsGuard guard;
        system_calls.flock = [](int, int) {
            errno = ENOLCK;
            return -1;
        };
        EXPECT_EQ(bindle(" lib -aB").output, "Can NOT open the library.\n\r");
    }
    EXPECT_EQ(errors.take(), "bindle: cannot take the lock of lib\n");
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Add, RefusesTheLibraryItselfAndFilesWithoutAMemberName) {
    const std::string library = create_layout({{"A", "a"}});
    write_file("lib", library);
    ASSERT_TRUE(make_hard_link("lib", "hard.lib"));
    MAKE_SYMBOLIC_LINK("lib", "soft.lib");
    ASSERT_TRUE(make_directory("sub"));
    write_file("C:", "its member name would be empty");
    std::vector<const char*> refused{"lib", "./lib", "hard.lib", "soft.lib", "C:"};
#ifndef _WIN32  // where a name's trailing dots are dropped
    write_file("...", "its member name would be \".\", which names a directory");
    refused.push_back("...");
#endif
    CapturedErrors errors;
    for (const char* file : refused) {
        EXPECT_EQ(bindle(std::string(" lib -a") + file).output, std::string("File ") + file + " can NOT be added.\n\r")
            << file;
        EXPECT_EQ(read_file("lib"), library) << file;
    }
    EXPECT_EQ(bindle(" lib -asub/").output, "File sub/ can NOT be opened.\n\r") << "a directory, as before";
    EXPECT_EQ(errors.take(), "");
    EXPECT_EQ(temporary_files(), Names{});
}

#ifdef __linux__
// A file under /proc says it is empty and gives its text only when read: it
// would be stored empty, so -a, -u and create refuse it and say why.
TEST_F(Add, RefusesAFileThatSaysItIsEmptyButGivesBytes) {
    const std::string library = create_layout({{"A", "a"}});
    write_file("lib", library);
    write_file("empty", "");
    const std::string why =
        "bindle: /proc/version cannot be stored: it says it is empty but gives bytes when read, as files under /proc do\n";
    CapturedErrors errors;
    EXPECT_EQ(bindle(" lib -a/proc/version").output, "File /proc/version can NOT be added.\n\r");
    EXPECT_EQ(errors.take(), why);
    EXPECT_EQ(bindle(" lib -u/proc/version").output, "File /proc/version can NOT be updated.\n\r");
    EXPECT_EQ(errors.take(), why);
    EXPECT_EQ(read_file("lib"), library);
    write_file("list", "empty /proc/version");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(errors.take(), why);
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(bindle(" lib -aempty").output, "File empty correctly added.\n\r") << "a file truly empty is stored";
    EXPECT_EQ(errors.take(), "");
    EXPECT_EQ(temporary_files(), Names{});
}
#endif

TEST_F(Add, ReportsWhatCannotBeOpenedOrAdded) {
    std::string library = create_layout({{"A", "a"}});
    write_file("lib", library);
    ASSERT_TRUE(make_directory("dir"));
    EXPECT_EQ(bindle(" lib -amissing").output, "File missing can NOT be opened.\n\r");
    EXPECT_EQ(bindle(" lib -adir").output, "File dir can NOT be opened.\n\r");
    EXPECT_EQ(read_file("lib"), library);

    // A library of 65535 members takes no more.
    std::vector<FixtureMember> members(65535, FixtureMember{"m", ""});
    std::string full = create_layout(members);
    write_file("full.lib", full);
    write_file("one", "1");
    EXPECT_EQ(bindle(" full.lib -aone").output, "File one can NOT be added.\n\r");
    EXPECT_EQ(read_file("full.lib"), full);
    // Nor does one that would reach 2^31 bytes.
    ASSERT_EQ(truncate("one", 0x7FFFFFFF - 40), 0);
    EXPECT_EQ(bindle(" lib -aone").output, "File one can NOT be added.\n\r");
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

}  // namespace
}  // namespace testing_support
