// The commands of the library manager, as the entry routine runs them.
//
// Each command writes exactly one outcome message, piece by piece through
// print_text, gives back everything it acquired and returns.
#ifndef BINDLE_TOOL_COMMANDS_H
#define BINDLE_TOOL_COMMANDS_H

#include "command_line.h"
#include "library_reader.h"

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

// -x, -d, -a, -r and -v: fetches the value, opens the library, reads its
// directory, runs the command's step, then frees and closes everything.
void library_command(char command, const CommandTexts& texts);

// The steps of the library commands. Each writes its message and gives
// back the handle then open on the library.
LibHandle list_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts);
LibHandle extract_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts);
LibHandle rename_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts);
LibHandle add_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts);
LibHandle delete_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts);

#endif
