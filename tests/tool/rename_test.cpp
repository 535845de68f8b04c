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

// A new name that another member has is given all the same; standard error
// says which of the two readers now find: the first record of the name.
TEST_F(Rename, OntoANameAnotherMemberHasSaysWhichOneReadersFind) {
    const std::string before = create_layout({{"a.txt", "hello"}, {"b.txt", "world!!"}, {"c.txt", "c"}});
    const struct {
        const char* old_name;
        const char* new_name;
        size_t index;  // of the record renamed
        std::string warning;
    } cases[] = {
        {"a.txt", "b.txt", 0,
         "bindle: a.txt is renamed in b.txt, the name of a member that lib already holds: readers find a.txt, "
         "not that member\n"},
        {"c", "a.txt", 2,
         "bindle: c is renamed in a.txt, the name of a member that lib already holds: readers find that member, "
         "not c\n"},
        {"c.txt", "d.txt", 2, ""},
        {"b.txt", "b.txt", 1, ""},
    };
    for (const auto& c : cases) {
        write_file("lib", before);
        CapturedErrors errors;
        EXPECT_EQ(bindle(std::string(" lib -r") + c.old_name + " " + c.new_name).output,
                  std::string("File ") + c.old_name + " correctly renamed in " + c.new_name + ".\n\r")
            << c.old_name;
        EXPECT_EQ(errors.take(), c.warning) << c.old_name;
        EXPECT_EQ(read_file("lib"), with_name_field(before, c.index, name_field(c.new_name))) << c.old_name;
    }
    write_file("lib", before);
    bindle(" lib -ra.txt b.txt");
    EXPECT_EQ(bindle(" lib -xb.txt").output, "File b.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("b.txt"), "hello") << "the renamed member, as said";
}

}  // namespace
}  // namespace testing_support
