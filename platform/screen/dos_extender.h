/* What the DOS extender gives a program besides start and end: the linear
 * address of its data space, real-mode interrupt calls and the I/O ports.
 *
 * The stand-in serves the video BIOS (interrupt 10h) and the VGA DAC ports,
 * which is all the programs call, and refuses everything else as a host
 * would refuse an unsupported call. */
#ifndef BINDLE_PLATFORM_DOS_EXTENDER_H
#define BINDLE_PLATFORM_DOS_EXTENDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The registers of a real-mode call, laid out as the real-mode call
 * structure of DPMI 0.9 (50 bytes). */
#pragma pack(push, 1)
typedef struct RealModeRegisters {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
} RealModeRegisters;
#pragma pack(pop)

enum {
    HOST_UNSUPPORTED_FUNCTION = 0x8001, /* the host's code for a call it does not serve */
    VIDEO_INTERRUPT = 0x10,
    VIDEO_MODE_TEXT = 0x03,     /* 80 x 25 text */
    VIDEO_MODE_GRAPHICS = 0x13, /* 320 x 200, 256 colours */
    VGA_DAC_WRITE_INDEX = 0x3C8,
    VGA_DAC_DATA = 0x3C9
};

#define VGA_FRAME_BUFFER_LINEAR 0xA0000u

/* Runs a real-mode interrupt with the registers in the record, which holds
 * the registers the interrupt left afterwards. word_count 16-bit words for
 * the real-mode stack follow it (the programs pass none). Returns 0, or the
 * host's error code sign-extended (negative) when the call is not served. */
int32_t real_mode_interrupt(uint8_t number, RealModeRegisters* registers, uint32_t word_count, ...);

/* The linear address at which the program's data space begins: a linear
 * address less this is the address in the program's own space. */
uintptr_t linear_data_base(void);

/* Writes a byte to an I/O port. */
void port_write(uint16_t port, uint8_t value);

#ifdef __cplusplus
}
#endif

#endif
