// The C++ header over the reader's calls: what each call gives, the reason a
// failure carries, and who owns what through moves.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "reader.hpp"
#include "test_support.h"

namespace testing_support {
namespace {

// The length is passed along with the pointer, so a zero byte inside a member does not end the
// string.
std::string text_of(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The order matters to the tests below: the repeated A.DAT must stay last, since the loop over
// found names stops one short of the end, and LONG.BIN is taken as members[2]. EMPTY takes a
// member of 0 bytes through every call.
const std::vector<FixtureMember> members = {
    {"A.DAT", "alpha"}, {"EMPTY", ""}, {"LONG.BIN", patterned(10000, 7)}, {"A.DAT", "second of the name"}};

TEST(CppReader, ListsFindsLoadsReadsAndMapsEveryMember) {
    ScratchDirectory scratch;
    write_file("lib", create_layout(members, "front bytes"));
    auto library = bindle::Library::open("lib");
    ASSERT_TRUE(library) << library.error_text();
    EXPECT_EQ(library.error(), LIB_ERROR_NONE);

    std::vector<std::pair<std::string, uint32_t>> listed;
    for (bindle::Entry entry : *library) listed.emplace_back(std::string(entry.name()), entry.size());
    ASSERT_EQ(listed.size(), members.size());
    EXPECT_EQ(library->size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(listed[i].first, members[i].name);
        EXPECT_EQ(listed[i].second, members[i].data.size());
    }

    // The first member of a name is the one found; the last is reached by
    // walking.
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        const FixtureMember& member = members[i];
        auto entry = library->find(member.name);
        ASSERT_TRUE(entry) << member.name;
        // EMPTY passes here too: lib_load_entry without a buffer gives nullptr for 0 bytes, while
        // load must give a success that holds an empty vector.
        EXPECT_EQ(text_of(*library->load(*entry)), member.data) << member.name;
        EXPECT_EQ(*library->load_string(member.name), member.data) << member.name;

        std::string parts;
        std::byte part[3];
        // The offset grows by 3 even after a shorter read, so the last read may begin beyond the
        // end, which must be a success of 0 bytes. "alpha" gives 3 bytes at 0, 2 at 3 and none at
        // 6.
        for (uint32_t offset = 0;; offset += 3) {
            auto got = library->read(*entry, offset, std::span<std::byte>(part));
            ASSERT_TRUE(got) << member.name;
            if (*got == 0) break;
            parts.append(reinterpret_cast<const char*>(part), *got);
        }
        EXPECT_EQ(parts, member.data) << member.name;

        auto mapping = library->map(*entry);
        ASSERT_TRUE(mapping) << member.name << ": " << mapping.error_text();
        EXPECT_EQ(mapping->size(), member.data.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping->bytes().data()), mapping->bytes().size()),
                  member.data)
            << member.name;
    }
    auto last = *std::next(library->begin(), 3);
    // Both entries are named A.DAT, so only the addresses of their C entries tell them apart.
    EXPECT_NE(library->find("A.DAT")->c_entry(), last.c_entry());
    // Loading by the entry rather than by its name is what reaches the second A.DAT; the name
    // would give "alpha".
    EXPECT_EQ(*library->load_string(last), "second of the name");
}

TEST(CppReader, FailuresCarryTheReasonOfTheCallUnderThem) {
    ScratchDirectory scratch;
    write_file("lib", create_layout(members));
    write_file("text", "no library here");
    write_file("cut", create_layout(members));
    ASSERT_TRUE(make_directory("directory"));
    auto library = bindle::Library::open(std::string("lib"));
    auto cut = bindle::Library::open("cut");
    ASSERT_TRUE(library && cut);
    // The file loses its first bytes after the directory was read: every
    // member now begins in front of the file.
    ASSERT_EQ(truncate("cut", 2), 0);
    // The name is still found after the cut, because the directory was read when the library was
    // opened; only calls that need the member's bytes fail.
    auto cut_entry = *cut->find("LONG.BIN");

    // Each row keeps just the error code, so the results themselves may end with their
    // expressions. The string_view is given its 7 bytes explicitly: built from the literal alone
    // it would stop at the NUL and find A.DAT. The part read asks for 0 bytes into a null buffer,
    // which succeeds for a sound entry, so its failure comes from the entry's place alone.
    const struct {
        const char* what;
        LibError error;
    } cases[] = {
        {"a missing file", bindle::Library::open("missing").error()},
        {"a directory", bindle::Library::open("directory").error()},
        {"a file that is no library", bindle::Library::open("text").error()},
        {"a name that is not there", library->find("NONE").error()},
        {"a name of 13 bytes", library->find("ABCDEFGH.IJKL").error()},
        {"a name with a NUL inside, whose front is a member's",
         library->find(std::string_view("A.DAT\0X", 7)).error()},
        {"a load of a missing name", library->load("NONE").error()},
        {"a string load of a missing name", library->load_string("NONE").error()},
        {"a load from a file cut short", cut->load(cut_entry).error()},
        {"a part read from a file cut short", cut->read(cut_entry, 0, nullptr, 0).error()},
        {"a mapping of a member outside the file", cut->map(cut_entry).error()},
    };
    // Matched to the cases by position: a case added or moved there needs the same change here.
    // The assertion below notices a different count, not a different order.
    const LibError expected[] = {LIB_ERROR_NO_FILE,   LIB_ERROR_NOT_REGULAR, LIB_ERROR_NOT_LIBRARY, LIB_ERROR_NO_MEMBER,
                                 LIB_ERROR_NO_MEMBER, LIB_ERROR_NO_MEMBER,   LIB_ERROR_NO_MEMBER,   LIB_ERROR_NO_MEMBER,
                                 LIB_ERROR_OUTSIDE,   LIB_ERROR_OUTSIDE,     LIB_ERROR_OUTSIDE};
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].error, expected[i]) << cases[i].what;

    auto missing = bindle::Library::open("missing");
    EXPECT_FALSE(missing.ok());
    EXPECT_STREQ(missing.error_text(), lib_error_text(LIB_ERROR_NO_FILE));
}

// A library without members is a library all the same: it lists nothing and
// finds nothing.
TEST(CppReader, ALibraryWithoutMembersOpens) {
    ScratchDirectory scratch;
    write_file("empty", trailer_bytes({}));
    auto library = bindle::Library::open("empty");
    ASSERT_TRUE(library) << library.error_text();
    EXPECT_TRUE(library->empty());
    // A range-for over such a library therefore runs no rounds.
    EXPECT_EQ(library->begin(), library->end());
    EXPECT_EQ(library->find("A.DAT").error(), LIB_ERROR_NO_MEMBER);
}

// Files open at the moment: successful opens less closes. A file closed twice would take the count
// below what is expected, one left open would keep it above.
int opened_files = 0;
int open_counted(const char* path, int flags, uint32_t mode) {
    int fd = default_system_calls.open(path, flags, mode);
    if (fd >= 0) ++opened_files;
    return fd;
}
int close_counted(int fd) {
    --opened_files;
    return default_system_calls.close(fd);
}

// Moves hand the library on: its file is closed and its memory freed once,
// by its last owner, and a mapping outlives the library it came from.
TEST(CppReader, MovesKeepOneOwnerAndAMappingOutlivesItsLibrary) {
    ScratchDirectory scratch;
    write_file("lib", create_layout(members));
    write_file("other", create_layout({{"B.DAT", "beta"}}));
    SystemCallsGuard guard;
    system_calls.open = open_counted;
    system_calls.close = close_counted;
    opened_files = 0;
    // Declared outside the block below, so that every library and mapping is gone before the
    // outstanding allocations are read.
    AllocationWatch watch;
    {
        // An optional in the outer block can be filled late and still live on when the libraries
        // of the inner block are destroyed.
        std::optional<bindle::Mapping> kept;
        {
            auto opened = bindle::Library::open("lib");
            ASSERT_TRUE(opened);
            bindle::Library library = std::move(*opened);
            EXPECT_TRUE(opened->empty()) << "the moved-from library holds nothing";
            // The temporary result ends with this statement; had the move left it owning the file,
            // the count below would be 1 instead of 2.
            bindle::Library other = std::move(*bindle::Library::open("other"));
            EXPECT_EQ(opened_files, 2);
            other = std::move(library);  // other's own library is closed here
            EXPECT_EQ(opened_files, 1);
            EXPECT_EQ(*other.load_string("A.DAT"), "alpha");
            auto mapping = other.map(*other.find("LONG.BIN"));
            ASSERT_TRUE(mapping);
            kept.emplace(std::move(*mapping));
        }
        // Three Library objects have ended here, two of them moved from, and only the last owner
        // may have closed "lib".
        EXPECT_EQ(opened_files, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->data()), kept->size()), members[2].data);
    }
    EXPECT_EQ(watch.outstanding(), 0);
}

}  // namespace
}  // namespace testing_support
