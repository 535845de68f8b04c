#include "library_writer.h"

#include "text_helpers.h"

namespace {

// A library is flushed to the disk before it takes the old one's place.
// Starting the disk writes every few MiB while it is written lets them run
// alongside the copying, so the flush at the end finds little left to do.
const uint32_t writeback_step = 8u << 20;

void note_written(SafeOutput* output, uint32_t count) {
    if (output->kind != OUTPUT_LIBRARY) return;
    output->unstarted += count;
    if (output->unstarted >= writeback_step) {
        file_start_writeback(output->file.handle);
        output->unstarted = 0;
    }
}

bool write_exactly(SafeOutput* output, const void* bytes, uint32_t count) {
    if (file_write(output->file.handle, bytes, count) != static_cast<ServiceResult>(count)) return false;
    note_written(output, count);
    return true;
}

// Writes the gathered bytes; false when not all of them went out.
bool write_gathered(SafeOutput* output) {
    uint32_t count = output->gathered;
    output->gathered = 0;
    return count == 0 || write_exactly(output, output->gather, count);
}

// Copies from file to file, a writeback step at a time.
bool copy_straight(SafeOutput* output, uint16_t source, uint32_t count) {
    while (count > 0) {
        uint32_t chunk = count < writeback_step ? count : writeback_step;
        if (file_copy(output->file.handle, source, chunk) != static_cast<ServiceResult>(chunk)) return false;
        note_written(output, chunk);
        count -= chunk;
    }
    return true;
}

}  // namespace

bool output_begin(SafeOutput* output, uint16_t directory, const char* target, int kind) {
    output->kind = kind;
    output->gathered = 0;
    output->unstarted = 0;
    output->file.handle = 0;
    if (text_length(target) >= sizeof output->target) return false;
    text_copy(output->target, target);
    // A member file has no readers to hide from until it has its name, so
    // it is made with the mode it keeps: no later call to set it.
    uint32_t final_mode = kind == OUTPUT_MEMBER ? 0666 : 0;
    return temporary_create(&output->file, directory, final_mode) >= 0;
}

bool output_write(SafeOutput* output, const void* bytes, uint32_t count) {
    if (output->gathered + count <= OUTPUT_GATHER_SIZE) {
        mem_copy(output->gather + output->gathered, bytes, count);
        output->gathered += count;
        return true;
    }
    return write_gathered(output) && write_exactly(output, bytes, count);
}

bool output_copy(SafeOutput* output, uint16_t source, uint32_t count) {
    if (count > OUTPUT_GATHER_MOST) return write_gathered(output) && copy_straight(output, source, count);
    if (output->gathered + count > OUTPUT_GATHER_SIZE && !write_gathered(output)) return false;
    if (file_read(source, output->gather + output->gathered, count) != static_cast<ServiceResult>(count)) return false;
    output->gathered += count;
    return true;
}

bool output_copy_at(SafeOutput* output, uint16_t source, uint32_t position, uint32_t count) {
    if (count > OUTPUT_GATHER_MOST)
        return file_seek(source, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
               output_copy(output, source, count);
    if (output->gathered + count > OUTPUT_GATHER_SIZE && !write_gathered(output)) return false;
    if (file_read_at(source, output->gather + output->gathered, count, position) != static_cast<ServiceResult>(count))
        return false;
    output->gathered += count;
    return true;
}

bool output_rebuild(SafeOutput* output, LibHandle library, uint16_t added, LibRebuild* rebuild) {
    for (int i = 0; i < rebuild->piece_count; ++i) {
        const LibPiece& piece = rebuild->pieces[i];
        uint16_t source = piece.from_added ? added : library;
        if (file_seek(source, static_cast<int32_t>(piece.position), SEEK_FROM_START) < 0 ||
            !output_copy(output, source, piece.length))
            return false;
    }
    uint32_t length = lib_trailer_finish(&rebuild->trailer);
    return output_write(output, rebuild->trailer.bytes, length);
}

bool output_library(const OpenLibrary* library, uint16_t added, LibRebuild* rebuild) {
    SafeOutput output;
    bool done = output_begin(&output, library->place.directory, library->place.name, OUTPUT_LIBRARY);
    if (done) {
        if (output_rebuild(&output, library->handle, added, rebuild)) {
            done = output_commit(&output, &library->file, library->handle);
        } else {
            output_abandon(&output);
            done = false;
        }
    }
    lib_rebuild_free(rebuild);
    return done;
}

bool output_commit(SafeOutput* output, const FileFacts* like, uint16_t like_handle) {
    if (!write_gathered(output)) {
        output_abandon(output);
        return false;
    }
    int how = TEMPORARY_CLOSE | (output->kind == OUTPUT_LIBRARY ? TEMPORARY_DURABLE | TEMPORARY_SAME_FILE : 0);
    TemporaryTarget target{output->target, like, like_handle};
    return temporary_commit(&output->file, &target, how) >= 0;
}

void output_abandon(SafeOutput* output) {
    output->gathered = 0;
    temporary_discard(&output->file);
}
