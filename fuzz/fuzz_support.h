// What the fuzz targets share beyond the tests' helpers (files, scratch
// directories and in-process runs come from tests/support): a scratch
// directory for the whole run, the lowest free descriptor, and a way to
// stop with a message.
#ifndef BINDLE_FUZZ_FUZZ_SUPPORT_H
#define BINDLE_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace fuzz_support {

// A directory of this process, made on first use under /dev/shm (or the
// temporary directory where there is no /dev/shm) and removed with
// everything in it when the process ends normally.
const std::string& scratch_root();

// The input's bytes as they are, for writing them to a file.
inline std::string_view as_bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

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
