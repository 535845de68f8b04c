// The tool as people really use it: paths that are devices, FIFOs and
// links, programs that carry their data, read-only libraries, private
// libraries, a full standard output, names that would drive the terminal,
// and libraries made to multiply on extraction.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tool_test.h"

namespace testing_support {
namespace {

class RealUse : public InScratchDirectory {};

// A child run of bindle that may not hang: one that still runs after ten
// seconds is killed, and the test says so.
ChildRun bindle_child(const std::vector<std::string>& arguments, const std::string& output_path = "") {
    std::vector<std::string> argv{BINDLE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run = run_child(argv, {-1, 10 * 1000 * 1000, SIGKILL, output_path});
    EXPECT_FALSE(run.killed) << "bindle hung: " << argv[1] << " " << argv[2];
    return run;
}

// A path that is no regular file: a FIFO, a character device like
// /dev/null (where the system lets the test make one), or a link to either.
struct Node {
    const char* what;
    std::function<bool(const char* path)> make;  // false: cannot be made here
};

bool make_fifo(const char* path) { return mkfifo(path, 0644) == 0; }
bool make_device(const char* path) { return mknod(path, S_IFCHR | 0666, makedev(1, 3)) == 0; }

const Node nodes[] = {
    {"FIFO", make_fifo},
    {"character device", make_device},
    {"link to a FIFO", [](const char* path) { return make_fifo("fifo.target") && symlink("fifo.target", path) == 0; }},
    {"link to a device", [](const char* path) { return make_device("dev.target") && symlink("dev.target", path) == 0; }},
};

// What a node is, to tell that nothing replaced it.
std::string node_kind(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return "missing";
    if (S_ISFIFO(status.st_mode)) return "fifo";
    if (S_ISCHR(status.st_mode)) return "chr " + std::to_string(status.st_rdev);
    return "other";
}

TEST_F(RealUse, ALibraryPathThatIsNoRegularFileIsNeverWritten) {
    write_file("list", "A");
    write_file("A", "alpha");
    for (const Node& node : nodes) {
        std::string path = std::string("node-") + std::to_string(&node - nodes);
        if (!node.make(path.c_str())) {
            std::cout << "[ skipped  ] " << node.what << ": cannot be made here\n";
            continue;
        }
        const std::string kind = node_kind(path.c_str());
        EXPECT_EQ(bindle_child({path, "-flist"}).output, "Can NOT create " + path + " library.\n\r") << node.what;
        for (const char* command : {"-v", "-xA", "-x*", "-dA", "-aA"})
            EXPECT_EQ(bindle_child({path, command}).output, "Can NOT open the library.\n\r") << node.what << command;
        EXPECT_EQ(bindle_child({path, "-rA", "B"}).output, "Can NOT open the library.\n\r") << node.what;
        EXPECT_EQ(node_kind(path.c_str()), kind) << node.what << " was replaced";
    }
}

TEST_F(RealUse, AMemberFileThatIsNoRegularFileCannotBeOpened) {
    const std::string library = create_layout({{"A", "alpha"}});
    write_file("lib", library);
    write_file("B", "bravo");
    ASSERT_TRUE(make_fifo("fifo"));
    bool device = make_device("device");
    EXPECT_EQ(bindle_child({"lib", "-afifo"}).output, "File fifo can NOT be opened.\n\r");
    if (device) {
        EXPECT_EQ(bindle_child({"lib", "-adevice"}).output, "File device can NOT be opened.\n\r");
    }
    EXPECT_EQ(read_file("lib"), library);
    write_file("list", "fifo B device");
    EXPECT_EQ(bindle_child({"new.lib", "-flist"}).output, created_message({"B"}));
    EXPECT_EQ(read_file("new.lib"), create_layout({{"B", "bravo"}}));
}

TEST_F(RealUse, ExtractionNeverReplacesADeviceOrFifo) {
    write_file("lib", create_layout({{"fifo", "f"}, {"device", "d"}}));
    ASSERT_TRUE(make_fifo("fifo"));
    bool device = make_device("device");
    EXPECT_EQ(bindle_child({"lib", "-xfifo"}).output, "File fifo can NOT be extracted.\n\r");
    EXPECT_EQ(node_kind("fifo"), "fifo");
    if (!device) return;
    EXPECT_EQ(bindle_child({"lib", "-x*"}).output,
              "File fifo can NOT be extracted.\n\rFile device can NOT be extracted.\n\r");
    EXPECT_EQ(node_kind("device"), "chr " + std::to_string(makedev(1, 3)));
}

// Programs that carry their data: the added member goes in front of the
// trailer, so the file still begins with the program. Of the kinds of
// program, the ones this machine runs are run after the add (the ELF case
// by the test after this one); the layout shows it for the others.
struct ProgramCase {
    const char* what;
    std::string front;  // the bytes the library file begins with
    bool program;
};

// An MZ header whose u32 at 3Ch points at a header of the given signature.
std::string dos_image(const std::string& signature) {
    return "MZ" + std::string(0x3A, '\0') + u32_bytes(0x80) + std::string(0x40, '\0') + signature +
           std::string(16, 'x');
}

TEST_F(RealUse, AddToAProgramKeepsTheProgramFirst) {
    const ProgramCase cases[] = {
        {"ELF", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(57, '\0'), true},
        {"script", "#!/bin/sh\necho started\nexit 0\n", true},
        {"PE image", dos_image(std::string("PE\0\0", 4)), true},
        {"NE image", dos_image("NE"), true},
        {"LE image", dos_image("LE"), true},
        {"plain DOS image", "MZ" + std::string(0x3A, '\0') + u32_bytes(0) + std::string(0x50, 'y'), true},
        {"MZ header pointing past the data", "MZ" + std::string(0x3A, '\0') + u32_bytes(0xFFFFFFF0u) + "zz", true},
        {"Mach-O 32-bit", bytes({0xCE, 0xFA, 0xED, 0xFE, 7, 0, 0, 0}), true},
        {"Mach-O 32-bit, big-endian", bytes({0xFE, 0xED, 0xFA, 0xCE, 0, 0, 0, 18}), true},
        {"Mach-O 64-bit", bytes({0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1}), true},
        {"Mach-O 64-bit, big-endian", bytes({0xFE, 0xED, 0xFA, 0xCF, 1, 0, 0, 18}), true},
        {"Mach-O universal", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2}), true},
        {"Mach-O universal, byte-swapped", bytes({0xBE, 0xBA, 0xFE, 0xCA, 2, 0, 0, 0}), true},
        {"plain data", "plain data", false},
        {"a Mach-O magic cut short", bytes({0xFE, 0xED, 0xFA}), false},
        {"an ELF magic one byte off", "\x7F" "ELG", false},
    };
    write_file("B", "bravo");
    for (const ProgramCase& c : cases) {
        const std::string library = create_layout({{"A", "alpha"}}, c.front);
        write_file("lib", library);
        EXPECT_EQ(bindle(" lib -aB").output, "File B correctly added.\n\r") << c.what;
        EXPECT_EQ(read_file("lib"), c.program ? append_layout(library, {"B", "bravo"}) : add_layout(library, {"B", "bravo"}))
            << c.what;
        ASSERT_EQ(bindle(" lib -xB").output, "File B correctly extracted.\n\r") << c.what;
        EXPECT_EQ(read_file("B"), "bravo");
    }
    // The script still runs, and runs only itself.
    write_file("script", create_layout({{"A", "alpha"}}, cases[1].front));
    ASSERT_EQ(bindle(" script -aB").output, "File B correctly added.\n\r");
    ASSERT_EQ(chmod("script", 0755), 0);
    ChildRun ran = run_child({"./script"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.output, "started\n");
}

TEST_F(RealUse, AProgramWithAnAddedTextFileStillRunsAndRunsNothingElse) {
    // The program is bindle itself; the text added would run as commands if
    // the file stopped being a program and a shell took it for a script.
    write_file("prog", read_file(BINDLE_PROGRAM));
    write_file("data.txt", "the program's data");
    write_file("list", "prog data.txt");
    ASSERT_EQ(bindle_child({"prog.lib", "-flist"}).output, created_message({"prog", "data.txt"}));
    ASSERT_EQ(rename("prog.lib", "prog"), 0);
    ASSERT_EQ(chmod("prog", 0755), 0);
    write_file("notes.txt", "touch HACKED\n");
    EXPECT_EQ(bindle_child({"prog", "-anotes.txt"}).output, "File notes.txt correctly added.\n\r");
    ChildRun ran = run_child({"/bin/sh", "-c", "./prog -h"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.output.substr(0, 40), help_screen.substr(0, 40)) << "the program still starts";
    EXPECT_FALSE(file_exists("HACKED"));
    EXPECT_EQ(bindle_child({"prog", "-xnotes.txt"}).output, "File notes.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("notes.txt"), "touch HACKED\n");
}

// Read-only libraries: a file system that refuses to open anything for
// writing, and a running program that carries its data, which the system
// never lets anyone open for writing.
int open_read_only_system(const char* path, int flags, uint32_t mode) {
    if ((flags & SYSTEM_OPEN_ACCESS) != SYSTEM_OPEN_READ && (flags & SYSTEM_OPEN_CREATE) == 0 && std::string(path) == "lib") {
        errno = EROFS;
        return -1;
    }
    return default_system_calls.open(path, flags, mode);
}

TEST_F(RealUse, AReadOnlyLibraryCanBeListedAndExtracted) {
    const std::string library = create_layout({{"A", "alpha"}, {"B", "bravo"}});
    write_file("lib", library);
    write_file("C", "charlie");
    SystemCallsGuard guard;
    system_calls.open = open_read_only_system;
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "A\t\t5\n\rB\t\t5\n\r");
    EXPECT_EQ(bindle(" lib -xA").output, "File A correctly extracted.\n\r");
    EXPECT_EQ(bindle(" lib -x*").output, "All files extracted.\n\r");
    for (const char* command : {" lib -aC", " lib -dA", " lib -rA Z"})
        EXPECT_EQ(bindle(command).output, "Can NOT open the library.\n\r") << command;
    EXPECT_EQ(read_file("lib"), library);
    EXPECT_EQ(read_file("B"), "bravo");
}

TEST_F(RealUse, ARunningProgramThatCarriesItsDataCanBeListedAndExtracted) {
    const std::string library = create_layout({{"sleep", read_file("/bin/sleep")}, {"data.txt", "carried"}});
    write_file("sleeper", library);
    ASSERT_EQ(chmod("sleeper", 0755), 0);
    pid_t running;
    char* const argv[] = {const_cast<char*>("./sleeper"), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&running, "./sleeper", nullptr, nullptr, argv, environ), 0);
    usleep(100000);
    EXPECT_EQ(bindle_child({"sleeper", "-v"}).output,
              listing_heading("sleeper") + "sleep\t\t" + std::to_string(read_file("/bin/sleep").size()) + "\n\rdata.txt\t7\n\r");
    EXPECT_EQ(bindle_child({"sleeper", "-xdata.txt"}).output, "File data.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("data.txt"), "carried");
    EXPECT_EQ(bindle_child({"sleeper", "-ddata.txt"}).output, "Can NOT open the library.\n\r");
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    EXPECT_EQ(read_file("sleeper"), library);
}

// A private library stays private: its temporary copy can be read by its
// owner only while it is written, and the new library has the old one's
// mode, owner and group.
mode_t widest_mode_written = 0;

SystemCount noting_write(int fd, const void* buffer, size_t count) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) widest_mode_written |= status.st_mode & 07777;
    return default_system_calls.write(fd, buffer, count);
}

int refuse_unnamed(int, uint32_t) {
    errno = EOPNOTSUPP;
    return -1;
}

TEST_F(RealUse, APrivateLibraryIsNeverReadableByOthersAndKeepsItsOwner) {
    const bool root = geteuid() == 0;
    write_file("B", "bravo");
    for (bool named : {false, true}) {
        write_file("lib", create_layout({{"A", "alpha"}}));
        ASSERT_EQ(chmod("lib", 0600), 0);
        if (root) {
            ASSERT_EQ(chown("lib", 4242, 4343), 0);
        }
        SystemCallsGuard guard;
        system_calls.write = noting_write;
        if (named) system_calls.open_unnamed = refuse_unnamed;
        widest_mode_written = 0;
        EXPECT_EQ(bindle(" lib -aB").output, "File B correctly added.\n\r");
        EXPECT_EQ(bindle(" lib -dA").output, "File A correctly deleted.\n\r");
        EXPECT_EQ(widest_mode_written, 0600u) << (named ? "named" : "unnamed") << " temporary files";
        struct stat status;
        ASSERT_EQ(stat("lib", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        if (root) {
            EXPECT_EQ(status.st_uid, 4242u);
            EXPECT_EQ(status.st_gid, 4343u);
        }
    }
}

TEST_F(RealUse, ExtractingOverAFileKeepsItsModeAndANewFileGetsTheUsualOne) {
    write_file("lib", create_layout({{"old", "new data"}, {"new", "fresh"}}));
    write_file("old", "old data");
    ASSERT_EQ(chmod("old", 0640), 0);
    mode_t mask = umask(022);
    EXPECT_EQ(bindle(" lib -x*").output, "All files extracted.\n\r");
    umask(mask);
    EXPECT_EQ(mode_of("old"), 0640u);
    EXPECT_EQ(read_file("old"), "new data");
    EXPECT_EQ(mode_of("new"), 0644u);
}

// Writing standard output fails: the work is done all the same, and the
// program says on standard error that its output was lost.
TEST_F(RealUse, AFullStandardOutputIsReportedWithStatus255) {
    write_file("lib", create_layout({{"A", "alpha"}}));
    write_file("B", "bravo");
    ChildRun listed = bindle_child({"lib", "-v"}, "/dev/full");
    EXPECT_EQ(listed.exit_code, 255);
    EXPECT_EQ(listed.errors, "bindle: cannot write to standard output: No space left on device\n");
    ChildRun added = bindle_child({"lib", "-aB"}, "/dev/full");
    EXPECT_EQ(added.exit_code, 255);
    EXPECT_EQ(read_file("lib"), add_layout(create_layout({{"A", "alpha"}}), {"B", "bravo"})) << "the add was done";
}

TEST_F(RealUse, AClosedStandardOutputIsReportedLikeAFullOne) {
    write_file("B", "bravo");
    write_file("list", "B");
    ChildRun run = run_child({"/bin/bash", "-c", std::string(BINDLE_PROGRAM) + " lib -flist >&-; echo $? >&2"});
    EXPECT_EQ(run.errors, "bindle: cannot write to standard output: Bad file descriptor\n255\n");
    EXPECT_EQ(read_file("lib"), create_layout({{"B", "bravo"}})) << "the library was made all the same";
}

// A parent may hand down standard output in non-blocking mode: the
// listing, far longer than a pipe holds, still arrives whole.
TEST_F(RealUse, ANonBlockingStandardOutputGetsTheWholeListing) {
    std::vector<FixtureMember> members(20000, FixtureMember{"member", ""});
    write_file("big.lib", create_layout(members));
    const std::string expected = bindle(" big.lib -v").output;
    ASSERT_GT(expected.size(), 200000u);
    int out[2];
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(out[0], F_SETFL, 0), 0);  // the reading end waits
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(BINDLE_PROGRAM, BINDLE_PROGRAM, "big.lib", "-v", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    usleep(200000);  // the pipe fills, and the program meets a full non-blocking pipe
    const std::string listed = read_to_end(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_TRUE(listed == expected) << "the listing differs";
}

TEST_F(RealUse, AClosedPipeEndsTheProgramWithItsSignal) {
    std::vector<FixtureMember> members(20000, FixtureMember{"member", ""});
    write_file("big.lib", create_layout(members));
    ChildRun piped = run_child({"/bin/bash", "-c",
                                std::string(BINDLE_PROGRAM) + " big.lib -v | head -c 1 > /dev/null; echo ${PIPESTATUS[0]}"});
    EXPECT_EQ(piped.output, "141\n") << "128 + SIGPIPE";
    EXPECT_EQ(piped.errors, "");

    // Started with SIGPIPE ignored, as some programs start their children,
    // the program lives on: the lost output is then a failure like any other.
    write_file("B", "bravo");
    ChildRun ignoring = run_child({"/bin/bash", "-c",
                                   "trap '' PIPE; (sleep 0.2; " + std::string(BINDLE_PROGRAM) +
                                       " big.lib -aB; echo $? >&2) | true"});
    EXPECT_EQ(ignoring.errors, "bindle: cannot write to standard output: Broken pipe\n255\n");
    EXPECT_EQ(read_file("big.lib"), add_layout(create_layout(members), {"B", "bravo"})) << "the add was done";
}

// Names that would drive a terminal are shown with '?' for each control
// byte there, and go unchanged to files and pipes.
int on_a_terminal() { return 1; }

TEST_F(RealUse, ControlBytesOfNamesAreShownAsQuestionMarksOnATerminal) {
    write_file("lib", create_layout({{"\x1b]0;owned\x07", "t"}, {"\x1b[2J", "c"}, {"ok\x7f", "d"}}));
    const std::string raw = listing_heading("lib") + "\x1b]0;owned\x07\t1\n\r\x1b[2J\t\t1\n\rok\x7f\t\t1\n\r";
    EXPECT_EQ(bindle(" lib -v").output, raw);
    SystemCallsGuard guard;
    system_calls.console_is_terminal = on_a_terminal;
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") + "?]0;owned?\t1\n\r?[2J\t\t1\n\rok?\t\t1\n\r");
    EXPECT_EQ(bindle(" lib -x\x1b[2J\t").output, "File ?[2J? is NOT in library.\n\r");
    EXPECT_EQ(bindle(" \x1b[H.lib -v").output, "Can NOT open the library.\n\r");
    write_file("list", "missing");
    EXPECT_EQ(bindle(" \x1b[H.lib -flist").output, "Can NOT create ?[H.lib library.\n\r");
}

// C1 controls (80h to 9Fh; CSI is 9Bh) drive a terminal as C0 ones do. In a
// UTF-8 locale the bytes that are part of a valid character other than the
// C1 characters themselves are text; elsewhere each of them is a control.
TEST_F(RealUse, C1ControlsOfNamesAreShownAsQuestionMarksOnATerminal) {
    struct Case {
        const char* what;
        std::string name;
        std::string in_utf8;  // as shown in a UTF-8 locale
        std::string in_c;     // as shown in any other
    };
    const Case cases[] = {
        {"CSI alone", "\x9b" "2J", "?2J", "?2J"},
        {"a lone 80h", "a\x80z", "a?z", "a?z"},
        {"e acute", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"e caron, whose second byte is 9Bh", "\xc4\x9b" "x", "\xc4\x9b" "x", "\xc4?x"},
        {"the character CSI", "\xc2\x9b" "2J", "?2J", "\xc2?2J"},
        {"a quotation mark", "\xe2\x80\x9cq", "\xe2\x80\x9cq", "\xe2??q"},
        {"an emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\xf0???"},
        {"a character cut short", "\xe2\x9b", "\xe2?", "\xe2?"},
        {"a surrogate", "\xed\xa0\x80", "\xed\xa0?", "\xed\xa0?"},
        {"an overlong form", "\xc0\x9b", "\xc0?", "\xc0?"},
    };
    write_file("lib", create_layout({{"A", "a"}}));
    SystemCallsGuard guard;
    system_calls.console_is_terminal = on_a_terminal;
    unsetenv("LC_CTYPE");
    for (const Case& c : cases) {
        setenv("LC_ALL", "C.UTF-8", 1);
        EXPECT_EQ(bindle(" lib -x" + c.name).output, "File " + c.in_utf8 + " is NOT in library.\n\r") << c.what;
        setenv("LC_ALL", "C", 1);
        EXPECT_EQ(bindle(" lib -x" + c.name).output, "File " + c.in_c + " is NOT in library.\n\r") << c.what;
    }
    unsetenv("LC_ALL");
    setenv("LANG", "en_US.utf8", 1);
    EXPECT_EQ(bindle(" lib -x\xc4\x9b").output, "File \xc4\x9b is NOT in library.\n\r") << "LANG alone";
    unsetenv("LANG");
    EXPECT_EQ(bindle(" lib -x\xc4\x9b").output, "File \xc4? is NOT in library.\n\r") << "no locale at all";
    system_calls.console_is_terminal = default_system_calls.console_is_terminal;
    EXPECT_EQ(bindle(" lib -x\x9b" "2J").output, "File \x9b" "2J is NOT in library.\n\r") << "not a terminal";
}

// A library whose records all point at one block would write that block
// once per record: more than the library holds, so it is refused.
TEST_F(RealUse, ExtractAllRefusesMembersThatClaimMoreThanTheLibraryHolds) {
    const std::string block = patterned(100000, 1);
    const uint32_t the_block = RecordOffsets{block.size(), 300}.end_offset(0);
    std::vector<FixtureRecord> records;
    for (int i = 0; i < 300; ++i)
        records.push_back({name_field("m" + std::to_string(i)), the_block, static_cast<uint32_t>(block.size())});
    write_file("lib", block + trailer_bytes(records));
    ASSERT_TRUE(make_directory("out"));
    ASSERT_EQ(chdir("out"), 0);
    EXPECT_EQ(bindle(" ../lib -x*").output, "Library corrupted!!\n\r");
    EXPECT_EQ(directory_names(), Names{});
    EXPECT_EQ(bindle(" ../lib -xm7").output, "File m7 correctly extracted.\n\r") << "one member is still there";
    EXPECT_TRUE(read_file("m7") == block);
}

// A process may be given a small stack (ulimit -s): every command then
// does and says exactly what it does with the usual one. Extraction of all
// of a large library includes the threads that write side by side, where
// this machine starts them.
TEST_F(RealUse, EveryCommandDoesTheSameOnASmallStack) {
    std::vector<FixtureMember> many;
    for (int i = 0; i < 1100; ++i) many.push_back({"m" + std::to_string(i), patterned(100 + i % 7, i)});
    const std::string library = create_layout({{"A", "alpha"}, {"B", patterned(40000, 2)}});
    const std::string many_library = create_layout(many);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"create", {"new", "-flist"}},   {"add", {"lib", "-aC"}},          {"update", {"lib", "-uB"}},
        {"list", {"lib", "-v"}},         {"extract one", {"lib", "-xB"}},  {"extract all", {"many", "-x*"}},
        {"rename", {"lib", "-rA", "Z"}}, {"delete", {"lib", "-dB"}},
    };
    // The usual run keeps the stack the test was given; the small one lowers
    // it, which is always allowed. Paths and arguments are quoted for bash.
    auto run_in = [&](const std::string& directory, const Case& c, const std::string& limit) {
        EXPECT_TRUE(make_directory(directory));
        write_file(directory + "/lib", library);
        write_file(directory + "/many", many_library);
        write_file(directory + "/list", "A\nC\n");
        write_file(directory + "/A", "alpha");
        write_file(directory + "/B", patterned(50000, 3));
        write_file(directory + "/C", patterned(20000, 4));
        std::string command = "cd '" + directory + "' && " + limit + "exec '" + BINDLE_PROGRAM + "'";
        for (const std::string& argument : c.arguments) command += " '" + argument + "'";
        return run_child({"/bin/bash", "-c", command});
    };
    for (const Case& c : cases) {
        ChildRun usual = run_in("usual", c, "");
        ChildRun small = run_in("small", c, "ulimit -s 64 && ");
        EXPECT_NE(usual.output, "") << c.what << ": the usual run did not run";
        EXPECT_EQ(small.signal, 0) << c.what;
        EXPECT_EQ(small.exit_code, usual.exit_code) << c.what;
        EXPECT_EQ(small.output, usual.output) << c.what;
        EXPECT_EQ(small.errors, usual.errors) << c.what;
        const std::vector<std::string> names = directory_names("usual");
        EXPECT_EQ(directory_names("small"), names) << c.what;
        for (const std::string& name : names)
            EXPECT_TRUE(file_exists("small/" + name) && read_file("small/" + name) == read_file("usual/" + name))
                << c.what << ": " << name;
        empty_directory(".");
    }
}

}  // namespace
}  // namespace testing_support
