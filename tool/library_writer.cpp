#include "library_writer.h"

#include "memory_services.h"
#include "text_helpers.h"

namespace {

// A library is flushed to the disk before it takes the old one's place.
// Starting the disk writes every few MiB while it is written lets them run
// alongside the copying, so the flush at the end finds little left to do.
const uint32_t writeback_step = 8u << 20;

void note_written(SafeOutput* output, uint32_t count) {
    if (output->kind == OUTPUT_MEMBER) return;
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
    // The count is cleared before the write, so a call after a failed one finds nothing gathered
    // and returns true; callers must stop at the first false.
    uint32_t count = output->gathered;
    output->gathered = 0;
    return count == 0 || write_exactly(output, output->gather, count);
}

// Writes the gathered bytes and gives the buffer back: nothing more is
// written into an output that is being committed.
bool end_gathering(SafeOutput* output) {
    bool written = write_gathered(output);
    mem_free(output->gather);
    output->gather = nullptr;
    return written;
}

// Copies from file to file, a writeback step at a time.
bool copy_straight(SafeOutput* output, uint16_t source, uint32_t count) {
    while (count > 0) {
        // With nothing unstarted, 20 MiB goes out as 8, 8 and 4 MiB: the first two each start a
        // writeback and the last leaves 4 MiB counted.
        uint32_t chunk = count < writeback_step ? count : writeback_step;
        if (file_copy(output->file.handle, source, chunk) != static_cast<ServiceResult>(chunk)) return false;
        note_written(output, chunk);
        count -= chunk;
    }
    return true;
}

// The bytes in front of a shared block that no record covers.
const uint8_t zeros[LIB_SHARE_BLOCK] = {};

// Where a handle stands, or -1 when that cannot be told.
int64_t position_of(uint16_t handle) {
    ServiceResult position = file_seek(handle, 0, SEEK_FROM_CURRENT);
    return position < 0 ? -1 : position;
}

// Copies count bytes from the source's position as output_copy does, but
// lets the output share the whole blocks in the middle where both stand at
// the same place within a block and the file system allows it; only the
// bytes around them are copied.
bool copy_sharing(SafeOutput* output, uint16_t source, uint32_t count) {
    if (!write_gathered(output)) return false;
    int64_t from = position_of(source), to = position_of(output->file.handle);
    if (from < 0 || to < 0) return false;
    uint32_t head = static_cast<uint32_t>((FILE_SHARE_BLOCK - from % FILE_SHARE_BLOCK) % FILE_SHARE_BLOCK);
    if ((from - to) % FILE_SHARE_BLOCK != 0 || count < head + FILE_SHARE_BLOCK) return copy_straight(output, source, count);
    uint32_t middle = (count - head) / FILE_SHARE_BLOCK * FILE_SHARE_BLOCK;
    ServiceResult shared = file_share(output->file.handle, static_cast<uint32_t>(to + head), source,
                                      static_cast<uint32_t>(from + head), middle);
    if (shared < 0) return false;
    if (shared == 0) return copy_straight(output, source, count);
    uint32_t tail = count - head - middle;
    return copy_straight(output, source, head) &&
           file_seek(source, static_cast<int32_t>(from + head + middle), SEEK_FROM_START) >= 0 &&
           file_seek(output->file.handle, static_cast<int32_t>(to + head + middle), SEEK_FROM_START) >= 0 &&
           copy_straight(output, source, tail);
}

// Keeps as data every unused run of the plan that holds anything but zero
// bytes: only the zero bytes of earlier shared placements are left out.
// false when one cannot be read.
bool keep_unless_zero(LibHandle library, LibRebuild* rebuild) {
    uint8_t bytes[LIB_SHARE_BLOCK];
    for (int i = 0; i < rebuild->piece_count; ++i) {
        LibPiece& piece = rebuild->pieces[i];
        if (!piece.unused) continue;
        if (file_seek(library, static_cast<int32_t>(piece.position), SEEK_FROM_START) < 0 ||
            file_read(library, bytes, piece.length) != static_cast<ServiceResult>(piece.length))
            return false;
        for (uint32_t at = 0; at < piece.length && piece.unused; ++at) piece.unused = bytes[at] == 0;
    }
    return true;
}

// Places a rebuilt library: with gaps where they let blocks be shared and
// the file system shares them, else back to back. Whether it does is asked
// with the first large piece that the shared placement moves, put where the
// placement puts it, so the question itself writes nothing out of place.
// Where no large piece moves there is nothing to share that the plain
// layout would not share too, and the plain layout is taken. false when
// asking failed for another reason.
bool place_rebuild(SafeOutput* output, LibHandle library, uint16_t added, LibRebuild* rebuild) {
    if (!keep_unless_zero(library, rebuild)) return false;
    if (!layout_rebuild_place(rebuild, LIB_PLACE_SHARED)) return true;
    int first = layout_rebuild_first_moved(rebuild);
    if (first < 0) {
        layout_rebuild_place(rebuild, LIB_PLACE_BACK_TO_BACK);
        return true;
    }
    const LibPiece& piece = rebuild->pieces[first];
    uint32_t into_block = (FILE_SHARE_BLOCK - piece.position % FILE_SHARE_BLOCK) % FILE_SHARE_BLOCK;
    ServiceResult shared = file_share(output->file.handle, piece.destination + into_block,
                                      piece.from_added ? added : library, piece.position + into_block, FILE_SHARE_BLOCK);
    if (shared == 0) layout_rebuild_place(rebuild, LIB_PLACE_BACK_TO_BACK);
    return shared >= 0;
}

bool begin_output(SafeOutput* output, uint16_t directory, const char* target, int kind, bool unnamed_only) {
    output->kind = kind;
    output->gathered = 0;
    output->unstarted = 0;
    output->file.handle = 0;
    output->gather = nullptr;
    if (text_length(target) >= sizeof output->target) return false;
    text_copy(output->target, target);
    // A member file, or a library that replaces nothing, has no readers to
    // hide from until it has its name, so it is made with the mode it keeps:
    // no later call to set it.
    uint32_t final_mode = kind != OUTPUT_LIBRARY ? 0666 : 0;
    if ((unnamed_only ? temporary_create_unnamed(&output->file, directory, final_mode)
                      : temporary_create(&output->file, directory, final_mode)) < 0)
        return false;
    if (kind != OUTPUT_MEMBER) output->gather = static_cast<uint8_t*>(mem_alloc(OUTPUT_GATHER_SIZE));
    return true;
}

}  // namespace

bool output_begin(SafeOutput* output, uint16_t directory, const char* target, int kind) {
    return begin_output(output, directory, target, kind, false);
}

bool output_begin_unnamed(SafeOutput* output, uint16_t directory, const char* target, int kind) {
    return begin_output(output, directory, target, kind, true);
}

bool output_write(SafeOutput* output, const void* bytes, uint32_t count) {
    if (count == 0) return true;  // an empty member's file: nothing to write
    if (output->gather && output->gathered + count <= OUTPUT_GATHER_SIZE) {
        mem_copy(output->gather + output->gathered, bytes, count);
        output->gathered += count;
        return true;
    }
    return write_gathered(output) && write_exactly(output, bytes, count);
}

bool output_copy(SafeOutput* output, uint16_t source, uint32_t count) {
    if (count > OUTPUT_GATHER_MOST || !output->gather)
        return write_gathered(output) && copy_straight(output, source, count);
    if (output->gathered + count > OUTPUT_GATHER_SIZE && !write_gathered(output)) return false;
    if (file_read(source, output->gather + output->gathered, count) != static_cast<ServiceResult>(count)) return false;
    output->gathered += count;
    return true;
}

bool output_copy_at(SafeOutput* output, uint16_t source, uint32_t position, uint32_t count) {
    if (count > OUTPUT_GATHER_MOST || !output->gather)
        return file_seek(source, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
               output_copy(output, source, count);
    if (output->gathered + count > OUTPUT_GATHER_SIZE && !write_gathered(output)) return false;
    if (file_read_at(source, output->gather + output->gathered, count, position) != static_cast<ServiceResult>(count))
        return false;
    output->gathered += count;
    return true;
}

bool output_rebuild(SafeOutput* output, LibHandle library, uint16_t added, LibRebuild* rebuild) {
    if (!place_rebuild(output, library, added, rebuild)) return false;
    for (int i = 0; i < rebuild->piece_count; ++i) {
        const LibPiece& piece = rebuild->pieces[i];
        if (piece.left_out) continue;
        uint16_t source = piece.from_added ? added : library;
        if (!output_write(output, zeros, piece.gap) ||
            file_seek(source, static_cast<int32_t>(piece.position), SEEK_FROM_START) < 0 ||
            !(piece.length >= LIB_SHARE_LEAST ? copy_sharing(output, source, piece.length)
                                              : output_copy(output, source, piece.length)))
            return false;
    }
    uint32_t length = layout_rebuild_trailer(rebuild);
    return output_write(output, rebuild->trailer.bytes, length);
}

bool output_store(SafeOutput* output, uint16_t source, uint32_t count, uint32_t* position, bool may_align) {
    if (count < LIB_SHARE_LEAST) return output_copy(output, source, count);
    uint32_t gap = may_align ? layout_share_gap(0, *position, count) : 0;
    if (gap == 0) return copy_sharing(output, source, count);
    // Whether the first block lands shared where the gap would put it; where
    // it does not, the bytes follow the others with no gap, copied.
    ServiceResult shared = file_share(output->file.handle, *position + gap, source, 0, FILE_SHARE_BLOCK);
    if (shared < 0) return false;
    if (shared == 0) return write_gathered(output) && copy_straight(output, source, count);
    *position += gap;
    return output_write(output, zeros, gap) && copy_sharing(output, source, count);
}

int output_length_holds(uint16_t source, ServiceResult stated_length) {
    if (stated_length != 0) return 1;
    uint8_t byte;
    ServiceResult got = file_read_at(source, &byte, 1, 0);
    return got < 0 ? -1 : got == 0 ? 1 : 0;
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
    layout_rebuild_free(rebuild);
    return done;
}

bool output_commit(SafeOutput* output, const FileFacts* like, uint16_t like_handle) {
    if (!end_gathering(output)) {
        output_abandon(output);
        return false;
    }
    int how = TEMPORARY_CLOSE | (output->kind != OUTPUT_MEMBER ? TEMPORARY_DURABLE | TEMPORARY_SAME_FILE : 0);
    TemporaryTarget target{output->target, like, like_handle};
    return temporary_commit(&output->file, &target, how) >= 0;
}

int output_commit_if_free(SafeOutput* output) {
    if (!end_gathering(output)) {
        output_abandon(output);
        return OUTPUT_FAILED;
    }
    TemporaryTarget target{output->target, nullptr, 0};
    ServiceResult committed = temporary_commit(&output->file, &target, TEMPORARY_CLOSE | TEMPORARY_ONLY_FREE);
    if (committed >= 0) return OUTPUT_PLACED;
    return service_error(committed) == TEMPORARY_NAME_TAKEN ? OUTPUT_TAKEN : OUTPUT_FAILED;
}

void output_abandon(SafeOutput* output) {
    output->gathered = 0;
    mem_free(output->gather);
    output->gather = nullptr;
    temporary_discard(&output->file);
}
