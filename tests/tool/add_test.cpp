// Adding a file at the top of a library.
#include <sys/stat.h>
#include <unistd.h>

#include "tool_test.h"

namespace testing_support {
namespace {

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
    EXPECT_EQ(mode_of("lib"), 0604u) << "the library's permissions are kept";
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Add, TheOlderMemberOfANameAddedTwiceIsReachedFirst) {
    write_file("lib", create_layout({{"same", "older"}}));
    write_file("same", "newer");
    bindle(" lib -asame");
    EXPECT_EQ(bindle(" lib -xsame").output, "File same correctly extracted.\n\r");
    EXPECT_EQ(read_file("same"), "older");
}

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
