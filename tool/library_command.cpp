// The course shared by the commands that work on an existing library.
#include "commands.h"
#include "console_services.h"
#include "library_access.h"
#include "startup.h"

namespace {

// Where a fetched value is cut: member names at 13 characters, which no
// stored name reaches, a file path at the buffer's end.
int value_cut(char command) { return command == 'a' ? ARGUMENT_BUFFER_SIZE - 1 : LIB_NAME_SIZE; }

void run_step(char command, const OpenLibrary& library, const CommandTexts& texts) {
    switch (command) {
        case 'x':
            return extract_step(library, texts);
        case 'd':
            return delete_step(library, texts);
        case 'a':
            return add_step(library, texts);
        case 'r':
            return rename_step(library, texts);
        default:
            return list_step(library, texts);
    }
}

}  // namespace

void say_file(const char* name, const char* outcome) {
    print_text("File ");
    print_name(name);
    print_text(outcome);
}

void library_command(char command, const CommandTexts& texts) {
    if (command != 'v') {
        if (!get_switch_value(static_cast<uint8_t>(command), texts.value)) {
            print_text("No file specified.\n\r");
            return;
        }
        texts.value[value_cut(command)] = '\0';
    }
    if (command == 'r') {
        // An empty new name (two spaces before it) would leave a member that no
        // command can reach again.
        if (!get_argument(1, texts.new_name) || texts.new_name[0] == '\0') {
            print_text("New name must be specified after -rOLDNAME switch.\n\r");
            platform_exit(0);
        }
        texts.new_name[LIB_NAME_LONGEST] = '\0';
    }

    // Listing and extracting only read the library, so a read-only file, or a
    // running program that carries its data, serves them too.
    int access = command == 'v' || command == 'x' ? ACCESS_READ : ACCESS_CHANGE;
    OpenLibrary library{};
    LibraryPlace* place = access == ACCESS_CHANGE ? &library.place : nullptr;
    if (library_access(texts.library_name, access, &library.handle, &library.file, place) != ACCESS_OPENED) {
        library_place_close(&library.place);
        print_text("Can NOT open the library.\n\r");
        return;
    }
    LibEntry* directory = nullptr;
    if (!lib_has_magic(library.handle)) {
        print_text("Can NOT open the library.\n\r");
    } else if (lib_read_directory_facts(library.handle, &library.trailer, &directory) == LIB_DIRECTORY_DAMAGED) {
        print_text("Library corrupted!!\n\r");
    } else {
        library.directory = directory;
        run_step(command, library, texts);
    }
    lib_free_directory(directory);
    lib_close(library.handle);
    library_place_close(&library.place);
}
