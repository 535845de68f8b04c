// Libraries that another program holds while they are edited, as happens
// on Windows: a running program that carries its data, and a library that a
// reader holds open. Windows replaces neither while it is held (unless the
// file system gives POSIX renames), so an edit either takes effect and says
// so, or says that it failed and leaves the library as it was.
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "library_reader.h"
#include "tool_test.h"

namespace testing_support {
namespace {

class WindowsUse : public InScratchDirectory {};

ChildRun bindle_child(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{BINDLE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run = run_child(argv, {-1, 20 * 1000 * 1000, 9, ""});
    EXPECT_FALSE(run.killed) << "bindle hung";
    return run;
}

// A program started and left running until the object ends.
class Running {
public:
    explicit Running(const std::string& program) {
        STARTUPINFOA start = {};
        start.cb = sizeof start;
        std::string line = "\"" + program + "\" 30000";
        started_ = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                  nullptr, &start, &process_);
        if (started_) Sleep(200);
    }
    ~Running() {
        if (!started_) return;
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool started() const { return started_; }

private:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

// An edit of a held library: the new library and the message of success,
// or the old library and a message of failure, and no temporary file.
void expect_true_outcome(const ChildRun& run, const std::string& success, const std::string& before,
                         const std::string& after, const std::string& library) {
    if (run.output == success) {
        EXPECT_EQ(read_file(library), after) << "the edit said it was done";
    } else {
        EXPECT_NE(run.output.find("NOT"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(library), before) << run.output;
    }
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(WindowsUse, ARunningProgramThatCarriesItsDataIsReadAndEditedTruthfully) {
    const std::string library = create_layout({{"data.txt", "carried"}}, read_file(WINDOWS_SLEEPER));
    write_file("sleeper.exe", library);
    Running running(scratch.path() + "/sleeper.exe");
    ASSERT_TRUE(running.started());
    EXPECT_EQ(bindle_child({"sleeper.exe", "-v"}).output, listing_heading("sleeper.exe") + "data.txt\t7\n\r");
    EXPECT_EQ(bindle_child({"sleeper.exe", "-xdata.txt"}).output, "File data.txt correctly extracted.\n\r");
    EXPECT_EQ(read_file("data.txt"), "carried");
    EXPECT_EQ(bindle_child({"sleeper.exe", "-ddata.txt"}).output, "Can NOT open the library.\n\r")
        << "a running program is never opened for writing";
    EXPECT_EQ(read_file("sleeper.exe"), library);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(WindowsUse, ALibraryThatAReaderHoldsOpenIsEditedTruthfully) {
    const std::string before = create_layout({{"A", "alpha"}});
    write_file("lib", before);
    write_file("B", "bravo");
    LibHandle reader = lib_open("lib");
    ASSERT_NE(reader, 0);
    const std::string after = add_layout(before, {"B", "bravo"});
    ChildRun added = bindle_child({"lib", "-aB"});
    expect_true_outcome(added, "File B correctly added.\n\r", before, after, "lib");
    lib_close(reader);
    EXPECT_EQ(bindle_child({"lib", "-aB"}).output, "File B correctly added.\n\r") << "once the reader let go";
}

// A file under a name that is not ASCII, made and read through the wide
// calls as any Windows program would: `name` is its UTF-8 spelling.
std::wstring wide_name(const std::string& name) {
    std::wstring result(name.size(), L'\0');
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                    result.data(), static_cast<int>(result.size()));
    result.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return result;
}

bool write_wide(const std::string& name, const std::string& bytes) {
    HANDLE file = CreateFileW(wide_name(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return done;
}

std::string read_wide(const std::string& name) {
    HANDLE file = CreateFileW(wide_name(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "missing";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Names that are not ASCII reach the files through the UTF-16 calls: from
// the command line, and out again under the same name; the library and the
// listing hold their UTF-8 bytes. (A list file's names are ASCII: its bytes
// from 7F hex up part names, as they always have.)
TEST_F(WindowsUse, NamesBeyondAsciiGoThroughTheWideCalls) {
    const std::string summer = "\xC3\xA9t\xC3\xA9.txt", snow = "\xE9\x9B\xAA.dat";  // "été.txt", "雪.dat"
    ASSERT_TRUE(write_wide(summer, "summer"));
    ASSERT_TRUE(write_wide(snow, "winter"));
    write_file("plain.txt", "plain");
    write_file("list", "plain.txt\n");
    EXPECT_EQ(bindle_child({"lib", "-flist"}).output, created_message({"plain.txt"}));
    EXPECT_EQ(bindle_child({"lib", "-a" + summer}).output, "File " + summer + " correctly added.\n\r");
    EXPECT_EQ(bindle_child({"lib", "-a" + snow}).output, "File " + snow + " correctly added.\n\r");
    EXPECT_EQ(read_file("lib"),
              add_layout(add_layout(create_layout({{"plain.txt", "plain"}}), {summer, "summer"}), {snow, "winter"}));
    EXPECT_EQ(bindle_child({"lib", "-v"}).output,
              listing_heading("lib") + "plain.txt\t5\n\r" + summer + "\t6\n\r" + snow + "\t\t6\n\r");
    ASSERT_TRUE(DeleteFileW(wide_name(summer).c_str()));
    ASSERT_TRUE(DeleteFileW(wide_name(snow).c_str()));
    EXPECT_EQ(bindle_child({"lib", "-x*"}).output, "All files extracted.\n\r");
    EXPECT_EQ(read_wide(summer), "summer");
    EXPECT_EQ(read_wide(snow), "winter");
}

}  // namespace
}  // namespace testing_support
