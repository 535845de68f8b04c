// The commands of the library manager, as the entry routine runs them.
//
// Each command writes exactly one outcome message, piece by piece through
// print_text (and print_name for the names and values it echoes), gives back
// everything it acquired and returns whether its message reports success.
// Warnings that go with an outcome (a name that another member already
// has) go to standard error (warn_text, warn_name).
#ifndef BINDLE_TOOL_COMMANDS_H
#define BINDLE_TOOL_COMMANDS_H

#include <stddef.h>

#include "command_line.h"
#include "library_access.h"
#include "library_operations.h"

// The entry routine: chooses the command from the command line and runs it.
// Returns the exit status: 0, or 1 for a failure when the environment asks
// for it (command_status); the help paths and the early ends go through the
// exit routine with the same status.
int bindle_main(void);

// Writes the help screen, pausing for a key after its first page.
void show_help(void);

// The texts the entry routine lends its commands, each of
// ARGUMENT_BUFFER_SIZE bytes.
struct CommandTexts {
    char* library_name;
    char* value;     // the text glued to the command's switch
    char* new_name;  // word 1, for -r
};

struct Command;

// How a command takes the text glued to its switch, always fetched with
// the lower-case letter.
enum {
    VALUE_NONE = 0,     // takes none; text glued to the switch is ignored
    VALUE_NEEDED = 1,   // "No file specified." when nothing is glued to it
    VALUE_SELECTS = 2,  // the command is chosen only when a value is glued
                        // to it; otherwise the choice goes on
};

// Where a value is cut: a member name at 13 characters, which no stored
// name reaches (so a longer request never finds a shorter member), a path
// at the end of its buffer.
enum {
    CUT_MEMBER_NAME = 13,
    CUT_PATH = ARGUMENT_BUFFER_SIZE - 1,
};

// How the command's course opens the library, as library_access gives it,
// or that it makes the library itself. Every row says which: there is no
// default.
enum {
    OPENS_FOR_READING = ACCESS_READ,   // read only, no lock: list, extract
    OPENS_FOR_CHANGE = ACCESS_CHANGE,  // read and write, an exclusive lock: edits
    MAKES_LIBRARY = 2,                 // create, which writes a new file
};

// One row of the table of commands: everything the entry routine and the
// shared course need to know about a command.
struct Command {
    char letter;     // lower case; found in either case
    int value;       // VALUE_*
    int value_cut;   // CUT_*: the index of the value's terminator
    bool new_name;   // takes word 1 as a new name, cut at 12 characters (-r)
    int access;      // OPENS_* or MAKES_LIBRARY
    // The command's step on the open library, which writes its message;
    // true when the message reports success. NULL for create, whose course
    // is create_command.
    bool (*step)(const OpenLibrary& library, const CommandTexts& texts);
};

// The commands in the order in which they are chosen: the first whose
// switch stands on the command line runs. -h and -? come before them all.
extern const Command command_table[];
extern const size_t command_count;

// -f: creates the library from the list file named by the value.
bool create_command(const char* library_name, const char* list_file_name);

// Every other command: opens the library as the row says, reads its
// directory, runs the command's step, then frees and closes everything.
// The value (and new name) are fetched already.
bool library_command(const Command& command, const CommandTexts& texts);

// The steps of the library commands; each writes its message and returns
// whether it reports success.
bool list_step(const OpenLibrary& library, const CommandTexts& texts);
bool extract_step(const OpenLibrary& library, const CommandTexts& texts);
bool rename_step(const OpenLibrary& library, const CommandTexts& texts);
bool add_step(const OpenLibrary& library, const CommandTexts& texts);
bool update_step(const OpenLibrary& library, const CommandTexts& texts);
bool delete_step(const OpenLibrary& library, const CommandTexts& texts);

// Writes "File ", the name as print_name shows it, then the outcome.
void say_file(const char* name, const char* outcome);

// How a command left two members under one name, of which readers, -x and
// -d find the first record only.
enum {
    NAME_ADDED_BEHIND = 0,    // -a stored the file behind an older member of its name
    NAME_UPDATED_FIRST = 1,   // -u replaced the first of two: readers find the second
    NAME_RENAMED_BEHIND = 2,  // -r gave a member the name of one in front of it
    NAME_RENAMED_AHEAD = 3,   // -r gave a member the name of one behind it, now hidden
};

// Warns on standard error that the file cannot be stored: it states a length
// of 0 but gives bytes when read (output_length_holds).
void warn_of_unstated_length(const char* file_name);

// Warns on standard error, in one line, which of the two members of
// member_name readers find, naming the command's value and the library.
void warn_of_shared_name(const CommandTexts& texts, const char* member_name, int how);

// The exit status of a run whose message reported success or failure: 0,
// or 1 for a failure when the environment variable BINDLE_STATUS is "1"
// (scripts then need not read the messages). 255 stays the platform's own.
int command_status(bool succeeded);

#endif
