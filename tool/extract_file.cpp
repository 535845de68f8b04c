// Extracting members into the current directory: the -x command.
#include "commands.h"
#include "console_services.h"
#include "library_index.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "library_trailer.h"
#include "library_writer.h"
#include "text_helpers.h"

namespace {

// A member is written only under a plain name in the current directory.
bool safe_file_name(const char* name) {
    if (name[0] == '\0' || text_compare(name, ".") == 0 || text_compare(name, "..") == 0) return false;
    return !text_find_char(name, '/') && !text_find_char(name, '\\');
}

// What stands under the name may be replaced: nothing, a link (itself, not
// what it leads to), or a regular file that could be written and is not the
// library, which would lose the members stored since the extracted copy was
// made. *like then holds the facts of the file replaced, or is NULL.
bool may_write_over(const char* name, const OpenLibrary* library, FileFacts* existing, const FileFacts** like) {
    *like = nullptr;
    ServiceResult looked = file_name_facts_in(0, name, existing);
    if (looked < 0) return service_error(looked) == ENOENT;
    if (existing->kind == FILE_KIND_LINK) return true;
    if (existing->kind != FILE_KIND_REGULAR || file_facts_same(*existing, library->file)) return false;
    ServiceResult opened = file_open_regular(name, FILE_MODE_READ_WRITE, existing);
    if (opened < 0) return false;
    file_close(service_handle(opened));
    *like = existing;
    return true;
}

// Every member, each name looked up from the head of the directory as a
// single extraction would, so of two members of one name the first is
// written (once) and the second never. A directory whose members claim more
// bytes than the library holds is damaged and writes nothing: its records
// could make a small library fill the disk.
bool extract_all(const OpenLibrary& library) {
    if (!layout_sizes_fit(&library.trailer, library.directory)) {
        print_text("Library corrupted!!\n\r");
        return false;
    }
    LibIndex* index = lib_index_directory(library.directory);
    bool all_written = true;
    for (const LibEntry* entry = library.directory; entry; entry = entry->next) {
        const LibEntry* first =
            index ? lib_index_find(index, entry->name) : directory_find_exact(library.directory, entry->name);
        if (first != entry) continue;  // its name was written with the first of that name
        if (library_extract_entry(&library, entry) != EXTRACT_DONE) {
            say_file(entry->name, " can NOT be extracted.\n\r");
            all_written = false;
        }
    }
    lib_free_index(index);
    if (all_written) print_text("All files extracted.\n\r");
    return all_written;
}

}  // namespace

int library_extract_entry(const OpenLibrary* library, const LibEntry* entry) {
    FileFacts existing;
    const FileFacts* like;
    if (!safe_file_name(entry->name) || !may_write_over(entry->name, library, &existing, &like)) return EXTRACT_FAILED;
    uint32_t position;
    if (trailer_member_position(entry, library->trailer.length, &position) != LIB_ERROR_NONE) return EXTRACT_FAILED;
    SafeOutput output;
    if (!output_begin(&output, 0, entry->name, OUTPUT_MEMBER)) return EXTRACT_FAILED;
    if (!output_copy_at(&output, library->handle, position, entry->size)) {
        output_abandon(&output);
        return EXTRACT_FAILED;
    }
    return output_commit(&output, like) ? EXTRACT_DONE : EXTRACT_FAILED;
}

int library_extract_file(const OpenLibrary* library, const char* member_name) {
    const LibEntry* entry = directory_find_exact(library->directory, member_name);
    return entry ? library_extract_entry(library, entry) : EXTRACT_NOT_FOUND;
}

bool extract_step(const OpenLibrary& library, const CommandTexts& texts) {
    if (texts.value[0] == '*') return extract_all(library);
    switch (library_extract_file(&library, texts.value)) {
        case EXTRACT_DONE:
            say_file(texts.value, " correctly extracted.\n\r");
            return true;
        case EXTRACT_NOT_FOUND:
            say_file(texts.value, " is NOT in library.\n\r");
            return false;
        default:
            say_file(texts.value, " can NOT be extracted.\n\r");
            return false;
    }
}
