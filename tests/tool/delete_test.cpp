// Deleting a member: the library written again without its data and record.
#include <sys/stat.h>
#include <unistd.h>

#include "tool_test.h"

namespace testing_support {
namespace {

// Runs the tool's delete command on small libraries and compares the resulting file, byte for
// byte, with one assembled by the layout helpers, so a stray byte fails a test as surely as a lost
// member. The tests share no files, but inside a test the commands run one after another on the
// same library, and each expectation depends on what the earlier commands left. Messages are
// matched exactly, and several tests also check that no temporary file stays behind.
class Delete : public InScratchDirectory {};

TEST_F(Delete, WhatWasJustAddedGivesBackTheOldLibrary) {
    std::string library = create_layout({{"A.DAT", "alpha"}, {"B.DAT", "bravo"}}, "bytes in front");
    write_file("lib", library);
    write_file("C.DAT", "charlie");
    bindle(" lib -aC.DAT");
    EXPECT_EQ(bindle(" lib -dC.DAT").output, "File C.DAT correctly deleted.\n\r");
    // Add followed by delete must be an exact round trip, including the bytes in front, which
    // belong to no member.
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Delete, AfterAnAddKeepsEveryOtherMemberReadable) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}, {"B.DAT", "bravo!"}, {"C.DAT", "charlie"}}));
    write_file("NEW", "new member");
    bindle(" lib -aNEW");
    EXPECT_EQ(bindle(" lib -dB.DAT").output, "File B.DAT correctly deleted.\n\r");
    // The expected file is the add layout over a library that never held B.DAT, so the delete has
    // to close the gap of 6 bytes and still keep NEW where an add puts it.
    EXPECT_EQ(read_file("lib"),
              add_layout(create_layout({{"A.DAT", "alpha"}, {"C.DAT", "charlie"}}), {"NEW", "new member"}));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "A.DAT\t\t5\n\rC.DAT\t\t7\n\rNEW\t\t10\n\r");
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*").output, "All files extracted.\n\r");
    EXPECT_EQ(read_file("A.DAT"), "alpha");
    EXPECT_EQ(read_file("C.DAT"), "charlie");
    EXPECT_EQ(read_file("NEW"), "new member");
}

TEST_F(Delete, TheOnlyDuplicatesEmptyAndCase) {
    write_file("one.lib", create_layout({{"ONLY", "x"}}));
    EXPECT_EQ(bindle(" one.lib -dONLY").output, "File ONLY correctly deleted.\n\r");
    // Even without members the file keeps a trailer; it does not become a file of zero length.
    EXPECT_EQ(read_file("one.lib"), trailer_bytes({}));

    write_file("lib", create_layout({{"D", "first"}, {"E", ""}, {"D", "second"}}));
    // Names are compared with case, so d does not find D. Of two members named D the first one
    // goes, and a second delete would be needed for the other.
    EXPECT_EQ(bindle(" lib -dd").output, "File d can NOT be deleted.\n\r");
    EXPECT_EQ(bindle(" lib -dD").output, "File D correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), create_layout({{"E", ""}, {"D", "second"}}));
    // E has no data, so only its record goes and the bytes of the second D stay as they are.
    EXPECT_EQ(bindle(" lib -dE").output, "File E correctly deleted.\n\r");
    EXPECT_EQ(read_file("lib"), create_layout({{"D", "second"}}));
}

TEST_F(Delete, RefusesDataThatAnotherMemberShares) {
    // Two records that point at overlapping bytes, from 0 and from 4:
    // removing one would corrupt the other.
    const RecordOffsets at{10, 2};
    // Each member is 6 bytes long: A covers bytes 0 to 5 and B bytes 4 to 9, so bytes 4 and 5
    // belong to both.
    std::string library =
        "0123456789" + trailer_bytes({{name_field("A"), at.end_offset(0), 6}, {name_field("B"), at.end_offset(4), 6}});
    write_file("lib", library);
    EXPECT_EQ(bindle(" lib -dA").output, "File A can NOT be deleted.\n\r");
    EXPECT_EQ(read_file("lib"), library);
}

// What deleting the last member leaves: a trailer without records, behind
// any bytes. The tool takes it as a library without members.
TEST_F(Delete, TheLastMemberLeavesALibraryThatEveryCommandTakes) {
    const std::string empty = "bytes in front" + trailer_bytes({});
    write_file("empty.lib", empty);
    EXPECT_EQ(bindle(" empty.lib -v").output, listing_heading("empty.lib"));
    // Extracting all of nothing counts as success, while a command that names a member reports it
    // as absent.
    EXPECT_EQ(bindle(" empty.lib -x*").output, "All files extracted.\n\r");
    EXPECT_EQ(bindle(" empty.lib -xA").output, "File A is NOT in library.\n\r");
    EXPECT_EQ(bindle(" empty.lib -dA").output, "File A can NOT be deleted.\n\r");
    EXPECT_EQ(bindle(" empty.lib -rA B").output, "File A is NOT in the library.\n\r");
    // None of the commands so far, refused or not, may have rewritten the library or made a file.
    EXPECT_EQ(read_file("empty.lib"), empty);
    EXPECT_EQ(directory_names(), (Names{"empty.lib"}));
    write_file("A", "alpha");
    EXPECT_EQ(bindle(" empty.lib -aA").output, "File A correctly added.\n\r");
    EXPECT_EQ(read_file("empty.lib"), add_layout(empty, {"A", "alpha"}));
    EXPECT_EQ(bindle(" empty.lib -dA").output, "File A correctly deleted.\n\r");
    EXPECT_EQ(read_file("empty.lib"), empty);
}

// Add and delete rewrite the library where a link to it points, and the
// link stays.
TEST_F(Delete, AndAddGoThroughALinkToTheLibrary) {
    ASSERT_TRUE(make_directory("store"));
    std::string library = create_layout({{"A", "a"}});
    write_file("store/game.lib", library);
    MAKE_SYMBOLIC_LINK("store/game.lib", "game.lib");
    write_file("B", "b");
    EXPECT_EQ(bindle(" game.lib -aB").output, "File B correctly added.\n\r");
    EXPECT_EQ(read_file("store/game.lib"), add_layout(library, {"B", "b"}));
    EXPECT_EQ(bindle(" game.lib -dB").output, "File B correctly deleted.\n\r");
    EXPECT_EQ(read_file("store/game.lib"), library);
    EXPECT_TRUE(is_link("game.lib"));
    // Looks in the directory the link points into, not in the one that holds the link.
    EXPECT_EQ(temporary_files("store"), Names{});
}

// Spare bytes in a trailer are not carried over: add and delete write the
// trailer anew.
TEST_F(Delete, AndAddWriteACanonicalTrailerOverSpareBytes) {
    // Five data bytes, one record and three spare bytes: the spare length goes into RecordOffsets
    // as well, because the record's offset is worked out from the sizes of all three.
    std::string library = "alpha" + trailer_bytes({{name_field("A"), RecordOffsets{5, 1, 3}.end_offset(0), 5}}, "xyz");
    write_file("lib", library);
    write_file("B", "bravo");
    EXPECT_EQ(bindle(" lib -aB").output, "File B correctly added.\n\r");
    EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"A", "alpha"}}), {"B", "bravo"}));
    EXPECT_EQ(bindle(" lib -dB").output, "File B correctly deleted.\n\r");
    // Here the round trip does not restore the starting file: "xyz" is gone after the add and does
    // not come back.
    EXPECT_EQ(read_file("lib"), create_layout({{"A", "alpha"}}));
}

}  // namespace
}  // namespace testing_support
