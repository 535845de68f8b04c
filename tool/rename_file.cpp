// Renaming a member in place: the -r command.
#include "commands.h"
#include "console_services.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "text_helpers.h"

namespace {

// Writes a record at its position; true when all 21 bytes went out.
bool write_record(LibHandle library, uint32_t position, const uint8_t* record) {
    return file_seek(library, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
           file_write(library, record, LIB_RECORD_SIZE) == LIB_RECORD_SIZE;
}

// Warns when the renamed member now shares its name with another: readers
// find whichever record comes first. A name that stays as it was is no news.
void warn_of_taken_name(const OpenLibrary& library, const CommandTexts& texts) {
    const LibEntry* renamed = directory_find_prefix(library.directory, texts.value, nullptr);
    if (!renamed || text_compare(renamed->name, texts.new_name) == 0) return;
    const LibEntry* other = directory_find_exact(library.directory, texts.new_name);
    if (!other) return;
    bool ahead = directory_find_exact(renamed->next, texts.new_name) == other;
    warn_of_shared_name(texts, texts.new_name, ahead ? NAME_RENAMED_AHEAD : NAME_RENAMED_BEHIND);
}

}  // namespace

int library_rename_file(const OpenLibrary* library, const char* old_name, const char* new_name) {
    uint32_t index;
    const LibEntry* entry = directory_find_prefix(library->directory, old_name, &index);
    if (!entry) return RENAME_NOT_FOUND;
    uint8_t record[LIB_RECORD_SIZE], renamed[LIB_RECORD_SIZE];
    layout_record_of(entry, record);
    layout_record_of(entry, renamed);
    layout_rename_record(renamed, new_name);
    uint32_t position = layout_record_position(&library->trailer, index);
    if (write_record(library->handle, position, renamed) && file_flush(library->handle) >= 0) return RENAME_DONE;
    // Put the record back as it was, so that a failed write changes nothing.
    write_record(library->handle, position, record);
    file_flush(library->handle);
    return RENAME_FAILED;
}

bool rename_step(const OpenLibrary& library, const CommandTexts& texts) {
    switch (library_rename_file(&library, texts.value, texts.new_name)) {
        case RENAME_DONE:
            warn_of_taken_name(library, texts);
            say_file(texts.value, " correctly renamed in ");
            print_name(texts.new_name);
            print_text(".\n\r");
            return true;
        case RENAME_NOT_FOUND:
            say_file(texts.value, " is NOT in the library.\n\r");
            return false;
        default:
            say_file(texts.value, " can NOT be renamed.\n\r");
            return false;
    }
}
