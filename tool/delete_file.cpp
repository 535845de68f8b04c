// Deleting a member: the -d command.
#include "commands.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "library_writer.h"

int library_delete_file(const OpenLibrary* library, [[maybe_unused]] const char* library_name,
                        const char* member_name) {
    const LibEntry* deleted = directory_find_exact(library->directory, member_name);
    if (!deleted) return DELETE_NOT_FOUND;
    LibRebuild rebuild;
    bool done = layout_plan_delete(&library->trailer, library->directory, deleted, &rebuild) &&
                output_library(library, 0, &rebuild);
    return done ? DELETE_DONE : DELETE_FAILED;
}

bool delete_step(const OpenLibrary& library, const CommandTexts& texts) {
    bool deleted = library_delete_file(&library, texts.library_name, texts.value) == DELETE_DONE;
    say_file(texts.value, deleted ? " correctly deleted.\n\r" : " can NOT be deleted.\n\r");
    return deleted;
}
