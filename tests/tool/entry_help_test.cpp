// The entry routine: which command runs, the help screen, and what every
// command checks before it begins.
#include <stdlib.h>
#include <sys/stat.h>

#include "tool_test.h"

namespace testing_support {

// Feeds command tails to the tool and checks which command answers, what it prints, how often it
// waits for a key and with which status it ends. Two tables, Choice and Status, pair a tail with
// its expected result, and one test body per table builds the same files anew for each row.
// Separate tests cover the checks made before a command starts, and the last ones run the built
// program as a child process, where the shell, the environment and real output streams take part.
// The help text below is compared in full, so a change to the screen has to be made here too.
const std::string help_screen =
    "\n\r"
    "BINDLE 1.0 - the data library manager\n\r"
    "Written by the BINDLE developers.\n\r"
    "With thanks to the DOS extender it was first written for.\n\r"
    "BINDLE builds a data library from a list of files and manages this lib\n\r"
    "doing things like add,delete,etc. files from/to it.\n\r"
    "Files then can be accessed by your programs with function calls.\n\n\r"
    "Usage: BINDLE libname [-[h,?,v,fFLIST,aFNAME,xFNAME,dFNAME,rOLDNAME NEWNAME]]\n\r"
    "Where:\n\r"
    "     libname = name of the datafile library.\n\r"
    "     -h,-?   = show this help.\n\r"
    "     -v      = show the files in the library.\n\r"
    "     -fFLIST = when you create a library you have to supply a text\n\r"
    "               file FLIST where are listed all the files you want\n\r"
    "               to insert in lib.File names must be divided by spaces,\n\r"
    "               CR or commas.\n\r"
    "     -aFNAME = adds a file FNAME to the TOP of the library.\n\r"
    "     -xFNAME = extracts file FNAME in the current dir.The file in\n\r"
    "               the lib is not deleted.If FNAME=*,extract all files.\n\r"
    "     -dFNAME = deletes file FNAME from library.\n\r"
    "     -rOLDNAME NEWNAME = renames a file in lib from OLDNAME to NEWNAME.\n\r"
    "     -uFNAME = replaces file FNAME in library, or adds it if absent.\n\r"
    "(MORE)\r"
    "      \n\r"
    "If BINDLE is of use to you, or you have ideas that would make it\n\r"
    "better, please let us know: comments and suggestions of every kind\n\r"
    "are welcome.\n\n\r"
    "Contact\n\n\r"
    "The BINDLE project\n\n\r"
    "Comments, suggestions and reports of faults: see README.md,\n\r"
    "which comes with BINDLE, under \"Contact\".\n\r"
    "README.md also describes every command\n\r"
    "and the library format.\n\n\r";

namespace {

// Printed in front of the help screen, not instead of it, when the tail yields no library name.
const std::string no_library = "No library name specified.\n\r";

// The tail is the raw text after the program name, normally with its leading space. That space
// matters: " -h" is a switch, while "/h" without it is not taken as one.
struct ChoiceCase {
    std::string tail;
    std::string output;
    int keys;  // key waits: one per help screen
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, so a
// failing row is named by its tail.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class Choice : public testing::TestWithParam<ChoiceCase> {
protected:
    // GoogleTest makes a new fixture object for each row, so no row sees files that another one
    // wrote.
    ScratchDirectory scratch;
};

TEST_P(Choice, PicksOneCommandInOrderAndEndsWithCode0) {
    write_file("lib", create_layout({{"A.DAT", "aaa"}, {"NAME", "n"}}));
    // Same members under a name with a hyphen inside: if switches were recognised within words,
    // "-data.lib" would read as a delete of "ata.lib".
    write_file("my-data.lib", create_layout({{"A.DAT", "aaa"}, {"NAME", "n"}}));
    const ChoiceCase& c = GetParam();
    ProgramRun run = bindle(c.tail);
    EXPECT_EQ(run.output, c.output);
    // Holds for the failing rows too, such as a member that is not found.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.keys_waited, c.keys);
}

// Kept apart from the heading, which contains the library's name, so that rows for lib and
// my-data.lib can share it.
const std::string members_listed = "A.DAT\t\t3\n\rNAME\t\t1\n\r";
const std::string listing = listing_heading("lib") + members_listed;

// The rows show that a fixed order of commands decides, not the order in the tail: " lib -v
// -xNONE" extracts, and " lib -xA.DAT -dA.DAT" extracts without deleting. Help comes before them
// all. A capital letter can choose a command, but its value is looked for behind the small letter
// only, so -XNAME ends with "No file specified." The library is the first word that is not a
// switch, which makes NEW the library in " -rOLD NEW lib". A row that ends in the help screen
// expects one key wait, the others none.
INSTANTIATE_TEST_SUITE_P(
    Table, Choice,
    testing::Values(ChoiceCase{"", no_library + help_screen, 1},  //
                    ChoiceCase{" -h", help_screen, 1},            //
                    ChoiceCase{" lib -H", help_screen, 1},        //
                    ChoiceCase{" /h lib -v", help_screen, 1},     //
                    ChoiceCase{" lib -?", help_screen, 1},        //
                    ChoiceCase{" /? -xA.DAT", help_screen, 1},    //
                    ChoiceCase{" lib", help_screen, 1},           // no command switch
                    ChoiceCase{"/h", no_library + help_screen, 1},  // too short for a switch
                    ChoiceCase{" lib -v -xNONE", "File NONE is NOT in library.\n\r", 0},  // x before v
                    ChoiceCase{" lib -f -v", listing, 0},  // -f without a value: on to -v
                    ChoiceCase{" lib -XNAME", "No file specified.\n\r", 0},
                    ChoiceCase{" lib -FNAME -v", listing, 0},  // -F has no value for f
                    ChoiceCase{" lib -V", listing, 0},
                    ChoiceCase{" -v lib", listing, 0},
                    ChoiceCase{" lib -vextra", listing, 0},
                    ChoiceCase{" lib -xA.DAT -dA.DAT", "File A.DAT correctly extracted.\n\r", 0},
                    // -u comes after every other command, and an unknown
                    // letter chooses nothing.
                    ChoiceCase{" lib -uA.DAT -v", listing, 0},
                    ChoiceCase{" lib -UA.DAT", "No file specified.\n\r", 0},
                    ChoiceCase{" lib -umissing", "File missing can NOT be opened.\n\r", 0},
                    ChoiceCase{" lib -q", help_screen, 1},
                    ChoiceCase{" -rOLD NEW lib", "Can NOT open the library.\n\r", 0},  // NEW is the library
                    ChoiceCase{"  -v", "Can NOT open the library.\n\r", 0},  // empty word 0
                    // Switches inside words select nothing.
                    ChoiceCase{" my-data.lib -v", listing_heading("my-data.lib") + members_listed, 0},
                    ChoiceCase{" lib-h", help_screen, 1},
                    ChoiceCase{" my-file.lib", help_screen, 1},
                    // --help and --version, each the whole tail.
                    ChoiceCase{" --help", help_screen, 1},
                    ChoiceCase{" --version", "bindle 1.0\n\r", 0},
                    ChoiceCase{" --version lib", help_screen, 1},  // lib, no command
                    ChoiceCase{" lib --version", help_screen, 1},
                    ChoiceCase{" --version -v", no_library + help_screen, 1},
                    ChoiceCase{" --versions", no_library + help_screen, 1},
                    ChoiceCase{" --HELP", no_library + help_screen, 1},
                    ChoiceCase{"--version", no_library + help_screen, 1}));  // no space before it

// A slash also introduces a switch, as in " /h", so a path that starts with one must still be read
// as the library name.
TEST(Choice, AnAbsoluteLibraryPathIsAWordNotASwitch) {
    ScratchDirectory scratch;
    write_file("game.lib", create_layout({{"A.DAT", "aaa"}}));
    std::string path = scratch.path() + "/game.lib";
    ProgramRun run = bindle(" " + path + " -v");
    EXPECT_EQ(run.output, listing_heading(path) + "A.DAT\t\t3\n\r");
    EXPECT_EQ(run.keys_waited, 0);
}

TEST(Choice, AMissingNewNameEndsAtOnceWithoutOpeningTheLibrary) {
    ScratchDirectory scratch;
    const std::string message = "New name must be specified after -rOLDNAME switch.\n\r";
    // The three tails have nothing after OLD, only spaces, and two spaces before NEW. In the last
    // one the word after the first space is empty, and NEW is not taken in its place. As
    // missing.lib does not exist, getting this message rather than the one about opening shows
    // that the name is checked first.
    for (const char* tail : {" missing.lib -rOLD", " missing.lib -rOLD  ", " missing.lib -rOLD  NEW"}) {
        ProgramRun run = bindle(tail);
        EXPECT_EQ(run.output, message) << tail;
        EXPECT_TRUE(run.exited_early);
        EXPECT_EQ(run.exit_code, 0);
    }
}

// What every command looks at first: its value, then the library.
TEST(Course, ReportsMissingValuesAndLibraries) {
    ScratchDirectory scratch;
    write_file("text", "no library here");
    // There is no file lib in this directory, so the message also proves that a missing value is
    // reported before the library is opened.
    for (const char* command : {"-x", "-d", "-a", "-r", "-u"})
        EXPECT_EQ(bindle(std::string(" lib ") + command).output, "No file specified.\n\r") << command;
    // One name has no file at all, the other has a file that is not a library; both must give the
    // same message. The -v command is in this list only, since it takes no value.
    for (const char* command : {"-xA", "-x*", "-dA", "-aA", "-rA B", "-v", "-uA"}) {
        EXPECT_EQ(bindle(std::string(" missing ") + command).output, "Can NOT open the library.\n\r") << command;
        EXPECT_EQ(bindle(std::string(" text ") + command).output, "Can NOT open the library.\n\r") << command;
    }
    EXPECT_EQ(read_file("text"), "no library here");
    // Add and update must not create the library they failed to open.
    EXPECT_EQ(directory_names(), (Names{"text"})) << "nothing was made";
}

// With BINDLE_STATUS=1 a run whose message reports a failure ends with
// status 1; without it every run ends with 0, as before.
struct StatusCase {
    // The status here is the one expected with BINDLE_STATUS=1; under the other settings the test
    // expects 0 whatever this says.
    std::string tail;
    int status;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class Status : public testing::TestWithParam<StatusCase> {
protected:
    ScratchDirectory scratch;
};

// The files serve different rows: A.DAT is the input for add and update, list names a file that
// exists, nothing names one that does not, and text is a file without a library in it.
TEST_P(Status, IsOneForAFailureWhenAskedFor) {
    write_file("lib", create_layout({{"A.DAT", "aaa"}, {"B.DAT", "b"}}));
    write_file("A.DAT", "new");
    write_file("list", "A.DAT");
    write_file("nothing", "missing");
    write_file("text", "no library");
    ASSERT_TRUE(make_directory("B.DAT"));  // in the way of extracting B.DAT
    const StatusCase& c = GetParam();
    CapturedErrors errors;  // -aA.DAT warns of the older A.DAT
    // The element type is spelled out because a braced list that mixes string literals with
    // nullptr gives the compiler no single type to deduce. Only "1" switches the status on; "0",
    // an empty value and an unset variable all leave it off.
    for (const char* setting : std::initializer_list<const char*>{"1", "0", "", nullptr}) {
        set_environment("BINDLE_STATUS", setting);
        const std::string before = read_file("lib");
        ProgramRun run = bindle(c.tail);
        // The null test has to come first, since a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(run.exit_code, setting && std::string(setting) == "1" ? c.status : 0)
            << "BINDLE_STATUS=" << (setting ? setting : "(unset)") << ": " << run.output;
        // Puts the library back, so that every setting meets the same one. After " lib -dA.DAT",
        // for example, the next run would otherwise find no A.DAT and test a failed delete
        // instead.
        write_file("lib", before);
    }
    // The environment belongs to the whole process and outlives the fixture, so a value left here
    // would reach later tests.
    set_environment("BINDLE_STATUS", nullptr);
}

// The help screen counts in two ways: asked for with -h it is a success, but shown for want of a
// command it is a failure. One member that cannot be written is enough for " lib -x*" to end with
// 1, although A.DAT is extracted. An add or update that names the library itself fails as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Status,
    testing::Values(StatusCase{" -h", 0}, StatusCase{" --version", 0}, StatusCase{" lib -v", 0},
                    StatusCase{" lib -xA.DAT", 0}, StatusCase{" lib -aA.DAT", 0}, StatusCase{" lib -uA.DAT", 0},
                    StatusCase{" lib -rA.DAT Z", 0}, StatusCase{" lib -dA.DAT", 0}, StatusCase{" new.lib -flist", 0},
                    StatusCase{"", 1},                          // no library name
                    StatusCase{" lib", 1},                      // no command
                    StatusCase{" lib -x", 1},                   // no value
                    StatusCase{" lib -rA.DAT", 1},              // no new name
                    StatusCase{" missing -v", 1}, StatusCase{" text -v", 1},
                    StatusCase{" lib -xNONE", 1}, StatusCase{" lib -x*", 1},  // B.DAT cannot be written
                    StatusCase{" lib -xB.DAT", 1}, StatusCase{" lib -amissing", 1}, StatusCase{" lib -alib", 1},
                    StatusCase{" lib -umissing", 1}, StatusCase{" lib -ulib", 1}, StatusCase{" lib -dNONE", 1},
                    StatusCase{" lib -rNONE Z", 1}, StatusCase{" new.lib -fmissing", 1},
                    StatusCase{" new.lib -fnothing", 1}));

// As a program: the status reaches the shell, and a failure to write the
// message still ends with 255.
TEST(Status, ReachesTheShellAndLeaves255ToThePlatform) {
    SKIP_ON_WINDOWS("run through /usr/bin/env and a POSIX shell, onto /dev/full");
    ScratchDirectory scratch;
    write_file("lib", create_layout({{"A.DAT", "aaa"}}));
    ChildRun failed = run_child({"/usr/bin/env", "BINDLE_STATUS=1", BINDLE_PROGRAM, "lib", "-xNONE"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.output, "File NONE is NOT in library.\n\r");
    EXPECT_EQ(failed.errors, "");
    // The -u option of env removes the variable, so a value inherited from the surroundings cannot
    // change the result.
    ChildRun quiet = run_child({"/usr/bin/env", "-u", "BINDLE_STATUS", BINDLE_PROGRAM, "lib", "-xNONE"});
    EXPECT_EQ(quiet.exit_code, 0);
    // Every write to /dev/full fails for lack of space. The run has two failures, the absent
    // member (1) and the lost message (255), and the second decides the status.
    ChildRun lost = run_child({"/bin/sh", "-c", "BINDLE_STATUS=1 " + std::string(BINDLE_PROGRAM) + " lib -xNONE > /dev/full"});
    EXPECT_EQ(lost.exit_code, 255);
    EXPECT_EQ(lost.errors, "bindle: cannot write to standard output: No space left on device\n");
}

TEST(Program, TheHelpScreenPausesEvenWithOutputInAFile) {
    // Without a controlling terminal the wait returns at once; the screen is
    // still written whole, byte for byte, with exit code 0.
    ScratchDirectory scratch;
    auto run = run_child({BINDLE_PROGRAM, "-h"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, help_screen);
    // Without arguments the tail is empty, as in the first row of the Choice table.
    auto none = run_child({BINDLE_PROGRAM});
    EXPECT_EQ(none.output, no_library + help_screen);
    // A missing library name is a failure in the Status table, so this 0 holds only while the
    // child does not get BINDLE_STATUS=1.
    EXPECT_EQ(none.exit_code, 0);
}

}  // namespace
}  // namespace testing_support
