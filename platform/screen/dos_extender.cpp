/*
 * Turns a program's video interrupt and palette port writes into calls on the emulated VGA state.
 */
#include "dos_extender.h"

#include "vga.h"

extern "C" int32_t real_mode_interrupt(uint8_t number, RealModeRegisters* registers, uint32_t, ...) {
    // The function is in AH and the mode in AL: eax 0x0013 gives function 0 and mode 13h.
    uint8_t function = static_cast<uint8_t>(registers->eax >> 8);
    uint8_t argument = static_cast<uint8_t>(registers->eax);
    bool known_mode = argument == VIDEO_MODE_TEXT || argument == VIDEO_MODE_GRAPHICS;
    if (number != VIDEO_INTERRUPT || function != 0x00 || !known_mode)
        return static_cast<int32_t>(0xFFFF0000u | HOST_UNSUPPORTED_FUNCTION);
    vga_set_mode(argument);
    return 0;
}

// The unsigned subtraction may wrap, and A0000h less this base wraps back to vga_memory().
extern "C" uintptr_t linear_data_base(void) {
    // Chosen so that linear address A0000h lands on the video memory.
    return VGA_FRAME_BUFFER_LINEAR - reinterpret_cast<uintptr_t>(vga_memory());
}

extern "C" void port_write(uint16_t port, uint8_t value) {
    if (port == VGA_DAC_WRITE_INDEX)
        vga_dac_write_index(value);
    else if (port == VGA_DAC_DATA)
        vga_dac_write_data(value);
}
