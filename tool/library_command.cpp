// The course shared by the commands that work on an existing library, and
// the listing of -v.
#include "commands.h"
#include "console_services.h"
#include "startup.h"
#include "text_helpers.h"

namespace {

// Where a fetched value is cut: member names at 13 characters, which no
// stored name reaches, a file path at the buffer's end.
int value_cut(char command) { return command == 'a' ? ARGUMENT_BUFFER_SIZE - 1 : LIB_NAME_SIZE; }

LibHandle run_step(char command, LibHandle library, const LibEntry* directory, const CommandTexts& texts) {
    switch (command) {
        case 'x':
            return extract_step(library, directory, texts);
        case 'd':
            return delete_step(library, directory, texts);
        case 'a':
            return add_step(library, directory, texts);
        case 'r':
            return rename_step(library, directory, texts);
        default:
            return list_step(library, directory, texts);
    }
}

}  // namespace

void library_command(char command, const CommandTexts& texts) {
    if (command != 'v') {
        if (!word_switch_value(static_cast<uint8_t>(command), texts.value)) {
            print_text("No file specified.\n\r");
            return;
        }
        texts.value[value_cut(command)] = '\0';
    }
    if (command == 'r') {
        // An empty new name (two spaces before it) would leave a member that no
        // command can reach again.
        if (!word_argument(1, texts.new_name) || texts.new_name[0] == '\0') {
            print_text("New name must be specified after -rOLDNAME switch.\n\r");
            platform_exit(0);
        }
        texts.new_name[LIB_NAME_LONGEST] = '\0';
    }

    LibHandle library = lib_open(texts.library_name);
    if (!library) {
        print_text("Can NOT open the library.\n\r");
        return;
    }
    LibEntry* directory = lib_read_directory(library);
    if (!directory) {
        print_text("Library corrupted!!\n\r");
        lib_close(library);
        return;
    }
    library = run_step(command, library, directory, texts);
    lib_free_directory(directory);
    lib_close(library);
}

LibHandle list_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts) {
    print_text("Files in ");
    print_text(texts.library_name);
    print_text(" library contents:\n\n\r");
    print_text("NAME            SIZE\n\r------------------------\n\r");
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        print_text(entry->name);
        print_text(text_length(entry->name) < 8 ? "\t\t" : "\t");
        print_text(number_to_text(entry->size, texts.value));
        print_text("\n\r");
    }
    return library;
}
