// Adding a file at the top of a library: the -a command.
#include "commands.h"
#include "console_services.h"
#include "file_services.h"
#include "library_operations.h"
#include "library_writer.h"

namespace {

// Writes the new library: the added data, the old data, the old records
// with end_offset moved by the growth behind each block, the new record.
bool write_added(SafeOutput* output, LibHandle library, const LibEntry* directory, uint16_t added,
                 uint32_t added_size, const char* file_name) {
    uint32_t length, trailer_length;
    if (!read_trailer_tail(library, &length, &trailer_length)) return false;
    uint32_t count = 0;
    for (const LibEntry* entry = directory; entry; entry = entry->next) ++count;
    uint32_t old_data = length - trailer_length;
    uint64_t new_length = static_cast<uint64_t>(added_size) + old_data + lib_trailer_length(count + 1);
    TrailerBuffer trailer;
    bool written = count + 1 <= LIB_ENTRIES_MOST && new_length < LIB_LENGTH_LIMIT && trailer_begin(&trailer, count + 1);
    if (written) {
        // An old block at position p moves to added_size + p.
        for (const LibEntry* entry = directory; entry; entry = entry->next)
            trailer_add(&trailer, entry->name,
                        static_cast<uint32_t>(new_length - added_size - (length - entry->end_offset)), entry->size);
        char name[LIB_NAME_SIZE];
        member_name_from_path(file_name, name);
        trailer_add(&trailer, name, static_cast<uint32_t>(new_length), added_size);
        written = output_copy(output, added, added_size) && file_seek(library, 0, SEEK_FROM_START) >= 0 &&
                  output_copy(output, library, old_data);
        if (written)
            written = output_trailer(output, &trailer);
        else
            trailer_free(&trailer);
    }
    return written;
}

}  // namespace

int lib_add_file(LibHandle* library, const LibEntry* directory, const char* library_name, const char* file_name) {
    FileFacts facts;
    ServiceResult opened = file_open_facts(file_name, FILE_MODE_READ, &facts);
    if (opened < 0) return ADD_CANNOT_OPEN;
    uint16_t added = service_handle(opened);
    SafeOutput output;
    bool done = facts.length >= 0 && output_begin(&output, library_name, OUTPUT_LIBRARY, 0);
    if (done) {
        if (write_added(&output, *library, directory, added, static_cast<uint32_t>(facts.length), file_name)) {
            done = output_commit(&output, *library);
        } else {
            output_abandon(&output);
            done = false;
        }
    }
    file_close(added);
    if (!done) return ADD_FAILED;
    lib_close(*library);
    *library = output.handle;
    return ADD_DONE;
}

LibHandle add_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts) {
    const char* outcome;
    switch (lib_add_file(&library, directory, texts.library_name, texts.value)) {
        case ADD_DONE:
            outcome = " correctly added.\n\r";
            break;
        case ADD_CANNOT_OPEN:
            outcome = " can NOT be opened.\n\r";
            break;
        default:
            outcome = " can NOT be added.\n\r";
    }
    print_text("File ");
    print_text(texts.value);
    print_text(outcome);
    return library;
}
