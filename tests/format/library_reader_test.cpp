#include "library_reader.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_services.h"
#include "library_fixture.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// The trailer of the worked example, byte for byte: two members, the first
// name field with a leftover byte DD behind its NUL.
std::string worked_example_trailer() {
    // Numbers are stored low byte first. The count is followed by records of 21 bytes: a 13-byte
    // name field, end_offset and size. 8A 89 is 35210, the distance from the member's first byte
    // to the end of the file, and 04 37 is its size, 14084. The closing 34 is the trailer's
    // length, 52 = 2 + 2 * 21 + 4 + 4, with the magic counted in.
    return bytes({0x02, 0x00}) + "example.exe" + bytes({0x00, 0xDD, 0x8A, 0x89, 0x00, 0x00, 0x04, 0x37, 0x00, 0x00}) +
           "kestrel1.raw" + bytes({0x00, 0x86, 0x52, 0x00, 0x00, 0x52, 0x52, 0x00, 0x00}) +
           bytes({0x34, 0x00, 0x00, 0x00}) + "DATA";
}

// A directory entry without its link, so that whole lists compare with == as vectors.
struct Entry {
    std::string name;
    uint32_t end_offset;
    uint32_t size;
    bool operator==(const Entry&) const = default;
};

// googletest prints entries through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.name << " " << e.end_offset << " " << e.size;
}

// Flattens the linked list in its order. A null list gives an empty vector, so a refused directory
// shows up as a mismatch and not as a crash. The name is taken up to its NUL, so leftover bytes
// behind it don't count here.
std::vector<Entry> entries(const LibEntry* list) {
    std::vector<Entry> result;
    for (; list; list = list->next) result.push_back({list->name, list->end_offset, list->size});
    return result;
}

class Reader : public testing::Test {
protected:
    // File names in the tests are relative, such as "lib", and belong in this directory.
    ScratchDirectory scratch;
    // Tests that replace entries of system_calls do not put them back themselves; that is left to
    // this member.
    SystemCallsGuard guard;

    // Writes the library, opens it and reads its directory.
    LibEntry* directory_of(const std::string& library) {
        write_file("lib", library);
        // A handle still held would be overwritten here and stay open, so a test that calls this
        // again first closes the old one.
        handle = lib_open("lib");
        EXPECT_NE(handle, 0);
        return handle ? lib_read_directory(handle) : nullptr;
    }

    // Whether loading the name gives exactly the expected bytes ("(null)":
    // nothing), both into a caller buffer, of which the reader must write
    // the member's bytes and not one more, and into a block of its own.
    testing::AssertionResult loads(const LibEntry* directory, const char* name, const std::string& expected) {
        // Bytes of '#' kept behind the expected data. For "bravo!" the buffer is 6 + 16 = 22
        // bytes, and the last 16 must come back unchanged.
        const size_t spare = 16;
        bool none = expected == "(null)";
        std::string buffer(none ? spare : expected.size() + spare, '#');
        void* given = lib_load_member(handle, directory, name, buffer.data());
        if (none) {
            // A name that isn't found must give null and also leave the caller's buffer untouched.
            if (given || buffer != std::string(spare, '#')) return testing::AssertionFailure() << "loaded something";
            return testing::AssertionSuccess();
        }
        if (given != buffer.data()) return testing::AssertionFailure() << "not loaded into the buffer";
        if (buffer != expected + std::string(spare, '#'))
            return testing::AssertionFailure() << "loaded other bytes into the buffer";
        char* own = static_cast<char*>(lib_load_member(handle, directory, name, nullptr));
        // The block has no terminator, so it is compared by the expected length. For a 0-byte
        // member null is the right answer, as no block of 0 bytes is allocated.
        bool same = expected.empty() ? own == nullptr : own && std::string(own, expected.size()) == expected;
        lib_free_member(own);
        if (!same) return testing::AssertionFailure() << "loaded other bytes into a block of its own";
        return testing::AssertionSuccess();
    }

    // A test that closes the handle itself must set it to 0, or it would be closed a second time
    // here; closing 0 does nothing.
    void TearDown() override { lib_close(handle); }

    LibHandle handle = 0;
};

TEST_F(Reader, ReadsTheWorkedExampleByteForByte) {
    std::string image = patterned(14084, 1);
    std::string picture = patterned(21074, 2);
    std::string library = image + picture + worked_example_trailer();
    // 14084 + 21074 bytes of data and 52 of trailer.
    ASSERT_EQ(library.size(), 35210u);
    LibEntry* directory = directory_of(library);
    ASSERT_NE(directory, nullptr);
    // The second end_offset is the member's own 21074 bytes plus the 52 of the trailer behind it.
    // The first spans the whole file.
    EXPECT_EQ(entries(directory), (std::vector<Entry>{{"example.exe", 35210, 14084}, {"kestrel1.raw", 21126, 21074}}));
    // The comparison above stops at the NUL in byte 11, so the leftover in byte 12 needs a look of
    // its own.
    EXPECT_EQ(static_cast<unsigned char>(directory->name[12]), 0xDD) << "the name field is kept as stored";
    EXPECT_TRUE(loads(directory, "kestrel1.raw", picture));
    // A name matches the first entry that begins with it; the match respects case, and a name
    // longer than the entry's finds nothing.
    EXPECT_TRUE(loads(directory, "kestrel1", picture));
    EXPECT_TRUE(loads(directory, "example.exe", image));
    EXPECT_TRUE(loads(directory, "", image)) << "the empty name matches the first member";
    EXPECT_TRUE(loads(directory, "KESTREL1.RAW", "(null)"));
    EXPECT_TRUE(loads(directory, "kestrel1.rawx", "(null)"));
    lib_free_directory(directory);
}

TEST_F(Reader, TheFixtureBuilderLaysOutTheWorkedExample) {
    std::string image = patterned(14084, 1);
    std::string picture = patterned(21074, 2);
    std::string expected = image + picture + worked_example_trailer();
    // The record's name field covers bytes 0 to 12, so this is its last byte, where the worked
    // example has DD.
    expected[offsets_of(expected).record_position(0) + 12] = '\0';  // the builder fills name fields with NULs
    EXPECT_EQ(create_layout({{"example.exe", image}, {"kestrel1.raw", picture}}), expected);
}

TEST_F(Reader, BytesInFrontChangeNothingBytesBehindHideTheLibrary) {
    std::vector<FixtureMember> members{{"A.DAT", "alpha"}, {"B.DAT", "bravo!"}};
    // end_offset counts from the end of the file: bytes in front change none.
    const RecordOffsets at{11, 2};
    // The trailer of two records is 52 bytes, so A.DAT has end_offset 11 + 52 = 63 and B.DAT, 5
    // bytes further on, 58.
    const std::vector<Entry> listed{{"A.DAT", at.end_offset(0), 5}, {"B.DAT", at.end_offset(5), 6}};
    for (const std::string& front : {std::string(), std::string("\x7F" "ELF and a program image"), patterned(70000, 3)}) {
        LibEntry* directory = directory_of(create_layout(members, front));
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(entries(directory), listed);
        EXPECT_TRUE(loads(directory, "B.DAT", "bravo!"));
        lib_free_directory(directory);
        // The next round opens a new file under the same name, so this handle is given up first.
        lib_close(handle);
        handle = 0;
    }
    // The file now ends in "ling" where the magic should stand.
    write_file("lib", create_layout(members) + "trailing");
    EXPECT_EQ(lib_open("lib"), 0);
    // Bytes behind that end in a library of their own: that one is found.
    LibEntry* directory = directory_of(create_layout(members) + create_layout({{"C.DAT", "charlie"}}));
    // One record makes a trailer of 31 bytes, so end_offset is 7 + 31 = 38. The members of the
    // library in front are not listed.
    EXPECT_EQ(entries(directory), (std::vector<Entry>{{"C.DAT", RecordOffsets{7, 1}.end_offset(0), 7}}));
    lib_free_directory(directory);
}

TEST_F(Reader, OpenRefusesWhatIsNoLibraryAndLeavesNothingOpen) {
    int before = open_descriptors();
    write_file("text", "just some text");
    write_file("short", "TA");
    write_file("empty", "");
    for (const char* name : {"text", "short", "empty", "missing"}) EXPECT_EQ(lib_open(name), 0) << name;
    ASSERT_TRUE(make_directory("dir"));
    EXPECT_EQ(lib_open("dir"), 0);
    EXPECT_EQ(open_descriptors(), before);
    lib_close(0);  // no library: nothing happens
}

// A FIFO without a writer would hold an open for reading up for ever, and a
// device may act on being opened: neither is opened. The alarm ends the
// test program should an open wait.
TEST_F(Reader, OnlyARegularFileIsOpenedAndNoOpenWaits) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("there are no FIFOs, and no /dev/null or /dev/zero");
#else
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    MAKE_SYMBOLIC_LINK("fifo", "link-to-fifo");
    write_file("lib", create_layout({{"A", "a"}}));
    MAKE_SYMBOLIC_LINK("lib", "link-to-lib");
    system_calls.open = counted<&SystemCalls::open>;
    calls_counted = 0;
    alarm(10);
    for (const char* name : {"fifo", "link-to-fifo", "/dev/null", "/dev/zero"}) {
        EXPECT_EQ(lib_open(name), 0) << name;
        EXPECT_EQ(lib_open_read_only(name), 0) << name;
    }
    alarm(0);
    EXPECT_EQ(calls_counted, 0) << "none of them was opened";
    handle = lib_open_read_only("link-to-lib");
    EXPECT_NE(handle, 0) << "a link to a library is followed";
#endif
}

TEST_F(Reader, OpenReadOnlyChecksTheSameAndNeedsNoWriteAccess) {
    write_file("lib", create_layout({{"A", "a"}}));
    LibHandle read_only = lib_open_read_only("lib");
    ASSERT_NE(read_only, 0);
    // The handle must refuse writing, not merely go unused for it.
    EXPECT_LT(file_write(read_only, "x", 1), 0);
    LibEntry* directory = lib_read_directory(read_only);
    EXPECT_EQ(entries(directory), (std::vector<Entry>{{"A", RecordOffsets{1, 1}.end_offset(0), 1}}));
    lib_free_directory(directory);
    lib_close(read_only);
    write_file("text", "no library");
    EXPECT_EQ(lib_open_read_only("text"), 0);
}

TEST_F(Reader, ALibraryWithoutRecordsOpensButHasNoDirectory) {
    // A count of 0 gives the same null as a failed read; the fixture's own check on the handle
    // shows that the open succeeded.
    EXPECT_EQ(directory_of(trailer_bytes({})), nullptr);
}

TEST_F(Reader, DuplicatesPrefixesAndTheListAfterClose) {
    LibEntry* directory = directory_of(
        create_layout({{"ABC.DAT", "first abc"}, {"A.DAT", "just a"}, {"ABC.DAT", "second abc"}, {"Z", ""}}));
    ASSERT_NE(directory, nullptr);
    EXPECT_TRUE(loads(directory, "ABC.DAT", "first abc"));
    // The order of the list decides, not the closest match: ABC.DAT stands before A.DAT, so "A"
    // takes it although A.DAT begins with A too.
    EXPECT_TRUE(loads(directory, "A", "first abc")) << "first name that begins with A";
    EXPECT_TRUE(loads(directory, "A.D", "just a"));
    EXPECT_TRUE(loads(directory, "a", "(null)"));
    lib_close(handle);
    handle = 0;
    EXPECT_EQ(entries(directory).size(), 4u) << "the list outlives the handle";
    EXPECT_EQ(directory->next->next->size, 10u);
    lib_free_directory(directory);
}

// A difference counts at every position of the name field, and bytes behind
// a name's NUL at none.
TEST_F(Reader, APrefixIsDecidedAtEveryPositionOfTheNameField) {
    LibEntry* directory = directory_of(create_layout({
        {"ABCDEFGH.XY", "eleven", 'Z'},
        {"ABCDEFGH.XYZ", "twelve"},
        {"ABCDEFGH", "eight", 'X'},
        {"ABCDEFGI.XYZ", "other"},
    }));
    ASSERT_NE(directory, nullptr);
    // For "ABCDEFGH.XYZ" the first record agrees up to position 10, then holds its NUL at position
    // 11 where the wanted name has Z. The search must stop there and go on to the second record;
    // the Z at position 12 must not rescue the match.
    const std::pair<const char*, const char*> cases[] = {
        {"", "eleven"},
        {"ABCDEFGH", "eleven"},
        {"ABCDEFGH.XY", "eleven"},
        {"ABCDEFGH.XYZ", "twelve"},   // the Z behind eleven's NUL does not count
        {"ABCDEFGHX", "(null)"},      // nor the X behind eight's
        {"ABCDEFGI", "other"},        // differs in the first eight bytes only
        {"ABCDEFGH.XZ", "(null)"},    // differs in the last five only
        {"ABCDEFGH.XYZW", "(null)"},  // as long as the field
        {"ABCDEFGH.XYZWV", "(null)"}, // longer than the field
    };
    for (const auto& [name, expected] : cases) EXPECT_TRUE(loads(directory, name, expected)) << name;
    lib_free_directory(directory);
}

TEST_F(Reader, ACallerBufferGetsTheDataAndNothingIsAllocated) {
    LibEntry* directory = directory_of(create_layout({{"EMPTY", ""}, {"DATA.BIN", "0123456789"}}));
    ASSERT_NE(directory, nullptr);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    {
        // The watch covers only the loads into the buffer, and ends before the load below that
        // asks for a block.
        AllocationWatch watch;
        EXPECT_EQ(lib_load_member(handle, directory, "DATA.BIN", buffer), buffer);
        EXPECT_EQ(std::string(buffer, 16), "0123456789######");
        std::memset(buffer, '#', sizeof buffer);
        // With a buffer, an empty member returns the buffer and is thus distinct from a missing
        // name. Without one, both give null.
        EXPECT_EQ(lib_load_member(handle, directory, "EMPTY", buffer), buffer);
        EXPECT_EQ(std::string(buffer, 16), std::string(16, '#'));
        EXPECT_EQ(lib_load_member(handle, directory, "NONE", buffer), nullptr);
        EXPECT_EQ(watch.allocations(), 0);
    }
    EXPECT_EQ(lib_load_member(handle, directory, "EMPTY", nullptr), nullptr) << "0 bytes cannot be allocated";
    lib_free_directory(directory);
}

TEST_F(Reader, AfterAnAddTheNewMemberIsLastInTheListAndFirstInTheFile) {
    std::string library = add_layout(create_layout({{"OLD.DAT", "old data"}}), {"NEW.DAT", "new data!"});
    ASSERT_EQ(library.substr(0, 9), "new data!");
    LibEntry* directory = directory_of(library);
    // An add puts the new data in front of the old and its record behind the old ones. With 17
    // bytes of data and 52 of trailer, NEW.DAT at position 0 has end_offset 69 and OLD.DAT at
    // position 9 has 60.
    const RecordOffsets at{9 + 8, 2};
    EXPECT_EQ(entries(directory),
              (std::vector<Entry>{{"OLD.DAT", at.end_offset(9), 8}, {"NEW.DAT", at.end_offset(0), 9}}));
    EXPECT_TRUE(loads(directory, "NEW.DAT", "new data!"));
    EXPECT_TRUE(loads(directory, "OLD.DAT", "old data"));
    lib_free_directory(directory);
}

// The directory is one block, whatever the number of records: memory that
// runs out for it leaves nothing behind.
TEST_F(Reader, TheDirectoryIsOneAllocationAndRunningOutOfMemoryKeepsNothing) {
    write_file("lib", create_layout({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}));
    handle = lib_open("lib");
    {
        AllocationWatch watch;
        LibEntry* directory = lib_read_directory(handle);
        EXPECT_EQ(entries(directory).size(), 5u);
        EXPECT_EQ(watch.allocations(), 1);
        lib_free_directory(directory);
        EXPECT_EQ(watch.outstanding(), 0);
    }
    AllocationWatch failing(1);
    EXPECT_EQ(lib_read_directory(handle), nullptr);
    EXPECT_EQ(lib_last_error(), LIB_ERROR_MEMORY);
    EXPECT_EQ(failing.outstanding(), 0);
}

TEST_F(Reader, ManyMembersAcrossReadChunks) {
    std::vector<FixtureMember> members;
    // Sizes run from 0 to 6, so every seventh member is empty. The 2000 records take 42000 bytes.
    for (int i = 0; i < 2000; ++i) members.push_back({std::string("M") += std::to_string(i), std::string(i % 7, 'x')});
    LibEntry* directory = directory_of(create_layout(members));
    std::vector<Entry> expected;
    // The expected values are parsed from the stored records, so the reader is held to what the
    // file says.
    for (const FixtureRecord& record : records_of(create_layout(members)))
        expected.push_back({record.name_field.c_str(), record.end_offset, record.size});
    EXPECT_EQ(entries(directory), expected);
    EXPECT_TRUE(loads(directory, "M1999", std::string(1999 % 7, 'x')));
    lib_free_directory(directory);
}

// Damaged trailers: every one gives no directory, and nothing is left
// allocated.
class Damaged : public Reader, public testing::WithParamInterface<DamagedLibrary> {};

TEST_P(Damaged, GivesNoDirectory) {
    write_file("lib", GetParam().library);
    handle = lib_open("lib");
    // Opening goes by the magic; the damage in the rest of the trailer is for lib_read_directory
    // to find.
    ASSERT_NE(handle, 0) << "every damaged library still ends in the magic";
    AllocationWatch watch;
    EXPECT_EQ(lib_read_directory(handle), nullptr);
    EXPECT_EQ(watch.outstanding(), 0);
}

// Makes one test of each value, so a case added to damaged_libraries() is run here as well.
INSTANTIATE_TEST_SUITE_P(Table, Damaged, testing::ValuesIn(damaged_libraries()));

TEST_F(Reader, SoundEdgesOfTheChecksAreAccepted) {
    const std::string a = "alpha";
    const uint32_t a_of_one = RecordOffsets{a.size(), 1}.end_offset(0);
    // With 5 bytes of data, one record gives end_offset 5 + 31 = 36, two give 5 + 52 = 57, and 3
    // spare bytes in a trailer of one record give 39. The empty member E starts where the trailer
    // does, so its end_offset is exactly the trailer's length, 52.
    const RecordOffsets two{a.size(), 2}, spare{a.size(), 1, 3};
    struct {
        const char* what;
        std::string library;
        std::vector<Entry> expected;
    } cases[] = {
        {"a 0-byte last block ends where the trailer begins",
         a + trailer_bytes({{name_field("A"), two.end_offset(0), 5}, {name_field("E"), two.end_offset(5), 0}}),
         {{"A", two.end_offset(0), 5}, {"E", two.trailer_length(), 0}}},
        {"a trailer with spare bytes", a + trailer_bytes({{name_field("A"), spare.end_offset(0), 5}}, "xyz"),
         {{"A", spare.end_offset(0), 5}}},
        {"a name of 12 characters", a + trailer_bytes({{name_field("ABCDEFGH.XYZ"), a_of_one, 5}}),
         {{"ABCDEFGH.XYZ", a_of_one, 5}}},
        {"an empty name", a + trailer_bytes({{name_field(""), a_of_one, 5}}), {{"", a_of_one, 5}}},
    };
    for (const auto& c : cases) {
        LibEntry* directory = directory_of(c.library);
        EXPECT_EQ(entries(directory), c.expected) << c.what;
        lib_free_directory(directory);
        lib_close(handle);
        handle = 0;
    }
}

int fail_read_at = 0;
// Calls since the last reset; it must be set to 0 before each attempt, or the chosen read is never
// met.
int reads = 0;

SystemCount failing_read(int fd, void* buffer, size_t count, SystemOffset position) {
    if (++reads == fail_read_at) {
        errno = EIO;
        return -1;
    }
    return default_system_calls.pread(fd, buffer, count, position);
}

// Half of the bytes, then the end of the file.
SystemCount short_read(int fd, void* buffer, size_t count, SystemOffset position) {
    ++reads;
    if (reads == fail_read_at) return default_system_calls.pread(fd, buffer, count / 2, position);
    if (reads == fail_read_at + 1) return 0;
    return default_system_calls.pread(fd, buffer, count, position);
}

TEST_F(Reader, AnyFailedOrShortReadGivesNothing) {
    std::vector<FixtureMember> members;
    for (int i = 0; i < 1000; ++i) members.push_back({std::string("M") += std::to_string(i), "x"});
    write_file("lib", create_layout(members));
    handle = lib_open("lib");
    for (auto reader : {failing_read, short_read}) {
        system_calls.pread = reader;
        int total = 0;
        for (fail_read_at = 1;; ++fail_read_at) {
            reads = 0;
            AllocationWatch watch;
            LibEntry* directory = lib_read_directory(handle);
            if (fail_read_at > reads) {
                EXPECT_EQ(entries(directory).size(), 1000u);
                lib_free_directory(directory);
                break;
            }
            EXPECT_EQ(directory, nullptr) << "read " << fail_read_at;
            EXPECT_EQ(watch.outstanding(), 0);
            ++total;
        }
        EXPECT_GE(total, 2) << "the tail and the records";
    }
}

TEST_F(Reader, AMemberThatCannotBeReadWholeIsNotLoaded) {
    LibEntry* directory = directory_of(create_layout({{"A.DAT", patterned(5000, 4)}, {"B.DAT", "b"}}));
    ASSERT_NE(directory, nullptr);
    ASSERT_EQ(truncate("lib", 100), 0);  // the file shrank behind the reader's back
    {
        AllocationWatch watch;
        EXPECT_EQ(lib_load_member(handle, directory, "A.DAT", nullptr), nullptr);
        EXPECT_EQ(watch.outstanding(), 0);
    }
    system_calls.pread = failing_read;
    reads = 0;
    fail_read_at = 1;
    char buffer[8];
    EXPECT_EQ(lib_load_member(handle, directory, "B.DAT", buffer), nullptr);
    lib_free_directory(directory);
}

}  // namespace
