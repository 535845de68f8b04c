/*
 * Keeps each thread's last failure reason and turns system error numbers into reasons and reasons
 * into text. Translating a failure does not record it: only reader_fail writes the value that
 * lib_last_error reads.
 */
#include "reader_error.h"

#include <errno.h>

#include "file_services.h"

inline namespace bindle_internal {
namespace {

// One reason per thread, as errno: threads that share a handle never see
// each other's failures.
thread_local LibError last_error = LIB_ERROR_NONE;

// Indexed by LibError.
const char* const error_texts[] = {
    "no error",
    "no such file",
    "permission denied",
    "not a regular file",
    "not a library",
    "damaged library",
    "library without members",
    "no such member",
    "member outside the file",
    "read error",
    "out of memory",
    "invalid argument",
    "file too large",
    "cannot open the file",
    "member without bytes",
    "cannot map the member",
};

}  // namespace

// Returns its argument so that a failing path can record and return the reason in one statement.
LibError reader_fail(LibError error) {
    last_error = error;
    return error;
}

LibError reader_error_of(ServiceResult failure) {
    switch (service_error(failure)) {
    case ENOENT:
    // A path component that is not a directory means the named file cannot exist either.
    case ENOTDIR:
        return LIB_ERROR_NO_FILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return LIB_ERROR_ACCESS;
    case FILE_NOT_REGULAR:
    case EISDIR:
        return LIB_ERROR_NOT_REGULAR;
    case EOVERFLOW:
    case EFBIG:
        return LIB_ERROR_TOO_LARGE;
    case ENOMEM:
        return LIB_ERROR_MEMORY;
    case EIO:
        return LIB_ERROR_READ;
    // Unlisted error numbers, EMFILE for example, become the general open failure.
    default:
        return LIB_ERROR_OPEN;
    }
}

}  // namespace bindle_internal

extern "C" LibError lib_last_error(void) { return last_error; }

extern "C" const char* lib_error_text(LibError error) {
    // As unsigned, a negative value becomes huge, so the single bound check below rejects it too:
    // with 16 texts, both -1 and 16 give "unknown error".
    unsigned index = static_cast<unsigned>(error);
    return index < sizeof error_texts / sizeof error_texts[0] ? error_texts[index] : "unknown error";
}
