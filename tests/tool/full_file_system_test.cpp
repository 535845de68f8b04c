// The editing commands on a file system that is really full, where a
// command that shares blocks may still find room that a copy would not:
// each either does what it says or leaves the library as it was, and
// leaves no temporary file. The test fills the file system of its scratch
// directory, so it runs only where BINDLE_TEST_FILL_SCRATCH is set, as on
// the file systems made for the tests (shared_blocks_test.sh).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "large_library.h"
#include "tool_test.h"

namespace testing_support {
namespace {

// Writes to the file until the file system refuses even one more byte,
// then gives back the last `room` bytes: room for what shares its blocks,
// never for a copy of the library.
void fill(const std::string& name, off_t room) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(1 << 20, 'f');
    for (size_t size = chunk.size(); size > 0; size /= 2)
        while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    off_t end = lseek(fd, 0, SEEK_END);
    EXPECT_EQ(ftruncate(fd, end > room ? end - room : 0), 0);
    fsync(fd);
    close(fd);
}

// What `bindle LIB -v` lists of the library's members.
std::string listing() { return bindle(" game.lib -v").output; }

struct FullCase {
    const char* what;
    std::string tail;
    std::string done, failed;  // the two messages it may give
    std::string listed;        // a line the listing has after it, or lacks when it starts with '-'
};

TEST(FullFileSystem, EveryEditDoesWhatItSaysOrNothing) {
    if (!getenv("BINDLE_TEST_FILL_SCRATCH")) GTEST_SKIP() << "BINDLE_TEST_FILL_SCRATCH is not set";
    ScratchDirectory scratch;
    write_file("a.bin", pseudo_random(300000, 1));
    write_file("b.bin", pseudo_random(200000, 2));
    write_file("added.bin", pseudo_random(1 << 20, 3));
    ASSERT_EQ(mkdir("new", 0755), 0);
    write_file("new/a.bin", pseudo_random(100000, 4));
    write_file("list", "a.bin b.bin");
    ASSERT_EQ(bindle(" game.lib -flist").output.substr(0, 25), "DATAFILE library created.");
    fill("filler", 64 << 10);

    const FullCase cases[] = {
        {"add", " game.lib -aadded.bin", "File added.bin correctly added.\n\r", "File added.bin can NOT be added.\n\r",
         "added.bin\t1048576"},
        {"update", " game.lib -unew/a.bin", "File new/a.bin correctly updated.\n\r",
         "File new/a.bin can NOT be updated.\n\r", "a.bin\t\t100000"},
        {"delete", " game.lib -db.bin", "File b.bin correctly deleted.\n\r", "File b.bin can NOT be deleted.\n\r",
         "-b.bin"},
        {"create", " game.lib -flist", "", "Can NOT create game.lib library.\n\r", "b.bin\t\t200000"},
    };
    for (const FullCase& c : cases) {
        std::string before = read_file("game.lib");
        std::string listed_before = listing();
        std::string said = bindle(c.tail).output;
        bool done = c.done.empty() ? said.substr(0, 25) == "DATAFILE library created." : said == c.done;
        EXPECT_TRUE(done || said == c.failed) << c.what << " said " << said;
        if (done) {
            std::string listed = listing();
            bool lacks = c.listed[0] == '-';
            std::string name = lacks ? c.listed.substr(1) : c.listed;
            EXPECT_NE(listed.find("library contents:"), std::string::npos) << c.what << ": " << listed;
            EXPECT_EQ(listed.find(name) == std::string::npos, lacks) << c.what << ": " << listed;
        } else {
            EXPECT_TRUE(read_file("game.lib") == before) << c.what;
            EXPECT_EQ(listing(), listed_before) << c.what;
        }
        EXPECT_EQ(temporary_files(), Names{}) << c.what;
        std::cout << c.what << ": " << (done ? "done" : "failed") << "\n";
    }
    unlink("filler");
}

}  // namespace
}  // namespace testing_support
