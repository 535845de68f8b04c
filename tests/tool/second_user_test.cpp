// The tool on a machine shared with a hostile second user: one who swaps the
// library's name or its directory for a symbolic link while an edit runs,
// or holds a lock on a library it may read. The second user is a real one
// (`nobody`: a forked child that drops root's privileges for that user's),
// so these tests need root and are skipped without it.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include "large_library.h"
#include "tool_test.h"

namespace testing_support {
namespace {

struct User {
    uid_t uid;
    gid_t gid;
};

// The second user, or none when this process may not become it: `nobody`,
// or where the machine has no such account its usual ids, which the system
// lets root take without one.
bool second_user(User* user) {
    if (geteuid() != 0) return false;
    const struct passwd* nobody = getpwnam("nobody");
    *user = nobody ? User{nobody->pw_uid, nobody->pw_gid} : User{65534, 65534};
    return true;
}

// Whether another user may reach the directory: every directory above it
// may be searched by others (a temporary directory below root's 0700 home
// may not).
bool reachable_by_others(const std::string& directory) {
    for (std::string path = directory; !path.empty(); path = path.substr(0, path.rfind('/'))) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH)) return false;
    }
    return true;
}

// Needs root, and a scratch directory the second user can reach; opens the
// scratch directory to others.
#define NEEDS_SECOND_USER(user, scratch_path)                                                        \
    User user;                                                                                       \
    if (!second_user(&user)) GTEST_SKIP() << "needs root, to act as a second user";                  \
    ASSERT_EQ(chmod((scratch_path).c_str(), 0755), 0);                                               \
    if (!reachable_by_others(scratch_path))                                                          \
        GTEST_SKIP() << "a second user cannot reach " << (scratch_path) << ": set TMPDIR elsewhere";

// What a file is: its mode, owner, inode, size and a digest of its bytes, to
// tell that nothing changed it.
std::string state_of(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return "missing";
    std::string state = "mode " + std::to_string(status.st_mode) + ", owner " + std::to_string(status.st_uid) + ":" +
                        std::to_string(status.st_gid) + ", inode " + std::to_string(status.st_ino);
    if (!S_ISREG(status.st_mode)) return state;
    const std::string bytes = read_file(path);
    return state + ", " + std::to_string(bytes.size()) + " bytes, digest " +
           std::to_string(std::hash<std::string>{}(bytes));
}

// Every file under the directory with its state, links not followed, apart
// from what lies under `apart` (the second user's own directory, which the
// swap changes).
void add_states(const std::string& directory, const std::string& apart, std::map<std::string, std::string>* states) {
    for (const std::string& name : directory_names(directory)) {
        const std::string path = directory == "." ? name : directory + "/" + name;
        if (path == apart) continue;
        (*states)[path] = state_of(path);
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) add_states(path, apart, states);
    }
}

std::map<std::string, std::string> states_apart_from(const std::string& apart) {
    std::map<std::string, std::string> states;
    add_states(".", apart, &states);
    return states;
}

void give(const std::string& path, const User& user, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

long long now_microseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A forked child that becomes the second user, gets ready (ready(), which
// may take a lock) and tells the parent so, then acts (act()). Its exit
// status says whether it acted: 0 yes, anything else no.
class SecondUser {
public:
    SecondUser(const User& user, std::function<void()> ready, std::function<bool()> act) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(pipe_ends[0]);
            if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(90);
            ready();
            char byte = 1;
            if (write(pipe_ends[1], &byte, 1) != 1) _exit(91);
            close(pipe_ends[1]);
            _exit(act() ? 0 : 1);
        }
        close(pipe_ends[1]);
        char byte;
        ready_ = read(pipe_ends[0], &byte, 1) == 1;
        close(pipe_ends[0]);
    }
    // Whether it got ready, and then whether it acted.
    bool ready() const { return ready_; }
    bool acted() {
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_;
    bool ready_ = false;
};

// Waits until another process holds an exclusive lock on the file (the
// edit has opened, found and locked the library), for five seconds at most.
bool wait_until_locked_by_another(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = false;
    for (long long end = now_microseconds() + 5000000; !locked && now_microseconds() < end;) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            flock(fd, LOCK_UN);
            usleep(100);
        } else {
            locked = errno == EWOULDBLOCK;
        }
    }
    close(fd);
    return locked;
}

ChildRun bindle_as_child(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run = run_child(argv, {-1, 20 * 1000 * 1000, SIGKILL, ""});
    EXPECT_FALSE(run.killed) << "bindle hung";
    return run;
}

// One way of redirecting an edit: the scene the second user builds, the
// command the first user (root) runs in it, the swap, and what the library
// must be afterwards.
struct Race {
    const char* what;
    std::function<void(const User&)> scene;
    std::string library;                 // the path the command is given
    std::vector<std::string> arguments;  // behind the library's path
    std::string success, failure;        // its messages
    std::function<bool()> swap;          // run as the second user
    std::string swapped_library;         // where the library's old file is after the swap
    std::string second_users;            // the second user's directory: everything else must never change
};

// Large enough that creating a library of it takes a while too.
const std::string data_file = pseudo_random(16 << 20, 3);
const std::string new_m1 = pseudo_random(4 << 20, 4);

// The first user's files that the commands read: a file to add, a list of
// it, and a new m1 to update the library with.
void first_users_files() {
    write_file("added", data_file);
    write_file("list", "added");
    write_file("m1", new_m1);
}

std::string big_library() { return create_layout({{"m0", pseudo_random(24 << 20, 1)}, {"m1", pseudo_random(8 << 20, 2)}}); }

// In a sticky directory anyone may write, the second user's world-writable
// library becomes a link to the first user's shell start-up file. The
// directory is the second user's, so that the first user may replace a
// file of its owner's there (another user's file there is never replaced,
// see Planted below).
void shared_directory_scene(const User& user) {
    ASSERT_EQ(mkdir("mine", 0700), 0);
    write_file("mine/.bashrc", "the first user's own start-up file\n");
    ASSERT_EQ(mkdir("shared", 0777), 0);
    give("shared", user, 01777);
    write_file("shared/lib", big_library());
    give("shared/lib", user, 0666);
    first_users_files();
}

bool swap_name_for_link() {
    return rename("shared/lib", "shared/lib.moved") == 0 && symlink("../mine/.bashrc", "shared/lib") == 0;
}

// The second user's own directory, where the first user edits a library,
// becomes a link to a private directory of the first user that holds a
// library of its own.
void own_directory_scene(const User& user) {
    ASSERT_EQ(mkdir("mine", 0700), 0);
    write_file("mine/lib", create_layout({{"m0", "the first user's private member"}}));
    ASSERT_EQ(chmod("mine/lib", 0600), 0);
    ASSERT_EQ(mkdir("home", 0755), 0);
    give("home", user, 0755);
    ASSERT_EQ(mkdir("home/dir", 0755), 0);
    give("home/dir", user, 0755);
    write_file("home/dir/lib", big_library());
    give("home/dir/lib", user, 0644);
    first_users_files();
}

bool swap_directory_for_link() {
    return rename("home/dir", "home/dir.moved") == 0 && symlink("../mine", "home/dir") == 0;
}

std::vector<Race> races() {
    return {
        {"add, name swapped", shared_directory_scene, "shared/lib", {"-aadded"}, "File added correctly added.\n\r",
         "File added can NOT be added.\n\r", swap_name_for_link, "shared/lib.moved", "shared"},
        {"update, name swapped", shared_directory_scene, "shared/lib", {"-um1"}, "File m1 correctly updated.\n\r",
         "File m1 can NOT be updated.\n\r", swap_name_for_link, "shared/lib.moved", "shared"},
        {"delete, name swapped", shared_directory_scene, "shared/lib", {"-dm1"}, "File m1 correctly deleted.\n\r",
         "File m1 can NOT be deleted.\n\r", swap_name_for_link, "shared/lib.moved", "shared"},
        {"create, name swapped", shared_directory_scene, "shared/lib", {"-flist"}, created_message({"added"}),
         "Can NOT create shared/lib library.\n\r", swap_name_for_link, "shared/lib.moved", "shared"},
        {"add, directory swapped", own_directory_scene, "home/dir/lib", {"-aadded"}, "File added correctly added.\n\r",
         "File added can NOT be added.\n\r", swap_directory_for_link, "home/dir.moved/lib", "home"},
        {"update, directory swapped", own_directory_scene, "home/dir/lib", {"-um1"}, "File m1 correctly updated.\n\r",
         "File m1 can NOT be updated.\n\r", swap_directory_for_link, "home/dir.moved/lib", "home"},
        {"delete, directory swapped", own_directory_scene, "home/dir/lib", {"-dm1"}, "File m1 correctly deleted.\n\r",
         "File m1 can NOT be deleted.\n\r", swap_directory_for_link, "home/dir.moved/lib", "home"},
        {"create, directory swapped", own_directory_scene, "home/dir/lib", {"-flist"}, created_message({"added"}),
         "Can NOT create home/dir/lib library.\n\r", swap_directory_for_link, "home/dir.moved/lib", "home"},
    };
}

// The library as the command leaves it when it succeeds.
std::string edited(const Race& race, const std::string& old_library) {
    const std::string& command = race.arguments[0];
    if (command == "-aadded") return add_layout(old_library, {"added", data_file});
    if (command == "-flist") return create_layout({{"added", data_file}});
    if (command == "-um1") return add_layout(create_layout({{"m0", pseudo_random(24 << 20, 1)}}), {"m1", new_m1});
    return create_layout({{"m0", pseudo_random(24 << 20, 1)}});
}

class Races : public testing::TestWithParam<std::tuple<Race, BindleProgram>> {
protected:
    ScratchDirectory scratch{large_scratch_base()};
};

void PrintTo(const Race& race, std::ostream* os) { *os << race.what; }

// The moments of the swap: while the edit waits for the lock (the second
// user holds it, swaps, then lets go), and after the edit has locked the
// library, at fractions of the edit's own length, from its start to past
// its end.
TEST_P(Races, NothingOutsideTheLibrarysDirectoryEverChanges) {
    NEEDS_SECOND_USER(user, scratch.path());
    const Race& race = std::get<0>(GetParam());
    const std::string program = std::get<1>(GetParam()).path;
    std::vector<std::string> arguments{race.library};
    arguments.insert(arguments.end(), race.arguments.begin(), race.arguments.end());

    // The edit's length, undisturbed.
    race.scene(user);
    const std::string old_library = read_file(race.library);
    long long started = now_microseconds();
    ASSERT_EQ(bindle_as_child(program, arguments).output, race.success);
    const long long length = now_microseconds() - started;
    const std::string new_library = edited(race, old_library);
    ASSERT_TRUE(read_file(race.library) == new_library);

    const double fractions[] = {-1, 0, 0.05, 0.1, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 1.0, 1.2};
    int failed = 0, succeeded = 0, harmed = 0, missed = 0;
    for (double fraction : fractions) {
        empty_directory(".");
        race.scene(user);
        const std::map<std::string, std::string> kept = states_apart_from(race.second_users);
        const bool at_lock = fraction < 0;
        int held = -1;
        SecondUser second(
            user,
            [&] {
                if (!at_lock) return;
                held = open(race.library.c_str(), O_RDONLY | O_CLOEXEC);
                flock(held, LOCK_EX);
            },
            [&] {
                if (at_lock) {
                    usleep(300000);  // the edit is waiting for the lock by now
                    bool swapped = race.swap();
                    close(held);
                    return swapped;
                }
                if (!wait_until_locked_by_another(race.library)) return false;
                usleep(static_cast<useconds_t>(fraction * static_cast<double>(length)));
                return race.swap();
            });
        ASSERT_TRUE(second.ready());
        ChildRun run = bindle_as_child(program, arguments);
        const bool swapped = second.acted();
        const std::string moment = std::string(race.what) + (at_lock ? " while waiting for the lock" : " at " + std::to_string(fraction));
        // On a loaded machine the edit may be over before the second user
        // sees it locked: that moment proves nothing, but it harms nothing.
        if (!swapped) {
            ++missed;
            continue;
        }
        const bool unharmed = states_apart_from(race.second_users) == kept;
        harmed += unharmed ? 0 : 1;
        EXPECT_TRUE(unharmed) << moment << ": the first user's own files changed";
        const std::string library = read_file(race.swapped_library);
        if (run.output == race.success) {
            ++succeeded;
            EXPECT_TRUE(library == new_library) << moment << ": said done, but the library is not the new one";
        } else {
            ++failed;
            // Found a link in the library's place once the lock was had: the
            // library is not opened at all.
            EXPECT_TRUE(run.output == race.failure || run.output == "Can NOT open the library.\n\r")
                << moment << ": " << run.output;
            EXPECT_TRUE(library == old_library) << moment << ": a failed edit changed the library";
        }
        const std::string directory = race.swapped_library.substr(0, race.swapped_library.rfind('/'));
        EXPECT_EQ(temporary_files(directory), Names{}) << moment;
    }
    EXPECT_LT(missed, static_cast<int>(std::size(fractions))) << race.what << ": the second user never saw an edit";
    const std::string outside =
        harmed == 0 ? "nothing outside it changed" : "files outside it changed " + std::to_string(harmed) + " times";
    std::cout << "[ races    ] " << race.what << " (" << std::get<1>(GetParam()).name << "): " << std::size(fractions)
              << " moments, " << static_cast<int>(std::size(fractions)) - missed << " swaps, " << succeeded << " edits done in the library's own directory, " << failed << " given up; "
              << outside << "\n";
}

INSTANTIATE_TEST_SUITE_P(SecondUser, Races, testing::Combine(testing::ValuesIn(races()), testing::ValuesIn(both_programs)),
                         [](const testing::TestParamInfo<std::tuple<Race, BindleProgram>>& parameter) {
                             std::string name = std::get<0>(parameter.param).what;
                             for (char& c : name)
                                 if (c == ' ' || c == ',') c = '_';
                             return name + "_" + std::get<1>(parameter.param).name;
                         });

// A second user who may only read the library holds an exclusive lock on
// it: listing, extracting and the completion's listing go on at once; an
// edit waits, and says so once when the wait lasts a second.
class Locks : public InScratchDirectory {};

TEST_F(Locks, ALockOfAReaderHoldsUpNoReaderAndEditorsSayTheyWait) {
    NEEDS_SECOND_USER(user, scratch.path());
    const std::string library = create_layout({{"A", "alpha"}, {"B", "bravo"}});
    const std::string waiting = "bindle: waiting for another program that holds lib\n";
    struct Case {
        const char* what;
        useconds_t held_for;
        std::vector<std::string> arguments;
        std::string message, errors, result;
    };
    const Case cases[] = {
        {"an add after a short wait", 200000, {"lib", "-aC"}, "File C correctly added.\n\r", "",
         add_layout(library, {"C", "charlie"})},
        {"an add after a long wait", 1600000, {"lib", "-aC"}, "File C correctly added.\n\r", waiting,
         add_layout(library, {"C", "charlie"})},
        {"a create after a long wait", 1600000, {"lib", "-flist"}, created_message({"C"}), waiting,
         create_layout({{"C", "charlie"}})},
        {"a rename after a long wait", 1600000, {"lib", "-rB", "Z"}, "File B correctly renamed in Z.\n\r", waiting,
         create_layout({{"A", "alpha"}, {"Z", "bravo"}})},
    };
    write_file("C", "charlie");
    write_file("list", "C");
    for (const Case& c : cases) {
        write_file("lib", library);
        ASSERT_EQ(chmod("lib", 0644), 0);
        int held = -1;
        SecondUser second(
            user,
            [&] {
                held = open("lib", O_RDONLY | O_CLOEXEC);
                if (held < 0 || flock(held, LOCK_EX) != 0) _exit(92);
            },
            [&] {
                // A long hold is timed from the edit's start, which the test
                // marks with the file "go": the readers before it may be slow
                // (under an emulator, say).
                if (c.held_for > 1000000)
                    while (access("go", F_OK) != 0) usleep(10000);
                usleep(c.held_for);
                close(held);
                return true;
            });
        ASSERT_TRUE(second.ready());
        if (c.held_for > 1000000) {
            // The readers, while the lock is held.
            EXPECT_EQ(bindle_as_child(BINDLE_PROGRAM, {"lib", "-v"}).output,
                      listing_heading("lib") + "A\t\t5\n\rB\t\t5\n\r");
            ChildRun extracted = bindle_as_child(BINDLE_PROGRAM, {"lib", "-x*"});
            EXPECT_EQ(extracted.output, "All files extracted.\n\r");
            EXPECT_EQ(extracted.errors, "");
        }
        if (c.held_for > 1000000) write_file("go", "");
        ChildRun edited = bindle_as_child(BINDLE_PROGRAM, c.arguments);
        EXPECT_TRUE(second.acted());
        unlink("go");
        EXPECT_EQ(edited.output, c.message) << c.what;
        EXPECT_EQ(edited.errors, c.errors) << c.what;
        EXPECT_EQ(read_file("lib"), c.result) << c.what;
    }
    EXPECT_EQ(read_file("A"), "alpha");
}

// Extended attributes that the user may set survive every edit that puts a
// new file in the library's place: the user's own, a capability (where the
// user may set one) and an access control list.
// Runs the step as the second user in a child; whether it succeeded.
bool as_user(const User& user, const std::function<bool()>& step) {
    SecondUser child(user, [] {}, step);
    return child.ready() && child.acted();
}

// In a directory that everyone may write and whose names only their owners
// may remove (sticky, as /tmp), the second user plants a link to root's
// file, or a file of the user's own, under the name root's command is about
// to use. The link is not followed and the file is not replaced (by a new
// library or an extracted member), whatever the system's own protections
// say; root's own link there is followed. A new library or member never
// takes the set-id bits of the file it replaces.
TEST(Planted, AnotherUsersLinkOrFileInASharedDirectoryIsNeitherFollowedNorReplaced) {
    ScratchDirectory scratch;
    NEEDS_SECOND_USER(user, scratch.path());
    ASSERT_EQ(mkdir("private", 0700), 0);
    ASSERT_EQ(mkdir("shared", 01777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    write_file("private/victim", "root's own file");
    write_file("private/root.lib", create_layout({{"A", "alpha"}}));
    write_file("shared/B", "bravo");
    write_file("shared/list", "B");
    write_file("shared/secrets.lib", create_layout({{"secret.txt", "root's secret"}}));
    ASSERT_TRUE(as_user(user, [] {
        return symlink("../private/victim", "shared/new.lib") == 0 && symlink("../private/root.lib", "shared/edit.lib") == 0 &&
               close(open("shared/game.lib", O_CREAT | O_WRONLY, 0666)) == 0 && chmod("shared/game.lib", 0666) == 0 &&
               close(open("shared/secret.txt", O_CREAT | O_WRONLY, 0666)) == 0 && chmod("shared/secret.txt", 0666) == 0;
    }));
    ASSERT_EQ(symlink("../private/root.lib", "shared/mine.lib"), 0);
    const std::string untouched_victim = state_of("private/victim"), untouched_game = state_of("shared/game.lib"),
                      untouched_secret = state_of("shared/secret.txt");
    const std::string link_refused = " is another user's link in a directory everyone may write: not followed\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output, errors;
    } cases[] = {
        {{"new.lib", "-flist"}, "Can NOT create new.lib library.\n\r", "bindle: new.lib" + link_refused},
        {{"edit.lib", "-aB"}, "Can NOT open the library.\n\r", "bindle: edit.lib" + link_refused},
        {{"edit.lib", "-v"}, "Can NOT open the library.\n\r", "bindle: edit.lib" + link_refused},
        {{"game.lib", "-flist"}, "Can NOT create game.lib library.\n\r",
         "bindle: game.lib is another user's file in a directory everyone may write: not replaced\n"},
        {{"secrets.lib", "-xsecret.txt"}, "File secret.txt can NOT be extracted.\n\r",
         "bindle: secret.txt is another user's file in a directory everyone may write: not replaced\n"},
        {{"mine.lib", "-aB"}, "File B correctly added.\n\r", ""},
    };
    ASSERT_EQ(chdir("shared"), 0);
    for (const auto& c : cases) {
        std::vector<std::string> argv{BINDLE_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildRun run = run_child(argv);
        EXPECT_EQ(run.output, c.output) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(run.errors, c.errors) << c.arguments[0] << " " << c.arguments[1];
    }
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(state_of("private/victim"), untouched_victim);
    EXPECT_EQ(state_of("shared/game.lib"), untouched_game);
    EXPECT_EQ(state_of("shared/secret.txt"), untouched_secret);
    EXPECT_EQ(read_file("private/root.lib"), add_layout(create_layout({{"A", "alpha"}}), {"B", "bravo"}))
        << "root's own link is followed";

    // A set-id program replaced by a new library leaves its set-id bits behind.
    write_file("private/program", "a program");
    ASSERT_EQ(chmod("private/program", 06755), 0);
    ASSERT_EQ(chdir("private"), 0);
    write_file("B", "bravo");
    write_file("list", "B");
    EXPECT_EQ(bindle(" program -flist").output, created_message({"B"}));
    write_file("tool", "a program");
    ASSERT_EQ(chmod("tool", 06755), 0);
    write_file("tools.lib", create_layout({{"tool", "new contents"}}));
    EXPECT_EQ(bindle(" tools.lib -xtool").output, "File tool correctly extracted.\n\r");
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(mode_of("private/program"), 0755u);
    EXPECT_EQ(mode_of("private/tool"), 0755u) << "an extracted member leaves the set-id bits behind too";
}

TEST(Attributes, CapabilitiesUserAttributesAndAccessListsAreKeptByEveryEdit) {
    ScratchDirectory scratch;  // not /dev/shm: tmpfs may keep no user attributes
    write_file("B", "bravo");
    write_file("list", "B");
    const std::pair<const char*, std::string> attributes[] = {
        {"user.origin", "made by the build"},
        // A capability set of version 2: permitted CAP_NET_BIND_SERVICE, effective.
        {"security.capability", bytes({0x01, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0})},
        // An access list of version 2: the owner rw, user 1234 r, the group
        // r, the mask r, others nothing.
        {"system.posix_acl_access",
         bytes({0x02, 0, 0, 0,                                 //
                0x01, 0, 0x06, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the owner
                0x02, 0, 0x04, 0, 0xD2, 0x04, 0, 0,            // user 1234
                0x04, 0, 0x04, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the group
                0x10, 0, 0x04, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the mask
                0x20, 0, 0x00, 0, 0xFF, 0xFF, 0xFF, 0xFF})},  // others
    };
    const std::pair<const char*, std::string> commands[] = {
        {" lib -aB", "File B correctly added.\n\r"},
        {" lib -uB", "File B correctly updated.\n\r"},
        {" lib -dB", "File B correctly deleted.\n\r"},
        {" lib -flist", created_message({"B"})},
    };
    for (const auto& [command, message] : commands) {
        write_file("lib", create_layout({{"A", "alpha"}, {"B", "bravo"}}));
        std::vector<std::pair<const char*, std::string>> set;
        for (const auto& [name, value] : attributes)
            if (setxattr("lib", name, value.data(), value.size(), 0) == 0) set.push_back({name, value});
        if (set.empty()) GTEST_SKIP() << "this file system keeps no extended attributes";
        const mode_t mode = mode_of("lib");
        ASSERT_EQ(bindle(command).output, message);
        EXPECT_EQ(mode_of("lib"), mode) << command;
        for (const auto& [name, value] : set) {
            char kept[64];
            ssize_t size = getxattr("lib", name, kept, sizeof kept);
            EXPECT_EQ(std::string(kept, size > 0 ? static_cast<size_t>(size) : 0), value) << command << ": " << name;
        }
    }
}

// A new library, like any file a program makes, gets the access list its
// directory gives new files, whatever the umask (the two lists are equal);
// setting its mode after it is made would narrow that list's mask.
TEST(Attributes, ANewLibraryGetsTheDirectorysDefaultAccessListAsAnyNewFile) {
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("team", 0775), 0);
    // A default access list of version 2: the owner rw, user 1234 rw, the
    // group rw, the mask rw, others r.
    const std::string team_default = bytes({0x02, 0, 0, 0,                                 //
                                            0x01, 0, 0x06, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the owner
                                            0x02, 0, 0x06, 0, 0xD2, 0x04, 0, 0,            // user 1234
                                            0x04, 0, 0x06, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the group
                                            0x10, 0, 0x06, 0, 0xFF, 0xFF, 0xFF, 0xFF,      // the mask
                                            0x20, 0, 0x04, 0, 0xFF, 0xFF, 0xFF, 0xFF});    // others
    if (setxattr("team", "system.posix_acl_default", team_default.data(), team_default.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access lists";
    write_file("B", "bravo");
    write_file("list", "B");
    const mode_t mask = umask(077);
    ASSERT_EQ(close(open("team/plain", O_CREAT | O_WRONLY | O_CLOEXEC, 0666)), 0);
    ASSERT_EQ(bindle(" team/new.lib -flist").output, created_message({"B"}));
    umask(mask);
    auto access_list = [](const char* path) {
        char list[128];
        ssize_t size = getxattr(path, "system.posix_acl_access", list, sizeof list);
        return std::string(list, size > 0 ? static_cast<size_t>(size) : 0);
    };
    EXPECT_NE(access_list("team/plain"), "");
    EXPECT_EQ(access_list("team/new.lib"), access_list("team/plain"));
    EXPECT_EQ(mode_of("team/new.lib"), mode_of("team/plain"));
}

}  // namespace
}  // namespace testing_support
