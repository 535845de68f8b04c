// Adding a file to a library: the -a command.
#include "commands.h"
#include "library_layout.h"
#include "library_writer.h"

int lib_add_file(const OpenLibrary* library, [[maybe_unused]] const char* library_name, const char* file_name) {
    FileFacts facts;
    ServiceResult opened = file_open_regular(file_name, FILE_MODE_READ, &facts);
    if (opened < 0) return ADD_CANNOT_OPEN;
    uint16_t added = service_handle(opened);
    int placement = lib_add_placement(library->handle, &library->trailer);
    LibRebuild rebuild;
    bool done = facts.length >= 0 && placement >= 0 &&
                lib_plan_add(&library->trailer, library->directory, file_name, static_cast<uint32_t>(facts.length),
                             placement, &rebuild) &&
                output_library(library, added, &rebuild);
    file_close(added);
    return done ? ADD_DONE : ADD_FAILED;
}

void add_step(const OpenLibrary& library, const CommandTexts& texts) {
    switch (lib_add_file(&library, texts.library_name, texts.value)) {
        case ADD_DONE:
            return say_file(texts.value, " correctly added.\n\r");
        case ADD_CANNOT_OPEN:
            return say_file(texts.value, " can NOT be opened.\n\r");
        default:
            return say_file(texts.value, " can NOT be added.\n\r");
    }
}
