// Deleting a member: the -d command.
#include "commands.h"
#include "console_services.h"
#include "file_services.h"
#include "library_operations.h"
#include "library_writer.h"

namespace {

struct Block {
    uint32_t position;
    uint32_t size;
};

Block block_of(const LibEntry* entry, uint32_t length) { return {length - entry->end_offset, entry->size}; }

bool overlap(Block a, Block b) {
    return a.size > 0 && b.size > 0 && a.position < b.position + b.size && b.position < a.position + a.size;
}

// Where a block lands once the deleted bytes are gone: in front of them it
// stays, behind them it moves up; an empty block inside them (which holds
// nothing) lands where they began.
uint32_t new_position(Block block, Block deleted) {
    if (block.position < deleted.position) return block.position;
    if (block.position >= deleted.position + deleted.size) return block.position - deleted.size;
    return deleted.position;
}

bool write_without(SafeOutput* output, LibHandle library, const LibEntry* directory, const LibEntry* deleted) {
    uint32_t length, trailer_length;
    if (!read_trailer_tail(library, &length, &trailer_length)) return false;
    uint32_t data_end = length - trailer_length;
    Block gone = block_of(deleted, length);

    uint32_t count = 0;
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        // Data that other members share with the deleted one cannot go.
        if (entry != deleted && overlap(block_of(entry, length), gone)) return false;
        ++count;
    }
    uint32_t new_length = data_end - gone.size + lib_trailer_length(count - 1);
    TrailerBuffer trailer;
    if (!trailer_begin(&trailer, count - 1)) return false;
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        if (entry != deleted)
            trailer_add(&trailer, entry->name, new_length - new_position(block_of(entry, length), gone), entry->size);
    if (file_seek(library, 0, SEEK_FROM_START) < 0 || !output_copy(output, library, gone.position) ||
        file_seek(library, static_cast<int32_t>(gone.position + gone.size), SEEK_FROM_START) < 0 ||
        !output_copy(output, library, data_end - gone.position - gone.size)) {
        trailer_free(&trailer);
        return false;
    }
    return output_trailer(output, &trailer);
}

}  // namespace

LibHandle lib_delete_file(LibHandle library, const char* library_name, const LibEntry* directory,
                          const char* member_name) {
    const LibEntry* deleted = find_member(directory, member_name);
    SafeOutput output;
    if (!deleted || !output_begin(&output, library_name, OUTPUT_LIBRARY, 0)) return 0;
    if (!write_without(&output, library, directory, deleted)) {
        output_abandon(&output);
        return 0;
    }
    if (!output_commit(&output, library)) return 0;
    lib_close(library);
    return output.handle;
}

LibHandle delete_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts) {
    LibHandle rebuilt = lib_delete_file(library, texts.library_name, directory, texts.value);
    print_text("File ");
    print_text(texts.value);
    print_text(rebuilt ? " correctly deleted.\n\r" : " can NOT be deleted.\n\r");
    return rebuilt ? rebuilt : library;
}
