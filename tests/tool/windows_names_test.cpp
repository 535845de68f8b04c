// Member names that Windows would not keep as files of their own: devices
// (with any extension), streams of a file, and names it trims. Extracting
// them writes nothing, neither to the device nor under another name.
#include "tool_test.h"

namespace testing_support {
namespace {

class WindowsNames : public InScratchDirectory {};

TEST_F(WindowsNames, ThatAreNoFileOfTheirOwnAreNotExtracted) {
    const Names misleading{"CON", "nul.txt", "Aux.Dat", "COM1", "lpt9.x", "TRIM.", "TRIM ", "a:b"};
    std::vector<FixtureMember> members;
    std::string refused;
    for (const std::string& name : misleading) {
        members.push_back({name, "data of " + name});
        refused += "File " + name + " can NOT be extracted.\n\r";
    }
    members.push_back({"COM10", "a file"});  // only COM1 to COM9 are devices
    members.push_back({"CONSOLE", "a file"});
    write_file("lib", create_layout(members));
    for (const std::string& name : misleading) {
        if (name.back() == ' ') continue;  // no argument ends in a space
        EXPECT_EQ(bindle(" lib -x" + name).output, "File " + name + " can NOT be extracted.\n\r") << name;
    }
    EXPECT_EQ(directory_names(), (Names{"lib"}));
    EXPECT_EQ(bindle(" lib -x*").output, refused);
    EXPECT_EQ(directory_names(), (Names{"COM10", "CONSOLE", "lib"}));
    EXPECT_EQ(read_file("COM10"), "a file");
    EXPECT_EQ(temporary_files(), Names{});
}

// A library named as a device is none to write: creating it says so and
// writes nowhere.
TEST_F(WindowsNames, OfTheLibraryAreRefusedToo) {
    write_file("a", "a");
    write_file("list", "a");
    for (const char* name : {"NUL", "prn.lib", "game.lib."})
        EXPECT_EQ(bindle(std::string(" ") + name + " -flist").output, std::string("Can NOT create ") + name + " library.\n\r")
            << name;
    EXPECT_EQ(directory_names(), (Names{"a", "list"}));
}

}  // namespace
}  // namespace testing_support
