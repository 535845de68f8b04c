// Every editing command, with every system call it makes failing in turn:
// the files left behind are exactly the old ones or exactly the new ones,
// the message never claims a success that did not happen, nothing leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>

#include "fault_injection.h"
#include "tool_test.h"

namespace testing_support {
namespace {

using Files = std::map<std::string, std::string>;

Files snapshot() {
    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.is_regular_file()) files[entry.path().generic_string()] = read_file(entry.path().string());
    return files;
}

// "" when the two sets of files are the same, else what differs, briefly
// (the contents are large and binary).
std::string difference(const Files& left, const Files& expected) {
    std::string report;
    for (const auto& [name, content] : expected) {
        auto found = left.find(name);
        if (found == left.end())
            report += name + " missing; ";
        else if (found->second != content)
            report += name + " has " + std::to_string(found->second.size()) + " bytes, not the " +
                      std::to_string(content.size()) + " expected; ";
    }
    for (const auto& [name, content] : left)
        if (!expected.count(name)) report += name + " should not be there; ";
    return report;
}

// A library whose directory order differs from its data order.
std::string edited_library() {
    std::string library = create_layout({{"A.DAT", patterned(30000, 1)}, {"B.DAT", patterned(70000, 2)},
                                         {"C.DAT", patterned(5, 3)}});
    return add_layout(library, {"D.DAT", patterned(20000, 4)});
}

struct Scenario {
    const char* name;
    std::function<void()> setup;
    std::string tail;
    std::string success;  // the message of the run without faults
    bool partial;         // files may be written one by one (-x*)
    bool overwrites;      // changes the library in place, which needs no new disk space
    std::vector<std::string> failures;  // the messages a failed run may give
};

// What any command gives when the library cannot be opened or read.
const std::vector<std::string> unread_library = {"Can NOT open the library.\n\r", "Library corrupted!!\n\r"};

std::vector<std::string> with_unread_library(std::vector<std::string> messages) {
    messages.insert(messages.end(), unread_library.begin(), unread_library.end());
    return messages;
}

bool is_one_of(const std::string& message, const std::vector<std::string>& messages) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Create skips a listed file that cannot be opened, whatever the reason,
// and names the members it stored: a library of fewer members, in place
// whole, is a true success too.
bool created_with_fewer_members(const ProgramRun& run, const Files& left, const Files& before) {
    const std::string opening = created_message({});
    if (run.output.compare(0, opening.size(), opening) != 0) return false;
    std::vector<FixtureMember> members;
    for (size_t at = opening.size(); at < run.output.size();) {
        size_t end = run.output.find("\n\r", at);
        if (end == std::string::npos) return false;
        std::string name = run.output.substr(at, end - at);
        members.push_back({name, before.at("./" + name)});
        at = end + 2;
    }
    Files expected = before;
    expected["./game.lib"] = create_layout(members);
    return difference(left, expected).empty();
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::vector<Scenario> scenarios() {
    auto library_with = [](std::function<void()> more) {
        return [more] {
            write_file("game.lib", edited_library());
            more();
        };
    };
    return {
        {"create", [] {
             write_file("game.lib", "an older file that must survive any failure");
             write_file("one.bin", patterned(100000, 5));
             write_file("two.bin", patterned(3, 6));
             write_file("list", "one.bin missing two.bin");
         },
         " game.lib -flist", created_message({"one.bin", "two.bin"}), false, false,
         {"Can NOT create game.lib library.\n\r", "Can NOT open list of files to join in lib.\n\r"}},
        {"add", library_with([] { write_file("new.bin", patterned(90000, 7)); }), " game.lib -anew.bin",
         "File new.bin correctly added.\n\r", false, false,
         with_unread_library({"File new.bin can NOT be opened.\n\r", "File new.bin can NOT be added.\n\r"})},
        {"update", library_with([] { write_file("B.DAT", patterned(40000, 8)); }), " game.lib -uB.DAT",
         "File B.DAT correctly updated.\n\r", false, false,
         with_unread_library({"File B.DAT can NOT be opened.\n\r", "File B.DAT can NOT be updated.\n\r"})},
        {"delete", library_with([] {}), " game.lib -dB.DAT", "File B.DAT correctly deleted.\n\r", false, false,
         with_unread_library({"File B.DAT can NOT be deleted.\n\r"})},
        // The 70005 bytes behind A.DAT move by 30000 bytes: where blocks are
        // shared, they are shared behind a gap, not copied.
        {"delete before large", library_with([] {}), " game.lib -dA.DAT", "File A.DAT correctly deleted.\n\r", false,
         false, with_unread_library({"File A.DAT can NOT be deleted.\n\r"})},
        {"rename", library_with([] {}), " game.lib -rC NEWNAME", "File C correctly renamed in NEWNAME.\n\r", false,
         true, with_unread_library({"File C can NOT be renamed.\n\r"})},
        {"extract new", library_with([] {}), " game.lib -xB.DAT", "File B.DAT correctly extracted.\n\r", false, false,
         with_unread_library({"File B.DAT can NOT be extracted.\n\r"})},
        {"extract over", library_with([] { write_file("B.DAT", "an older B.DAT"); }), " game.lib -xB.DAT",
         "File B.DAT correctly extracted.\n\r", false, false,
         with_unread_library({"File B.DAT can NOT be extracted.\n\r"})},
        // A failed run of -x* names the members not written, checked below.
        {"extract all", library_with([] { write_file("C.DAT", "older C"); }), " game.lib -x*",
         "All files extracted.\n\r", true, false, unread_library},
    };
}

// Each scenario runs with unnamed temporary files, as the system gives them
// here, and with named ones, as a file system without them has.
class Faults : public testing::TestWithParam<std::tuple<Scenario, bool>> {};

TEST_P(Faults, NoFailureAtAnyPointLeavesAnythingButTheOldOrTheNewFiles) {
    const Scenario& scenario = std::get<0>(GetParam());
    const bool named_temporaries = std::get<1>(GetParam());
    ScratchDirectory scratch;
    scenario.setup();
    const Files before = snapshot();
    int calls[std::size(all_fault_kinds)];
    Files after;
    {
        FaultInjector faults;
        if (named_temporaries) faults.without_unnamed_files();
        ProgramRun clean = bindle(scenario.tail);
        ASSERT_EQ(clean.output, scenario.success);
        for (FaultKind kind : all_fault_kinds) calls[static_cast<int>(kind)] = faults.calls(kind);
        EXPECT_EQ(faults.outstanding_allocations(), 0);
        after = snapshot();
    }

    int points = 0;
    for (FaultKind kind : all_fault_kinds) {
        std::vector<FaultMode> modes{FaultMode::fail_once};
        if (kind == FaultKind::write) {
            modes.push_back(FaultMode::short_once);
            if (!scenario.overwrites) modes.push_back(FaultMode::full_disk);
        }
        for (FaultMode mode : modes) {
            for (int n = 1; n <= calls[static_cast<int>(kind)]; ++n) {
                std::string where = fault_kind_name(kind) + " " + std::to_string(n) + " mode " +
                                    std::to_string(static_cast<int>(mode));
                empty_directory(".");
                scenario.setup();
                FaultInjector faults;
                if (named_temporaries) faults.without_unnamed_files();
                faults.arm(kind, n, mode);
                ProgramRun run = bindle(scenario.tail);
                Files left = snapshot();
                ++points;
                EXPECT_TRUE(faults.fired()) << where;
                EXPECT_EQ(run.exit_code, 0) << where;
                EXPECT_EQ(faults.outstanding_allocations(), 0) << where;
                EXPECT_EQ(temporary_files(), std::vector<std::string>{}) << where;
                if (run.output == scenario.success) {
                    // Only a failure after the new files were in place may pass unseen.
                    EXPECT_EQ(difference(left, after), "") << where;
                    continue;
                }
                if (created_with_fewer_members(run, left, before)) continue;
                if (!scenario.partial || is_one_of(run.output, unread_library)) {
                    EXPECT_TRUE(is_one_of(run.output, scenario.failures)) << where << ": " << run.output;
                    EXPECT_EQ(difference(left, before), "") << where << ": " << run.output;
                    continue;
                }
                // Extracting all: each file is the old one or the new one, and
                // the members not written are named, in directory order.
                std::string expected_output;
                for (const char* member : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) {
                    std::string name = std::string("./") + member;
                    auto found = left.find(name);
                    bool as_before = before.count(name) ? found != left.end() && found->second == before.at(name)
                                                        : found == left.end();
                    bool as_after = found != left.end() && found->second == after.at(name);
                    EXPECT_TRUE(as_before || as_after) << where << ": " << name;
                    if (!as_after) expected_output += "File " + std::string(member) + " can NOT be extracted.\n\r";
                }
                EXPECT_EQ(run.output, expected_output) << where;
                for (const auto& [name, content] : left) EXPECT_TRUE(after.count(name)) << where << ": " << name;
            }
        }
    }
    std::cout << "[ points   ] " << scenario.name << (named_temporaries ? " (named temporary files)" : "") << ": " << points << " failure points checked\n";
    EXPECT_GT(points, 10);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Faults, testing::Combine(testing::ValuesIn(scenarios()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Scenario, bool>>& parameter) {
                             std::string name = std::get<0>(parameter.param).name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name + (std::get<1>(parameter.param) ? "_named" : "");
                         });

}  // namespace
}  // namespace testing_support
