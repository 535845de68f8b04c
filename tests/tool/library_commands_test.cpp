/*
 * Runs bindle's library commands (-v lists, -x extracts, -a adds, -d deletes, -r renames) and
 * checks both the exact console text and the bytes left on disk. A test lays out a library, writes
 * it to its scratch directory, passes bindle a command line and compares the outcome with a layout
 * built by the same helpers. The arithmetic below rests on one format: member data first, then a
 * trailer of 10 bytes plus 21 for each record, 13 of these being the name field, with member
 * positions counted back from the end of the file. Within a test the order matters, as later
 * commands work on what earlier ones left.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bindle_run.h"
#include "library_fixture.h"

namespace testing_support {
namespace {

using Names = std::vector<std::string>;


class Commands : public testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each one starts with a scratch
    // directory of its own, and the relative names in the tests are meant to resolve there.
    ScratchDirectory scratch;
};

// The shared course.

TEST_F(Commands, TheCourseReportsMissingValuesAndLibraries) {
    write_file("text", "no library here");
    // No file called lib exists here, so this message also shows that a missing value is noticed
    // before the library is opened.
    for (const char* command : {"-x", "-d", "-a", "-r"})
        EXPECT_EQ(bindle(std::string(" lib ") + command).output, "No file specified.\n\r") << command;
    // A path that does not exist and a file without a trailer get the same answer. That holds for
    // -aA too: adding does not start a new library.
    for (const char* command : {"-xA", "-x*", "-dA", "-aA", "-rA B", "-v"}) {
        EXPECT_EQ(bindle(std::string(" missing ") + command).output, "Can NOT open the library.\n\r") << command;
        EXPECT_EQ(bindle(std::string(" text ") + command).output, "Can NOT open the library.\n\r") << command;
    }
    EXPECT_EQ(read_file("text"), "no library here");
    EXPECT_EQ(directory_names(), (Names{"text"})) << "nothing was made";
}

// What deleting the last member leaves: a trailer without records, behind
// any bytes. The tool takes it as a library without members.
TEST_F(Commands, ALibraryWithoutMembersCanBeListedExtractedAndAddedTo) {
    // 14 bytes in front and a trailer of 10 make 24 bytes. The front bytes belong to no record, so
    // an edit has to carry them along unchanged.
    const std::string empty = "bytes in front" + trailer_bytes({});
    write_file("empty.lib", empty);
    EXPECT_EQ(bindle(" empty.lib -v").output, listing_heading("empty.lib"));
    EXPECT_EQ(bindle(" empty.lib -x*").output, "All files extracted.\n\r");
    // The wording for a name that is not found differs between -x, -d and -r, even in "library"
    // against "the library"; the comparisons are exact, so the texts cannot be merged.
    EXPECT_EQ(bindle(" empty.lib -xA").output, "File A is NOT in library.\n\r");
    EXPECT_EQ(bindle(" empty.lib -dA").output, "File A can NOT be deleted.\n\r");
    EXPECT_EQ(bindle(" empty.lib -rA B").output, "File A is NOT in the library.\n\r");
    EXPECT_EQ(read_file("empty.lib"), empty);
    EXPECT_EQ(directory_names(), (Names{"empty.lib"}));
    write_file("A", "alpha");
    EXPECT_EQ(bindle(" empty.lib -aA").output, "File A correctly added.\n\r");
    // The 5 bytes of data and the 21 of the record take the file from 24 to 50 bytes; the delete
    // that follows has to take out just those 26.
    EXPECT_EQ(read_file("empty.lib"), add_layout(empty, {"A", "alpha"}));
    EXPECT_EQ(bindle(" empty.lib -dA").output, "File A correctly deleted.\n\r");
    EXPECT_EQ(read_file("empty.lib"), empty);
}

TEST_F(Commands, TheListingLinesNamesUpWithTabs) {
    // SEVEN.7 has 7 characters and gets two tabs, EIGHT.88 has 8 and gets one: with tab stops
    // every 8 columns, both sizes start in column 16. An empty name still gets its two tabs.
    write_file("lib", create_layout({{"SEVEN.7", "1234567"},
                                     {"EIGHT.88", ""},
                                     {"kestrel1.raw", std::string(21074, 'k')},
                                     {"A$B.DAT", "dollar"},
                                     {"", "x"}}));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") +
                                            "SEVEN.7\t\t7\n\r"
                                            "EIGHT.88\t0\n\r"
                                            "kestrel1.raw\t21074\n\r"
                                            "A\t\t6\n\r"  // shown up to the '$'; the tabs follow the full name
                                            "\t\t1\n\r");
    // The heading is cut at the '$' as well, while the library is still found under its full path.
    write_file("A$B.lib", create_layout({{"A", "a"}}));
    EXPECT_EQ(bindle(" A$B.lib -v").output, listing_heading("A") + "A\t\t1\n\r");
}

// Extracting.

TEST_F(Commands, ExtractWritesOneMemberOrAll) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}, {"EMPTY", ""}, {"a.dat", "lower"}}));
    EXPECT_EQ(bindle(" lib -xA.DAT").output, "File A.DAT correctly extracted.\n\r");
    EXPECT_EQ(read_file("A.DAT"), "alpha");
    // Extraction compares whole names, so A.D does not reach A.DAT, and case counts. Renaming
    // differs: there the beginning of a name is enough.
    EXPECT_EQ(bindle(" lib -xA.D").output, "File A.D is NOT in library.\n\r");
    EXPECT_EQ(bindle(" lib -xa.DAT").output, "File a.DAT is NOT in library.\n\r");
    EXPECT_EQ(directory_names(), (Names{"A.DAT", "lib"})) << "a member not found makes no file";
    EXPECT_EQ(bindle(" lib -xEMPTY").output, "File EMPTY correctly extracted.\n\r");
    EXPECT_EQ(read_file("EMPTY"), "");
    // The older file is longer than "lower", so writing over it without dropping the rest would
    // leave its tail behind the member.
    write_file("a.dat", "an older file of that name, longer than the member");
    EXPECT_EQ(bindle(" lib -xa.dat").output, "File a.dat correctly extracted.\n\r");
    EXPECT_EQ(read_file("a.dat"), "lower");
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Commands, ExtractAllLooksEachNameUpFromTheHead) {
    write_file("lib", create_layout({{"DUP", "first"}, {"ONE", "1"}, {"DUP", "second"}}));
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(chdir("out"), 0);
    // What follows the '*' does not narrow the choice. DUP comes up twice, and both lookups stop
    // at the first record of that name, so "second" is not reached.
    EXPECT_EQ(bindle(" ../lib -x*.raw").output, "All files extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"DUP", "ONE"}));
    EXPECT_EQ(read_file("DUP"), "first");
    EXPECT_EQ(read_file("ONE"), "1");
}

TEST_F(Commands, ExtractWritesOnlyPlainNamesInTheCurrentDirectory) {
    write_file("lib", create_layout({{"ok", "fine"},
                                     {"../up", "escape"},
                                     {"/abs", "absolute"},
                                     {"a\\b", "backslash"},
                                     {"..", "dots"},
                                     {".", "dot"},
                                     {"", "empty"},
                                     {"dir", "a directory is in the way"}}));
    // The tool runs one level below the library, so that ../up, if it were followed, would land
    // beside lib, where the listing of the parent directory would show it.
    ASSERT_EQ(mkdir("work", 0755), 0);
    ASSERT_EQ(chdir("work"), 0);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    EXPECT_EQ(bindle(" ../lib -x../up").output, "File ../up can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" ../lib -xdir").output, "File dir can NOT be extracted.\n\r");
    // A refused member does not stop the others: refusals come in the order of the records, and ok
    // is extracted without a line of its own. The closing "All files extracted." is left out once
    // something was refused.
    EXPECT_EQ(bindle(" ../lib -x*").output,
              "File ../up can NOT be extracted.\n\r"
              "File /abs can NOT be extracted.\n\r"
              "File a\\b can NOT be extracted.\n\r"
              "File .. can NOT be extracted.\n\r"
              "File . can NOT be extracted.\n\r"
              "File  can NOT be extracted.\n\r"
              "File dir can NOT be extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"dir", "ok"}));
    EXPECT_EQ(directory_names(".."), (Names{"lib", "work"}));
    EXPECT_FALSE(file_exists("/abs"));
}

TEST_F(Commands, ExtractNeverWritesThroughALink) {
    write_file("lib", create_layout({{"link", "member"}, {"dangling", "member"}}));
    write_file("target", "kept");
    ASSERT_EQ(symlink("target", "link"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    // The member has to take the place of the link's directory entry; opening the path for writing
    // would follow the link and change target.
    EXPECT_EQ(bindle(" lib -xlink").output, "File link correctly extracted.\n\r");
    EXPECT_EQ(read_file("target"), "kept");
    EXPECT_EQ(read_file("link"), "member") << "the link itself was replaced";
    // A dangling link is replaced too; nothing is written where it points.
    EXPECT_EQ(bindle(" lib -xdangling").output, "File dangling correctly extracted.\n\r");
    EXPECT_EQ(read_file("dangling"), "member");
    EXPECT_FALSE(file_exists("nowhere"));
}

TEST_F(Commands, ExtractNeverWritesOverTheLibraryItself) {
    // A library that holds an older copy of itself, as adding it to itself
    // makes: extracting that copy would throw away what came after it.
    const std::string library = create_layout({{"game.lib", "the older library"}, {"A", "alpha"}});
    write_file("game.lib", library);
    // A hard link gives the same file a second name, so comparing paths would not recognise the
    // library; the identity of the file has to be compared.
    ASSERT_EQ(link("game.lib", "other.lib"), 0);
    EXPECT_EQ(bindle(" game.lib -xgame.lib").output, "File game.lib can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" other.lib -x*").output, "File game.lib can NOT be extracted.\n\r")
        << "a second name of the library is the library too";
    EXPECT_EQ(read_file("game.lib"), library);
    EXPECT_EQ(read_file("A"), "alpha");
    EXPECT_EQ(temporary_files(), Names{});
}

// Closes the descriptor and reports a failure, as a file system that finds
// a write error only on closing does, for every file but the library "lib".
int close_failing_but_library(int fd) {
    char link_path[64], path[PATH_MAX];
    // On Linux /proc/self/fd/N is a link to the file open as N, which is how a bare descriptor is
    // traced back to a name.
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so one byte is kept free for it. If the call fails, the path
    // becomes empty, holds no slash, and the descriptor counts as not being the library.
    ssize_t length = readlink(link_path, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char* name = strrchr(path, '/');
    // The slash is part of the comparison, so only a last component of exactly "lib" matches, not
    // one that merely ends in those letters.
    bool library = name && strcmp(name, "/lib") == 0;
    ::close(fd);
    if (library) return 0;
    // The descriptor is really closed by now; only the result is made up, so the test leaks
    // nothing.
    errno = EIO;
    return -1;
}

TEST_F(Commands, ExtractReportsAFailureFoundOnClosing) {
    write_file("lib", create_layout({{"NEW", "new member"}, {"OLD", "new member"}}));
    write_file("OLD", "kept");
    SystemCallsGuard guard;
    // The replacement acts on this process's own table of calls, so the test depends on bindle()
    // running the tool in-process and not as a child.
    system_calls.close = close_failing_but_library;
    EXPECT_EQ(bindle(" lib -xNEW").output, "File NEW can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" lib -xOLD").output, "File OLD can NOT be extracted.\n\r");
    // NEW must not appear and OLD must keep its content, so the result of closing has to be known
    // before the written data takes the member's name.
    EXPECT_EQ(directory_names(), (Names{"OLD", "lib"}));
    EXPECT_EQ(read_file("OLD"), "kept");
}

TEST_F(Commands, LongValuesAreCutAt13Characters) {
    write_file("lib", create_layout({{"ABCDEFGH.XYZ", "twelve"}}));
    // The value is cut at 13 characters although the stored name has 12. With a cut at 12,
    // ABCDEFGH.XYZW would turn into ABCDEFGH.XYZ and extract a member nobody asked for.
    EXPECT_EQ(bindle(" lib -xABCDEFGH.XYZW").output, "File ABCDEFGH.XYZW is NOT in library.\n\r");
    EXPECT_EQ(bindle(" lib -xABCDEFGH.XYZWVU").output, "File ABCDEFGH.XYZW is NOT in library.\n\r");
    EXPECT_EQ(bindle(" lib -xABCDEFGH.XYZ").output, "File ABCDEFGH.XYZ correctly extracted.\n\r");
}

// Renaming.

std::string record_name_field(const std::string& library, size_t index) { return records_of(library)[index].name_field; }

TEST_F(Commands, RenameTakesTheFirstRecordThatBeginsWithTheOldName) {
    std::string before = create_layout({{"ABC.DAT", "abc"}, {"A.DAT", "a"}});
    write_file("lib", before);
    // Both names begin with A, and the first record wins although A.DAT is the shorter name. The
    // message repeats the value as given, not the stored name.
    EXPECT_EQ(bindle(" lib -rA NEW").output, "File A correctly renamed in NEW.\n\r");
    std::string after = read_file("lib");
    // "NEW" and its terminator cover the four bytes "ABC.", so the old "DAT" stays behind them in
    // the field.
    EXPECT_EQ(record_name_field(after, 0), std::string("NEW\0DAT\0\0\0\0\0\0", 13));
    EXPECT_EQ(after.size(), before.size());
    std::string expected = before;
    // The trailer of two records has 52 bytes, and the first name field starts 2 bytes into it.
    expected.replace(before.size() - 52 + 2, 4, std::string("NEW\0", 4));
    EXPECT_EQ(after, expected) << "nothing else changes";
    EXPECT_EQ(bindle(" lib -rZ X").output, "File Z is NOT in the library.\n\r");
    EXPECT_EQ(bindle(" lib -ra X").output, "File a is NOT in the library.\n\r");
    EXPECT_EQ(read_file("lib"), expected);
}

TEST_F(Commands, RenameKeepsTheBytesBehindTheNewNameAndCutsAt12) {
    write_file("lib", create_layout({{"ABCDEFGH.DAT", "data"}, {"OTHER", "o"}}));
    EXPECT_EQ(bindle(" lib -rABCDEFGH.DAT X.Y").output, "File ABCDEFGH.DAT correctly renamed in X.Y.\n\r");
    EXPECT_EQ(record_name_field(read_file("lib"), 0), std::string("X.Y\0EFGH.DAT\0", 13));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "X.Y\t\t4\n\rOTHER\t\t1\n\r");
    // The new name has 13 letters; 12 of them and a terminator fill the 13-byte field.
    EXPECT_EQ(bindle(" lib -rX.Y THIRTEENCHARS").output, "File X.Y correctly renamed in THIRTEENCHAR.\n\r");
    std::vector<FixtureRecord> records = records_of(read_file("lib"));
    EXPECT_EQ(records[0].name_field, std::string("THIRTEENCHAR\0", 13));
    // The first member still starts 57 bytes before the end: 4 bytes of its own data, 1 of OTHER
    // and 52 of trailer. Renaming touches neither position nor size.
    EXPECT_EQ(records[0].end_offset, 4u + 1 + 52);
    EXPECT_EQ(records[0].size, 4u);
    // A rename may produce a name the library already holds; both members stay listed.
    EXPECT_EQ(bindle(" lib -rOTHER THIRTEENCHAR").output, "File OTHER correctly renamed in THIRTEENCHAR.\n\r");
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "THIRTEENCHAR\t4\n\rTHIRTEENCHAR\t1\n\r");
}

// Adding.

TEST_F(Commands, AddPutsTheDataFirstAndTheRecordLast) {
    std::string library = create_layout({{"OLD.DAT", "old data"}});
    write_file("lib", library);
    // An unusual mode, so that a new file with default permissions could not pass for one that
    // kept the library's.
    ASSERT_EQ(chmod("lib", 0604), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/First.Bin", "first added");
    write_file("second", "2nd");
    write_file("empty", "");
    EXPECT_EQ(bindle(" lib -asub/First.Bin").output, "File sub/First.Bin correctly added.\n\r");
    // The member is stored without its directory, while the message keeps the path as typed. From
    // here on, library holds the expected bytes and grows along with each add.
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
    // An empty member costs its record of 21 bytes and nothing else.
    EXPECT_EQ(library.size(), before_empty + 21);
    std::vector<FixtureRecord> records = records_of(library);
    ASSERT_EQ(records.size(), 4u);
    // The newest member starts at the first byte of the file, so its distance from the end is the
    // whole size, even when it is empty.
    EXPECT_EQ(records[3].end_offset, library.size());
    struct stat status;
    ASSERT_EQ(stat("lib", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u) << "the library's permissions are kept";
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Commands, AddingANameTwiceReachesTheOlderMemberFirst) {
    write_file("lib", create_layout({{"same", "older"}}));
    write_file("same", "newer");
    bindle(" lib -asame");
    // Adding appends the record and lookup runs from the head, so the older one is found first;
    // extracting it also overwrites the newer file on disk.
    EXPECT_EQ(bindle(" lib -xsame").output, "File same correctly extracted.\n\r");
    EXPECT_EQ(read_file("same"), "older");
}

TEST_F(Commands, AddReportsWhatCannotBeOpenedOrAdded) {
    std::string library = create_layout({{"A", "a"}});
    write_file("lib", library);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    EXPECT_EQ(bindle(" lib -amissing").output, "File missing can NOT be opened.\n\r");
    EXPECT_EQ(bindle(" lib -adir").output, "File dir can NOT be opened.\n\r");
    EXPECT_EQ(read_file("lib"), library);

    // A library of 65535 members takes no more.
    std::vector<FixtureMember> members(65535, FixtureMember{"m", ""});
    // Empty members keep this file at 65535 * 21 + 10 = 1376245 bytes, so it is their number and
    // not the size that rules out another.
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

TEST_F(Commands, EditsGoThroughALinkToTheLibrary) {
    ASSERT_EQ(mkdir("store", 0755), 0);
    std::string library = create_layout({{"A", "a"}});
    write_file("store/game.lib", library);
    ASSERT_EQ(symlink("store/game.lib", "game.lib"), 0);
    write_file("B", "b");
    EXPECT_EQ(bindle(" game.lib -aB").output, "File B correctly added.\n\r");
    EXPECT_EQ(read_file("store/game.lib"), add_layout(library, {"B", "b"}));
    EXPECT_EQ(bindle(" game.lib -dB").output, "File B correctly deleted.\n\r");
    EXPECT_EQ(read_file("store/game.lib"), library);
    struct stat status;
    // lstat looks at the link itself, where stat would follow it. An edit that renamed its new
    // file over game.lib would leave a regular file here and the old library in store.
    ASSERT_EQ(lstat("game.lib", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(temporary_files("store"), Names{});
}

// Deleting.

TEST_F(Commands, DeletingWhatWasJustAddedGivesBackTheOldLibrary) {
    std::string library = create_layout({{"A.DAT", "alpha"}, {"B.DAT", "bravo"}}, "bytes in front");
    write_file("lib", library);
    write_file("C.DAT", "charlie");
    bindle(" lib -aC.DAT");
    EXPECT_EQ(bindle(" lib -dC.DAT").output, "File C.DAT correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Commands, DeleteAfterAnAddKeepsEveryOtherMemberReadable) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}, {"B.DAT", "bravo!"}, {"C.DAT", "charlie"}}));
    write_file("NEW", "new member");
    bindle(" lib -aNEW");
    // Members in front of the deleted one move by its data and its record, those behind it by the
    // record alone: A.DAT goes from 112 bytes before the end to 85 (6 + 21 less), C.DAT from 101
    // to 80.
    EXPECT_EQ(bindle(" lib -dB.DAT").output, "File B.DAT correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"),
              add_layout(create_layout({{"A.DAT", "alpha"}, {"C.DAT", "charlie"}}), {"NEW", "new member"}));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "A.DAT\t\t5\n\rC.DAT\t\t7\n\rNEW\t\t10\n\r");
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*").output, "All files extracted.\n\r");
    EXPECT_EQ(read_file("A.DAT"), "alpha");
    EXPECT_EQ(read_file("C.DAT"), "charlie");
    EXPECT_EQ(read_file("NEW"), "new member");
}

TEST_F(Commands, DeleteTheOnlyDuplicatesEmptyAndCase) {
    write_file("one.lib", create_layout({{"ONLY", "x"}}));
    EXPECT_EQ(bindle(" one.lib -dONLY").output, "File ONLY correctly deleted.\n\r");
    EXPECT_EQ(read_file("one.lib"), trailer_bytes({}));

    write_file("lib", create_layout({{"D", "first"}, {"E", ""}, {"D", "second"}}));
    // The first d is the command and the second the name, which does not match D, as case counts.
    EXPECT_EQ(bindle(" lib -dd").output, "File d can NOT be deleted.\n\r");
    EXPECT_EQ(bindle(" lib -dD").output, "File D correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), create_layout({{"E", ""}, {"D", "second"}}));
    // E has no data, so only its record goes and the bytes of the remaining D stay as they are.
    EXPECT_EQ(bindle(" lib -dE").output, "File E correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), create_layout({{"D", "second"}}));
}

TEST_F(Commands, DeleteRefusesDataThatAnotherMemberShares) {
    // Two records that point at overlapping bytes: removing one would
    // corrupt the other.
    std::string library = "0123456789" + trailer_bytes({{name_field("A"), 10 + 52, 6}, {name_field("B"), 10 + 52 - 4, 6}});
    // The file has 62 bytes. A starts 62 before the end and covers bytes 0 to 5, B starts 58
    // before it and covers 4 to 9, so bytes 4 and 5 belong to both.
    write_file("lib", library);
    EXPECT_EQ(bindle(" lib -dA").output, "File A can NOT be deleted.\n\r");
    EXPECT_EQ(read_file("lib"), library);
}

TEST_F(Commands, EditingALibraryWithSpareTrailerBytesWritesACanonicalTrailer) {
    // The three spare bytes count in the distance from the end: 5 of data, 31 of trailer and 3
    // spare give 39, the size of the file.
    std::string library = "alpha" + trailer_bytes({{name_field("A"), 5 + 31 + 3, 5}}, "xyz");
    write_file("lib", library);
    write_file("B", "bravo");
    EXPECT_EQ(bindle(" lib -aB").output, "File B correctly added.\n\r");
    // The edit drops the spare bytes, so A's position has to be worked out anew; carrying over the
    // old distance would be off by 3.
    EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"A", "alpha"}}), {"B", "bravo"}));
    EXPECT_EQ(bindle(" lib -dB").output, "File B correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), create_layout({{"A", "alpha"}}));
}

}  // namespace
}  // namespace testing_support
