// The reason a failed reader call leaves: each one through the calls that
// can give it, kept per thread and left alone by calls that succeed.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "library_fixture.h"
#include "library_index.h"
#include "library_reader.h"
#include "test_support.h"

namespace testing_support {
namespace {

// A file that is no regular one: a FIFO the fixture makes, or on Windows,
// which has none, the null device.
#ifdef _WIN32
const char* const special_file = "NUL";
#else
// The name is relative, and SetUp makes the FIFO under this same name, so the two must be changed
// together.
const char* const special_file = "fifo";
#endif

// Five bytes, which the ranges asked for in the tests below have to fit: offset 1 with 4 bytes
// reaches exactly its end.
const std::string alpha = "alpha";

// This and the functions below replace entries of system_calls. Each fails as the system would,
// with errno set and the failure value returned, because the reader has both to go by when it
// picks a reason.
int refuse_open(const char*, int, uint32_t) {
    errno = EACCES;
    return -1;
}
// Differs from refuse_open in errno alone; the table expects LIB_ERROR_OPEN here and
// LIB_ERROR_ACCESS there.
int no_descriptor_free(const char*, int, uint32_t) {
    errno = EMFILE;
    return -1;
}
SystemCount failing_pread(int, void*, size_t, SystemOffset) {
    errno = EIO;
    return -1;
}
int failing_fstat(int, SystemFileStatus*) {
    errno = EIO;
    return -1;
}
// Refuses whatever the size, so the first allocation a call makes already fails.
void* no_memory(size_t) {
    errno = ENOMEM;
    return nullptr;
}
void* cannot_map(int, SystemOffset, size_t) {
    errno = ENODEV;
    return nullptr;
}
SystemCount unknown_program_file(char*, size_t) {
    errno = ENOENT;
    return -1;
}
// Refuses one path and passes the others on. It goes through default_system_calls, since
// system_calls.open points to this very function while it is in use and calling that would recurse
// without end.
int open_without_proc(const char* path, int flags, uint32_t mode) {
    if (std::strcmp(path, "/proc/self/exe") == 0) {
        errno = ENOENT;
        return -1;
    }
    return default_system_calls.open(path, flags, mode);
}
int stat_without_proc(const char* path, SystemFileStatus* status) {
    if (std::strcmp(path, "/proc/self/exe") == 0) {
        errno = ENOENT;
        return -1;
    }
    return default_system_calls.stat(path, status);
}

// Gives each test an open library with its directory and index, next to files that fail in
// different ways. TearDown runs before the members are destroyed, and those go in reverse order of
// declaration, so scratch outlives both the guard and the open handle.
class FailureReason : public testing::Test {
protected:
    ScratchDirectory scratch;
    SystemCallsGuard guard;
    LibHandle handle = 0;
    LibEntry* directory = nullptr;
    LibIndex* index = nullptr;

    // A fatal assertion in here skips the test body but not TearDown, which then passes on the 0
    // and null values the fields start with.
    void SetUp() override {
        // EMPTY has no bytes at all, which the row for LIB_ERROR_NO_BYTES needs.
        write_file("lib", create_layout({{"A.DAT", alpha}, {"EMPTY", ""}}));
        // A trailer that lists nothing: it opens as a library, and only reading its directory
        // fails.
        write_file("empty", trailer_bytes({}));
        write_file("text", "no library here");
        write_file("short", "TA");
        ASSERT_TRUE(make_directory("directory"));
#ifndef _WIN32
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test instead of failing.
        ASSERT_EQ(mkfifo("fifo", 0644), 0);
#endif
        // A file of 2 GiB that ends in a library: none of the reader's.
        std::string library = create_layout({{"A.DAT", alpha}});
        write_file("large", "");
        // 0x80000000 is 2147483648, one more than the largest signed 32-bit number. The added
        // length reads as zeros.
        std::filesystem::resize_file("large", 0x80000000LL);
        // Opened for reading as well as writing, because writing alone would cut the file back to
        // 0 bytes.
        std::fstream large("large", std::ios::in | std::ios::out | std::ios::binary);
        // Starts the library its own length before the end, so its last byte is the file's last
        // and the size stays at exactly 2 GiB. The file is then refused for its size, not for
        // lacking a library.
        large.seekp(static_cast<std::streamoff>(0x80000000LL - library.size()));
        large.write(library.data(), static_cast<std::streamsize>(library.size()));
        ASSERT_TRUE(large.good());
        large.close();
        handle = lib_open_read_only("lib");
        ASSERT_NE(handle, 0);
        directory = lib_read_directory(handle);
        ASSERT_NE(directory, nullptr);
        index = lib_index_directory(directory);
        ASSERT_NE(index, nullptr);
    }
    void TearDown() override {
        // Released in reverse order of making: the index was built from the directory, and the
        // directory was read through the handle.
        lib_free_index(index);
        lib_free_directory(directory);
        lib_close(handle);
    }

    // Runs the call, which must fail, after a failure of another reason,
    // and gives the reason it left.
    LibError reason_of(const std::function<bool()>& fails, LibError expected) {
        // Leaves a reason other than the expected one first, so that a call which fails without
        // setting any is caught. For LIB_ERROR_NO_MEMBER the NULL name leaves LIB_ERROR_ARGUMENT;
        // for the others the missing name leaves LIB_ERROR_NO_MEMBER.
        if (expected == LIB_ERROR_NO_MEMBER)
            lib_find_entry(directory, nullptr);
        else
            lib_find_entry(directory, "none");
        // Not a fatal check, so the reason is still returned and compared. No other reader call
        // may come between this one and lib_last_error.
        EXPECT_TRUE(fails());
        return lib_last_error();
    }
};

TEST_F(FailureReason, EachCallGivesTheReasonOfItsFailure) {
    const LibEntry* a = lib_find_entry(directory, "A.DAT");
    const LibEntry* empty = lib_find_entry(directory, "EMPTY");
    ASSERT_TRUE(a && empty);
    // Altered copies, so the directory itself stays intact for the other rows. end_offset counts
    // back from the end of the file, and 1000 more puts the start in front of its first byte.
    LibEntry outside = *a;
    outside.end_offset += 1000;
    LibEntry behind = *a;
    // The member starts end_offset bytes before the end of the file, so a size of end_offset + 1
    // runs one byte past it.
    behind.size = behind.end_offset + 1;
    char buffer[16];
    // Closes a handle that was opened against expectation. On the expected failure lib_close(0)
    // runs before the reason is read, so the rows also depend on it leaving the reason alone.
    auto opens_none = [](LibHandle opened) {
        lib_close(opened);
        return opened == 0;
    };
    LibMapping* mapping = nullptr;
    const struct {
        const char* what;
        std::function<bool()> fails;
        LibError reason;
    } cases[] = {
        {"lib_open, NULL", [&] { return opens_none(lib_open(nullptr)); }, LIB_ERROR_ARGUMENT},
        {"lib_open, missing", [&] { return opens_none(lib_open("missing")); }, LIB_ERROR_NO_FILE},
        {"lib_open, a directory on the way", [&] { return opens_none(lib_open("lib/x")); }, LIB_ERROR_NO_FILE},
        {"lib_open, not permitted",
         [&] {
             // Replaced inside the lambda, that is after reason_of has left its earlier failure
             // and under the guard of this row.
             system_calls.open = refuse_open;
             return opens_none(lib_open("lib"));
         },
         LIB_ERROR_ACCESS},
        {"lib_open, no descriptor free",
         [&] {
             system_calls.open = no_descriptor_free;
             return opens_none(lib_open("lib"));
         },
         LIB_ERROR_OPEN},
        {"lib_open_read_only, a directory", [&] { return opens_none(lib_open_read_only("directory")); },
         LIB_ERROR_NOT_REGULAR},
        {"lib_open_read_only, a FIFO or device", [&] { return opens_none(lib_open_read_only(special_file)); },
         LIB_ERROR_NOT_REGULAR},
        {"lib_open_read_only, text", [&] { return opens_none(lib_open_read_only("text")); },
         LIB_ERROR_NOT_LIBRARY},
        {"lib_open_read_only, 2 bytes", [&] { return opens_none(lib_open_read_only("short")); },
         LIB_ERROR_NOT_LIBRARY},
        {"lib_open_read_only, 2 GiB", [&] { return opens_none(lib_open_read_only("large")); },
         LIB_ERROR_TOO_LARGE},
        {"lib_open_read_only, the magic unread",
         [&] {
             // The open itself succeeds here. A magic that could not be read must not be reported
             // as a file that is no library.
             system_calls.pread = failing_pread;
             return opens_none(lib_open_read_only("lib"));
         },
         LIB_ERROR_READ},
        {"lib_open_self, the own file unknown",
         [&] {
             // All three are replaced together, as any one left working could still lead to the
             // program's file and so to the reason of the next row.
             system_calls.open = open_without_proc;
             system_calls.stat = stat_without_proc;
             system_calls.program_file = unknown_program_file;
             return opens_none(lib_open_self());
         },
         LIB_ERROR_NO_FILE},
        {"lib_open_self, no library behind the test program", [&] { return opens_none(lib_open_self()); },
         LIB_ERROR_NOT_LIBRARY},

        {"lib_read_directory, handle 0", [&] { return !lib_read_directory(0); }, LIB_ERROR_ARGUMENT},
        {"lib_read_directory, no members",
         [&] {
             // The result counts only if the library did open; otherwise a failed open would pass
             // for the failed directory read.
             LibHandle library = lib_open_read_only("empty");
             bool none = library && !lib_read_directory(library);
             lib_close(library);
             return none;
         },
         LIB_ERROR_EMPTY},
        {"lib_read_directory, a read fails",
         [&] {
             system_calls.pread = failing_pread;
             return !lib_read_directory(handle);
         },
         LIB_ERROR_READ},
        {"lib_read_directory, the file cannot be looked at",
         [&] {
             system_calls.fstat = failing_fstat;
             return !lib_read_directory(handle);
         },
         LIB_ERROR_READ},
        {"lib_read_directory, no memory",
         [&] {
             system_calls.malloc = no_memory;
             return !lib_read_directory(handle);
         },
         LIB_ERROR_MEMORY},

        {"lib_find_entry, NULL", [&] { return !lib_find_entry(directory, nullptr); }, LIB_ERROR_ARGUMENT},
        {"lib_find_entry, missing", [&] { return !lib_find_entry(directory, "A.DA"); }, LIB_ERROR_NO_MEMBER},
        {"lib_index_find, NULL index", [&] { return !lib_index_find(nullptr, "A.DAT"); }, LIB_ERROR_ARGUMENT},
        {"lib_index_find, missing", [&] { return !lib_index_find(index, "B.DAT"); }, LIB_ERROR_NO_MEMBER},
        {"lib_index_directory, no memory",
         [&] {
             system_calls.malloc = no_memory;
             return !lib_index_directory(directory);
         },
         LIB_ERROR_MEMORY},

        {"lib_load_member, handle 0", [&] { return !lib_load_member(0, directory, "A", nullptr); },
         LIB_ERROR_ARGUMENT},
        {"lib_load_member, NULL name", [&] { return !lib_load_member(handle, directory, nullptr, nullptr); },
         LIB_ERROR_ARGUMENT},
        {"lib_load_member, no match", [&] { return !lib_load_member(handle, directory, "B", nullptr); },
         LIB_ERROR_NO_MEMBER},
        {"lib_load_entry, NULL entry", [&] { return !lib_load_entry(handle, nullptr, buffer); },
         LIB_ERROR_ARGUMENT},
        {"lib_load_entry, in front of the file", [&] { return !lib_load_entry(handle, &outside, buffer); },
         LIB_ERROR_OUTSIDE},
        {"lib_load_entry, behind the file", [&] { return !lib_load_entry(handle, &behind, buffer); },
         LIB_ERROR_OUTSIDE},
        {"lib_load_entry, 0 bytes into a block", [&] { return !lib_load_entry(handle, empty, nullptr); },
         LIB_ERROR_NO_BYTES},
        {"lib_load_entry, no memory",
         [&] {
             // With a null buffer the call has to allocate the block itself, which is what makes
             // it reach malloc.
             system_calls.malloc = no_memory;
             return !lib_load_entry(handle, a, nullptr);
         },
         LIB_ERROR_MEMORY},
        {"lib_load_entry, a read fails",
         [&] {
             system_calls.pread = failing_pread;
             return !lib_load_entry(handle, a, buffer);
         },
         LIB_ERROR_READ},

        {"lib_read_entry, NULL buffer", [&] { return lib_read_entry(handle, a, 0, nullptr, 4) < 0; },
         LIB_ERROR_ARGUMENT},
        {"lib_read_entry, handle 0", [&] { return lib_read_entry(0, a, 0, buffer, 4) < 0; }, LIB_ERROR_ARGUMENT},
        {"lib_read_entry, outside", [&] { return lib_read_entry(handle, &outside, 0, buffer, 4) < 0; },
         LIB_ERROR_OUTSIDE},
        {"lib_read_entry, a read fails",
         [&] {
             // Bytes 1 to 4 lie within the 5 of A.DAT, so the range is accepted and only the read
             // can fail.
             system_calls.pread = failing_pread;
             return lib_read_entry(handle, a, 1, buffer, 4) < 0;
         },
         LIB_ERROR_READ},

        {"lib_map_entry, NULL mapping", [&] { return !lib_map_entry(handle, a, nullptr); }, LIB_ERROR_ARGUMENT},
        {"lib_map_entry, outside", [&] { return !lib_map_entry(handle, &behind, &mapping) && !mapping; },
         LIB_ERROR_OUTSIDE},
        {"lib_map_entry, the system cannot map",
         [&] {
             // The entry is a valid one, so the request gets as far as the system. The mapping
             // must be null afterwards, not just the result false.
             system_calls.map_read_only = cannot_map;
             return !lib_map_entry(handle, a, &mapping) && !mapping;
         },
         LIB_ERROR_NO_MAPPING},
    };
    for (const auto& c : cases) {
        // Lives for one row and puts the system calls back at its end; without it, a malloc or
        // pread replaced in one row would fail the rows after it.
        SystemCallsGuard restored;
        EXPECT_EQ(reason_of(c.fails, c.reason), c.reason) << c.what;
    }
}

// A damaged trailer is told from a library without members, and from a
// file that is none, also when the file changed since it was opened.
TEST_F(FailureReason, DamagedEmptyAndNoLibraryAreToldApart) {
    // Each of these still opens, so the damage shows only when the directory is read.
    for (const DamagedLibrary& damaged : damaged_libraries()) {
        write_file("damaged", damaged.library);
        LibHandle library = lib_open("damaged");
        ASSERT_NE(library, 0) << damaged.what;
        // The row is picked by its text: if that is reworded in damaged_libraries, this expects
        // LIB_ERROR_DAMAGED for it and the test fails.
        LibError reason = std::string(damaged.what) == "entry_count 0" ? LIB_ERROR_EMPTY : LIB_ERROR_DAMAGED;
        EXPECT_EQ(reason_of([&] { return !lib_read_directory(library); }, reason), reason) << damaged.what;
        lib_close(library);
    }
    write_file("changed", create_layout({{"A.DAT", alpha}}));
    LibHandle library = lib_open("changed");
    ASSERT_NE(library, 0);
    write_file("changed", "no longer a library");  // the same file, rewritten in place
    // The handle was opened while the file was a library, so this reason shows that
    // lib_read_directory checks the contents again.
    EXPECT_EQ(reason_of([&] { return !lib_read_directory(library); }, LIB_ERROR_NOT_LIBRARY), LIB_ERROR_NOT_LIBRARY);
    lib_close(library);
}

// A file cut short since its directory was read: its members' bytes are no
// longer where the directory says.
TEST_F(FailureReason, AFileCutShortLeavesItsMembersOutside) {
    // The directory in memory keeps its old offsets. A.DAT starts at least 5 bytes before the end,
    // which in a file of 3 bytes is in front of its start, so the reason is LIB_ERROR_OUTSIDE and
    // not a read error.
    ASSERT_EQ(truncate("lib", 3), 0);
    const LibEntry* a = lib_find_entry(directory, "A.DAT");
    char buffer[8];
    EXPECT_EQ(reason_of([&] { return !lib_load_entry(handle, a, buffer); }, LIB_ERROR_OUTSIDE), LIB_ERROR_OUTSIDE);
    EXPECT_EQ(reason_of([&] { return lib_read_entry(handle, a, 0, buffer, 2) < 0; }, LIB_ERROR_OUTSIDE),
              LIB_ERROR_OUTSIDE);
}

TEST_F(FailureReason, IsTheThreadsOwnAndOutlivesSuccesses) {
    EXPECT_EQ(lib_load_member(handle, directory, "B", nullptr), nullptr);
    char buffer[8];
    // The short name "A" is enough for lib_load_member, while lib_find_entry misses "A.DA" in the
    // table above.
    EXPECT_NE(lib_load_member(handle, directory, "A", buffer), nullptr);
    // A later failure replaces the earlier one: LIB_ERROR_NO_MEMBER gives way to
    // LIB_ERROR_ARGUMENT.
    EXPECT_EQ(lib_read_directory(0), nullptr);
    EXPECT_EQ(lib_last_error(), LIB_ERROR_ARGUMENT);
    LibEntry* again = lib_read_directory(handle);
    EXPECT_NE(again, nullptr);
    lib_free_directory(again);
    EXPECT_EQ(lib_last_error(), LIB_ERROR_ARGUMENT) << "a success leaves the reason";
    // Starts as a reason the thread should not see, so LIB_ERROR_NONE afterwards proves that the
    // thread stored it.
    LibError other = LIB_ERROR_DAMAGED;
    std::thread([&] {
        // Read before the failing lib_open, which then leaves a different reason in this thread
        // only. The join comes before the checks, so other needs no lock.
        other = lib_last_error();
        lib_open("missing");
    }).join();
    EXPECT_EQ(other, LIB_ERROR_NONE) << "a new thread has no failure";
    EXPECT_EQ(lib_last_error(), LIB_ERROR_ARGUMENT) << "another thread's failure is its own";
}

// Values that are no reason must give a text too: 16 and LIB_ERROR_RANGE both come out as "unknown
// error".
TEST(FailureText, EachReasonHasItsText) {
    const struct {
        LibError error;
        const char* text;
    } texts[] = {
        {LIB_ERROR_NONE, "no error"},
        {LIB_ERROR_NO_FILE, "no such file"},
        {LIB_ERROR_ACCESS, "permission denied"},
        {LIB_ERROR_NOT_REGULAR, "not a regular file"},
        {LIB_ERROR_NOT_LIBRARY, "not a library"},
        {LIB_ERROR_DAMAGED, "damaged library"},
        {LIB_ERROR_EMPTY, "library without members"},
        {LIB_ERROR_NO_MEMBER, "no such member"},
        {LIB_ERROR_OUTSIDE, "member outside the file"},
        {LIB_ERROR_READ, "read error"},
        {LIB_ERROR_MEMORY, "out of memory"},
        {LIB_ERROR_ARGUMENT, "invalid argument"},
        {LIB_ERROR_TOO_LARGE, "file too large"},
        {LIB_ERROR_OPEN, "cannot open the file"},
        {LIB_ERROR_NO_BYTES, "member without bytes"},
        {LIB_ERROR_NO_MAPPING, "cannot map the member"},
        {static_cast<LibError>(16), "unknown error"},
        {LIB_ERROR_RANGE, "unknown error"},
    };
    // Compares the characters, not the pointers, and names the number of the reason when they
    // differ.
    for (const auto& t : texts) EXPECT_STREQ(lib_error_text(t.error), t.text) << t.error;
}

}  // namespace
}  // namespace testing_support
