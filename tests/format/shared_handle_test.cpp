// One handle read by many threads at once, and by a parent and its child
// after fork: every byte of every read is the member's.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "library_index.h"
#include "library_reader.h"
#include "test_support.h"

namespace testing_support {
namespace {

// Members of several sizes, each pattern its own, so that bytes from the
// wrong place or member show.
std::vector<FixtureMember> members() {
    std::vector<FixtureMember> made;
    const size_t sizes[] = {1, 100, 4095, 4096, 4097, 20000, 65536, 100003};
    for (unsigned i = 0; i < 24; ++i)
        made.push_back({"M" + std::to_string(i) + ".DAT", patterned(sizes[i % 8] + i, i + 1)});
    return made;
}

// Reads every member by every way the reader has (in 4 KiB parts, whole
// into a new block, whole into a buffer, through a mapping) and counts the
// reads whose bytes or result are wrong.
int wrong_reads(LibHandle handle, const LibEntry* directory, const std::vector<FixtureMember>& expected,
                unsigned seed, int rounds) {
    int wrong = 0;
    std::vector<char> part(4096);
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < expected.size(); ++k) {
            const FixtureMember& member = expected[(k * 7 + seed + round) % expected.size()];
            const LibEntry* entry = lib_find_entry(directory, member.name.c_str());
            if (!entry) return -1;
            std::string pieces;
            int64_t got;
            for (uint32_t offset = 0; (got = lib_read_entry(handle, entry, offset, part.data(), 4096)) > 0;
                 offset += static_cast<uint32_t>(got))
                pieces.append(part.data(), static_cast<size_t>(got));
            wrong += got != 0 || pieces != member.data;

            void* block = lib_load_entry(handle, entry, nullptr);
            wrong += !block || std::memcmp(block, member.data.data(), member.data.size()) != 0;
            lib_free_member(block);

            std::string buffer(member.data.size(), '\0');
            wrong += lib_load_member(handle, directory, member.name.c_str(), buffer.data()) != buffer.data() ||
                     buffer != member.data;

            LibMapping* mapping = nullptr;
            const void* view = lib_map_entry(handle, entry, &mapping);
            wrong += !view || std::memcmp(view, member.data.data(), member.data.size()) != 0;
            lib_unmap(mapping);
        }
    }
    return wrong;
}

class SharedHandle : public testing::Test {
protected:
    ScratchDirectory scratch;
    const std::vector<FixtureMember> expected = members();
    LibHandle handle = 0;
    LibEntry* directory = nullptr;

    void SetUp() override {
        write_file("lib", create_layout(expected, "front bytes"));
        handle = lib_open_read_only("lib");
        ASSERT_NE(handle, 0);
        directory = lib_read_directory(handle);
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override {
        lib_free_directory(directory);
        lib_close(handle);
    }
};

TEST_F(SharedHandle, EightThreadsReadEveryByteRight) {
    const int threads = 8;
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            wrong += wrong_reads(handle, directory, expected, static_cast<unsigned>(t), 12);
        });
    go = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
}

// The child reads while the parent does: they share the open file, and with
// it any position that reads would move.
TEST_F(SharedHandle, AParentAndItsChildReadAtOnce) {
#ifdef _WIN32
    SKIP_ON_WINDOWS("no fork");
#else
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(wrong_reads(handle, directory, expected, 1, 20) == 0 ? 0 : 1);
    int wrong = wrong_reads(handle, directory, expected, 5, 20);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(wrong, 0) << "in the parent";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "in the child";
#endif
}

// A reader call moves no file position, so a program's own reads through
// the same descriptor go on where they were.
TEST_F(SharedHandle, NoCallMovesTheFilePosition) {
    ASSERT_EQ(lseek(handle, 5, SEEK_SET), 5);
    EXPECT_EQ(wrong_reads(handle, directory, expected, 0, 1), 0);
    LibEntry* again = lib_read_directory(handle);
    lib_free_directory(again);
    EXPECT_EQ(lseek(handle, 0, SEEK_CUR), 5);
}

}  // namespace
}  // namespace testing_support
