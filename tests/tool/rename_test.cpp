// Renaming a member: one directory record changed in place.
#include "tool_test.h"

namespace testing_support {
namespace {

class Rename : public InScratchDirectory {};

// The library with the name field of record `index` replaced, and nothing
// else changed.
std::string with_name_field(std::string library, size_t index, const std::string& field) {
    return library.replace(offsets_of(library).record_position(index), field.size(), field);
}

TEST_F(Rename, TakesTheFirstRecordThatBeginsWithTheOldName) {
    std::string before = create_layout({{"ABC.DAT", "abc"}, {"A.DAT", "a"}});
    write_file("lib", before);
    EXPECT_EQ(bindle(" lib -rA NEW").output, "File A correctly renamed in NEW.\n\r");
    // The new name and its NUL go over the old name; its other bytes stay.
    const std::string expected = with_name_field(before, 0, std::string("NEW\0", 4));
    EXPECT_EQ(records_of(expected)[0].name_field, std::string("NEW\0DAT\0\0\0\0\0\0", 13));
    EXPECT_EQ(read_file("lib"), expected) << "nothing else changes";
    EXPECT_EQ(bindle(" lib -rZ X").output, "File Z is NOT in the library.\n\r");
    EXPECT_EQ(bindle(" lib -ra X").output, "File a is NOT in the library.\n\r");
    EXPECT_EQ(read_file("lib"), expected);
}

TEST_F(Rename, KeepsTheBytesBehindTheNewNameAndCutsAt12) {
    const std::string before = create_layout({{"ABCDEFGH.DAT", "data"}, {"OTHER", "o"}});
    write_file("lib", before);
    EXPECT_EQ(bindle(" lib -rABCDEFGH.DAT X.Y").output, "File ABCDEFGH.DAT correctly renamed in X.Y.\n\r");
    EXPECT_EQ(records_of(read_file("lib"))[0].name_field, std::string("X.Y\0EFGH.DAT\0", 13));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "X.Y\t\t4\n\rOTHER\t\t1\n\r");
    EXPECT_EQ(bindle(" lib -rX.Y THIRTEENCHARS").output, "File X.Y correctly renamed in THIRTEENCHAR.\n\r");
    EXPECT_EQ(read_file("lib"), with_name_field(before, 0, name_field("THIRTEENCHAR")));
    EXPECT_EQ(bindle(" lib -rOTHER THIRTEENCHAR").output, "File OTHER correctly renamed in THIRTEENCHAR.\n\r");
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "THIRTEENCHAR\t4\n\rTHIRTEENCHAR\t1\n\r");
}

}  // namespace
}  // namespace testing_support
