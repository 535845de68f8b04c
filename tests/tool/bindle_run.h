// Running the library manager's entry routine inside the test process.
#ifndef BINDLE_TESTS_TOOL_BINDLE_RUN_H
#define BINDLE_TESTS_TOOL_BINDLE_RUN_H

#include <string>
#include <vector>

#include "commands.h"
#include "test_support.h"

namespace testing_support {

// Runs bindle with exactly this command tail.
inline ProgramRun bindle(const std::string& tail) { return run_program(bindle_main, tail); }

// The names in the current directory that a temporary file of the tool
// would have: DATA, two letters, a full stop, three letters.
inline std::vector<std::string> temporary_files(const std::string& directory = ".") {
    std::vector<std::string> found;
    for (const std::string& name : directory_names(directory))
        if (name.size() == 10 && name.compare(0, 4, "DATA") == 0 && name[6] == '.') found.push_back(name);
    return found;
}

// The help screen, byte for byte.
extern const std::string help_screen;

}  // namespace testing_support

#endif
