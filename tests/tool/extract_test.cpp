// Extracting one member or all into the current directory.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tool_test.h"

namespace testing_support {
namespace {

class Extract : public InScratchDirectory {};

TEST_F(Extract, WritesOneMemberOrAll) {
    write_file("lib", create_layout({{"A.DAT", "alpha"}, {"EMPTY", ""}, {"a.dat", "lower"}}));
    EXPECT_EQ(bindle(" lib -xA.DAT").output, "File A.DAT correctly extracted.\n\r");
    EXPECT_EQ(read_file("A.DAT"), "alpha");
    EXPECT_EQ(bindle(" lib -xA.D").output, "File A.D is NOT in library.\n\r");
    EXPECT_EQ(bindle(" lib -xa.DAT").output, "File a.DAT is NOT in library.\n\r");
    EXPECT_EQ(directory_names(), (Names{"A.DAT", "lib"})) << "a member not found makes no file";
    EXPECT_EQ(bindle(" lib -xEMPTY").output, "File EMPTY correctly extracted.\n\r");
    EXPECT_EQ(read_file("EMPTY"), "");
    write_file("a.dat", "an older file of that name, longer than the member");
    EXPECT_EQ(bindle(" lib -xa.dat").output, "File a.dat correctly extracted.\n\r");
    EXPECT_EQ(read_file("a.dat"), "lower");
    EXPECT_EQ(temporary_files(), Names{});
}

// Every entry of the call table that reaches the system, counted (the
// creation mask takes two calls of the system: read, then put back).
int system_calls_made = 0;

template <auto member, int weight>
struct CountedCall;

template <typename Result, typename... Arguments, Result (*SystemCalls::*member)(Arguments...), int weight>
struct CountedCall<member, weight> {
    static Result call(Arguments... arguments) {
        system_calls_made += weight;
        return (default_system_calls.*member)(arguments...);
    }
};

void count_system_calls() {
#define COUNT(entry) system_calls.entry = CountedCall<&SystemCalls::entry, 1>::call
    COUNT(open), COUNT(close), COUNT(read), COUNT(pread), COUNT(write), COUNT(seek), COUNT(copy_range), COUNT(fstat);
    COUNT(stat), COUNT(lstat), COUNT(fchmod), COUNT(fchown), COUNT(fsync), COUNT(start_writeback), COUNT(flock);
    COUNT(unlink), COUNT(rename_replace), COUNT(open_unnamed), COUNT(link_unnamed);
    COUNT(link_descriptor);
    system_calls.creation_mask = CountedCall<&SystemCalls::creation_mask, 2>::call;
    COUNT(hold_signals), COUNT(realpath), COUNT(duplicate_above), COUNT(open_at), COUNT(stat_at), COUNT(rename_at);
    COUNT(unlink_at), COUNT(path_of), COUNT(list_attributes), COUNT(get_attribute);
    COUNT(set_attribute), COUNT(pause_milliseconds);
#undef COUNT
}

// What extracting every member costs the system, per member: the calls of a
// library twice as large less those of the smaller, over the members added.
// Four: the unnamed file made, written, linked under its free name (which
// nothing looks at first), closed; the members are read in blocks.
TEST_F(Extract, AllTakesAtMostFourSystemCallsAMember) {
    SKIP_ON_WINDOWS("no unnamed files there: each member goes through a named temporary file and its rename");
    int calls[2];
    for (int size : {0, 1}) {
        std::vector<FixtureMember> members;
        for (int i = 0; i < 100 * (size + 1); ++i) members.push_back({"m" + std::to_string(i), patterned(100, i)});
        const std::string directory = "out" + std::to_string(size);
        write_file(directory + ".lib", create_layout(members));
        ASSERT_TRUE(make_directory(directory.c_str()));
        ASSERT_EQ(chdir(directory.c_str()), 0);
        SystemCallsGuard guard;
        count_system_calls();
        system_calls_made = 0;
        EXPECT_EQ(bindle(" ../" + directory + ".lib -x*").output, "All files extracted.\n\r");
        calls[size] = system_calls_made;
        ASSERT_EQ(chdir(".."), 0);
        EXPECT_EQ(read_file(directory + "/m7"), patterned(100, 7));
    }
    EXPECT_LE(calls[1] - calls[0], 4 * 100 + 1) << calls[0] << " calls for 100 members, " << calls[1] << " for 200";
}

// Members lie anywhere in the library: one after another (across the
// blocks in which -x* reads them), in front of those before them in the
// directory, apart, over each other, large among small, empty. Every one is
// written with exactly its own bytes.
TEST_F(Extract, AllWritesEveryMemberWhereverItsBytesLie) {
    const size_t data_size = 640 * 1024;
    const std::string data = patterned(data_size, 3);
    struct Placed {
        std::string name;
        size_t position, size;
    };
    std::vector<Placed> placed;
    size_t at = 0;
    for (int i = 0; i < 3000; ++i, at += 100) placed.push_back({"run" + std::to_string(i), at, 100});
    placed.push_back({"large", at, 20 * 1024});
    at += 20 * 1024;
    for (int i = 0; i < 40; ++i, at += 333) placed.push_back({"after" + std::to_string(i), at, 333});
    for (int i = 40; i-- > 0;) placed.push_back({"back" + std::to_string(i), at + 1000 + 70 * i, 70});
    placed.push_back({"over", 150, 100});
    placed.push_back({"empty", 77, 0});
    placed.push_back({"last", data_size - 5000, 5000});
    RecordOffsets offsets{data_size, placed.size()};
    std::vector<FixtureRecord> records;
    for (const Placed& member : placed)
        records.push_back({name_field(member.name), offsets.end_offset(member.position),
                           static_cast<uint32_t>(member.size)});
    write_file("lib", data + trailer_bytes(records));
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*").output, "All files extracted.\n\r");
    for (const Placed& member : placed)
        ASSERT_TRUE(read_file(member.name) == data.substr(member.position, member.size)) << member.name;
    EXPECT_EQ(directory_names().size(), placed.size());
}

// A member takes a free name by the link alone, and the name is looked at
// only when the link finds it taken. A name that changes between the two
// (the fake link says it is taken while it is free) is taken only while it
// is free: the link is tried once more, and where it fails again nothing is
// left.
int links_refused_as_taken = 0;
int link_finding_name_taken(int fd, int directory, const char* name) {
    if (links_refused_as_taken-- > 0) {
        errno = EEXIST;
        return -1;
    }
    return default_system_calls.link_descriptor(fd, directory, name);
}

TEST_F(Extract, ANameFreedAfterTheLinkFoundItTakenIsTakenOnlyWhileFree) {
    SKIP_ON_WINDOWS("no unnamed files there: a named temporary file looks at the name before its rename");
    write_file("lib", create_layout({{"A", "alpha"}}));
    const struct {
        int refused;
        const char* output;
    } cases[] = {
        {1, "File A correctly extracted.\n\r"},
        {2, "File A can NOT be extracted.\n\r"},
    };
    for (const auto& c : cases) {
        unlink("A");
        SystemCallsGuard guard;
        system_calls.link_descriptor = link_finding_name_taken;
        links_refused_as_taken = c.refused;
        EXPECT_EQ(bindle(" lib -xA").output, c.output) << c.refused;
        EXPECT_EQ(directory_names(), c.refused == 1 ? (Names{"A", "lib"}) : (Names{"lib"})) << c.refused;
        EXPECT_EQ(temporary_files(), Names{});
    }
    EXPECT_EQ(read_file("lib"), create_layout({{"A", "alpha"}}));
}

// Where the kernel refuses to link a descriptor (before Linux 6.10 a program
// without a privilege gets ENOENT; EPERM, EINVAL and EOPNOTSUPP elsewhere),
// the member is linked through /proc, and the refusal is asked once a
// process, not once a member. Another failure is no refusal: the member is
// not written. Where /proc fails too, nothing is decided and nothing left.
int descriptor_links = 0, proc_links = 0, descriptor_error = 0, proc_error = 0;
int refusing_link_descriptor(int, int, const char*) {
    ++descriptor_links;
    errno = descriptor_error;
    return -1;
}
int counted_link_unnamed(int fd, int directory, const char* name) {
    ++proc_links;
    if (proc_error != 0) {
        errno = proc_error;
        return -1;
    }
    return default_system_calls.link_unnamed(fd, directory, name);
}

TEST_F(Extract, WhereTheKernelRefusesToLinkADescriptorTheLinkGoesThroughProc) {
    SKIP_ON_WINDOWS("no unnamed files there");
    write_file("lib", create_layout({{"A", "alpha"}, {"B", "bravo"}, {"C", "charlie"}}));
    const struct {
        int descriptor_error, proc_error;
        bool written;
        int descriptor_links, proc_links;
    } cases[] = {
        {ENOENT, 0, true, 1, 3},     {EPERM, 0, true, 1, 3},  {EINVAL, 0, true, 1, 3},
        {EOPNOTSUPP, 0, true, 1, 3}, {EIO, 0, false, 3, 0},   {ENOENT, ENOENT, false, 3, 3},
    };
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    for (const auto& c : cases) {
        const std::string which = std::to_string(c.descriptor_error) + ", " + std::to_string(c.proc_error);
        empty_directory(".");
        SystemCallsGuard guard;
        system_calls.link_descriptor = refusing_link_descriptor;
        system_calls.link_unnamed = counted_link_unnamed;
        descriptor_links = proc_links = 0;
        descriptor_error = c.descriptor_error;
        proc_error = c.proc_error;
        EXPECT_EQ(bindle(" ../lib -x*").output,
                  c.written ? "All files extracted.\n\r"
                            : "File A can NOT be extracted.\n\rFile B can NOT be extracted.\n\r"
                              "File C can NOT be extracted.\n\r")
            << which;
        EXPECT_EQ(descriptor_links, c.descriptor_links) << which;
        EXPECT_EQ(proc_links, c.proc_links) << which;
        EXPECT_EQ(directory_names(), c.written ? (Names{"A", "B", "C"}) : Names{}) << which;
        if (c.written) {
            EXPECT_EQ(read_file("C"), "charlie");
        }
    }
}

// -x* of many members where the file system makes files side by side (the
// table says so here, whatever the file system): two threads write the
// members whose names are free, and what is left (a name taken, a member too
// large for a block, a name refused) is written one at a time afterwards.
// The files, their bytes and modes, and the messages, in directory order,
// are those of a run that writes every member one at a time. The large
// members lie side by side, where both threads would come to them at once.
int creators_told = 1;
int told_creators(int) { return creators_told; }

// Notes which threads make files. Every call but the first waits (10 s at
// most) until a second thread has made one, so that both threads write.
std::mutex makers_lock;
std::condition_variable makers_changed;
std::set<std::thread::id> makers;
int files_made = 0;
int unnamed_noting_maker(int directory, uint32_t mode) {
    {
        std::unique_lock<std::mutex> hold(makers_lock);
        makers.insert(std::this_thread::get_id());
        makers_changed.notify_all();
        if (creators_told > 1 && ++files_made > 1)
            makers_changed.wait_for(hold, std::chrono::seconds(10), [] { return makers.size() > 1; });
    }
    return default_system_calls.open_unnamed(directory, mode);
}

// A seek that takes its time widens the moment between a seek and the copy
// after it, in which a thread sharing the library's position would move it.
SystemOffset seek_slowly(int fd, SystemOffset offset, int whence) {
    SystemOffset position = default_system_calls.seek(fd, offset, whence);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return position;
}

TEST_F(Extract, AllSideBySideWritesWhatOneAtATimeWrites) {
    SKIP_ON_WINDOWS("no unnamed files there: every member is written one at a time");
    std::vector<FixtureMember> members;
    for (int i = 0; i < 2500; ++i) members.push_back({"m" + std::to_string(i), patterned(i % 7 == 0 ? 0 : 40 + i % 500, i)});
    for (int i = 900; i < 1150; ++i) members[i] = {"large" + std::to_string(i), patterned(16 * 1024 + i, i)};
    members[700] = {"m5", "a second m5, never written"};
    members[1200] = {"sub/name", "refused: not a plain name"};
    members[1500] = {"dir", "a directory in the way"};
    members[1800] = {"old", "replaces the file in its place"};
    members[2100] = {"link", "replaces the link itself"};
    write_file("lib", create_layout(members));

    struct Written {
        std::string name, bytes;
        unsigned mode;
        bool operator==(const Written&) const = default;
    };
    std::vector<Written> written[2];
    for (int creators : {1, 2}) {
        const std::string directory = "out" + std::to_string(creators);
        ASSERT_TRUE(make_directory(directory));
        ASSERT_EQ(chdir(directory.c_str()), 0);
        ASSERT_TRUE(make_directory("dir"));
        write_file("old", "older");
        ASSERT_EQ(chmod("old", 0640), 0);
        write_file("target", "kept");
        MAKE_SYMBOLIC_LINK("target", "link");
        {
            SystemCallsGuard guard;
            creators_told = creators;
            makers.clear();
            files_made = 0;
            system_calls.creators_at_once = told_creators;
            system_calls.open_unnamed = unnamed_noting_maker;
            system_calls.seek = seek_slowly;
            EXPECT_EQ(bindle(" ../lib -x*").output,
                      "File sub/name can NOT be extracted.\n\rFile dir can NOT be extracted.\n\r")
                << creators;
            EXPECT_EQ(makers.size(), static_cast<size_t>(creators));
        }
        for (const std::string& name : directory_names())
            if (name != "dir") written[creators - 1].push_back({name, read_file(name), mode_of(name)});
        EXPECT_EQ(read_file("target"), "kept");
        EXPECT_FALSE(is_link("link"));
        EXPECT_EQ(mode_of("old") & 0777, 0640u);
        EXPECT_EQ(temporary_files(), Names{});
        ASSERT_EQ(chdir(".."), 0);
    }
    EXPECT_EQ(written[0].size(), members.size() - 3 + 1) << "every member but the second m5, sub/name and dir; target";
    for (const Written& file : written[0]) {
        auto member = std::find_if(members.begin(), members.end(), [&](const FixtureMember& m) { return m.name == file.name; });
        if (member != members.end()) {
            EXPECT_TRUE(member->data == file.bytes) << file.name;
        }
    }
    EXPECT_TRUE(written[0] == written[1]);
}

// A disk that fills while two threads write: every file written is whole,
// and exactly the members not written are named, in directory order.
std::atomic<int> writes_left{0};
SystemCount write_until_full(int fd, const void* buffer, size_t count) {
    if (writes_left.fetch_sub(1) <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return default_system_calls.write(fd, buffer, count);
}

TEST_F(Extract, AllSideBySideOnAFullDiskNamesEveryMemberNotWritten) {
    SKIP_ON_WINDOWS("no unnamed files there: every member is written one at a time");
    std::vector<FixtureMember> members;
    for (int i = 0; i < 3000; ++i) members.push_back({"m" + std::to_string(i), patterned(1 + i % 900, i)});
    write_file("lib", create_layout(members));
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    std::string output;
    {
        SystemCallsGuard guard;
        creators_told = 2;
        makers.clear();
        files_made = 0;
        system_calls.creators_at_once = told_creators;
        system_calls.open_unnamed = unnamed_noting_maker;
        system_calls.write = write_until_full;
        writes_left = 1800;
        output = bindle(" ../lib -x*").output;
        EXPECT_EQ(makers.size(), 2u);
    }
    std::string missing;
    size_t written = 0;
    for (const FixtureMember& member : members) {
        if (!file_exists(member.name)) {
            missing += "File " + member.name + " can NOT be extracted.\n\r";
            continue;
        }
        ++written;
        EXPECT_TRUE(read_file(member.name) == member.data) << member.name << " is not whole";
    }
    EXPECT_EQ(written, 1800u);
    EXPECT_EQ(output, missing);
    EXPECT_EQ(temporary_files(), Names{});
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(Extract, AllLooksEachNameUpFromTheHead) {
    write_file("lib", create_layout({{"DUP", "first"}, {"ONE", "1"}, {"DUP", "second"}}));
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*.raw").output, "All files extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"DUP", "ONE"}));
    EXPECT_EQ(read_file("DUP"), "first");
    EXPECT_EQ(read_file("ONE"), "1");
}

TEST_F(Extract, NeverWritesThroughALink) {
    write_file("lib", create_layout({{"link", "member"}, {"dangling", "member"}}));
    write_file("target", "kept");
    MAKE_SYMBOLIC_LINK("target", "link");
    MAKE_SYMBOLIC_LINK("nowhere", "dangling");
    EXPECT_EQ(bindle(" lib -xlink").output, "File link correctly extracted.\n\r");
    EXPECT_EQ(read_file("target"), "kept");
    EXPECT_EQ(read_file("link"), "member") << "the link itself was replaced";
    // A dangling link is replaced too; nothing is written where it points.
    EXPECT_EQ(bindle(" lib -xdangling").output, "File dangling correctly extracted.\n\r");
    EXPECT_EQ(read_file("dangling"), "member");
    EXPECT_FALSE(file_exists("nowhere"));
}

TEST_F(Extract, NeverWritesOverTheLibraryItself) {
    // A library that holds an older copy of itself, as adding it to itself
    // makes: extracting that copy would throw away what came after it.
    const std::string library = create_layout({{"game.lib", "the older library"}, {"A", "alpha"}});
    write_file("game.lib", library);
    std::error_code failed;
    std::filesystem::create_hard_link("game.lib", "other.lib", failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(bindle(" game.lib -xgame.lib").output, "File game.lib can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" other.lib -x*").output, "File game.lib can NOT be extracted.\n\r")
        << "a second name of the library is the library too";
    EXPECT_EQ(read_file("game.lib"), library);
    EXPECT_EQ(read_file("A"), "alpha");
    EXPECT_EQ(temporary_files(), Names{});
}

size_t bytes_copied = 0;

SystemCount counting_copy_range(int source, int destination, size_t count) {
    SystemCount copied = default_system_calls.copy_range(source, destination, count);
    if (copied > 0) bytes_copied += static_cast<size_t>(copied);
    return copied;
}

SystemCount counting_write(int fd, const void* bytes, size_t count) {
    SystemCount written = default_system_calls.write(fd, bytes, count);
    if (written > 0) bytes_copied += static_cast<size_t>(written);
    return written;
}

// A large member whose name would be refused is not copied first: the
// message is the same, and nothing is written.
TEST_F(Extract, ALargeMemberUnderARefusedNameIsNotCopied) {
    const std::string big = patterned(3 << 20, 5);
    write_file("lib", create_layout({{"big", big}, {"lib", big}, {"A", "alpha"}}));
    ASSERT_TRUE(make_directory("big"));
    SystemCallsGuard guard;
    system_calls.copy_range = counting_copy_range;
    system_calls.write = counting_write;
    for (const std::string name : {"big", "lib"}) {
        bytes_copied = 0;
        EXPECT_EQ(bindle(" lib -x" + name).output, "File " + name + " can NOT be extracted.\n\r");
        EXPECT_LT(bytes_copied, 1000u) << name;
    }
    bytes_copied = 0;
    EXPECT_EQ(bindle(" lib -x*").output, "File big can NOT be extracted.\n\rFile lib can NOT be extracted.\n\r");
    EXPECT_LT(bytes_copied, 1000u);
    EXPECT_EQ(read_file("A"), "alpha");
    EXPECT_EQ(temporary_files(), Names{});
}

// Closes the descriptor and reports a failure, as a file system that finds
// a write error only on closing does, for every file but the library "lib".
int close_failing_but_library(int fd) {
#ifdef _WIN32
    return ::close(fd);
#else
    char link_path[64], path[PATH_MAX];
    snprintf(link_path, sizeof link_path, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link_path, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char* name = strrchr(path, '/');
    bool library = name && strcmp(name, "/lib") == 0;
    ::close(fd);
    if (library) return 0;
    errno = EIO;
    return -1;
#endif
}

TEST_F(Extract, ReportsAFailureFoundOnClosing) {
    SKIP_ON_WINDOWS("the name of a descriptor's file is looked up in /proc");
    write_file("lib", create_layout({{"NEW", "new member"}, {"OLD", "new member"}}));
    write_file("OLD", "kept");
    SystemCallsGuard guard;
    system_calls.close = close_failing_but_library;
    EXPECT_EQ(bindle(" lib -xNEW").output, "File NEW can NOT be extracted.\n\r");
    EXPECT_EQ(bindle(" lib -xOLD").output, "File OLD can NOT be extracted.\n\r");
    EXPECT_EQ(directory_names(), (Names{"OLD", "lib"}));
    EXPECT_EQ(read_file("OLD"), "kept");
}

// A member name given is cut at 13 characters, one more than a stored name
// holds, so that a longer one never matches.
TEST_F(Extract, ValuesAreCutAt13Characters) {
    write_file("lib", create_layout({{"ABCDEFGH.XYZ", "twelve"}}));
    const std::pair<std::string, std::string> cases[] = {
        {"ABCDEFGH.XYZW", "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        {"ABCDEFGH.XYZWVU", "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        // The longest value: with " lib -x" the tail's 255 characters.
        {"ABCDEFGH.XYZ" + std::string(236, 'W'), "File ABCDEFGH.XYZW is NOT in library.\n\r"},
        {"ABCDEFGH.XYZ", "File ABCDEFGH.XYZ correctly extracted.\n\r"},
    };
    for (const auto& [value, message] : cases) EXPECT_EQ(bindle(" lib -x" + value).output, message) << value;
    EXPECT_EQ(read_file("ABCDEFGH.XYZ"), "twelve");
}

}  // namespace
}  // namespace testing_support
