// The commands of the library manager, as the entry routine runs them.
//
// Each command writes exactly one outcome message, piece by piece through
// print_text (and print_name for the names and values it echoes), gives back
// everything it acquired and returns.
#ifndef BINDLE_TOOL_COMMANDS_H
#define BINDLE_TOOL_COMMANDS_H

#include "command_line.h"
#include "library_operations.h"

// The entry routine: chooses the command from the command line and runs it.
// Returns 0; the help paths and the early ends go through the exit routine
// with code 0.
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

// -f: creates the library from the list file named by the value.
void create_command(const char* library_name, char* list_file_name);

// -x, -d, -a, -r and -v: fetches the value, opens and locks the library,
// reads its directory, runs the command's step, then frees and closes
// everything.
void library_command(char command, const CommandTexts& texts);

// The steps of the library commands; each writes its message.
void list_step(const OpenLibrary& library, const CommandTexts& texts);
void extract_step(const OpenLibrary& library, const CommandTexts& texts);
void rename_step(const OpenLibrary& library, const CommandTexts& texts);
void add_step(const OpenLibrary& library, const CommandTexts& texts);
void delete_step(const OpenLibrary& library, const CommandTexts& texts);

// Writes "File ", the name as print_name shows it, then the outcome.
void say_file(const char* name, const char* outcome);

#endif
