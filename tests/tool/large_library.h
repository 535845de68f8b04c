// A library of 69 MiB for the tests that stop a command part-way from
// outside (a kill, a signal): 17 members of 4 MiB and one of 1 MiB to add,
// on a memory file system when there is one (what the page cache holds
// survives a kill, so the disk adds nothing to what is tested).
#ifndef BINDLE_TESTS_TOOL_LARGE_LIBRARY_H
#define BINDLE_TESTS_TOOL_LARGE_LIBRARY_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

// The directory BINDLE_TEST_SCRATCH names, when it is set (to run these
// tests on a file system of one's choice); else /dev/shm where it has room
// for two runs side by side (each holds an old library, a new one and a
// temporary file of some 70 MiB), else the temporary directory.
std::string large_scratch_base();

// Bytes that differ all along, from the seed.
std::string pseudo_random(size_t size, uint64_t seed);

// Whether the file holds exactly the bytes of `first` or of `second`, read
// in pieces, as the files are large.
struct Likeness {
    bool first, second;
    size_t size;
};
Likeness compare_file(const std::string& name, const std::string& first, const std::string& second);

// A scratch directory holding part0.bin to part16.bin, added.bin, the list
// files forward.lst and reverse.lst, and game.lib made from forward.lst.
class LargeLibrary : public testing::Test {
public:
    // The message of create from reverse.lst.
    static std::string reverse_created();

protected:
    void SetUp() override;

    ScratchDirectory scratch{large_scratch_base()};
    std::string old_library;
};

// The bindle programs stopped from outside: the one built, and the same on
// a file system without unnamed files, where temporary files have names.
struct BindleProgram {
    const char* name;
    const char* path;
};
inline const BindleProgram both_programs[] = {{"unnamed", BINDLE_PROGRAM}, {"named", NAMED_TEMPORARY_BINDLE}};
// By its name, so that the names of the tests stay the same from build to
// build.
inline void PrintTo(const BindleProgram& program, std::ostream* os) { *os << program.name; }

}  // namespace testing_support

#endif
