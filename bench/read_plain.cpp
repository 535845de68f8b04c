// The floor of loading bytes for bench/run-readers: open the file and read()
// them into a new block, as a program that already knew where they lie
// would: a member's bytes, or a library's trailer (the floor of opening it
// and reading its directory).
//
//   read_plain [--check] [--block=malloc|page] FILE OFFSET COUNT
//
// The block comes from malloc (the default, as the readers' blocks do), or,
// to show what the place of a block costs, from memory placed so that every
// byte lies at the same offset within its page as in the file
// (--block=page). A large block from malloc begins 16 bytes into its page,
// and a member that begins on a page boundary then copies markedly slower
// (bench/RESULTS.md). Timed from the open to the block freed; prints the
// line of readers_common.h with reader=plain and op=load.
#include <fcntl.h>
#include <unistd.h>

#include "readers_common.h"

namespace {

const size_t page_size = 4096;

// A block of count bytes for data from the offset: *base is what to free.
char* take(bool at_page_offset, size_t count, off_t offset, void** base) {
    if (!at_page_offset) return static_cast<char*>(*base = malloc(count));
    if (posix_memalign(base, page_size, count + page_size) != 0) return nullptr;
    return static_cast<char*>(*base) + static_cast<size_t>(offset) % page_size;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    bool at_page_offset = false;
    const char* words[3];
    int word_count = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0)
            check = true;
        else if (strcmp(argv[i], "--block=malloc") == 0 || strcmp(argv[i], "--block=page") == 0)
            at_page_offset = strcmp(argv[i], "--block=page") == 0;
        else if (word_count < 3)
            words[word_count++] = argv[i];
        else
            word_count = 4;
    }
    if (word_count != 3) {
        fprintf(stderr, "usage: %s [--check] [--block=malloc|page] FILE OFFSET COUNT\n", argv[0]);
        return 2;
    }
    const char* path = words[0];
    off_t offset = strtoll(words[1], nullptr, 10);
    size_t count = strtoull(words[2], nullptr, 10);
    bench::Arguments arguments{argv[0], path, bench::Operation::load, {}, check};
    bench::Tally tally;
    tally.check = check;
    // The other programs have taken memory before their clocks start (for
    // their command lines), which sets the allocator up; so does this one.
    void* volatile first = malloc(64);
    free(first);

    double start = bench::now();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) bench::fail(argv[0], "cannot open", path);
    void* base = nullptr;
    char* block = take(at_page_offset, count, offset, &base);
    if (!block) bench::fail(argv[0], "cannot take a block for", path);
    if (lseek(fd, offset, SEEK_SET) != offset) bench::fail(argv[0], "cannot seek in", path);
    size_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, block + done, count - done);
        if (got <= 0) bench::fail(argv[0], "short read of", path);
        done += static_cast<size_t>(got);
    }
    tally.add(block, count);
    free(base);
    double seconds = bench::now() - start;

    close(fd);
    bench::report("plain", arguments, tally, seconds);
    return 0;
}
