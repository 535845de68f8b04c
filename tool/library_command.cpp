// The course shared by the commands that work on an existing library.
#include "commands.h"
#include "console_services.h"

void say_file(const char* name, const char* outcome) {
    print_text("File ");
    print_name(name);
    print_text(outcome);
}

void warn_of_unstated_length(const char* file_name) {
    warn_text("bindle: ");
    warn_name(file_name);
    warn_text(" cannot be stored: it says it is empty but gives bytes when read, as files under /proc do\n");
}

void warn_of_shared_name(const CommandTexts& texts, const char* member_name, int how) {
    // Each line reads: the value, what was done, the name, whose name it is,
    // the library, which member readers find, the value again, the rest.
    struct Line {
        const char* done;
        const char* whose;
        const char* found;
        const char* rest;
    };
    static const Line lines[] = {
        {" is stored as ", ", the name of a member that ", " already holds: readers find that member, not ",
         " (-u replaces it)\n"},
        {" replaced the first of two members ", " that ", " holds: readers find the second, not ", "\n"},
        {" is renamed in ", ", the name of a member that ", " already holds: readers find that member, not ", "\n"},
        {" is renamed in ", ", the name of a member that ", " already holds: readers find ", ", not that member\n"},
    };
    const Line& line = lines[how];
    warn_text("bindle: ");
    warn_name(texts.value);
    warn_text(line.done);
    warn_name(member_name);
    warn_text(line.whose);
    warn_name(texts.library_name);
    warn_text(line.found);
    warn_name(texts.value);
    warn_text(line.rest);
}

bool library_command(const Command& command, const CommandTexts& texts) {
    // Listing and extracting only read the library, so a read-only file, or a
    // running program that carries its data, serves them too.
    OpenLibrary library{};
    LibraryPlace* place = command.access == ACCESS_CHANGE ? &library.place : nullptr;
    if (library_access(texts.library_name, command.access, &library.handle, &library.file, place) != ACCESS_OPENED) {
        library_place_close(&library.place);
        print_text("Can NOT open the library.\n\r");
        return false;
    }
    LibEntry* directory = nullptr;
    bool succeeded = false;
    LibError found = LIB_ERROR_NOT_LIBRARY;
    if (trailer_has_magic(library.handle)) found = trailer_read_directory(library.handle, &library.trailer, &directory);
    if (found == LIB_ERROR_NOT_LIBRARY) {
        print_text("Can NOT open the library.\n\r");
    } else if (found != LIB_ERROR_NONE && found != LIB_ERROR_EMPTY) {
        print_text("Library corrupted!!\n\r");
        // A sound library may lie behind a directory that could not be
        // read: standard error tells that from a damaged one.
        if (found == LIB_ERROR_MEMORY || found == LIB_ERROR_READ) {
            warn_text("bindle: cannot read the directory of ");
            warn_name(texts.library_name);
            warn_text(": ");
            warn_text(lib_error_text(found));
            warn_text("\n");
        }
    } else {
        library.directory = directory;
        succeeded = command.step(library, texts);
    }
    lib_free_directory(directory);
    lib_close(library.handle);
    library_place_close(&library.place);
    return succeeded;
}
