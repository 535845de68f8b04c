// The entry routine of the library manager and its help screen.
#include <stdlib.h>

#include "commands.h"
#include "console_services.h"
#include "startup.h"
#include "text_helpers.h"

namespace {

const char* const help_first_page[] = {
    "\n\r",
    "BINDLE 1.0 - the data library manager\n\r",
    "Written by the BINDLE developers.\n\r",
    "With thanks to the DOS extender it was first written for.\n\r",
    "BINDLE builds a data library from a list of files and manages this lib\n\r",
    "doing things like add,delete,etc. files from/to it.\n\r",
    "Files then can be accessed by your programs with function calls.\n\n\r",
    "Usage: BINDLE libname [-[h,?,v,fFLIST,aFNAME,xFNAME,dFNAME,rOLDNAME NEWNAME]]\n\r",
    "Where:\n\r",
    "     libname = name of the datafile library.\n\r",
    "     -h,-?   = show this help.\n\r",
    "     -v      = show the files in the library.\n\r",
    "     -fFLIST = when you create a library you have to supply a text\n\r",
    "               file FLIST where are listed all the files you want\n\r",
    "               to insert in lib.File names must be divided by spaces,\n\r",
    "               CR or commas.\n\r",
    "     -aFNAME = adds a file FNAME to the TOP of the library.\n\r",
    "     -xFNAME = extracts file FNAME in the current dir.The file in\n\r",
    "               the lib is not deleted.If FNAME=*,extract all files.\n\r",
    "     -dFNAME = deletes file FNAME from library.\n\r",
    "     -rOLDNAME NEWNAME = renames a file in lib from OLDNAME to NEWNAME.\n\r",
    "     -uFNAME = replaces file FNAME in library, or adds it if absent.\n\r",
};

// Printed only after a key has been pressed on the first page.
const char* const help_second_page[] = {
    "If BINDLE is of use to you, or you have ideas that would make it\n\r",
    "better, please let us know: comments and suggestions of every kind\n\r",
    "are welcome.\n\n\r",
    "Contact\n\n\r",
    "The BINDLE project\n\n\r",
    "Comments, suggestions and reports of faults: see README.md,\n\r",
    "which comes with BINDLE, under \"Contact\".\n\r",
    "README.md also describes every command\n\r",
    "and the library format.\n\n\r",
};

[[noreturn]] void end_program(int status) { platform_exit(status); }

// Whether the command tail is this one word and nothing else: `bindle
// --help` gives the tail " --help". No command reads a word that begins
// with two lead characters, so such a tail asks for nothing else.
bool tail_is_only(const char* word) {
    const uint8_t* prefix = program_segment_prefix();
    const char* tail = reinterpret_cast<const char*>(prefix + COMMAND_TAIL_TEXT_OFFSET);
    size_t length = text_length(word);
    // The length byte counts the space before the word: for "--help" it must be 6 + 1 = 7. A tail
    // of " --help x" has 9 and fails before its text is compared.
    return prefix[COMMAND_TAIL_LENGTH_OFFSET] == length + 1 && tail[0] == ' ' &&
           text_compare_n(word, tail + 1, length) == 0;
}

// Fetches what the command takes from the command line and runs its
// course. false when its message reports a failure; the early end of -r
// without a new name does not come back.
bool run_command(const Command& command, const CommandTexts& texts) {
    if (command.value != VALUE_NONE) {
        if (!get_switch_value(static_cast<uint8_t>(command.letter), texts.value)) {
            print_text("No file specified.\n\r");
            return false;
        }
        texts.value[command.value_cut] = '\0';
    }
    if (command.new_name) {
        // An empty new name (two spaces before it) would leave a member that
        // no command can reach again.
        if (!get_argument(1, texts.new_name) || texts.new_name[0] == '\0') {
            print_text("New name must be specified after -rOLDNAME switch.\n\r");
            end_program(command_status(false));
        }
        texts.new_name[LIB_NAME_LONGEST] = '\0';
    }
    if (command.access == MAKES_LIBRARY) return create_command(texts.library_name, texts.value);
    return library_command(command, texts);
}

}  // namespace

// "(MORE)" ends in a carriage return alone, so the cursor goes back to the start of the same line
// and the six blanks printed after the key wipe out its six characters.
void show_help(void) {
    for (const char* line : help_first_page) print_text(line);
    print_text("(MORE)\r");
    wait_key();
    print_text("      \n\r");
    for (const char* line : help_second_page) print_text(line);
}

int command_status(bool succeeded) {
    const char* wanted = getenv("BINDLE_STATUS");
    return !succeeded && wanted && text_compare(wanted, "1") == 0 ? 1 : 0;
}

int bindle_main(void) {
    char library_name[ARGUMENT_BUFFER_SIZE];
    char value[ARGUMENT_BUFFER_SIZE];
    char new_name[ARGUMENT_BUFFER_SIZE];
    CommandTexts texts{library_name, value, new_name};

    if (tail_is_only("--help")) {
        show_help();
        end_program(0);
    }
    if (tail_is_only("--version")) {
        print_text("bindle 1.0\n\r");
        end_program(0);
    }
    if (switch_present('h') || switch_present_exact('?')) {
        show_help();
        end_program(0);
    }
    if (!get_argument(0, library_name)) {
        print_text("No library name specified.\n\r");
        show_help();
        end_program(command_status(false));
    }
    library_name[ARGUMENT_BUFFER_SIZE - 1] = '\0';

    for (size_t i = 0; i < command_count; ++i) {
        const Command& command = command_table[i];
        if (!switch_present(static_cast<uint8_t>(command.letter))) continue;
        // A command chosen by its value alone (-f) without one leaves the
        // choice to the commands after it.
        if (command.value == VALUE_SELECTS && !get_switch_value(static_cast<uint8_t>(command.letter), value))
            continue;
        return command_status(run_command(command, texts));
    }
    // No command asked for: the help screen, and for scripts a failure, as
    // nothing was done.
    show_help();
    end_program(command_status(false));
}
