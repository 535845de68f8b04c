// What an odd start of a program or a hostile library must not do to the
// reader: standard descriptors closed, the program's file replaced or
// removed while it runs, names chosen to collide, a small stack.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "library_index.h"
#include "library_lookup.h"
#include "library_reader.h"
#include "test_support.h"

namespace testing_support {
namespace {

// The handles of a library opened in a child whose standard input, output
// and error are closed: each open is reported by the child's exit status.
TEST(HostileStart, NoStandardDescriptorIsHandedOut) {
    ScratchDirectory scratch;
    write_file("lib", create_layout({{"A.DAT", "alpha"}}));
    for (int closed : {0, 1, 2, 3}) {  // 3: all three
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int fd = 0; fd <= 2; ++fd)
                if (closed == 3 || fd == closed) close(fd);
            LibHandle first = lib_open("lib");
            LibHandle second = lib_open_read_only("lib");
            LibHandle self = lib_open_self();  // the test program: no library, nothing left open
            bool safe = first > 2 && second > 2 && self == 0 && lib_read_directory(first) != nullptr;
            _exit(safe ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "closed " << closed;
    }
}

const std::string greeting = "Hello from the running file.\n";

// The probe program carrying greeting.txt, as bytes.
std::string carrying_program(const std::string& text) {
    return read_file(SELF_READER_PROGRAM) + create_layout({{"other.bin", std::string(300, '\1')}, {"greeting.txt", text}});
}

// Starts the program with a pipe as standard input; it reads its library
// once the pipe is closed. Gives the pid, the pipe's end to close and the
// end its output comes from.
struct Started {
    pid_t pid;
    int input;
    int output;
};

Started start(const std::vector<std::string>& command) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

// The dynamic loader of this test program, which is the probe's too: the
// file mapped at the address the system gives as the loader's (AT_BASE).
std::string dynamic_loader() {
    unsigned long base = getauxval(AT_BASE);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (base != 0 && std::getline(maps, line))
        if (std::stoul(line, nullptr, 16) == base && line.find('/') != std::string::npos) return line.substr(line.find('/'));
    return "";
}

// Lets the program go on and gives what it printed.
std::string finish(const Started& started, int* status) {
    close(started.input);
    const std::string output = read_to_end(started.output);
    waitpid(started.pid, status, 0);
    return output;
}

// Whatever became of its name, the running program reads the library it
// carries, never another file's. Started through the dynamic loader
// (`ld.so PROGRAM`), where the system's running file is the loader's, it
// reads the file mapped as its image while that is still the file under its
// name, and no other file when it is not.
TEST(HostileStart, OpenSelfReadsTheRunningFile) {
    ScratchDirectory scratch;
    const std::string program = scratch.path() + "/program";
    const std::string loader = dynamic_loader();
    ASSERT_NE(loader, "") << "the test program has no dynamic loader";
    const std::string no_file = std::string(lib_error_text(LIB_ERROR_NO_FILE)) + "\n";
    const struct {
        const char* what;
        void (*change)(const std::string& program);
        std::string directly, through_loader;  // what the program prints
    } cases[] = {
        {"unchanged", [](const std::string&) {}, greeting, greeting},
        {"replaced by a rename",
         [](const std::string& path) {
             write_file(path + ".new", carrying_program("the new version\n"));
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         },
         greeting, no_file},
        {"removed, and a file planted under the name the system shows",
         [](const std::string& path) {
             ASSERT_EQ(unlink(path.c_str()), 0);
             write_file(path + " (deleted)", carrying_program("planted\n"));
         },
         greeting, no_file},
    };
    for (const auto& c : cases)
        for (bool through_loader : {false, true}) {
            write_file(program, carrying_program(greeting));
            ASSERT_EQ(chmod(program.c_str(), 0755), 0);
            Started started =
                start(through_loader ? std::vector<std::string>{loader, program} : std::vector<std::string>{program});
            // The change comes once the program's file is mapped in the child.
            std::string maps_path = "/proc/" + std::to_string(started.pid) + "/maps";
            for (int tries = 0; tries < 2000 && read_file(maps_path).find(program) == std::string::npos; ++tries)
                usleep(1000);
            c.change(program);
            int status = 0;
            const std::string& expected = through_loader ? c.through_loader : c.directly;
            EXPECT_EQ(finish(started, &status), expected) << c.what << (through_loader ? ", through the loader" : "");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (expected == greeting ? 0 : 1)) << c.what;
            unlink(program.c_str());
            unlink((program + " (deleted)").c_str());
        }
}

// A program started from a file without a name (a memfd, as some launchers
// run programs) still reads what it carries.
TEST(HostileStart, OpenSelfReadsAProgramStartedFromAMemfd) {
    int memory = memfd_create("self_reader", 0);
    ASSERT_GE(memory, 0);
    std::string bytes = carrying_program(greeting);
    ASSERT_EQ(write(memory, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out[1], 1);
        close(out[0]);
        char* argv[] = {const_cast<char*>("self_reader"), nullptr};
        char* envp[] = {nullptr};
        fexecve(memory, argv, envp);
        _exit(127);
    }
    close(out[1]);
    close(memory);
    const std::string output = read_to_end(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(output, greeting);
}

// The 32-bit FNV-1a hash, which an index without a key might use: names
// crafted so that it puts them all in one slot of a table of `size` slots.
uint32_t fnv1a(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

std::vector<std::string> colliding_names(size_t count, uint32_t size) {
    const uint32_t mask = size - 1;
    // (h ^ b) * P keeps the low bits of h ^ b apart from the higher ones, so
    // a last byte b completes any prefix whose hash agrees with the wanted
    // value above its low 8 bits.
    uint32_t inverse = 16777619u;
    for (int i = 0; i < 5; ++i) inverse *= 2 - 16777619u * inverse;
    const uint32_t wanted = (0x1234u * inverse) & mask;  // (h ^ b) & mask that lands in slot 0x1234
    std::vector<std::string> names;
    for (uint32_t n = 0; names.size() < count; ++n) {
        std::string prefix = "C" + std::to_string(n);
        uint32_t hash = fnv1a(prefix);
        if (((hash ^ wanted) & mask & ~0xFFu) != 0) continue;
        unsigned char last = static_cast<unsigned char>((hash ^ wanted) & 0xFF);
        if (last == 0) continue;
        names.push_back(prefix + static_cast<char>(last));
        EXPECT_EQ(fnv1a(names.back()) & mask, 0x1234u & mask);
    }
    return names;
}

// However the names are chosen, a search of the index looks at few slots:
// names that one hash without a key would pile into one slot spread out.
TEST(HostileStart, CraftedNamesDoNotPileUpInTheIndex) {
    ScratchDirectory scratch;
    const size_t count = 4096;
    std::vector<std::string> names = colliding_names(count, 8192);
    std::vector<FixtureMember> members;
    for (const std::string& name : names) members.push_back({name, ""});
    write_file("lib", create_layout(members));
    LibHandle handle = lib_open_read_only("lib");
    LibEntry* directory = lib_read_directory(handle);
    ASSERT_NE(directory, nullptr);
    LibIndex* index = lib_index_directory(directory);
    ASSERT_NE(index, nullptr);
    EXPECT_LT(index_longest_search(index), 200u);
    for (const std::string& name : names) {
        const LibEntry* entry = lib_index_find(index, name.c_str());
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(std::string(entry->name), name);
    }
    lib_free_index(index);
    lib_free_directory(directory);
    lib_close(handle);
}

#if defined(__SANITIZE_ADDRESS__)
#define BINDLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define BINDLE_SANITIZED 1
#endif
#endif

// Every reader call in a thread with the smallest stack POSIX allows
// (sanitizers need a larger one for themselves).
void* every_call(void* outcome) {
    bool ok = true;
    LibHandle handle = lib_open("lib");
    LibHandle read_only = lib_open_read_only("lib");
    lib_close(lib_open_self());
    LibEntry* directory = lib_read_directory(handle);
    LibIndex* index = lib_index_directory(directory);
    const LibEntry* last = lib_index_find(index, "M2999");
    const LibEntry* found = lib_find_entry(directory, "M2999");
    ok = handle && read_only && directory && index && last && last == found;
    char buffer[64];
    void* block = ok ? lib_load_entry(handle, last, nullptr) : nullptr;
    ok = ok && block && lib_load_member(read_only, directory, "M1", buffer) == buffer &&
         lib_read_entry(handle, last, 1, buffer, 8) == 8;
    LibMapping* mapping = nullptr;
    ok = ok && lib_map_entry(handle, last, &mapping) != nullptr && lib_error_text(lib_last_error()) != nullptr;
    lib_unmap(mapping);
    lib_free_member(block);
    lib_free_index(index);
    lib_free_directory(directory);
    lib_close(read_only);
    lib_close(handle);
    *static_cast<bool*>(outcome) = ok;
    return nullptr;
}

TEST(HostileStart, EveryCallRunsOnTheSmallestStack) {
    ScratchDirectory scratch;
    std::vector<FixtureMember> members;
    for (int i = 0; i < 3000; ++i) members.push_back({"M" + std::to_string(i), patterned(20, i)});
    write_file("lib", create_layout(members));
    size_t stack = 16384;
#ifdef BINDLE_SANITIZED
    stack = 1 << 20;
#endif
    if (stack < static_cast<size_t>(PTHREAD_STACK_MIN)) stack = PTHREAD_STACK_MIN;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
    bool ok = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, every_call, &ok), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(ok);
}

// What one call finds ready: an open library, its directory and index.
struct StackContext {
    LibHandle handle;
    LibEntry* directory;
    LibIndex* index;
    const LibEntry* last;
    char buffer[64];
};

struct StackRun {
    void (*call)(StackContext*);
    StackContext* context;
};

void* run_one_call(void* run) {
    StackRun* what = static_cast<StackRun*>(run);
    what->call(what->context);
    return nullptr;
}

// The bytes of stack a thread used to make the call: its stack, given by
// the test, is painted first, and the lowest byte the thread changed shows
// how deep it went.
size_t stack_depth(void (*call)(StackContext*), StackContext* context) {
    const size_t size = 256 * 1024;
    const unsigned char paint = 0xA5;
    void* stack = nullptr;
    if (posix_memalign(&stack, 4096, size) != 0) return SIZE_MAX;
    std::memset(stack, paint, size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    StackRun run{call, context};
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, run_one_call, &run) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    const unsigned char* bytes = static_cast<const unsigned char*>(stack);
    size_t untouched = 0;
    while (untouched < size && bytes[untouched] == paint) ++untouched;
    free(stack);
    return started ? size - untouched : SIZE_MAX;
}

// Every call, the system's own calls under it included, needs about 1 KiB
// of stack more than a thread that calls nothing.
TEST(HostileStart, EachCallNeedsAboutOneKibibyteOfStack) {
#ifdef BINDLE_SANITIZED
    GTEST_SKIP() << "sanitizers keep stack frames of their own";
#endif
    ScratchDirectory scratch;
    std::vector<FixtureMember> members;
    for (int i = 0; i < 3000; ++i) members.push_back({"M" + std::to_string(i), patterned(20, i)});
    write_file("lib", create_layout(members));
    StackContext context{};
    context.handle = lib_open("lib");
    context.directory = lib_read_directory(context.handle);
    context.index = lib_index_directory(context.directory);
    context.last = lib_find_entry(context.directory, "M2999");
    ASSERT_NE(context.last, nullptr);

    const struct {
        const char* what;
        void (*call)(StackContext*);
    } calls[] = {
        {"nothing", [](StackContext*) {}},
        {"lib_open", [](StackContext*) { lib_close(lib_open("lib")); }},
        {"lib_open_read_only", [](StackContext*) { lib_close(lib_open_read_only("lib")); }},
        {"lib_open_self", [](StackContext*) { lib_close(lib_open_self()); }},
        {"lib_read_directory", [](StackContext* c) { lib_free_directory(lib_read_directory(c->handle)); }},
        {"lib_index_directory", [](StackContext* c) { lib_free_index(lib_index_directory(c->directory)); }},
        {"lib_index_find", [](StackContext* c) { c->last = lib_index_find(c->index, "M2999"); }},
        {"lib_find_entry", [](StackContext* c) { c->last = lib_find_entry(c->directory, "M2999"); }},
        {"lib_load_entry", [](StackContext* c) { lib_free_member(lib_load_entry(c->handle, c->last, nullptr)); }},
        {"lib_load_member", [](StackContext* c) { lib_load_member(c->handle, c->directory, "M1", c->buffer); }},
        {"lib_read_entry", [](StackContext* c) { lib_read_entry(c->handle, c->last, 1, c->buffer, 8); }},
        {"lib_map_entry",
         [](StackContext* c) {
             LibMapping* mapping = nullptr;
             lib_map_entry(c->handle, c->last, &mapping);
             lib_unmap(mapping);
         }},
        {"a failure and its reason",
         [](StackContext* c) {
             if (!lib_find_entry(c->directory, "NONE")) lib_error_text(lib_last_error());
         }},
    };
    // Each call once before: the dynamic linker's first binding of a system
    // call is its own work, not the call's.
    for (const auto& c : calls) c.call(&context);
    const size_t nothing = stack_depth(calls[0].call, &context);
    ASSERT_NE(nothing, SIZE_MAX);
    for (const auto& c : calls) {
        size_t depth = stack_depth(c.call, &context);
        ASSERT_NE(depth, SIZE_MAX) << c.what;
        // A call may reach less deep than the empty thread did (seen under
        // an emulator, whose thread start writes to the stack itself).
        const size_t more = depth > nothing ? depth - nothing : 0;
        EXPECT_LE(more, 1280u) << c.what;
        RecordProperty(c.what, static_cast<int>(more));
    }
    lib_free_index(context.index);
    lib_free_directory(context.directory);
    lib_close(context.handle);
}

}  // namespace
}  // namespace testing_support
