#include "library_writer.h"

#include <errno.h>

#include "file_services.h"
#include "text_helpers.h"

namespace {

const char temporary_template[] = "DATAXXXXXX";

// The temporary name: the target's directory, then the template.
bool temporary_name_for(const char* target, char* name) {
    const char* slash = text_find_char(target, '/');
    const char* directory_end = target;
    for (; slash; slash = text_find_char(slash + 1, '/')) directory_end = slash + 1;
    size_t directory_length = static_cast<size_t>(directory_end - target);
    if (directory_length + sizeof temporary_template > PATH_MAX) return false;
    mem_copy(name, target, directory_length);
    text_copy(name + directory_length, temporary_template);
    return true;
}

bool start_temporary(SafeOutput* output) {
    if (!temporary_name_for(output->target, output->temporary)) return false;
    ServiceResult created = make_temp_file(output->temporary);
    if (created < 0) return false;
    output->handle = service_handle(created);
    return true;
}

// An existing target may be replaced only if it can be opened for reading
// and writing, which a directory or a protected file cannot, and is not the
// file open as never_over. A name that leads to no file (none, or a
// dangling link) may be written.
bool replaceable(const char* target, uint16_t never_over) {
    ServiceResult opened = file_open(target, FILE_MODE_READ_WRITE);
    if (opened < 0) return service_error(opened) == ENOENT;
    bool other = never_over == 0 || file_same(service_handle(opened), never_over) == 0;
    file_close(service_handle(opened));
    return other;
}

// A library is flushed to the disk before it takes the old one's place.
// Starting the disk writes every few MiB while it is written lets them run
// alongside the copying, so the flush at the end finds little left to do.
const uint32_t writeback_step = 8u << 20;

void note_written(SafeOutput* output, uint32_t count) {
    if (!(output->flags & OUTPUT_LIBRARY)) return;
    output->unstarted += count;
    if (output->unstarted >= writeback_step) {
        file_start_writeback(output->handle);
        output->unstarted = 0;
    }
}

bool write_exactly(SafeOutput* output, const void* bytes, uint32_t count) {
    if (file_write(output->handle, bytes, count) != static_cast<ServiceResult>(count)) return false;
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
        if (file_copy(output->handle, source, chunk) != static_cast<ServiceResult>(chunk)) return false;
        note_written(output, chunk);
        count -= chunk;
    }
    return true;
}

}  // namespace

bool output_begin(SafeOutput* output, const char* target, int flags, uint16_t never_over) {
    output->handle = 0;
    output->direct = false;
    output->flags = flags;
    output->temporary[0] = '\0';
    output->gathered = 0;
    output->unstarted = 0;
    if (flags & OUTPUT_LIBRARY) {
        if (file_resolve_link(target, output->target, sizeof output->target) < 0) return false;
    } else {
        if (text_length(target) >= sizeof output->target) return false;
        text_copy(output->target, target);
    }
    if (flags & OUTPUT_DIRECT_IF_NEW) {
        ServiceResult created = file_create_exclusive(output->target);
        if (created >= 0) {
            output->handle = service_handle(created);
            output->direct = true;
            return true;
        }
        if (service_error(created) != EEXIST) return false;
    }
    return replaceable(output->target, never_over) && start_temporary(output);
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

bool output_commit(SafeOutput* output, uint16_t permissions_from) {
    // A library reaches the disk before its new name does, and the name is
    // flushed too; any other file is put in place just as atomically and
    // left for the system to flush in its time.
    bool durable = (output->flags & OUTPUT_LIBRARY) != 0;
    bool written = write_gathered(output) &&
                   (permissions_from == 0 || file_copy_permissions(output->handle, permissions_from) >= 0) &&
                   (!durable || file_flush(output->handle) >= 0);
    if (written && !durable) {
        written = file_close(output->handle) >= 0;
        output->handle = 0;
    }
    bool placed = written && (output->direct || (durable ? file_replace(output->temporary, output->target)
                                                         : file_move_over(output->temporary, output->target)) >= 0);
    if (!placed) output_abandon(output);
    return placed;
}

void output_abandon(SafeOutput* output) {
    if (output->handle != 0) file_close(output->handle);
    output->handle = 0;
    output->gathered = 0;
    file_delete(output->direct ? output->target : output->temporary);
}

bool trailer_begin(TrailerBuffer* trailer, uint32_t count) {
    trailer->filled = 0;
    trailer->bytes = static_cast<uint8_t*>(mem_alloc(lib_trailer_length(count)));
    return trailer->bytes != nullptr;
}

void trailer_add(TrailerBuffer* trailer, const char name[LIB_NAME_SIZE], uint32_t end_offset, uint32_t size) {
    lib_put_record(trailer->bytes + LIB_COUNT_SIZE + LIB_RECORD_SIZE * trailer->filled, name, end_offset, size);
    ++trailer->filled;
}

bool output_trailer(SafeOutput* output, TrailerBuffer* trailer) {
    uint32_t length = lib_trailer_length(trailer->filled);
    lib_put_u16(trailer->bytes, trailer->filled);
    lib_put_trailer_tail(trailer->bytes + length - LIB_TRAILER_TAIL, trailer->filled);
    bool written = output_write(output, trailer->bytes, length);
    trailer_free(trailer);
    return written;
}

void trailer_free(TrailerBuffer* trailer) {
    mem_free(trailer->bytes);
    trailer->bytes = nullptr;
}

bool read_trailer_tail(LibHandle library, uint32_t* length, uint32_t* trailer_length) {
    uint8_t tail[LIB_TRAILER_TAIL];
    ServiceResult tail_position = file_seek(library, -LIB_TRAILER_TAIL, SEEK_FROM_END);
    if (tail_position < 0 || file_read(library, tail, LIB_TRAILER_TAIL) != LIB_TRAILER_TAIL) return false;
    *length = static_cast<uint32_t>(tail_position) + LIB_TRAILER_TAIL;
    *trailer_length = lib_get_u32(tail);
    return true;
}

const LibEntry* find_member(const LibEntry* directory, const char* name) {
    while (directory && text_compare(directory->name, name) != 0) directory = directory->next;
    return directory;
}

void member_name_from_path(const char* path, char name[LIB_NAME_SIZE]) {
    char base[PATH_NAME_SIZE];
    char extension[PATH_EXTENSION_SIZE];
    split_path(path, nullptr, nullptr, base, extension);
    mem_fill(name, 0, LIB_NAME_SIZE);
    text_append(text_copy(name, base), extension);
}
