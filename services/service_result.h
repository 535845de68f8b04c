// The one result type of the system services.
//
// A service returns a signed 32-bit value. On success its high 16 bits are 0
// and it carries a handle in its low 16 bits, or it is a byte count, position
// or length below 2 GiB. On failure the high 16 bits are FFFF hex and the low
// 16 bits hold the system's error number, so every failure is negative.
#ifndef BINDLE_SERVICES_SERVICE_RESULT_H
#define BINDLE_SERVICES_SERVICE_RESULT_H

#include <stdint.h>

typedef int32_t ServiceResult;

// A failure carrying the error number (errno); 0 is taken as EIO, since a
// failure must never look like success.
static inline ServiceResult service_failure(int error_number) {
    uint32_t code = error_number == 0 ? 5u /* EIO */ : (uint32_t)error_number & 0xFFFFu;
    return (ServiceResult)(0xFFFF0000u | code);
}

// The handle of a successful file_open or file_create.
static inline uint16_t service_handle(ServiceResult result) { return (uint16_t)(result & 0xFFFF); }

// The error number of a failure.
static inline int service_error(ServiceResult result) { return (int)(result & 0xFFFF); }

#endif
