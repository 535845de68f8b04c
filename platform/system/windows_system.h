// What the Windows side of the platform shares between its two layers: names
// in UTF-16, and the requests to stop the program (Ctrl-C, Ctrl-Break, the
// console closing, the user logging off or the machine shutting down).
//
// The programs' texts are UTF-8; Windows takes names in UTF-16 through its
// W calls, which reach every name a file system holds.
#ifndef BINDLE_PLATFORM_SYSTEM_WINDOWS_SYSTEM_H
#define BINDLE_PLATFORM_SYSTEM_WINDOWS_SYSTEM_H

#include <stddef.h>
#include <wchar.h>

inline namespace bindle_internal {

// The longest name in UTF-16 units that the W calls take here.
enum { WINDOWS_NAME_UNITS = 32768 };

// Converts a UTF-8 text to UTF-16 with its NUL into wide, which holds `units`
// units. false with errno set when the text is not UTF-8 (EILSEQ) or does
// not fit (ENAMETOOLONG).
bool windows_wide_text(const char* text, wchar_t* wide, size_t units);

// Converts a path to UTF-16 for the W calls, as windows_wide_text does; a
// path whose whole form is too long for the calls' old limit of MAX_PATH
// units is made whole and given the prefix "\\?\", which lifts the limit.
bool windows_path(const char* path, wchar_t* wide, size_t units);

// The path of a name in a directory opened to work in (or the current
// directory, SYSTEM_CURRENT_DIRECTORY); false with errno set when it does
// not fit in size bytes.
bool windows_path_in(int directory, const char* name, char* path, size_t size);

// Converts a UTF-16 text to UTF-8 with its NUL into text, which holds size
// bytes, and returns the length; -1 with errno set when it does not fit.
// Units that are no UTF-16 become U+FFFD.
ptrdiff_t windows_narrow_text(const wchar_t* wide, char* text, size_t size);

// Sets the routine that runs, once, when a request to stop the program is
// carried out, before the program ends with the status Windows gives a
// program stopped by Ctrl-C. A request that arrives while hold_signals holds
// them back is carried out when it lets them through.
void windows_stop_requests_install(void (*before_end)(void));

}  // namespace bindle_internal

#endif
