// The entry routine of the library manager and its help screen.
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

// Being noreturn, it lets bindle_main end on a call to it without a return. Its code is 0 even
// when the library name was missing.
[[noreturn]] void end_program() { platform_exit(0); }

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

// Runs at most one command. The help and version requests are tested before the library name is
// fetched, so they work without one.
int bindle_main(void) {
    char library_name[ARGUMENT_BUFFER_SIZE];
    char value[ARGUMENT_BUFFER_SIZE];
    char new_name[ARGUMENT_BUFFER_SIZE];
    CommandTexts texts{library_name, value, new_name};

    if (tail_is_only("--help")) {
        show_help();
        end_program();
    }
    if (tail_is_only("--version")) {
        print_text("bindle 1.0\n\r");
        end_program();
    }
    if (switch_present('h') || switch_present_exact('?')) {
        show_help();
        end_program();
    }
    if (!get_argument(0, library_name)) {
        print_text("No library name specified.\n\r");
        show_help();
        end_program();
    }
    // The last byte becomes NUL whatever get_argument left there, so that reading the name as a
    // string stops inside the buffer.
    library_name[ARGUMENT_BUFFER_SIZE - 1] = '\0';

    // Creation comes before the other commands. When no value can be fetched for -f, control falls
    // through to the switches below, and to the help screen if none of them is present.
    if (switch_present('f') && get_switch_value('f', value)) {
        create_command(library_name, value);
        return 0;
    }
    // This order decides, not that of the command line: "lib -v -dA" deletes A and lists nothing,
    // because 'd' is tested before 'v'.
    static const char commands_in_order[] = {'x', 'd', 'a', 'r', 'v'};
    for (char command : commands_in_order) {
        if (switch_present(static_cast<uint8_t>(command))) {
            library_command(command, texts);
            // The result is 0 whatever the command's outcome, which is told only by its message.
            return 0;
        }
    }
    // Reached when a library name was given but no command was chosen.
    show_help();
    end_program();
}
