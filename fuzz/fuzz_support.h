// Helpers shared by the fuzz targets that need real files: a scratch
// directory on a memory file system, whole files written in one call, a
// count of the open descriptors, and a way to stop with a message.
#ifndef BINDLE_FUZZ_FUZZ_SUPPORT_H
#define BINDLE_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fuzz_support {

// A directory of this process, made on first use under /dev/shm (or the
// temporary directory where there is no /dev/shm) and removed with
// everything in it when the process ends normally.
const std::string& scratch_root();

// Writes the bytes as the whole file, creating or cutting it.
void write_file(const std::string& path, const uint8_t* bytes, size_t size);

// Removes every entry of the directory (the directory itself stays). Entries
// are plain files; anything else stops the run.
void empty_directory(const std::string& path);

// The names in a directory, without "." and "..", sorted.
std::vector<std::string> directory_names(const std::string& path);

// The number of descriptors open in this process.
int open_descriptors();

// The lowest descriptor number not in use: it moves up when code that opens
// one file at a time leaves that file open.
int lowest_free_descriptor();

// Prints the message and aborts, which libFuzzer reports as a crash and
// saves the input for.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fuzz_support

// Checks a condition the code under test promises; fails with the condition's
// text and position when it does not hold.
#define FUZZ_CHECK(condition)                                                                           \
    do {                                                                                                \
        if (!(condition)) fuzz_support::fail("%s:%d: check failed: %s", __FILE__, __LINE__, #condition); \
    } while (0)

#endif
