// Renaming a member in place: the -r command.
#include "commands.h"
#include "console_services.h"
#include "library_layout.h"
#include "library_lookup.h"

namespace {

// Writes a record at its position; true when all 21 bytes went out.
bool write_record(LibHandle library, uint32_t position, const uint8_t* record) {
    return file_seek(library, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
           file_write(library, record, LIB_RECORD_SIZE) == LIB_RECORD_SIZE;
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
