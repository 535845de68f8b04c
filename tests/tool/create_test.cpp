#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bindle_run.h"
#include "fault_injection.h"
#include "library_fixture.h"
#include "library_operations.h"

namespace testing_support {
namespace {

std::vector<std::string> names_of(const ListNode* list) {
    std::vector<std::string> names;
    for (; list; list = list->next) names.push_back(list->name);
    return names;
}

std::vector<std::string> read_list(const std::string& content) {
    write_file("list", content);
    ListNode* list = list_read("list");
    std::vector<std::string> names = names_of(list);
    list_free(list);
    return names;
}

using Names = std::vector<std::string>;

class ListFile : public testing::Test {
protected:
    ScratchDirectory scratch;
};

TEST_F(ListFile, NamesAndSeparators) {
    const std::pair<std::string, Names> cases[] = {
        {"A.DAT,B.DAT;C.DAT", {"A.DAT", "B.DAT", "C.DAT"}},
        {"A.DAT\r\nB.DAT\r\nC.DAT\r\n", {"A.DAT", "B.DAT", "C.DAT"}},
        {"AB#CD", {"AB", "CD"}},
        {"AB;CD", {"AB", "CD"}},
        {"AB\x7F" "CD", {"AB", "CD"}},
        {"AB\xFF" "CD\x80", {"AB", "CD"}},
        {"  \t  lead  and\ttrail \n", {"lead", "and", "trail"}},
        {"last", {"last"}},
        {"C:\\DIR\\FILE.EXT ../up/x.raw $dollar ~tilde", {"C:\\DIR\\FILE.EXT", "../up/x.raw", "$dollar", "~tilde"}},
        {"Mixed.Case mixed.case", {"Mixed.Case", "mixed.case"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {std::string(79, 'x') + " " + std::string(80, 'y') + " " + std::string(200, 'w') + ",z",
         {std::string(79, 'x'), "z"}},  // names past 79 characters are skipped whole
    };
    for (const auto& [content, names] : cases) EXPECT_EQ(read_list(content), names) << content;
}

TEST_F(ListFile, EveryByteValueIsANameCharacterOrASeparator) {
    for (int value = 0; value < 256; ++value) {
        char c = static_cast<char>(value);
        bool name_character = value >= 0x24 && value <= 0x7E && c != ',' && c != ';';
        Names expected = name_character ? Names{std::string("a") + c + "b"} : Names{"a", "b"};
        EXPECT_EQ(read_list(std::string("a") + c + "b"), expected) << "byte " << value;
    }
}

TEST_F(ListFile, ANameAcrossReadBlocksStaysWhole) {
    std::string content(65530, ' ');
    content += "straddling.name rest";
    EXPECT_EQ(read_list(content), (Names{"straddling.name", "rest"}));
}

TEST_F(ListFile, NoNameGivesNoList) {
    for (const std::string& content : {std::string(), std::string(" ,;\r\n\t#!\"\x7F\xFF")}) {
        write_file("list", content);
        EXPECT_EQ(list_read("list"), nullptr);
    }
    EXPECT_EQ(list_read("missing"), nullptr);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    EXPECT_EQ(list_read("dir"), nullptr);
}

TEST_F(ListFile, AFailedReadOrAllocationGivesNoListAndKeepsNothing) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += "name" + std::to_string(i) + " ";
    content += std::string(70000, ',') + "late";
    write_file("list", content);
    for (FaultKind kind : {FaultKind::read, FaultKind::allocation}) {
        FaultInjector faults;
        ListNode* clean = list_read("list");
        ASSERT_EQ(names_of(clean).size(), 101u);
        list_free(clean);
        int count = faults.calls(kind);
        for (int n = 1; n <= count; ++n) {
            faults.arm(kind, n);
            EXPECT_EQ(list_read("list"), nullptr) << fault_kind_name(kind) << " " << n;
            EXPECT_TRUE(faults.fired()) << fault_kind_name(kind) << " " << n;
            EXPECT_EQ(faults.outstanding_allocations(), 0);
        }
    }
}

class Create : public testing::Test {
protected:
    ScratchDirectory scratch;
};

TEST_F(Create, WritesTheWorkedExampleByteForByte) {
    std::string image = patterned(14084, 1), picture = patterned(21074, 2);
    write_file("example.exe", image);
    write_file("kestrel1.raw", picture);
    write_file("list", "example.exe\r\nkestrel1.raw\r\n");
    ProgramRun run = bindle(" example.lib -flist");
    EXPECT_EQ(run.output, created_message({"example.exe", "kestrel1.raw"}));
    std::string library = read_file("example.lib");
    ASSERT_EQ(library.size(), 35210u);
    EXPECT_EQ(library, create_layout({{"example.exe", image}, {"kestrel1.raw", picture}}));
    EXPECT_EQ(temporary_files(), Names{});
}

// Small members are gathered in memory and large ones copied file to file:
// sizes on both sides of 16 KiB, in runs that fill the 64 KiB buffer more
// than once, must still land in list order.
TEST_F(Create, SmallAndLargeMembersLandInListOrder) {
    const size_t sizes[] = {16384, 16384, 16384, 16000, 1000, 16385, 7, 40000, 65536, 1, 3};
    std::vector<FixtureMember> members;
    Names names;
    std::string list;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string name = "m";
        name += std::to_string(i);
        members.push_back({name, patterned(sizes[i], static_cast<unsigned>(i))});
        write_file(name, members.back().data);
        names.push_back(name);
        list += name + " ";
    }
    write_file("list", list);
    EXPECT_EQ(bindle(" lib -flist").output, created_message(names));
    EXPECT_EQ(read_file("lib"), create_layout(members));
}

int writebacks = 0;

int refused_writeback(int) {
    ++writebacks;
    errno = EIO;
    return -1;
}

// Writing a large library starts its disk writes along the way; that is a
// hint only, and its failure changes nothing.
TEST_F(Create, StartsDiskWritesOfALargeLibraryAndNeedsThemNot) {
    SystemCallsGuard guard;
    system_calls.start_writeback = refused_writeback;
    writebacks = 0;
    write_file("big", patterned(20 << 20, 9));
    write_file("list", "big");
    EXPECT_EQ(bindle(" lib -flist").output, created_message({"big"}));
    EXPECT_EQ(writebacks, 2) << "one every 8 MiB";
    EXPECT_TRUE(read_file("lib") == create_layout({{"big", read_file("big")}}));
}

TEST_F(Create, NamesDuplicatesEmptyAndMissingFiles) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/data.bin", "in a directory");
    write_file("dir\\back.txt", "backslash path");
    write_file("LongFileName.Text", "long");
    write_file("empty", "");
    write_file("twice", "two");
    write_file("list", "sub/data.bin dir\\back.txt missing LongFileName.Text empty twice twice sub\n");
    ProgramRun run = bindle(" lib -flist");
    Names stored{"data.bin", "back.txt", "LongFile.Tex", "empty", "twice", "twice"};
    EXPECT_EQ(run.output, created_message(stored));
    EXPECT_EQ(read_file("lib"), create_layout({{"data.bin", "in a directory"},
                                               {"back.txt", "backslash path"},
                                               {"LongFile.Tex", "long"},
                                               {"empty", ""},
                                               {"twice", "two"},
                                               {"twice", "two"}}));
}

TEST_F(Create, AnEmptyLastMemberEndsAtTheTrailer) {
    write_file("a", "abc");
    write_file("z", "");
    write_file("list", "a z");
    EXPECT_EQ(bindle(" lib -flist").output, created_message({"a", "z"}));
    EXPECT_EQ(read_file("lib"), create_layout({{"a", "abc"}, {"z", ""}}));
    std::vector<FixtureRecord> records = records_of(read_file("lib"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].end_offset, 52u);
    EXPECT_EQ(records[1].size, 0u);
}

TEST_F(Create, ReplacesAnExistingFileKeepingItsPermissions) {
    write_file("lib", "any old file, library or not");
    ASSERT_EQ(chmod("lib", 0640), 0);
    write_file("a", "new");
    write_file("list", "a");
    EXPECT_EQ(bindle(" lib -flist").output, created_message({"a"}));
    EXPECT_EQ(read_file("lib"), create_layout({{"a", "new"}}));
    struct stat status;
    ASSERT_EQ(stat("lib", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(Create, WhenNothingCanBeStoredAnExistingFileStaysAsItWas) {
    write_file("list", "missing also-missing");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_FALSE(file_exists("lib"));
    write_file("lib", "precious");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), "precious");
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Create, AFileOfTheNameThatCannotBeOpenedForWritingStays) {
    ASSERT_EQ(mkdir("lib", 0755), 0);
    write_file("lib/inside", "x");
    write_file("a", "a");
    write_file("list", "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib/inside"), "x");
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Create, TheLibraryItselfIsNotStoredInItself) {
    write_file("a", "a");
    write_file("list", "a");
    bindle(" game.lib -flist");
    write_file("list", "game.lib a");
    EXPECT_EQ(bindle(" game.lib -flist").output, created_message({"a"}));
    EXPECT_EQ(read_file("game.lib"), create_layout({{"a", "a"}}));
}

TEST_F(Create, WritesInTheLibrarysDirectoryAndThroughALink) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    write_file("a", "alpha");
    write_file("list", "a");
    EXPECT_EQ(bindle(" out/game.lib -flist").output, created_message({"a"}));
    EXPECT_EQ(read_file("out/game.lib"), create_layout({{"a", "alpha"}}));
    EXPECT_EQ(temporary_files("out"), Names{});
    ASSERT_EQ(symlink("out/game.lib", "link.lib"), 0);
    write_file("b", "bravo");
    write_file("list", "b");
    EXPECT_EQ(bindle(" link.lib -flist").output, created_message({"b"}));
    EXPECT_EQ(read_file("out/game.lib"), create_layout({{"b", "bravo"}}));
    struct stat status;
    ASSERT_EQ(lstat("link.lib", &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

TEST_F(Create, AListThatCannotBeReadIsReported) {
    EXPECT_EQ(bindle(" lib -fmissing").output, "Can NOT open list of files to join in lib.\n\r");
    write_file("list", " , ");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT open list of files to join in lib.\n\r");
}

TEST_F(Create, StopsAtTheFormatsLimits) {
    write_file("a", "a");
    std::string names;
    for (int i = 0; i < 65535; ++i) names += "a ";
    write_file("list", names);
    ProgramRun full = bindle(" lib -flist");
    EXPECT_EQ(full.output, created_message(Names(65535, "a")));
    EXPECT_EQ(records_of(read_file("lib")).size(), 65535u);
    std::string before = read_file("lib");
    write_file("list", names + "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), before);

    // 2^31 bytes or more cannot be reached from the end.
    ASSERT_EQ(truncate("a", 0x7FFFFFF0), 0);
    write_file("list", "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    ASSERT_EQ(truncate("a", 0x80000000LL), 0);
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), before);
    EXPECT_EQ(temporary_files(), Names{});
}

}  // namespace
}  // namespace testing_support
