// Listing the members of a library with their sizes.
#include "tool_test.h"

namespace testing_support {
namespace {

class List : public InScratchDirectory {};

TEST_F(List, LinesNamesUpWithTabs) {
    write_file("lib", create_layout({{"SEVEN.7", "1234567"},
                                     {"EIGHT.88", ""},
                                     {"kestrel1.raw", std::string(21074, 'k')},
                                     {"A$B.DAT", "dollar"},
                                     {"", "x"}}));
    EXPECT_EQ(bindle(" lib -v").output, listing_heading("lib") +
                                            "SEVEN.7\t\t7\n\r"
                                            "EIGHT.88\t0\n\r"
                                            "kestrel1.raw\t21074\n\r"
                                            "A\t\t6\n\r"  // shown up to the '$'; the tabs follow the full name
                                            "\t\t1\n\r");
    write_file("A$B.lib", create_layout({{"A", "a"}}));
    EXPECT_EQ(bindle(" A$B.lib -v").output, listing_heading("A") + "A\t\t1\n\r");
}

// A directory that cannot be read, as memory runs out or a read fails, is
// told as a damaged one is, and standard error says why: the library itself
// may be sound.
TEST_F(List, ALibraryWhoseDirectoryCannotBeReadSaysWhyOnStandardError) {
    write_file("lib", create_layout({{"A", "alpha"}, {"B", "bravo"}}));
    struct Case {
        const char* what;
        void (*fault)();
        const char* reason;
    };
    const Case cases[] = {
        {"memory", [] { system_calls.malloc = [](size_t) -> void* { return nullptr; }; }, "out of memory"},
        // The records' read, not the magic's or the tail's few bytes.
        {"a read", [] { system_calls.pread = [](int fd, void* bytes, size_t count, SystemOffset at) -> SystemCount {
             if (count <= 16) return default_system_calls.pread(fd, bytes, count, at);
             errno = EIO;
             return -1;
         }; },
         "read error"},
    };
    for (const Case& c : cases) {
        for (const char* tail : {" lib -v", " lib -dA"}) {
            CapturedErrors errors;
            ProgramRun run;
            {
                SystemCallsGuard guard;
                c.fault();
                run = bindle(tail);
            }
            EXPECT_EQ(run.output, "Library corrupted!!\n\r") << c.what << tail;
            EXPECT_EQ(errors.take(), std::string("bindle: cannot read the directory of lib: ") + c.reason + "\n")
                << c.what << tail;
        }
    }
    EXPECT_EQ(read_file("lib"), create_layout({{"A", "alpha"}, {"B", "bravo"}}));
    write_file("lib", create_layout({{"A", "alpha"}}).substr(3));
    CapturedErrors errors;
    EXPECT_EQ(bindle(" lib -v").output, "Library corrupted!!\n\r");
    EXPECT_EQ(errors.take(), "") << "a damaged one is damaged, no more";
}

}  // namespace
}  // namespace testing_support
