// The library manager's entry routine run inside this process, and what its
// runs are checked against: the names of its temporary files and its
// messages. For the tool's tests and the tool's fuzz target alike.
#ifndef BINDLE_TESTS_BINDLE_RUN_H
#define BINDLE_TESTS_BINDLE_RUN_H

#include <string>
#include <vector>

#include "commands.h"
#include "program_run.h"
#include "scratch_files.h"

namespace testing_support {

// Runs bindle with exactly this command tail.
inline ProgramRun bindle(const std::string& tail) { return run_program(bindle_main, tail); }

// Whether a temporary file of the tool could have the name: DATA, two
// letters, a full stop, three letters.
inline bool is_temporary_name(const std::string& name) {
    return name.size() == 10 && name.compare(0, 4, "DATA") == 0 && name[6] == '.';
}

// The names in the directory that a temporary file of the tool would have.
inline std::vector<std::string> temporary_files(const std::string& directory = ".") {
    std::vector<std::string> found;
    for (const std::string& name : directory_names(directory))
        if (is_temporary_name(name)) found.push_back(name);
    return found;
}

// What create writes when it has stored these members.
inline std::string created_message(const std::vector<std::string>& members) {
    std::string message = "DATAFILE library created.\n\rFiles in library are:\n\n\r";
    for (const std::string& name : members) message += name + "\n\r";
    return message;
}

// The heading of the listing of a library shown under this name; the
// members' lines follow it.
inline std::string listing_heading(const std::string& shown_name) {
    return "Files in " + shown_name + " library contents:\n\n\rNAME            SIZE\n\r------------------------\n\r";
}

}  // namespace testing_support

#endif
