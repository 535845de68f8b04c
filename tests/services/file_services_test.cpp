/*
 * Checks the file services on real files in a scratch directory, with entries of the system-call
 * table replaced where a test needs an interruption, a full disk or a missing kernel copy. A
 * service answers with one signed number: a handle, count or position when it is not negative,
 * otherwise a failure with the error in its low 16 bits. The replaced calls mostly pass a smaller
 * request on to the default ones, so file contents can still be compared. Some of them share
 * counters, which makes the order of calls within a test matter.
 */
#include "file_services.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

using testing_support::make_directory;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::ScratchDirectory;
using testing_support::calls_counted;
using testing_support::counted;
using testing_support::SystemCallsGuard;
using testing_support::write_file;

// A successful open must have its high 16 bits clear, so that the low 16 bits are the whole
// handle. The checks do not stop the test: after a failed open the caller still gets a number, and
// its later checks fail too.
uint16_t open_ok(const char* name, uint8_t mode) {
    ServiceResult opened = file_open(name, mode);
    EXPECT_GE(opened, 0) << name;
    EXPECT_EQ(opened & 0xFFFF0000, 0);
    EXPECT_NE(service_handle(opened), 0);
    return service_handle(opened);
}

// Members are destroyed in reverse order, so the guard ends before the scratch directory does.
class FileServices : public testing::Test {
protected:
    ScratchDirectory scratch;
    SystemCallsGuard guard;
};

TEST_F(FileServices, FailuresCarryTheErrorInTheLow16Bits) {
    ServiceResult missing = file_open("missing", FILE_MODE_READ);
    // With ENOENT as 2 this is 0xFFFF0002, which is negative as a signed number.
    EXPECT_EQ(static_cast<uint32_t>(missing), 0xFFFF0000u | ENOENT);
    EXPECT_LT(missing, 0);
    EXPECT_EQ(service_error(missing), ENOENT);
    EXPECT_LT(file_delete("missing"), 0);
    EXPECT_LT(file_close(0xFFFF), 0);
    // An error number of 0 would make a failure without a reason, so EIO takes its place.
    EXPECT_EQ(service_failure(0), static_cast<ServiceResult>(0xFFFF0000u | EIO));
}

TEST_F(FileServices, OpenModesGiveTheAccessAsked) {
    write_file("f", "abc");
    char byte;
    uint16_t read_only = open_ok("f", FILE_MODE_READ);
    EXPECT_EQ(file_read(read_only, &byte, 1), 1);
    EXPECT_LT(file_write(read_only, "x", 1), 0);
    file_close(read_only);

    uint16_t write_only = open_ok("f", FILE_MODE_WRITE);
    EXPECT_LT(file_read(write_only, &byte, 1), 0);
    EXPECT_EQ(file_write(write_only, "x", 1), 1);
    file_close(write_only);

    uint16_t both = open_ok("f", FILE_MODE_READ_WRITE);
    EXPECT_EQ(file_read(both, &byte, 1), 1);
    EXPECT_EQ(file_write(both, "y", 1), 1);
    file_close(both);
    // Writing x at position 0 made "xbc"; the last handle then read one byte, which moved it to
    // position 1, and put y there.
    EXPECT_EQ(read_file("f"), "xyc");

    EXPECT_EQ(service_error(file_open("f", 3)), EINVAL);
}

TEST_F(FileServices, ADirectoryDoesNotOpen) {
    ASSERT_TRUE(make_directory("d"));
    // POSIX lets a directory be opened for reading, so the service has to find this case out
    // itself; opening one for writing is refused by the system.
    EXPECT_EQ(service_error(file_open("d", FILE_MODE_READ)), EISDIR);
    EXPECT_LT(file_open("d", FILE_MODE_READ_WRITE), 0);
}

TEST_F(FileServices, AHandleIsNeverZero) {
    write_file("f", "abc");
    int saved_input = dup(0);
    // The system gives out the lowest free descriptor, so with 0 closed the next open would get
    // it. The service has to move the file to another number and leave 0 free.
    close(0);
    ServiceResult opened = file_open("f", FILE_MODE_READ);
    SystemFileStatus status;
    bool zero_free = default_system_calls.fstat(0, &status) != 0;  // descriptor 0 was not kept for the file
    if (opened >= 0) file_close(service_handle(opened));
    dup2(saved_input, 0);  // standard input back before anything can stop the test
    close(saved_input);
    ASSERT_GE(opened, 0);
    EXPECT_NE(service_handle(opened), 0);
    EXPECT_TRUE(zero_free);
}

TEST_F(FileServices, ReadStopsOnlyAtTheEndOfTheFile) {
    write_file("f", std::string(5000, 'r'));
    uint16_t handle = open_ok("f", FILE_MODE_READ);
    std::string buffer(10000, '#');
    // The count comes back short because the file ends after 5000 bytes. The # filling shows that
    // the rest of the buffer is left alone, and a further read at the end gives 0, not a failure.
    EXPECT_EQ(file_read(handle, buffer.data(), 10000), 5000);
    EXPECT_EQ(buffer.substr(0, 5000), std::string(5000, 'r'));
    EXPECT_EQ(buffer.substr(5000), std::string(5000, '#'));
    EXPECT_EQ(file_read(handle, buffer.data(), 10), 0);
    file_close(handle);
}

int calls = 0;

TEST_F(FileServices, ACountOfZeroMakesNoCall) {
    write_file("f", "abc");
    uint16_t handle = open_ok("f", FILE_MODE_READ_WRITE);
    // The entries are replaced after the open, so what is counted comes from the three requests
    // below.
    system_calls.read = counted<&SystemCalls::read>;
    system_calls.write = counted<&SystemCalls::write>;
    system_calls.copy_range = counted<&SystemCalls::copy_range>;
    calls_counted = 0;
    char byte;
    EXPECT_EQ(file_read(handle, &byte, 0), 0);
    EXPECT_EQ(file_write(handle, &byte, 0), 0);
    EXPECT_EQ(file_copy(handle, handle, 0), 0);
    EXPECT_EQ(calls_counted, 0);
    file_close(handle);
}

// A system that moves one byte at a time and is interrupted every other
// call: the services carry on until the count is reached.
SystemCount trickling_read(int fd, void* buffer, size_t) {
    // Odd calls fail and even ones move a byte. The counter is shared with trickling_write:
    // reading 6 bytes takes 12 calls, so the write that follows starts with an interruption as
    // well.
    if (++calls % 2) {
        errno = EINTR;
        return -1;
    }
    return default_system_calls.read(fd, buffer, 1);
}

SystemCount trickling_write(int fd, const void* buffer, size_t) {
    if (++calls % 2) {
        errno = EINTR;
        return -1;
    }
    return default_system_calls.write(fd, buffer, 1);
}

TEST_F(FileServices, PartialAndInterruptedTransfersAreContinued) {
    write_file("f", "0123456789");
    uint16_t handle = open_ok("f", FILE_MODE_READ_WRITE);
    system_calls.read = trickling_read;
    system_calls.write = trickling_write;
    char buffer[10];
    EXPECT_EQ(file_read(handle, buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "012345");
    EXPECT_EQ(file_write(handle, "abcd", 4), 4);
    file_close(handle);
    // The read left the position at 6, so the four bytes written replace "6789".
    EXPECT_EQ(read_file("f"), "012345abcd");
}

// A disk with room for this many more bytes.
int full_after = 0;

// The part of a transfer of `count` bytes that still fits, taken from the
// room; -1 with ENOSPC when none does.
SystemCount room_for(size_t count) {
    // With 3 bytes of room, a request for 6 gets 3 and the next one fails. Tests set full_after
    // before each use, as the room is used up by every transfer.
    if (full_after <= 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t part = count < static_cast<size_t>(full_after) ? count : static_cast<size_t>(full_after);
    full_after -= static_cast<int>(part);
    return static_cast<SystemCount>(part);
}

SystemCount filling_write(int fd, const void* buffer, size_t count) {
    SystemCount part = room_for(count);
    return part < 0 ? -1 : default_system_calls.write(fd, buffer, static_cast<size_t>(part));
}

// Fails at once with an error that is neither an interruption nor a full disk, so a service has to
// report it.
SystemCount failing_io(int, const void*, size_t) {
    errno = EIO;
    return -1;
}

TEST_F(FileServices, AFullDiskEndsAWriteShortOtherErrorsFail) {
    write_file("f", "");
    uint16_t handle = open_ok("f", FILE_MODE_READ_WRITE);
    system_calls.write = filling_write;
    full_after = 3;
    // Three bytes fit and the next call meets ENOSPC, yet the service returns the 3 it wrote. With
    // no room at all it returns 0, still not a failure, so a caller sees a full disk by comparing
    // the count with what it asked for.
    EXPECT_EQ(file_write(handle, "abcdef", 6), 3);
    EXPECT_EQ(file_write(handle, "abcdef", 6), 0);
    system_calls.write = failing_io;
    EXPECT_EQ(service_error(file_write(handle, "abcdef", 6)), EIO);
    file_close(handle);
    EXPECT_EQ(read_file("f"), "abc");
}

TEST_F(FileServices, SeekFromEachOriginAndRefusePositionsPast2GiB) {
    write_file("f", "0123456789");
    uint16_t handle = open_ok("f", FILE_MODE_READ_WRITE);
    // In a file of 10 bytes the positions go 4, 4 + 2 = 6, 6 - 3 = 3 and 10 - 4 = 6; 10 - 11 would
    // lie before the start and is refused.
    EXPECT_EQ(file_seek(handle, 4, SEEK_FROM_START), 4);
    EXPECT_EQ(file_seek(handle, 2, SEEK_FROM_CURRENT), 6);
    EXPECT_EQ(file_seek(handle, -3, SEEK_FROM_CURRENT), 3);
    EXPECT_EQ(file_seek(handle, -4, SEEK_FROM_END), 6);
    EXPECT_LT(file_seek(handle, -11, SEEK_FROM_END), 0);
    EXPECT_EQ(service_error(file_seek(handle, 0, 3)), EINVAL);
    // A position past the end is allowed. This one is the largest that a signed 32-bit result can
    // hold; one more would read as a failure, hence EOVERFLOW.
    EXPECT_EQ(file_seek(handle, 0x7FFFFFFF, SEEK_FROM_START), 0x7FFFFFFF);
    EXPECT_EQ(service_error(file_seek(handle, 1, SEEK_FROM_CURRENT)), EOVERFLOW);
    file_close(handle);
}

TEST_F(FileServices, LengthLeavesThePositionWhereItWas) {
    write_file("f", "0123456789");
    uint16_t handle = open_ok("f", FILE_MODE_READ);
    char four[4];
    EXPECT_EQ(file_read(handle, four, 4), 4);
    EXPECT_EQ(file_length(handle), 10);
    // The position is still 4 from the read, although the length was asked for in between.
    EXPECT_EQ(file_seek(handle, 0, SEEK_FROM_CURRENT), 4);
    file_close(handle);
    EXPECT_LT(file_length(0xFFFF), 0);
}

// ENOSYS means that the system has no such call, so file_copy has to go on with reads and writes.
SystemCount no_kernel_copy(int, int, size_t) {
    errno = ENOSYS;
    return -1;
}

// Unlike ENOSYS, EIO is a real failure and must reach the caller instead of starting another way
// of copying.
SystemCount copy_fails(int, int, size_t) {
    errno = EIO;
    return -1;
}

#ifndef _WIN32
// Takes from the same room as filling_write, so a disk can fill during a copy in the kernel too.
SystemCount copy_fills_disk(int source, int destination, size_t count) {
    SystemCount part = room_for(count);
    return part < 0 ? -1 : default_system_calls.copy_range(source, destination, static_cast<size_t>(part));
}
#endif

// How the bytes go: from file to file in the kernel, through a block of
// memory, or through the stack's small block where memory has run out.
enum CopyPath { KERNEL, MEMORY, STACK };

class Copy : public FileServices, public testing::WithParamInterface<CopyPath> {};

TEST_P(Copy, CopiesFromBothPositionsAndStopsAtTheSourcesEnd) {
    if (GetParam() != KERNEL) system_calls.copy_range = no_kernel_copy;
    // STACK has the kernel copy replaced by the line above as well; with malloc failing too, the
    // small block is what remains.
    if (GetParam() == STACK) system_calls.malloc = [](size_t) -> void* { return nullptr; };
    std::string data(3 << 20, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 4096 changes the pattern from one 4 KiB
    // block to the next, so a block copied from the wrong place shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    write_file("source", "head" + data);
    write_file("target", "0123");
    uint16_t source = open_ok("source", FILE_MODE_READ);
    uint16_t target = open_ok("target", FILE_MODE_READ_WRITE);
    // The source starts behind "head" and the target behind "01", so a copy that ignored either
    // position would give other contents at the end.
    EXPECT_EQ(file_seek(source, 4, SEEK_FROM_START), 4);
    EXPECT_EQ(file_seek(target, 2, SEEK_FROM_START), 2);
    EXPECT_EQ(file_copy(target, source, 1000), 1000);
    // Asks for far more than is left: 3145728 - 1000 = 3144728 bytes come back as the count. Both
    // positions must then have moved by the full 3 MiB, whichever way the bytes went.
    EXPECT_EQ(file_copy(target, source, 0x7FFFFFFF), static_cast<ServiceResult>(data.size() - 1000));
    EXPECT_EQ(file_seek(source, 0, SEEK_FROM_CURRENT), static_cast<ServiceResult>(data.size() + 4));
    EXPECT_EQ(file_seek(target, 0, SEEK_FROM_CURRENT), static_cast<ServiceResult>(data.size() + 2));
    EXPECT_EQ(file_copy(target, source, 10), 0);
    file_close(source);
    file_close(target);
    EXPECT_EQ(read_file("target"), "01" + data);
}

INSTANTIATE_TEST_SUITE_P(KernelMemoryAndStack, Copy, testing::Values(KERNEL, MEMORY, STACK));

TEST_F(FileServices, CopyFailuresAndAFullDisk) {
    write_file("source", std::string(100, 's'));
    uint16_t source = open_ok("source", FILE_MODE_READ);
    write_file("target", "");
    uint16_t target = open_ok("target", FILE_MODE_READ_WRITE);
    system_calls.copy_range = copy_fails;
    // This copy moves nothing, so the target is still empty and the source still at its start.
    EXPECT_EQ(service_error(file_copy(target, source, 100)), EIO);
    size_t copied = 0;
#ifndef _WIN32  // Windows has no copy from file to file in the kernel
    system_calls.copy_range = copy_fills_disk;
    full_after = 30;
    // The write entry still works here, so a result of 30 also shows that a full disk does not
    // send the rest through memory.
    EXPECT_EQ(file_copy(target, source, 100), 30);
    copied += 30;
#endif
    system_calls.copy_range = no_kernel_copy;
    system_calls.write = filling_write;
    full_after = 20;
    // Now the bytes go by way of memory and the write meets the full disk. The target ends with 30
    // + 20 = 50 bytes, or 20 on Windows, which is why copied is summed up.
    EXPECT_EQ(file_copy(target, source, 100), 20);
    copied += 20;
    file_close(source);
    file_close(target);
    EXPECT_EQ(read_file("target"), std::string(copied, 's'));
}

TEST_F(FileServices, DeleteRemovesTheName) {
    write_file("c", "A");
    EXPECT_EQ(file_delete("c"), 0);
    EXPECT_FALSE(file_exists("c"));
    EXPECT_EQ(service_error(file_delete("c")), ENOENT);
}

TEST_F(FileServices, CreateExclusiveNeverOpensWhatExists) {
    write_file("existing", "keep");
    ServiceResult created = file_create_exclusive(0, "new");
    ASSERT_GE(created, 0);
    EXPECT_EQ(file_write(service_handle(created), "n", 1), 1);
    EXPECT_EQ(file_flush(service_handle(created)), 0);
    file_close(service_handle(created));
    EXPECT_EQ(read_file("new"), "n");
    EXPECT_EQ(service_error(file_create_exclusive(0, "existing")), EEXIST);
    MAKE_SYMBOLIC_LINK("existing", "link");
    MAKE_SYMBOLIC_LINK("nowhere", "dangling");
    // The name itself counts, not what it leads to. A create that followed "dangling" would make
    // the file "nowhere", which is checked below.
    for (const char* name : {"existing", "link", "dangling"})
        EXPECT_EQ(service_error(file_create_exclusive(0, name)), EEXIST) << name;
    EXPECT_EQ(read_file("existing"), "keep");
    EXPECT_FALSE(file_exists("nowhere"));
}

TEST_F(FileServices, TakeModeAndOwnerAndLinks) {
    SKIP_ON_WINDOWS("POSIX permission bits, owners and the creation mask");
    write_file("a", "A");
    write_file("b", "B");
    // Set-group-id with rwxr-x---, a mode that a newly written file would not have by itself.
    ASSERT_EQ(chmod("a", 02750), 0);
    uint16_t a = open_ok("a", FILE_MODE_READ);
    uint16_t b = open_ok("b", FILE_MODE_READ_WRITE);
    FileFacts a_facts, b_facts, a_by_name;
    ASSERT_EQ(file_facts(a, &a_facts), 0);
    ASSERT_EQ(file_name_facts("a", &a_by_name), 0);
    EXPECT_TRUE(file_facts_same(a_facts, a_by_name));
    EXPECT_EQ(a_facts.kind, FILE_KIND_REGULAR);
    EXPECT_EQ(a_facts.length, 1);
    // Changing a file's owner can clear its set-id bits, so the mode has to be set after the owner
    // and group.
    EXPECT_EQ(file_take_mode(b, &a_facts), 0);
    ASSERT_EQ(file_facts(b, &b_facts), 0);
    EXPECT_FALSE(file_facts_same(a_facts, b_facts));
    EXPECT_EQ(b_facts.mode, 02750u) << "set-id bits too, given after the owner";
    EXPECT_EQ(b_facts.owner, a_facts.owner);
    EXPECT_EQ(b_facts.group, a_facts.group);
    // The creation mask belongs to the whole process, so it is put back before any check can end
    // the test. 0666 without the bits of 027 is 0640.
    mode_t mask = umask(027);
    EXPECT_EQ(file_take_mode(b, nullptr), 0);
    umask(mask);
    ASSERT_EQ(file_facts(b, &b_facts), 0);
    EXPECT_EQ(b_facts.mode, 0640u) << "a new file's mode: 0666 less the creation mask";
    file_close(a);
    file_close(b);

    ASSERT_TRUE(make_directory("sub"));
    // The target is relative to "sub", where the link stands, not to the working directory.
    MAKE_SYMBOLIC_LINK("../a", "sub/link");
    FileFacts link_facts;
    // Describes the link itself, while file_name_facts below follows it to "a".
    ASSERT_EQ(file_link_facts("sub/link", &link_facts), 0);
    EXPECT_EQ(link_facts.kind, FILE_KIND_LINK);
    ASSERT_EQ(file_name_facts("sub/link", &link_facts), 0);
    EXPECT_TRUE(file_facts_same(link_facts, a_facts));
    char resolved[4096];
    EXPECT_EQ(file_resolve_link("sub/link", resolved, sizeof resolved), 0);
    // The scratch path may itself lead through links, so it is resolved before the comparison.
    EXPECT_EQ(std::string(resolved), std::filesystem::canonical(scratch.path()).string() + "/a");
    // A name that is no link, or that does not exist, comes back unchanged and counts as success.
    EXPECT_EQ(file_resolve_link("b", resolved, sizeof resolved), 0);
    EXPECT_STREQ(resolved, "b");
    EXPECT_EQ(file_resolve_link("not-there", resolved, sizeof resolved), 0);
    EXPECT_STREQ(resolved, "not-there");
    // "b" needs two bytes with its terminator, so a buffer of one is refused.
    EXPECT_LT(file_resolve_link("b", resolved, 1), 0);
}

}  // namespace

#if defined(__linux__)
// Two threads make files at once only where the file system makes them side
// by side (a memory file system: yes; /proc: no) and the process may run on
// two processors.
TEST(Creators, TwoOnlyWhereFilesAreMadeSideBySideOnTwoProcessors) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: never two threads";
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no memory file system at /dev/shm";
    cpu_set_t one;
    // Holds the first processor the process may use; that need not be number 0.
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &one);
        break;
    }
    const struct {
        const char* directory;
        bool one_processor;
        int creators;
    } cases[] = {{"/dev/shm", false, 2}, {"/dev/shm", true, 1}, {"/proc", false, 1}};
    for (const auto& c : cases) {
        int fd = open(c.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 3) << c.directory;
        ASSERT_EQ(sched_setaffinity(0, sizeof all, c.one_processor ? &one : &all), 0);
        // A check that does not stop the test, so the line below still gives the thread all its
        // processors back when the count is wrong.
        EXPECT_EQ(file_creators_at_once(static_cast<uint16_t>(fd)), c.creators)
            << c.directory << (c.one_processor ? " on one processor" : "");
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        close(fd);
    }
}
#endif
