// The reader's calls for programs that carry their data: opening their own
// file, finding an entry by its exact name, loading it and reading it in
// parts, and handle 0 refused by every call.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_services.h"
#include "library_fixture.h"
#include "library_index.h"
#include "library_lookup.h"
#include "library_reader.h"
#include "memory_services.h"
#include "own_program.h"
#include "test_support.h"

namespace testing_support {
namespace {

class ProgramCalls : public testing::Test {
protected:
    ScratchDirectory scratch;
    SystemCallsGuard guard;
    LibHandle handle = 0;
    LibEntry* directory = nullptr;

    // Writes the library as the file "lib", opens it and reads its directory.
    void open_library(const std::string& library) {
        write_file("lib", library);
        handle = lib_open_read_only("lib");
        ASSERT_NE(handle, 0);
        directory = lib_read_directory(handle);
        ASSERT_NE(directory, nullptr);
    }

    const LibEntry* nth(int place) const {
        const LibEntry* entry = directory;
        while (place-- > 0) entry = entry->next;
        return entry;
    }

    void TearDown() override {
        lib_free_directory(directory);
        lib_close(handle);
    }
};

// A longer name of the same beginning stands first: the prefix lookup of
// lib_load_member takes it, the exact lookup the name itself.
TEST_F(ProgramCalls, FindEntryTakesTheFirstEntryOfExactlyThatName) {
    open_library(create_layout({{"GREET.TXT", "longer name"},
                                {"GREET.TX", "exact name"},
                                {"GREET.TX", "second of the name"},
                                {"G", "g"}}));
    const struct {
        const char* name;
        int place;  // -1: none
    } cases[] = {
        {"GREET.TX", 1}, {"GREET.TXT", 0}, {"G", 3},      {"GREET.T", -1},
        {"GREET", -1},   {"greet.tx", -1}, {"", -1},      {"GREET.TXTX", -1},
    };
    LibIndex* index = lib_index_directory(directory);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index_repeated_names(index), 1u) << "the second GREET.TX";
    for (const auto& c : cases) {
        EXPECT_EQ(lib_find_entry(directory, c.name), c.place < 0 ? nullptr : nth(c.place)) << c.name;
        EXPECT_EQ(lib_index_find(index, c.name), c.place < 0 ? nullptr : nth(c.place)) << c.name << ", by the index";
    }
    EXPECT_EQ(lib_find_entry(directory, nullptr), nullptr);
    EXPECT_EQ(lib_find_entry(nullptr, "G"), nullptr);
    EXPECT_EQ(lib_index_find(index, nullptr), nullptr);
    EXPECT_EQ(lib_index_find(nullptr, "G"), nullptr);
    EXPECT_EQ(lib_load_member(handle, directory, nullptr, nullptr), nullptr);
    lib_free_index(index);

    void* by_prefix = lib_load_member(handle, directory, "GREET.TX", nullptr);
    void* by_entry = lib_load_entry(handle, lib_find_entry(directory, "GREET.TX"), nullptr);
    ASSERT_NE(by_prefix, nullptr);
    ASSERT_NE(by_entry, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(by_prefix), 11), "longer name");
    EXPECT_EQ(std::string(static_cast<char*>(by_entry), 10), "exact name");
    lib_free_member(by_prefix);
    lib_free_member(by_entry);
}

// Many names, so that searches of the index meet other names in their
// slots, and each name twice: the index gives the first of every name, and
// nothing for a name that is not there, or for any name without a directory.
TEST_F(ProgramCalls, TheIndexFindsTheFirstEntryOfEveryName) {
    std::vector<FixtureMember> members;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3000; ++i) members.push_back({"M" + std::to_string(i) + ".DAT", std::to_string(round)});
    open_library(create_layout(members));
    LibIndex* index = lib_index_directory(directory);
    ASSERT_NE(index, nullptr);
    const LibEntry* entry = directory;
    for (int i = 0; i < 3000; ++i, entry = entry->next)
        ASSERT_EQ(lib_index_find(index, entry->name), entry) << entry->name;
    EXPECT_EQ(lib_index_find(index, "M3000.DAT"), nullptr);
    EXPECT_EQ(lib_index_find(index, "M1.DA"), nullptr);
    EXPECT_EQ(index_repeated_names(index), 3000u);
    lib_free_index(index);
    LibIndex* empty = lib_index_directory(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(lib_index_find(empty, "M1.DAT"), nullptr);
    EXPECT_EQ(index_repeated_names(empty), 0u);
    lib_free_index(empty);
}

TEST_F(ProgramCalls, LoadEntryFillsACallerBufferOrABlockThatFreeMemberGivesBack) {
    open_library(create_layout({{"DATA.BIN", "0123456789"}, {"EMPTY", ""}}));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    AllocationWatch watch;
    EXPECT_EQ(lib_load_entry(handle, nth(0), buffer), buffer);
    EXPECT_EQ(std::string(buffer, 16), "0123456789######");
    EXPECT_EQ(lib_load_entry(handle, nth(1), buffer), buffer) << "0 bytes into a buffer";
    EXPECT_EQ(watch.allocations(), 0);

    void* block = lib_load_entry(handle, nth(0), nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), 10), "0123456789");
    lib_free_member(block);
    lib_free_member(nullptr);
    EXPECT_EQ(lib_load_entry(handle, nth(1), nullptr), nullptr) << "0 bytes cannot be allocated";
    EXPECT_EQ(lib_load_entry(handle, nullptr, buffer), nullptr);
    EXPECT_EQ(watch.outstanding(), 0);
}

// A large member is loaded into a block at the start of a page, where the
// system copies it fastest, unless it begins in the last bytes of a page;
// either way the bytes are the member's and lib_free_member gives the block
// back, and a failed allocation fails the load.
TEST_F(ProgramCalls, ALargeMemberLoadsWholeIntoAPageWhereThatCopiesFastest) {
    const std::string large = patterned(1u << 20, 5);
    const struct {
        size_t front;  // bytes in front of the member
        bool page_aligned;
    } cases[] = {{0, true}, {100, true}, {4032, true}, {4040, false}, {4095, false}};
    for (const auto& c : cases) {
        lib_free_directory(directory);
        lib_close(handle);
        open_library(create_layout({{"LARGE", large}}, std::string(c.front, 'p')));
        AllocationWatch watch;
        void* block = lib_load_entry(handle, directory, nullptr);
        ASSERT_NE(block, nullptr) << c.front;
        EXPECT_TRUE(std::string(static_cast<char*>(block), large.size()) == large) << c.front;
        if (c.page_aligned) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % MEMORY_PAGE_SIZE, 0u) << c.front;
        }
        lib_free_member(block);
        EXPECT_EQ(watch.outstanding(), 0) << c.front;
    }
    for (size_t front : {0, 4095}) {
        lib_free_directory(directory);
        lib_close(handle);
        open_library(create_layout({{"LARGE", large}}, std::string(front, 'p')));
        AllocationWatch failing(1);
        EXPECT_EQ(lib_load_entry(handle, directory, nullptr), nullptr) << front;
        EXPECT_EQ(failing.outstanding(), 0) << front;
    }
}

// BIG's data stand right in front of the trailer (EMPTY has none), so a
// read that ran past its end would take trailer bytes; one past FIRST's end
// would take BIG's.
class ReadEntry : public ProgramCalls {
protected:
    const std::string first = "abc";
    const std::string big = patterned(5000, 7);
    void SetUp() override { open_library(create_layout({{"FIRST", first}, {"BIG", big}, {"EMPTY", ""}})); }

    // What the read gives, as bytes, or "(failed)"; the buffer must hold
    // nothing behind them.
    std::string read(const LibEntry* entry, uint32_t offset, uint32_t count) {
        std::string buffer(count + 8, '#');
        int64_t got = lib_read_entry(handle, entry, offset, buffer.data(), count);
        if (got < 0) return "(failed)";
        if (got > count) return "(more than asked)";
        if (buffer.substr(got) != std::string(count + 8 - got, '#')) return "(wrote behind the bytes read)";
        return buffer.substr(0, got);
    }
};

TEST_F(ReadEntry, GivesThePartAskedForUpToTheMembersEnd) {
    const struct {
        int place;
        uint32_t offset;
        uint32_t count;
        std::string expected;
    } cases[] = {
        {1, 0, 1000, big.substr(0, 1000)},
        {1, 1234, 1, big.substr(1234, 1)},
        {1, 4990, 10, big.substr(4990)},        // exactly to the end
        {1, 4990, 100, big.substr(4990)},       // past the end: up to it
        {1, 5000, 10, ""},                      // at the end
        {1, 6000, 10, ""},                      // beyond it
        {1, 0xFFFFFFFFu, 1, ""},                // offset + count wraps
        {1, 100, 0, ""},
        {0, 0, 100, first},                     // not into the next member
        {0, 1, 2, "bc"},
        {2, 0, 10, ""},                         // a member of 0 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(nth(c.place), c.offset, c.count), c.expected)
            << nth(c.place)->name << " at " << c.offset << ", " << c.count;
}

TEST_F(ReadEntry, ALoopOfPartsGivesTheWholeMember) {
    const LibEntry* entry = lib_find_entry(directory, "BIG");
    std::string whole;
    char part[777];
    int64_t got;
    for (uint32_t offset = 0; (got = lib_read_entry(handle, entry, offset, part, sizeof part)) > 0;
         offset += static_cast<uint32_t>(got))
        whole.append(part, static_cast<size_t>(got));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(whole, big);
}

// An entry is not trusted: one whose member does not lie inside the file is
// refused whatever part is asked for, also where that part would be there.
TEST_F(ReadEntry, AMemberOutsideTheFileIsRefused) {
    const uint32_t length = static_cast<uint32_t>(read_file("lib").size());
    const LibEntry sound = *nth(1);
    auto with = [&](uint32_t end_offset, uint32_t size) {
        LibEntry entry = sound;
        entry.end_offset = end_offset;
        entry.size = size;
        return entry;
    };
    const struct {
        const char* what;
        LibEntry entry;
        uint32_t offset;
    } cases[] = {
        {"ends behind the file", with(sound.end_offset, sound.end_offset + 1), 0},
        {"ends behind the file, read at its end", with(sound.end_offset, sound.end_offset + 1), sound.end_offset + 1},
        {"begins in front of the file", with(length + 10, 100), 20},
        {"begins in front of the file, read at its start", with(length + 10, 100), 0},
        {"end_offset of 2 GiB", with(0x80000000u, 10), 0},
        {"end_offset of 4 GiB less 1", with(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFF0u},
    };
    char buffer[16];
    for (const auto& c : cases) EXPECT_LT(lib_read_entry(handle, &c.entry, c.offset, buffer, 8), 0) << c.what;

    EXPECT_LT(lib_read_entry(handle, nullptr, 0, buffer, 8), 0);
    EXPECT_LT(lib_read_entry(handle, &sound, 0, nullptr, 8), 0);
    EXPECT_EQ(lib_read_entry(handle, &sound, 0, nullptr, 0), 0);

    ASSERT_EQ(truncate("lib", 100), 0);  // the file cut short behind the reader's back
    EXPECT_LT(lib_read_entry(handle, &sound, 0, buffer, 8), 0);
    EXPECT_LT(lib_read_entry(handle, nth(0), 0, buffer, 3), 0);
}

int reads = 0;

SystemCount failing_read(int, void*, size_t, SystemOffset) {
    ++reads;
    errno = EIO;
    return -1;
}

// Half of what is asked for, then the end of the file: a file cut short
// between the seek and the read.
SystemCount cut_read(int fd, void* buffer, size_t count, SystemOffset position) {
    return ++reads == 1 ? default_system_calls.pread(fd, buffer, count / 2, position) : 0;
}

TEST_F(ReadEntry, AFailedOrShortReadFails) {
    char buffer[100];
    for (auto reader : {failing_read, cut_read}) {
        system_calls.pread = reader;
        reads = 0;
        EXPECT_LT(lib_read_entry(handle, nth(1), 10, buffer, sizeof buffer), 0);
        EXPECT_GT(reads, 0);
    }
}

// Standard input made a library file while the object lives. A regular
// file rather than a pipe: a pipe cannot be sought, so calls that seek
// before they read would leave it unread however they treat handle 0.
class LibraryOnStandardInput {
public:
    explicit LibraryOnStandardInput(const std::string& name) : saved_(dup(0)) {
        int fd = open(name.c_str(), O_RDONLY);
        EXPECT_EQ(dup2(fd, 0), 0);
        close(fd);
    }
    ~LibraryOnStandardInput() {
        dup2(saved_, 0);
        close(saved_);
    }
    LibraryOnStandardInput(const LibraryOnStandardInput&) = delete;
    LibraryOnStandardInput& operator=(const LibraryOnStandardInput&) = delete;

private:
    int saved_;
};

TEST_F(ProgramCalls, HandleZeroFailsAtOnceAndStandardInputStaysUnread) {
    open_library(create_layout({{"A.DAT", "alpha"}}));
    LibraryOnStandardInput input("lib");
    char buffer[8];
    const struct {
        const char* call;
        bool (*fails)(const LibEntry* directory, char* buffer);
    } calls[] = {
        {"lib_read_directory", [](const LibEntry*, char*) { return lib_read_directory(0) == nullptr; }},
        {"lib_load_member, into a block",
         [](const LibEntry* d, char*) { return lib_load_member(0, d, "A.DAT", nullptr) == nullptr; }},
        {"lib_load_member, into a buffer",
         [](const LibEntry* d, char* b) { return lib_load_member(0, d, "A.DAT", b) == nullptr; }},
        {"lib_load_entry", [](const LibEntry* d, char* b) { return lib_load_entry(0, d, b) == nullptr; }},
        {"lib_read_entry", [](const LibEntry* d, char* b) { return lib_read_entry(0, d, 0, b, 5) < 0; }},
        {"lib_read_entry, 0 bytes", [](const LibEntry* d, char* b) { return lib_read_entry(0, d, 0, b, 0) < 0; }},
        {"lib_close", [](const LibEntry*, char*) {
             lib_close(0);
             return true;
         }},
    };
    system_calls.read = counted<&SystemCalls::read>;
    system_calls.pread = counted<&SystemCalls::pread>;
    system_calls.write = counted<&SystemCalls::write>;
    system_calls.seek = counted<&SystemCalls::seek>;
    system_calls.fstat = counted<&SystemCalls::fstat>;
    system_calls.close = counted<&SystemCalls::close>;
    for (const auto& c : calls) {
        calls_counted = 0;
        EXPECT_TRUE(c.fails(directory, buffer)) << c.call;
        EXPECT_EQ(calls_counted, 0) << c.call << " reached the system";
    }
    EXPECT_EQ(lseek(0, 0, SEEK_CUR), 0) << "standard input was read";
}

// Stand-ins for the system telling the program's file: a given path, or a
// failure.
std::string link_target;

SystemCount fake_program_file(char* buffer, size_t size) {
    size_t length = link_target.size() < size ? link_target.size() : size;
    std::memcpy(buffer, link_target.data(), length);
    return static_cast<SystemCount>(length);
}

SystemCount failing_program_file(char*, size_t) {
    errno = EACCES;
    return -1;
}

int opens = 0;

int counted_open(const char* path, int flags, uint32_t mode) {
    ++opens;
    return default_system_calls.open(path, flags, mode);
}

// A system without a name for the running file itself (no /proc mounted):
// lib_open_self then opens the path that the system gives for the program.
int open_without_proc(const char* path, int flags, uint32_t mode) {
    if (std::string(path) == "/proc/self/exe") {
        errno = ENOENT;
        return -1;
    }
    return counted_open(path, flags, mode);
}

int stat_without_proc(const char* path, SystemFileStatus* status) {
    if (std::string(path) == "/proc/self/exe") {
        errno = ENOENT;
        return -1;
    }
    return default_system_calls.stat(path, status);
}

TEST(OwnProgram, IsTheRunningTestProgramsFileAndMustFitTheBuffer) {
    char path[PATH_MAX];
    ptrdiff_t length = own_program_file(path, sizeof path);
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(path));
#ifdef _WIN32
    // A whole path from the drive on, to the test program's own file.
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "format_tests.exe");
#else
    EXPECT_EQ(path[0], '/');
    struct stat named, running;
    ASSERT_EQ(stat(path, &named), 0);
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    EXPECT_EQ(named.st_dev, running.st_dev);
    EXPECT_EQ(named.st_ino, running.st_ino);
#endif

    const std::string whole(path);
    const struct {
        size_t size;
        bool fits;
    } sizes[] = {{0, false}, {1, false}, {whole.size(), false}, {whole.size() + 1, true}};
    for (const auto& s : sizes) {
        std::string buffer(whole.size() + 8, '#');
        ptrdiff_t got = own_program_file(buffer.data(), s.size);
        EXPECT_EQ(got, s.fits ? length : -1) << s.size;
        if (s.fits) {
            EXPECT_EQ(std::string(buffer.c_str()), whole) << s.size;
        }
    }
}

TEST(OwnProgram, TheTestProgramCarriesNoLibrarySoOpenSelfGivesNone) {
    SystemCallsGuard guard;
    system_calls.open = counted_open;
    system_calls.close = counted<&SystemCalls::close>;
    opens = calls_counted = 0;
    EXPECT_EQ(lib_open_self(), 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(calls_counted, 1) << "the file opened is closed again";
}

// The program's own file stood in for by a library the link leads to, on a
// system without /proc.
TEST_F(ProgramCalls, OpenSelfOpensWhatTheLinkLeadsToForReadingOnly) {
    write_file("program", create_layout({{"A.DAT", "alpha"}}, "\x7F" "ELF and a program image"));
    ASSERT_EQ(chmod("program", 0555), 0);
    link_target = scratch.path() + "/program";
    system_calls.program_file = fake_program_file;
    system_calls.open = open_without_proc;
    system_calls.stat = stat_without_proc;
    handle = lib_open_self();
    ASSERT_NE(handle, 0);
    EXPECT_LT(file_write(handle, "x", 1), 0) << "open for writing";
    directory = lib_read_directory(handle);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(read_file("program").substr(0, 4), "\x7F" "ELF");
    char buffer[5];
    EXPECT_EQ(lib_read_entry(handle, directory, 0, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "alpha");
}

// The link is read into a buffer of PATH_MAX bytes: a path that fills it
// may have been cut, and is never opened. Slashes at the path's root
// lengthen the path to the library without changing the file it names
// (on Windows after the drive, where two leading slashes begin a network
// name).
TEST_F(ProgramCalls, OpenSelfOpensNothingWhenTheLinkCannotBeReadWhole) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}}));
    const std::string library = scratch.path() + "/lib";
#ifdef _WIN32
    const size_t root = library.find('/') + 1;
#else
    const size_t root = 0;
#endif
    auto of_length = [&](size_t length) {
        return library.substr(0, root) + std::string(length - library.size(), '/') + library.substr(root);
    };
    system_calls.open = open_without_proc;
    system_calls.stat = stat_without_proc;
    const struct {
        const char* what;
        decltype(SystemCalls::program_file) program_file;
        std::string target;
        bool opened;
    } cases[] = {
        {"the longest path that fits", fake_program_file, of_length(PATH_MAX - 1), true},
        {"a path that fills the buffer", fake_program_file, of_length(PATH_MAX), false},
        {"a longer path", fake_program_file, of_length(PATH_MAX + 100), false},
        {"an empty path", fake_program_file, "", false},
        {"the system cannot tell", failing_program_file, library, false},
    };
    for (const auto& c : cases) {
        system_calls.program_file = c.program_file;
        link_target = c.target;
        opens = 0;
        LibHandle self = lib_open_self();
        EXPECT_EQ(self != 0, c.opened) << c.what;
        EXPECT_EQ(opens, c.opened ? 1 : 0) << c.what;
        lib_close(self);
    }
}

}  // namespace
}  // namespace testing_support
