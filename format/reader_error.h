/* The reason of the calling thread's last failed reader call.
 *
 * Every failing path of a reader call notes its reason here (a successful
 * call notes nothing), and lib_last_error gives it back. */
#ifndef BINDLE_FORMAT_READER_ERROR_H
#define BINDLE_FORMAT_READER_ERROR_H

#include "library_reader.h"
#include "service_result.h"

inline namespace bindle_internal {

/* Notes the reason for this thread and gives it back. */
LibError reader_fail(LibError error);

/* The reason that a failed service result stands for: what its error
 * number says of opening or reading a file. */
LibError reader_error_of(ServiceResult failure);

}  // namespace bindle_internal

#endif
