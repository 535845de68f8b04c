// Members shown in memory without a copy: the bytes, wherever in its pages a
// member begins, and how long the view holds.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "library_reader.h"
#include "test_support.h"

namespace testing_support {
namespace {

std::string viewed(const void* view, const LibEntry* entry) {
    return std::string(static_cast<const char*>(view), entry->size);
}

TEST(MemberMapping, ShowsEachMembersBytesWhereverItBegins) {
    ScratchDirectory scratch;
    // Members that begin at the start of a page, inside one, just before the
    // end of one, and that span several.
    std::vector<FixtureMember> members = {
        {"PAGE.DAT", patterned(4096, 1)}, {"ODD.DAT", patterned(4093, 2)}, {"TINY.DAT", "t"},
        {"LONG.DAT", patterned(3 * 4096 + 5, 3)}, {"EMPTY.DAT", ""},
    };
    write_file("lib", create_layout(members, "front"));
    LibHandle handle = lib_open_read_only("lib");
    LibEntry* directory = lib_read_directory(handle);
    ASSERT_NE(directory, nullptr);
    std::vector<LibMapping*> mappings;
    std::vector<const void*> views;
    for (const FixtureMember& member : members) {
        const LibEntry* entry = lib_find_entry(directory, member.name.c_str());
        LibMapping* mapping = nullptr;
        const void* view = lib_map_entry(handle, entry, &mapping);
        ASSERT_NE(view, nullptr) << member.name;
        ASSERT_NE(mapping, nullptr) << member.name;
        EXPECT_EQ(viewed(view, entry), member.data) << member.name;
        mappings.push_back(mapping);
        views.push_back(view);
    }
    // The views outlive the handle.
    lib_close(handle);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(viewed(views[i], lib_find_entry(directory, members[i].name.c_str())), members[i].data);
    for (LibMapping* mapping : mappings) lib_unmap(mapping);
    lib_unmap(nullptr);
    lib_free_directory(directory);
}

// The tool replaces a library by renaming a new file into its place: a
// view made before shows the library it was made from.
TEST(MemberMapping, AViewHoldsWhileTheLibraryIsReplaced) {
    SKIP_ON_WINDOWS("a file that is open or mapped cannot be replaced there");
    ScratchDirectory scratch;
    const std::string old_data = patterned(10000, 4);
    write_file("lib", create_layout({{"A.DAT", old_data}}));
    LibHandle handle = lib_open_read_only("lib");
    LibEntry* directory = lib_read_directory(handle);
    LibMapping* mapping = nullptr;
    const void* view = lib_map_entry(handle, directory, &mapping);
    ASSERT_NE(view, nullptr);
    write_file("lib.new", create_layout({{"A.DAT", patterned(10000, 5)}}));
    ASSERT_EQ(rename("lib.new", "lib"), 0);
    EXPECT_EQ(viewed(view, directory), old_data);
    lib_unmap(mapping);
    lib_free_directory(directory);
    lib_close(handle);
}

void* cannot_map(int, off_t, size_t) {
    errno = ENODEV;
    return nullptr;
}

// Where mapping is not possible the program is told so, and loads instead.
TEST(MemberMapping, WhereNothingCanBeMappedItFailsWithAReason) {
    ScratchDirectory scratch;
    SystemCallsGuard guard;
    write_file("lib", create_layout({{"A.DAT", "alpha"}}));
    LibHandle handle = lib_open_read_only("lib");
    LibEntry* directory = lib_read_directory(handle);
    system_calls.map_read_only = cannot_map;
    LibMapping* mapping = reinterpret_cast<LibMapping*>(&handle);  // must be set to NULL
    AllocationWatch watch;
    EXPECT_EQ(lib_map_entry(handle, directory, &mapping), nullptr);
    EXPECT_EQ(mapping, nullptr);
    EXPECT_EQ(lib_last_error(), LIB_ERROR_NO_MAPPING);
    EXPECT_EQ(watch.outstanding(), 0);
    char buffer[5];
    EXPECT_EQ(lib_load_entry(handle, directory, buffer), buffer);
    lib_free_directory(directory);
    lib_close(handle);
}

}  // namespace
}  // namespace testing_support
