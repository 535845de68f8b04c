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
// and writing, which a directory, a dangling link or a protected file cannot.
bool replaceable(const char* target) {
    ServiceResult opened = file_open(target, FILE_MODE_READ_WRITE);
    if (opened < 0) return service_error(opened) == ENOENT;
    file_close(service_handle(opened));
    return true;
}

}  // namespace

bool output_begin(SafeOutput* output, const char* target, int flags) {
    output->handle = 0;
    output->direct = false;
    output->flags = flags;
    output->temporary[0] = '\0';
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
    return replaceable(output->target) && start_temporary(output);
}

bool output_write(SafeOutput* output, const void* bytes, uint32_t count) {
    return file_write(output->handle, bytes, count) == static_cast<ServiceResult>(count);
}

bool output_copy(SafeOutput* output, uint16_t source, uint32_t count) {
    return file_copy(output->handle, source, count) == static_cast<ServiceResult>(count);
}

bool output_commit(SafeOutput* output, uint16_t permissions_from) {
    if (output->direct) return true;
    bool durable = (output->flags & OUTPUT_LIBRARY) != 0;
    if ((permissions_from != 0 && file_copy_permissions(output->handle, permissions_from) < 0) ||
        (durable && file_flush(output->handle) < 0) || file_replace(output->temporary, output->target) < 0) {
        output_abandon(output);
        return false;
    }
    return true;
}

void output_abandon(SafeOutput* output) {
    if (output->handle != 0) file_close(output->handle);
    output->handle = 0;
    file_delete(output->direct ? output->target : output->temporary);
}

bool trailer_begin(TrailerBuffer* trailer, uint32_t count) {
    trailer->count = count;
    trailer->filled = 0;
    trailer->bytes = static_cast<uint8_t*>(mem_alloc(lib_trailer_length(count)));
    return trailer->bytes != nullptr;
}

void trailer_add(TrailerBuffer* trailer, const char name[LIB_NAME_SIZE], uint32_t end_offset, uint32_t size) {
    lib_put_record(trailer->bytes + LIB_COUNT_SIZE + LIB_RECORD_SIZE * trailer->filled, name, end_offset, size);
    ++trailer->filled;
}

bool output_trailer(SafeOutput* output, TrailerBuffer* trailer) {
    uint32_t length = lib_trailer_length(trailer->count);
    lib_put_u16(trailer->bytes, trailer->count);
    lib_put_trailer_tail(trailer->bytes + length - LIB_TRAILER_TAIL, trailer->count);
    bool written = output_write(output, trailer->bytes, length);
    trailer_free(trailer);
    return written;
}

void trailer_free(TrailerBuffer* trailer) {
    mem_free(trailer->bytes);
    trailer->bytes = nullptr;
}

void member_name_from_path(const char* path, char name[LIB_NAME_SIZE]) {
    char base[PATH_NAME_SIZE];
    char extension[PATH_EXTENSION_SIZE];
    split_path(path, nullptr, nullptr, base, extension);
    mem_fill(name, 0, LIB_NAME_SIZE);
    text_append(text_copy(name, base), extension);
}
