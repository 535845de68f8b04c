// Many bindle processes on one library at once, as `make -j` starts them:
// every edit that says it was done is in the library afterwards, and each
// listing shows the library as some edit left it, never half of one.
#include <gtest/gtest.h>

#include <set>

#include "block_sharing.h"
#include "large_library.h"
#include "tool_test.h"

namespace testing_support {
namespace {

const int editors = 20;

std::string member_name(int i) { return "m" + std::to_string(i); }

std::vector<std::string> bindle_argv(const std::string& library, const std::string& command) {
    return {BINDLE_PROGRAM, library, command};
}

// The members the library holds, each with its data, by listing it through
// the reader's own layout.
std::map<std::string, std::string> members_of(const std::string& library) {
    std::map<std::string, std::string> members;
    for (const FixtureRecord& record : records_of(library))
        members[record.name_field.c_str()] =
            library.substr(library.size() - record.end_offset, record.size);
    return members;
}

class Parallel : public testing::Test {
protected:
    ScratchDirectory scratch{large_scratch_base()};
};

TEST_F(Parallel, EveryAddThatSaysSoIsKept) {
    write_file("c.lib", create_layout({{"first", "1"}}));
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < editors; ++i) {
        write_file(member_name(i), patterned(20000 + i, static_cast<unsigned>(i)));
        commands.push_back(bindle_argv("c.lib", "-a" + member_name(i)));
    }
    std::vector<ChildRun> runs = run_children(commands);
    std::map<std::string, std::string> members = members_of(read_file("c.lib"));
    for (int i = 0; i < editors; ++i) {
        EXPECT_EQ(runs[i].output, "File " + member_name(i) + " correctly added.\n\r");
        EXPECT_TRUE(members[member_name(i)] == patterned(20000 + i, static_cast<unsigned>(i))) << member_name(i);
    }
    EXPECT_EQ(members.size(), editors + 1u);
    EXPECT_EQ(temporary_files(), Names{});
}

TEST_F(Parallel, EveryDeleteThatSaysSoIsDone) {
    std::vector<FixtureMember> stored;
    for (int i = 0; i < editors; ++i) stored.push_back({member_name(i), patterned(5000, static_cast<unsigned>(i))});
    stored.push_back({"kept", "stays"});
    write_file("c.lib", create_layout(stored));
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < editors; ++i) commands.push_back(bindle_argv("c.lib", "-d" + member_name(i)));
    std::vector<ChildRun> runs = run_children(commands);
    for (int i = 0; i < editors; ++i) EXPECT_EQ(runs[i].output, "File " + member_name(i) + " correctly deleted.\n\r");
    std::string library = read_file("c.lib");
    EXPECT_EQ(members_of(library), (std::map<std::string, std::string>{{"kept", "stays"}}));
    // Where blocks are shared, a few unused zero bytes may stand in front.
    if (!shares_blocks_here()) {
        EXPECT_EQ(library, create_layout({{"kept", "stays"}}));
    }
}

// A large add with renames, deletes, listings and extractions started while
// it runs: all of them happen, one after the other.
TEST_F(Parallel, EditsDuringALargeAddWaitTheirTurn) {
    std::vector<FixtureMember> stored;
    for (int i = 0; i < 8; ++i) stored.push_back({member_name(i), pseudo_random(4 << 20, static_cast<uint64_t>(i))});
    write_file("c.lib", create_layout(stored));
    write_file("big", pseudo_random(32 << 20, 99));
    std::vector<std::vector<std::string>> commands{bindle_argv("c.lib", "-abig")};
    for (int i = 0; i < 4; ++i) commands.push_back(bindle_argv("c.lib", "-r" + member_name(i) + " r" + std::to_string(i)));
    for (int i = 4; i < 8; ++i) commands.push_back(bindle_argv("c.lib", "-d" + member_name(i)));
    for (int i = 0; i < 8; ++i) commands.push_back(bindle_argv("c.lib", "-v"));
    // The rename's new name is a word of its own.
    for (std::vector<std::string>& argv : commands)
        if (argv[2][1] == 'r') {
            std::string value = argv[2];
            argv[2] = value.substr(0, value.find(' '));
            argv.push_back(value.substr(value.find(' ') + 1));
        }
    std::vector<ChildRun> runs = run_children(commands);
    EXPECT_EQ(runs[0].output, "File big correctly added.\n\r");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(runs[1 + i].output, "File " + member_name(i) + " correctly renamed in r" + std::to_string(i) + ".\n\r");
    for (int i = 4; i < 8; ++i) EXPECT_EQ(runs[1 + i].output, "File " + member_name(i) + " correctly deleted.\n\r");
    for (size_t i = 9; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].output.compare(0, listing_heading("c.lib").size(), listing_heading("c.lib")), 0) << runs[i].output;
    std::map<std::string, std::string> members = members_of(read_file("c.lib"));
    std::set<std::string> names;
    for (const auto& [name, data] : members) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"big", "r0", "r1", "r2", "r3"}));
    EXPECT_TRUE(members["big"] == pseudo_random(32 << 20, 99));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(members["r" + std::to_string(i)] == pseudo_random(4 << 20, static_cast<uint64_t>(i))) << i;
    EXPECT_EQ(temporary_files(), Names{});
}

// Listings take no lock, so they run while renames write their records in
// place: each shows every member under its old or its new name, with its
// size, never a record half written.
TEST_F(Parallel, ListingsDuringRenamesShowEachRecordWhole) {
    std::vector<FixtureMember> stored;
    for (int i = 0; i < editors; ++i) stored.push_back({member_name(i), patterned(100 + i, static_cast<unsigned>(i))});
    write_file("c.lib", create_layout(stored));
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < editors; ++i) {
        commands.push_back({BINDLE_PROGRAM, "c.lib", "-r" + member_name(i), "r" + std::to_string(i)});
        commands.push_back(bindle_argv("c.lib", "-v"));
    }
    std::vector<ChildRun> runs = run_children(commands);
    for (int i = 0; i < editors; ++i) {
        EXPECT_EQ(runs[2 * i].output, "File " + member_name(i) + " correctly renamed in r" + std::to_string(i) + ".\n\r");
        std::string rows = runs[2 * i + 1].output;
        ASSERT_EQ(rows.compare(0, listing_heading("c.lib").size(), listing_heading("c.lib")), 0) << rows;
        rows.erase(0, listing_heading("c.lib").size());
        for (int j = 0; j < editors; ++j) {
            const std::string size = "\t\t" + std::to_string(100 + j) + "\n\r";
            const std::string old_row = member_name(j) + size, new_row = "r" + std::to_string(j) + size;
            const std::string& row = rows.compare(0, old_row.size(), old_row) == 0 ? old_row : new_row;
            ASSERT_EQ(rows.compare(0, row.size(), row), 0) << "listing " << i << ", row " << j << ": " << rows;
            rows.erase(0, row.size());
        }
        EXPECT_EQ(rows, "") << "listing " << i;
    }
    for (int i = 0; i < editors; ++i) stored[static_cast<size_t>(i)].name = "r" + std::to_string(i);
    EXPECT_EQ(read_file("c.lib"), create_layout(stored));
}

}  // namespace
}  // namespace testing_support
