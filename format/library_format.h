/* The layout of a library file.
 *
 * A library is the members' data followed by a trailer, and every position
 * in it is counted back from the end of the file, so any bytes may stand in
 * front of the members. All integers are unsigned and little-endian.
 *
 *   trailer, from its first byte:
 *     entry_count     u16
 *     records         LIB_RECORD_SIZE bytes each, in directory order
 *     trailer_length  u32, the whole trailer: 21 * entry_count + 10
 *     magic           "DATA"
 *   record:
 *     name            13 bytes: 1 to 12 characters and a NUL; the bytes
 *                     behind the NUL mean nothing
 *     end_offset      u32: bytes from the member's first byte to the end of
 *                     the file
 *     size            u32: the member's length
 */
#ifndef BINDLE_FORMAT_LIBRARY_FORMAT_H
#define BINDLE_FORMAT_LIBRARY_FORMAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LIB_MAGIC "DATA"

enum {
    LIB_MAGIC_SIZE = 4,
    LIB_NAME_SIZE = 13,
    LIB_NAME_LONGEST = 12,
    LIB_RECORD_SIZE = 21,
    LIB_RECORD_END_OFFSET = 13, /* of end_offset within a record */
    LIB_RECORD_SIZE_FIELD = 17, /* of size within a record */
    LIB_COUNT_SIZE = 2,
    LIB_TRAILER_TAIL = 8,   /* trailer_length and magic, at the very end */
    LIB_TRAILER_FIXED = 10, /* entry_count, trailer_length and magic */
    LIB_ENTRIES_MOST = 65535
};

/* A library is reached by seeking back from its end by a signed 32-bit
 * distance, so it must be shorter than 2^31 bytes. */
#define LIB_LENGTH_LIMIT 0x80000000u

/* The trailer_length of a library with count members. */
static inline uint32_t lib_trailer_length(uint32_t count) { return LIB_RECORD_SIZE * count + LIB_TRAILER_FIXED; }

static inline uint32_t lib_get_u16(const uint8_t* bytes) { return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8; }

static inline uint32_t lib_get_u32(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

static inline void lib_put_u16(uint8_t* bytes, uint32_t value) {
    bytes[0] = (uint8_t)value;
    bytes[1] = (uint8_t)(value >> 8);
}

static inline void lib_put_u32(uint8_t* bytes, uint32_t value) {
    bytes[0] = (uint8_t)value;
    bytes[1] = (uint8_t)(value >> 8);
    bytes[2] = (uint8_t)(value >> 16);
    bytes[3] = (uint8_t)(value >> 24);
}

/* Lays out one directory record: the 13 name bytes as given, then
 * end_offset and size. */
static inline void lib_put_record(uint8_t* record, const char name[LIB_NAME_SIZE], uint32_t end_offset,
                                  uint32_t size) {
    for (int i = 0; i < LIB_NAME_SIZE; ++i) record[i] = (uint8_t)name[i];
    lib_put_u32(record + LIB_RECORD_END_OFFSET, end_offset);
    lib_put_u32(record + LIB_RECORD_SIZE_FIELD, size);
}

/* Lays out the end of a trailer, trailer_length and magic, for count
 * members. */
static inline void lib_put_trailer_tail(uint8_t* tail, uint32_t count) {
    lib_put_u32(tail, lib_trailer_length(count));
    for (int i = 0; i < LIB_MAGIC_SIZE; ++i) tail[4 + i] = (uint8_t)LIB_MAGIC[i];
}

#ifdef __cplusplus
}
#endif

#endif
