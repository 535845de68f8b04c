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

}  // namespace
}  // namespace testing_support
