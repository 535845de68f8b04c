/*
 * Checks the byte, text, path and number helpers, largely by tables whose rows pair an input with
 * its expected result. Path rows run as separate tests through the Split fixture, while the other
 * tables are walked in a loop. Temporary names are built in the caller's buffer: temp_name_first
 * turns a template into the first candidate, and temp_name_next steps that same text until it
 * returns 0.
 */
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_services.h"
#include "test_support.h"

namespace {

using testing_support::ScratchDirectory;
using testing_support::write_file;

TEST(Bytes, CopyAndFillTouchExactlyNBytes) {
    char buffer[8];
    // The buffer holds no terminator, so the checks build strings of exactly 8 bytes; a changed #
    // reveals a write outside the range.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(mem_copy(buffer + 1, "abc", 3), buffer + 1);
    EXPECT_EQ(std::string(buffer, 8), "#abc####");
    EXPECT_EQ(mem_fill(buffer + 2, 0x7A, 4), buffer + 2);
    EXPECT_EQ(std::string(buffer, 8), "#azzzz##");
    mem_copy(buffer, "q", 0);
    mem_fill(buffer, 'q', 0);
    EXPECT_EQ(std::string(buffer, 8), "#azzzz##");
}

TEST(Texts, CopyAppendAndLength) {
    char buffer[16];
    EXPECT_EQ(text_length(""), 0u);
    EXPECT_EQ(text_length("kestrel1.raw"), 12u);
    EXPECT_EQ(text_copy(buffer, "ab"), buffer);
    EXPECT_STREQ(buffer, "ab");
    // The result is the place of the terminator, so more text can be added there without searching
    // for the end.
    char* end = text_copy_end(buffer, "abc");
    EXPECT_EQ(end, buffer + 3);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(text_append(buffer, ".raw"), buffer);
    EXPECT_STREQ(buffer, "abc.raw");
}

TEST(Texts, FindCharFindsTheTerminatorToo) {
    const char* text = "a.b.c";
    EXPECT_EQ(text_find_char(text, '.'), text + 1);
    EXPECT_EQ(text_find_char(text, 0), text + 5);
    EXPECT_EQ(text_find_char(text, 'z'), nullptr);
    // A plain char of 0xE9 is negative where char is signed, while the argument is positive; the
    // search has to match them as bytes.
    const char high[] = {'a', static_cast<char>(0xE9), 0};
    EXPECT_EQ(text_find_char(high, 0xE9), high + 1);
}

TEST(Texts, ReverseKeepsTheTerminatorAtTheEnd) {
    // With an odd length the middle character stays put, with an even one every character moves;
    // the empty text must not step before its start.
    for (auto [before, after] : {std::pair{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"21074", "47012"}}) {
        char buffer[8];
        text_copy(buffer, before);
        EXPECT_STREQ(text_reverse(buffer), after);
    }
}

struct CompareCase {
    const char* first;
    const char* second;
    bool whole_equal;   // text_compare gives 0
    bool prefix_equal;  // text_compare_n over text_length(first) gives 0
};

TEST(Compare, WholeNamesAndLeadingCharacters) {
    // Letter case counts. A.DAT against A.DATX is equal over the first text's 5 characters, while
    // AB.DAT against AB meets the terminator at the third and differs.
    const CompareCase cases[] = {
        {"A.DAT", "a.dat", false, false}, {"A.DAT", "A.DAT", true, true},   {"A.DAT", "A.DA", false, false},
        {"A.DAT", "A.DATX", false, true}, {"A", "AB.DAT", false, true},     {"AB.DAT", "AB", false, false},
        {"", "anything", false, true},    {"", "", true, true},             {"kestrel1", "kestrel1.raw", false, true},
        {"\xE9", "\x41", false, false},   {"x", "\xE9", false, false},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(text_compare(c.first, c.second) == 0, c.whole_equal) << c.first << " / " << c.second;
        EXPECT_EQ(text_compare_n(c.first, c.second, text_length(c.first)) == 0, c.prefix_equal)
            << c.first << " / " << c.second;
    }
    EXPECT_EQ(text_compare_n("abc", "xyz", 0), 0);
    // Bytes compare unsigned: the sign follows the first differing pair.
    EXPECT_LT(text_compare("a", "\xE9"), 0);
    EXPECT_GT(text_compare("b", "a"), 0);
}

struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
};

// googletest finds this through the argument's namespace and shows a row by its path rather than
// by the bytes of its pointers.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, TakesDriveDirectoryNameAndExtension) {
    const SplitCase& c = GetParam();
    char drive[PATH_DRIVE_SIZE], directory[PATH_DIRECTORY_SIZE], name[PATH_NAME_SIZE], extension[PATH_EXTENSION_SIZE];
    // An empty drive or directory must be written as a terminator; left alone, the buffer would
    // still start with #.
    std::memset(drive, '#', sizeof drive);
    std::memset(directory, '#', sizeof directory);
    split_path(c.path, drive, directory, name, extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
}

// The last full stop starts the extension. The name is cut to 8 characters and the extension to 4
// with its stop, so LONGFILENAME.TEXT gives LONGFILE and .TEX. A last part of . or .. belongs to
// the directory, both slashes divide, and spaces before the drive are dropped.
INSTANTIATE_TEST_SUITE_P(Table, Split,
                         testing::Values(SplitCase{"C:\\DIR\\FILE.EXT", "C:", "\\DIR\\", "FILE", ".EXT"},
                                         SplitCase{"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX"},
                                         SplitCase{"A.B.C", "", "", "A.B", ".C"},
                                         SplitCase{"FILE.", "", "", "FILE", "."},
                                         SplitCase{"NAME", "", "", "NAME", ""},
                                         SplitCase{"..\\X", "", "..\\", "X", ""},
                                         SplitCase{"..", "", "..", "", ""},
                                         SplitCase{".", "", ".", "", ""},
                                         SplitCase{"A:FILE.TXT", "A:", "", "FILE", ".TXT"},
                                         SplitCase{"   A:FILE.TXT", "A:", "", "FILE", ".TXT"},
                                         SplitCase{"data/Kestrel1.Raw", "", "data/", "Kestrel1", ".Raw"},
                                         SplitCase{"/usr/share/x/picture.raw", "", "/usr/share/x/", "picture", ".raw"},
                                         SplitCase{"a/b\\c.d", "", "a/b\\", "c", ".d"},
                                         SplitCase{"dir/..", "", "dir/..", "", ""},
                                         SplitCase{"dir/.", "", "dir/.", "", ""},
                                         SplitCase{"dir.x/name", "", "dir.x/", "name", ""},
                                         SplitCase{".profile", "", "", "", ".pro"},
                                         SplitCase{"ab:y.z", "", "", "ab:y", ".z"},  // a colon past the second place
                                         SplitCase{"x:y.z", "x:", "", "y", ".z"},
                                         SplitCase{"", "", "", "", ""},
                                         SplitCase{"dir/", "", "dir/", "", ""}));

TEST(Split, LooksOnlyAtTheFirst80Characters) {
    // 78 characters of directory, then "ab.cd": only "ab" of it is seen.
    std::string path = std::string(77, 'd') + "/ab.cd";
    char directory[PATH_DIRECTORY_SIZE], name[PATH_NAME_SIZE], extension[PATH_EXTENSION_SIZE];
    split_path(path.c_str(), nullptr, directory, name, extension);
    // The directory result holds only 65 characters, so the slash at the end of the 78 is lost
    // too. The limit of 80 then leaves two characters for the name, and the full stop comes too
    // late to start an extension.
    EXPECT_EQ(std::string(directory), std::string(65, 'd'));
    EXPECT_STREQ(name, "ab");
    EXPECT_STREQ(extension, "");
    // Every output is optional.
    split_path("C:\\A.B", nullptr, nullptr, nullptr, nullptr);
}

TEST(NumberToText, WritesPlainDecimalDigits) {
    // The largest value takes ten digits and a terminator, so NUMBER_TEXT_SIZE must be at least
    // 11.
    for (auto [value, text] : {std::pair{0u, "0"}, {7u, "7"}, {10u, "10"}, {21074u, "21074"}, {4294967295u, "4294967295"}}) {
        char buffer[NUMBER_TEXT_SIZE];
        EXPECT_EQ(number_to_text(value, buffer), buffer);
        EXPECT_STREQ(buffer, text);
    }
}

TEST(TempName, CandidatesRunTheLastLetterFastest) {
    // Six X become two letters, a full stop and three letters: the length stays 10, so the name is
    // rewritten in place. From AAZ the last letter wraps to A and carries, giving ABA.
    char name[] = "DATAXXXXXX";
    ASSERT_EQ(temp_name_first(name), 1);
    EXPECT_STREQ(name, "DATAAA.AAA");
    ASSERT_EQ(temp_name_next(name), 1);
    EXPECT_STREQ(name, "DATAAA.AAB");
    text_copy(name, "DATAAA.AAZ");
    ASSERT_EQ(temp_name_next(name), 1);
    EXPECT_STREQ(name, "DATAAA.ABA");
}

TEST(TempName, RefusesTemplatesWithoutSixCapitalX) {
    ScratchDirectory scratch;
    for (const char* bad : {"XXXXX", "DATAXXXXXx", "DATAxxxxxx", "DATAXXXXX.", ""}) {
        char name[16];
        text_copy(name, bad);
        EXPECT_EQ(temp_name_first(name), 0) << bad;
        EXPECT_STREQ(name, bad);
    }
    EXPECT_EQ(testing_support::directory_names(), std::vector<std::string>{}) << "no file was made";
}

TEST(TempName, CandidatesEndAtTheLastName) {
    char name[] = "sub/DATAXXXXXX";
    ASSERT_EQ(temp_name_first(name), 1);
    EXPECT_STREQ(name, "sub/DATAAA.AAA");
    text_copy(name, "sub/DATAZZ.ZZY");
    EXPECT_EQ(temp_name_next(name), 1);
    EXPECT_STREQ(name, "sub/DATAZZ.ZZZ");
    // After ZZZ the call returns 0 and leaves the name as it was, so a caller looping on the
    // result comes to an end.
    EXPECT_EQ(temp_name_next(name), 0);
    EXPECT_STREQ(name, "sub/DATAZZ.ZZZ");
}

}  // namespace
