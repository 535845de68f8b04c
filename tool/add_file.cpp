// Adding a file to a library: the -a command, and -u, which replaces the
// member of the file's name.
#include "commands.h"
#include "console_services.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "library_writer.h"

namespace {

// Adds the file, in place of the first member of its name when `replacing`.
// *unstated (unless NULL) tells a file refused because it says it is empty
// but gives bytes.
int store_file(const OpenLibrary* library, const char* file_name, bool replacing, bool* unstated = nullptr) {
    if (unstated) *unstated = false;
    char member_name[LIB_NAME_SIZE];
    layout_member_name(file_name, member_name);
    FileFacts facts;
    ServiceResult opened = file_open_regular(file_name, FILE_MODE_READ, &facts);
    if (opened < 0) return ADD_CANNOT_OPEN;
    uint16_t added = service_handle(opened);
    // The library itself would be read while it is replaced, a member
    // without a name could never be reached again, and a file that says it
    // is empty but gives bytes would be stored empty.
    bool storable = !file_facts_same(facts, library->file) && member_name[0] != '\0';
    int length_holds = storable ? output_length_holds(added, facts.length) : 1;
    if (unstated) *unstated = length_holds == 0;
    storable = storable && length_holds == 1;
    const LibEntry* replaced = replacing ? directory_find_exact(library->directory, member_name) : nullptr;
    int placement = storable ? layout_add_placement(library->handle, &library->trailer) : -1;
    LibRebuild rebuild;
    bool done = facts.length >= 0 && placement >= 0 &&
                layout_plan_replace(&library->trailer, library->directory, replaced, file_name,
                                 static_cast<uint32_t>(facts.length), placement, &rebuild) &&
                output_library(library, added, &rebuild);
    file_close(added);
    return done ? ADD_DONE : ADD_FAILED;
}

}  // namespace

int library_add_file(const OpenLibrary* library, [[maybe_unused]] const char* library_name, const char* file_name) {
    return store_file(library, file_name, false);
}

int library_update_file(const OpenLibrary* library, [[maybe_unused]] const char* library_name, const char* file_name) {
    return store_file(library, file_name, true);
}

bool add_step(const OpenLibrary& library, const CommandTexts& texts) {
    bool unstated;
    int outcome = store_file(&library, texts.value, false, &unstated);
    if (unstated) warn_of_unstated_length(texts.value);
    switch (outcome) {
        case ADD_DONE: {
            char member_name[LIB_NAME_SIZE];
            layout_member_name(texts.value, member_name);
            if (directory_find_exact(library.directory, member_name))
                warn_of_shared_name(texts, member_name, NAME_ADDED_BEHIND);
            say_file(texts.value, " correctly added.\n\r");
            return true;
        }
        case ADD_CANNOT_OPEN:
            say_file(texts.value, " can NOT be opened.\n\r");
            return false;
        default:
            say_file(texts.value, " can NOT be added.\n\r");
            return false;
    }
}

bool update_step(const OpenLibrary& library, const CommandTexts& texts) {
    bool unstated;
    int outcome = store_file(&library, texts.value, true, &unstated);
    if (unstated) warn_of_unstated_length(texts.value);
    switch (outcome) {
        case ADD_DONE: {
            char member_name[LIB_NAME_SIZE];
            layout_member_name(texts.value, member_name);
            const LibEntry* replaced = directory_find_exact(library.directory, member_name);
            if (replaced && directory_find_exact(replaced->next, member_name))
                warn_of_shared_name(texts, member_name, NAME_UPDATED_FIRST);
            say_file(texts.value, " correctly updated.\n\r");
            return true;
        }
        case ADD_CANNOT_OPEN:
            say_file(texts.value, " can NOT be opened.\n\r");
            return false;
        default:
            say_file(texts.value, " can NOT be updated.\n\r");
            return false;
    }
}
