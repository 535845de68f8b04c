// Creating a library from a list file, and reading list files.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "block_sharing.h"
#include "fault_injection.h"
#include "library_operations.h"
#include "tool_test.h"

namespace testing_support {
namespace {

// Checks how a list file is split into names and how a library is built from the files it names.
// The list tests call list_read directly and look at the nodes; the creation tests run the whole
// tool with -flist and compare both its message and the library's bytes with what the fixtures lay
// out. All of them work on files in the current directory and reuse the name "list", so each case
// must write its list before the call that reads it.
std::vector<std::string> names_of(const ListNode* list) {
    std::vector<std::string> names;
    for (; list; list = list->next) names.push_back(list->name);
    return names;
}

// The names are copied out before list_free, since the nodes cannot be used after it. A null list
// comes back as an empty vector here, so tests that care about null call list_read themselves.
std::vector<std::string> read_list(const std::string& content) {
    write_file("list", content);
    ListNode* list = list_read("list");
    std::vector<std::string> names = names_of(list);
    list_free(list);
    return names;
}

class ListFile : public InScratchDirectory {};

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
        // A name may be as long as a path; a longer one is skipped whole.
        {std::string(80, 'y') + " " + std::string(LIST_NAME_SIZE - 1, 'w') + " " + std::string(LIST_NAME_SIZE, 'v') +
             ",z",
         {std::string(80, 'y'), std::string(LIST_NAME_SIZE - 1, 'w'), "z"}},
    };
    for (const auto& [content, names] : cases) EXPECT_EQ(read_list(content), names) << content;
}

// Every byte value, each between two name characters: it joins them into
// one name or separates them. The runs of values cover 0x00 to 0xFF in order.
TEST_F(ListFile, EveryByteValueIsANameCharacterOrASeparator) {
    // Both bounds are inclusive, and they are ints so that a loop up to 0xFF can step past its
    // last value and end.
    struct Run {
        int first, last;
        bool joins;
    };
    const Run runs[] = {
        {0x00, 0x23, false},  // control bytes, space, '!', '"', '#'
        {0x24, 0x2B, true},   // '$' to '+'
        {0x2C, 0x2C, false},  // ','
        {0x2D, 0x3A, true},   // '-' to ':'
        {0x3B, 0x3B, false},  // ';'
        {0x3C, 0x7E, true},   // '<' to '~'
        {0x7F, 0xFF, false},  // DEL and every byte above it
    };
    // Holds the first byte value not yet covered. A gap or an overlap in the table fails the check
    // against it: after 0x00 to 0x23 the next run must start at 0x24.
    int next = 0;
    for (const Run& run : runs) {
        ASSERT_EQ(run.first, next) << "the runs leave no byte out";
        for (int value = run.first; value <= run.last; ++value) {
            // Value 0x24 gives "a$b", which must stay one name; 0x2C gives "a,b", which must come
            // back as a and b.
            const std::string content = std::string("a") + static_cast<char>(value) + "b";
            EXPECT_EQ(read_list(content), run.joins ? Names{content} : (Names{"a", "b"})) << "byte " << value;
        }
        next = run.last + 1;
    }
    EXPECT_EQ(next, 0x100);
}

TEST_F(ListFile, ANameAcrossReadBlocksStaysWhole) {
    // The name starts at offset 65530, so "stradd" lies before the 64 KiB boundary and "ling.name"
    // behind it. A reader that dropped its partial name between blocks would return two pieces.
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
    ASSERT_TRUE(make_directory("dir"));
    EXPECT_EQ(list_read("dir"), nullptr);
}

// A list holds at most LIST_BYTES_MOST bytes, so that a list without end
// is given up; one from a pipe or FIFO, as a shell's process substitution
// gives, is read as any other.
TEST_F(ListFile, HoldsAtMostItsByteLimitAndMayComeFromAFifo) {
    write_file("list", "first");
    std::filesystem::resize_file("list", LIST_BYTES_MOST);  // the rest are NUL bytes, separators
    bool too_long = true;
    ListNode* list = list_read("list", &too_long);
    EXPECT_EQ(names_of(list), Names{"first"});
    EXPECT_FALSE(too_long);
    list_free(list);
    std::filesystem::resize_file("list", LIST_BYTES_MOST + 1);
    EXPECT_EQ(list_read("list", &too_long), nullptr);
    EXPECT_TRUE(too_long);
    EXPECT_EQ(list_read("missing", &too_long), nullptr);
    EXPECT_FALSE(too_long) << "only a list too long says so";
#ifndef _WIN32
    EXPECT_EQ(list_read("/dev/zero", &too_long), nullptr);
    EXPECT_TRUE(too_long);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    std::thread writer([] {
        int fifo = open("fifo", O_WRONLY);
        if (fifo < 0) return;
        EXPECT_EQ(write(fifo, "a.txt b.txt\n", 12), 12);
        close(fifo);
    });
    list = list_read("fifo", &too_long);
    writer.join();
    EXPECT_EQ(names_of(list), (Names{"a.txt", "b.txt"}));
    list_free(list);
#endif
}

TEST_F(ListFile, AFailedReadOrAllocationGivesNoListAndKeepsNothing) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += "name" + std::to_string(i) + " ";
    // The commas put "late" at offset 70690, beyond the first 64 KiB, so a failure can also strike
    // after 100 names have already been gathered.
    content += std::string(70000, ',') + "late";
    write_file("list", content);
    for (FaultKind kind : {FaultKind::read, FaultKind::allocation}) {
        FaultInjector faults;
        ListNode* clean = list_read("list");
        ASSERT_EQ(names_of(clean).size(), 101u);
        list_free(clean);
        // The clean run tells how many calls of this kind one reading makes; each of them is then
        // failed in turn. The number must be taken before the loop, as the failing runs make calls
        // of their own.
        int count = faults.calls(kind);
        for (int n = 1; n <= count; ++n) {
            faults.arm(kind, n);
            EXPECT_EQ(list_read("list"), nullptr) << fault_kind_name(kind) << " " << n;
            // Without this check a null result could have another cause than the fault that was
            // armed.
            EXPECT_TRUE(faults.fired()) << fault_kind_name(kind) << " " << n;
            // The names gathered before the failure must have been freed, since the caller gets no
            // list to free.
            EXPECT_EQ(faults.outstanding_allocations(), 0);
        }
    }
}

class Create : public InScratchDirectory {};

// Writes each member as a file of its name and a list naming them in order,
// creates the library from the list and checks the message and every byte
// of the library (found at `written_at`, where that is not its name): the
// plain layout, as on a file system that shares no blocks.
testing::AssertionResult creates(const std::string& library, const std::vector<FixtureMember>& members,
                                 const std::string& written_at = "") {
    SystemCallsGuard guard;
    system_calls.share_range = refused_share;
    std::string list;
    Names names;
    for (const FixtureMember& member : members) {
        write_file(member.name, member.data);
        list += member.name + "\n";
        names.push_back(member.name);
    }
    write_file("list", list);
    const std::string message = bindle(" " + library + " -flist").output;
    if (message != created_message(names)) return testing::AssertionFailure() << "the message is " << message;
    const std::string made = read_file(written_at.empty() ? library : written_at);
    if (made != create_layout(members))
        return testing::AssertionFailure() << "a library of " << made.size() << " bytes, not the one laid out";
    return testing::AssertionSuccess();
}

TEST_F(Create, WritesTheWorkedExampleByteForByte) {
    std::string image = patterned(14084, 1), picture = patterned(21074, 2);
    write_file("example.exe", image);
    write_file("kestrel1.raw", picture);
    write_file("list", "example.exe\r\nkestrel1.raw\r\n");
    ProgramRun run = bindle(" example.lib -flist");
    EXPECT_EQ(run.output, created_message({"example.exe", "kestrel1.raw"}));
    std::string library = read_file("example.lib");
    // The data takes 14084 + 21074 = 35158 bytes. The other 52 are the trailer: two records of 21
    // bytes and 10 bytes more.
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
    for (size_t i = 0; i < std::size(sizes); ++i)
        members.push_back({"m" + std::to_string(i), patterned(sizes[i], static_cast<unsigned>(i))});
    EXPECT_TRUE(creates("lib", members));

    // Where the memory for the 64 KiB buffer cannot be had, every member
    // goes straight into the library, which comes out the same.
    SystemCallsGuard guard;
    system_calls.malloc = [](size_t size) {
        return size == 64 * 1024 ? nullptr : default_system_calls.malloc(size);
    };
    EXPECT_TRUE(creates("lib", members)) << "without the buffer";
}

// Entries of the system-call table are plain function pointers and cannot carry state, so the
// count lives outside the function. A test must reset it before use.
int writebacks = 0;

// Fails as a real call does, with -1 and errno set, so the creation has to carry on after a
// genuine error result.
int refused_writeback(int) {
    ++writebacks;
    errno = EIO;
    return -1;
}

// Writing a large library starts its disk writes along the way, before the
// flush at the end; that is a hint only, and its failure changes nothing.
TEST_F(Create, StartsDiskWritesOfALargeLibraryAndNeedsThemNot) {
    // The table is shared by the whole process, so the guard is set up before an entry is
    // replaced.
    SystemCallsGuard guard;
    system_calls.start_writeback = refused_writeback;
    writebacks = 0;
    EXPECT_TRUE(creates("lib", {{"big", patterned(20 << 20, 9)}}));
    EXPECT_GT(writebacks, 0) << "disk writes were started along the way";
}

TEST_F(Create, NamesDuplicatesEmptyAndMissingFiles) {
    ASSERT_TRUE(make_directory("sub"));
    write_file("sub/data.bin", "in a directory");
#ifdef _WIN32
    ASSERT_TRUE(make_directory("dir"));  // where a backslash parts a path
#endif
    write_file("dir\\back.txt", "backslash path");
    write_file("LongFileName.Text", "long");
    write_file("empty", "");
    write_file("twice", "two");
#ifndef _WIN32  // where it names a drive, and drops a name's trailing dots
    write_file("C:", "a file whose name gives no member name");
    write_file("...", "its member name would be \".\"");
    write_file("sub/...", "and so would this one's");
#endif
    write_file("list", "sub/data.bin dir\\back.txt missing LongFileName.Text empty twice twice sub C: sub/ sub/.. ... "
                       "sub/...\n");
    CapturedErrors errors;
    ProgramRun run = bindle(" lib -flist");
    Names stored{"data.bin", "back.txt", "LongFile.Tex", "empty", "twice", "twice"};
    EXPECT_EQ(run.output, created_message(stored));
    EXPECT_EQ(read_file("lib"), create_layout({{"data.bin", "in a directory"},
                                               {"back.txt", "backslash path"},
                                               {"LongFile.Tex", "long"},
                                               {"empty", ""},
                                               {"twice", "two"},
                                               {"twice", "two"}}));
    EXPECT_EQ(errors.take(), "bindle: twice is stored as twice, the name of twice stored before it: readers find twice\n");
}

// Names that collide once cut, or as written, are stored as the list says,
// and each later one is named on standard error with the one readers find.
TEST_F(Create, SaysWhichOfTheMembersOfOneNameReadersFind) {
    ASSERT_TRUE(make_directory("new"));
    for (const char* name : {"background1.pcx", "background2.pcx", "new/background3.pcx", "title.txt", "new/title.txt"})
        write_file(name, name);
    write_file("list", "background1.pcx title.txt background2.pcx missing/title.txt new/background3.pcx new/title.txt");
    CapturedErrors errors;
    EXPECT_EQ(bindle(" lib -flist").output,
              created_message({"backgrou.pcx", "title.txt", "backgrou.pcx", "backgrou.pcx", "title.txt"}));
    EXPECT_EQ(errors.take(),
              "bindle: background2.pcx is stored as backgrou.pcx, the name of background1.pcx stored before it: "
              "readers find background1.pcx\n"
              "bindle: new/background3.pcx is stored as backgrou.pcx, the name of background1.pcx stored before it: "
              "readers find background1.pcx\n"
              "bindle: new/title.txt is stored as title.txt, the name of title.txt stored before it: "
              "readers find title.txt\n");
    EXPECT_EQ(bindle(" lib -xbackgrou.pcx").output, "File backgrou.pcx correctly extracted.\n\r");
    EXPECT_EQ(read_file("backgrou.pcx"), "background1.pcx") << "the one named as found";

}

// The member name of a path longer than split_path looks at comes from its
// last component.
TEST_F(Create, TakesTheMemberNameOfALongPathFromItsLastComponent) {
    std::string directory = "d";
    ASSERT_TRUE(make_directory("d"));
    // Longer than the 80 characters split_path looks at, and within what a
    // path may hold here (Windows: 259 bytes).
    const size_t longest = PATH_MAX > 400 ? 300 : PATH_MAX - 80;
    while (directory.size() < longest) {
        directory += "/a_directory_of_forty_characters_or_so." + std::to_string(directory.size());
        ASSERT_TRUE(make_directory(directory.c_str()));
    }
    const std::string deep = directory + "/deep_file_name.data";
    const std::string long_name = std::string(120, 'n') + ".text";
    write_file(deep, "deep");
    write_file(long_name, "long");
    write_file("list", deep + "\n" + long_name + "\n" + directory + "/..\n");
    EXPECT_EQ(bindle(" lib -flist").output, created_message({"deep_fil.dat", "nnnnnnnn.tex"}));
    EXPECT_EQ(read_file("lib"), create_layout({{"deep_fil.dat", "deep"}, {"nnnnnnnn.tex", "long"}}));
    // The same rule for the file -a adds.
    const std::string added = "e/" + std::string(90, 'e') + "/added_file.txt";
    ASSERT_TRUE(make_directory("e"));
    ASSERT_TRUE(make_directory(("e/" + std::string(90, 'e')).c_str()));
    write_file(added, "added");
    EXPECT_EQ(bindle(" lib -a" + added).output, "File " + added + " correctly added.\n\r");
    EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"deep_fil.dat", "deep"}, {"nnnnnnnn.tex", "long"}}),
                                           {"added_fi.txt", "added"}));
}

TEST_F(Create, AnEmptyLastMemberEndsAtTheTrailer) {
    EXPECT_TRUE(creates("lib", {{"a", "abc"}, {"z", ""}}));
    std::vector<FixtureRecord> records = records_of(read_file("lib"));
    ASSERT_EQ(records.size(), 2u);
    // Offsets count back from the end of the library. Here the trailer is 2 * 21 + 10 = 52 bytes,
    // so z, which has no data, stands at 52, and a with its 3 bytes at 55.
    EXPECT_EQ(records[1].end_offset, offsets_of(read_file("lib")).trailer_length());
    EXPECT_EQ(records[1].size, 0u);
}

TEST_F(Create, ReplacesAnExistingFileKeepingItsPermissions) {
    write_file("lib", "any old file, library or not");
    ASSERT_EQ(chmod("lib", 0640), 0);
    EXPECT_TRUE(creates("lib", {{"a", "new"}}));
    EXPECT_EQ(kept_permissions(mode_of("lib")), kept_permissions(0640u));
}

TEST_F(Create, WhenNothingCanBeStoredAnExistingFileStaysAsItWas) {
    // No listed file exists, so there is no member to store. The command runs once without a
    // library and once over an existing file, which must neither be created nor emptied.
    write_file("list", "missing also-missing");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_FALSE(file_exists("lib"));
    write_file("lib", "precious");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), "precious");
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Create, AFileOfTheNameThatCannotBeOpenedForWritingStays) {
    ASSERT_TRUE(make_directory("lib"));
    write_file("lib/inside", "x");
    write_file("a", "a");
    write_file("list", "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib/inside"), "x");
    EXPECT_EQ(temporary_files(), Names{});
}

// A list that names the file the library would replace, under any of its
// names, is refused: that file's data would be lost. It stays as it was.
TEST_F(Create, RefusesAListThatNamesTheFileItWouldReplace) {
    write_file("title.txt", "title");
    write_file("level1.map", "precious level data");
    ASSERT_TRUE(make_hard_link("level1.map", "hard.map"));
    MAKE_SYMBOLIC_LINK("level1.map", "soft.map");
    ASSERT_TRUE(make_directory("sub"));
    for (const char* listed : {"level1.map", "./level1.map", "hard.map", "soft.map", "sub/../level1.map"}) {
        write_file("game.lst", std::string("title.txt\n") + listed + "\n");
        CapturedErrors errors;
        EXPECT_EQ(bindle(" level1.map -fgame.lst").output, "Can NOT create level1.map library.\n\r") << listed;
        EXPECT_EQ(errors.take(), std::string("bindle: game.lst names ") + listed +
                                     ", which is the library level1.map itself: its data would be lost\n");
        EXPECT_EQ(read_file("level1.map"), "precious level data") << listed;
    }
    EXPECT_EQ(temporary_files(), Names{});
    // Through a link that names it, the library is that file too.
    write_file("game.lst", "title.txt level1.map");
    CapturedErrors errors;
    EXPECT_EQ(bindle(" soft.map -fgame.lst").output, "Can NOT create soft.map library.\n\r");
    EXPECT_EQ(errors.take(), "bindle: game.lst names level1.map, which is the library soft.map itself: its data would "
                             "be lost\n");
    EXPECT_EQ(read_file("level1.map"), "precious level data");
    // A library just made is no file to replace: listing its name is fine.
    write_file("game.lst", "title.txt new.lib");
    EXPECT_EQ(bindle(" new.lib -fgame.lst").output, created_message({"title.txt"}));
    EXPECT_EQ(errors.take(), "");
}

TEST_F(Create, WritesInTheLibrarysDirectoryAndThroughALink) {
    ASSERT_TRUE(make_directory("out"));
    EXPECT_TRUE(creates("out/game.lib", {{"a", "alpha"}}));
    EXPECT_EQ(temporary_files("out"), Names{});
    MAKE_SYMBOLIC_LINK("out/game.lib", "link.lib");
    EXPECT_TRUE(creates("link.lib", {{"b", "bravo"}}, "out/game.lib"));
    EXPECT_TRUE(is_link("link.lib")) << "the link stays a link";
}

TEST_F(Create, AListThatCannotBeReadIsReported) {
    EXPECT_EQ(bindle(" lib -fmissing").output, "Can NOT open list of files to join in lib.\n\r");
    // A list with separators only yields no names and is reported just as a missing one is.
    write_file("list", " , ");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT open list of files to join in lib.\n\r");
}

// A list too long fails the create, with the reason on standard error; an
// existing file of the library's name stays as it was.
TEST_F(Create, AListTooLongFailsTheCreate) {
    write_file("a", "a");
    write_file("lib", "precious");
    write_file("list", "a");
    std::filesystem::resize_file("list", LIST_BYTES_MOST + 1);
    std::vector<std::string> lists{"list"};
#ifndef _WIN32
    lists.push_back("/dev/zero");
#endif
    for (const std::string& list : lists) {
        CapturedErrors errors;
        EXPECT_EQ(bindle(" lib -f" + list).output, "Can NOT create lib library.\n\r") << list;
        EXPECT_EQ(errors.take(), "bindle: the list file " + list + " is too long: a list may hold at most 64 MiB\n");
        EXPECT_EQ(read_file("lib"), "precious") << list;
    }
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Create, StopsAtTheFormatsLimits) {
    write_file("a", "a");
    std::string names;
    for (int i = 0; i < 65535; ++i) names += "a ";
    write_file("list", names);
    CapturedErrors errors;  // a line for every member after the first
    ProgramRun full = bindle(" lib -flist");
    EXPECT_EQ(full.output, created_message(Names(65535, "a")));
    EXPECT_EQ(records_of(read_file("lib")).size(), 65535u);
    std::string before = read_file("lib");
    write_file("list", names + "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), before);

    // 2^31 bytes or more cannot be reached from the end.
    std::filesystem::resize_file("a", 0x7FFFFFF0);
    write_file("list", "a");
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    std::filesystem::resize_file("a", 0x80000000LL);
    EXPECT_EQ(bindle(" lib -flist").output, "Can NOT create lib library.\n\r");
    EXPECT_EQ(read_file("lib"), before);
    EXPECT_EQ(temporary_files(), Names{});
}

}  // namespace
}  // namespace testing_support
