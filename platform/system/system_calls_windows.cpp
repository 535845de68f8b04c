// The system-call table on Windows: the contract of system_calls.h met with
// the W calls of the Windows API.
//
// A descriptor is a C runtime descriptor over a Windows handle, which gives
// the small numbers the contract asks for; the bytes themselves go through
// ReadFile and WriteFile on the handle, never through the runtime's text
// mode, so no line end is ever changed. Every file is opened sharing reading,
// writing and deleting with other handles, as POSIX files are shared.
// rand_s, the system's generator, is declared only when asked for.
#define _CRT_RAND_S
#include "system_calls.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "signal_cleanup.h"
#include "windows_system.h"

inline namespace bindle_internal {

bool windows_wide_text(const char* text, wchar_t* wide, size_t units) {
    if (text[0] == '\0') {
        if (units == 0) return errno = ENAMETOOLONG, false;
        wide[0] = L'\0';
        return true;
    }
    int limit = units > INT_MAX ? INT_MAX : static_cast<int>(units);
    int made = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, limit);
    if (made > 0) return true;
    errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
    return false;
}

ptrdiff_t windows_narrow_text(const wchar_t* wide, char* text, size_t size) {
    int limit = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    int made = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, limit, nullptr, nullptr);
    if (made <= 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return made - 1;
}

// A path in UTF-16 for the W calls. One too long for the calls' old limit
// of MAX_PATH units is made whole and given the prefix "\\?\", which lifts
// the limit (and with it the device names and the trimming of trailing dots
// and spaces, which whole paths resolve before).
bool windows_path(const char* path, wchar_t* wide, size_t units) {
    if (!windows_wide_text(path, wide, units)) return false;
    if (wcsncmp(wide, L"\\\\?\\", 4) == 0 || wcsncmp(wide, L"\\\\.\\", 4) == 0) return true;
    // The limit holds for the whole path that a relative one leads to.
    static thread_local struct { wchar_t units[WINDOWS_NAME_UNITS]; } whole;
    DWORD made = GetFullPathNameW(wide, WINDOWS_NAME_UNITS, whole.units, nullptr);
    if (made < MAX_PATH - 12) return true;
    if (made + 8 >= units) return errno = ENAMETOOLONG, false;
    if (wcsncmp(whole.units, L"\\\\", 2) == 0) {
        // A network path \\server\share\... becomes \\?\UNC\server\share\...
        wcscpy(wide, L"\\\\?\\UNC");
        wcscat(wide, whole.units + 1);
    } else {
        wcscpy(wide, L"\\\\?\\");
        wcscat(wide, whole.units);
    }
    return true;
}

namespace {

// The C library's number for a Windows error.
int error_number_of(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

int fail(int error_number) {
    errno = error_number;
    return -1;
}

int fail_with(DWORD code) { return fail(error_number_of(code)); }

int fail_last() { return fail_with(GetLastError()); }

// The handle under a descriptor. The runtime gives -1 for a descriptor that
// is not open and -2 for a standard one without a console behind it.
HANDLE handle_of(int fd) {
    intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2 || handle == 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// A name in UTF-16, converted where it is needed.
struct WideName {
    wchar_t units[WINDOWS_NAME_UNITS];
};

const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The access each descriptor of call_open was opened with (GENERIC_*), for
// opening the file again after a wait for its lock.
const int remembered_descriptors = 1024;
DWORD access_of_descriptor[remembered_descriptors];

// Lets go of the lock the descriptor holds, if it holds one (call_flock).
void drop_lock_of(int fd);

// Whether a file made under the path would not be the file the path names:
// the last component is a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, CONIN$, CONOUT$, with any extension), names a stream of a file
// ("a:b"), or ends in a dot or a space, which Windows trims away. Writing
// there would go to the device, the stream or another name.
bool windows_name_misleads(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'/' || *at == L'\\') name = at + 1;
    if (name == path && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':')
        name = path + 2;
    size_t length = wcslen(name);
    if (length == 0) return false;
    if (name[length - 1] == L'.' || name[length - 1] == L' ') return wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0;
    if (wcschr(name, L':')) return true;
    size_t stem = wcscspn(name, L". ");
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : devices)
        if (stem == wcslen(device) && _wcsnicmp(name, device, stem) == 0) return true;
    if (stem == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0) && name[3] >= L'1' &&
        name[3] <= L'9')
        return true;
    return false;
}

// The highest descriptor this table has handed out, for the search of
// rename_replace.
int highest_descriptor = 2;

// A descriptor over the handle; the handle is closed when there is none.
int descriptor_of(HANDLE handle) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return fail(EMFILE);
    }
    if (fd > highest_descriptor) highest_descriptor = fd;
    return fd;
}

bool is_directory(const wchar_t* name) {
    DWORD attributes = GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int call_open(const char* path, int flags, uint32_t mode) {
    static thread_local WideName wide;
    if (!windows_path(path, wide.units, WINDOWS_NAME_UNITS)) return -1;
    static const DWORD access_of[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
    DWORD access = access_of[flags & SYSTEM_OPEN_ACCESS];
    DWORD disposition = OPEN_EXISTING;
    if ((flags & SYSTEM_OPEN_CREATE) && windows_name_misleads(wide.units)) return fail(EINVAL);
    if (flags & SYSTEM_OPEN_CREATE) disposition = (flags & SYSTEM_OPEN_EXCLUSIVE) ? CREATE_NEW : OPEN_ALWAYS;
    // A file made without write permission is read-only, the one permission
    // bit that Windows keeps.
    DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    if (flags & SYSTEM_OPEN_DIRECTORY) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
    if (flags & SYSTEM_OPEN_NO_FOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(wide.units, access, share_all, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // A directory opened as a file is refused as access denied; say what it is.
        if (code == ERROR_ACCESS_DENIED && is_directory(wide.units)) return fail(EISDIR);
        return fail_with(code);
    }
    int fd = descriptor_of(handle);
    if (fd >= 0 && fd < remembered_descriptors) access_of_descriptor[fd] = access;
    return fd;
}

// Frees the slot of a directory opened to work in (below), if fd is one.
void forget_directory(int fd);

int call_close(int fd) {
    drop_lock_of(fd);
    forget_directory(fd);
    return _close(fd) == 0 ? 0 : fail(EBADF);
}

// At most this many bytes go to one ReadFile or WriteFile, whose counts are
// 32 bits; the caller continues with the rest.
const size_t largest_transfer = 1u << 30;

SystemCount call_read(int fd, void* buffer, size_t count) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    DWORD got = 0;
    DWORD asked = static_cast<DWORD>(count < largest_transfer ? count : largest_transfer);
    if (!ReadFile(handle, buffer, asked, &got, nullptr)) {
        DWORD code = GetLastError();
        // The writer of a pipe has gone: the end of its data.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
        return fail_with(code);
    }
    return got;
}

// ReadFile at an offset moves the handle's position on a handle opened for
// plain reads; the position is put back, so that a read after it goes on
// where the descriptor stood. Threads that only read at positions share a
// handle freely.
SystemCount call_pread(int fd, void* buffer, size_t count, SystemOffset position) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    if (position < 0) return fail(EINVAL);
    LARGE_INTEGER zero, was;
    zero.QuadPart = 0;
    bool known = SetFilePointerEx(handle, zero, &was, FILE_CURRENT);
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
    place.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    DWORD got = 0;
    DWORD asked = static_cast<DWORD>(count < largest_transfer ? count : largest_transfer);
    BOOL done = ReadFile(handle, buffer, asked, &got, &place);
    DWORD code = done ? 0 : GetLastError();
    if (known) SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    if (!done) return code == ERROR_HANDLE_EOF ? 0 : fail_with(code);
    return got;
}

SystemCount call_write(int fd, const void* buffer, size_t count) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    DWORD put = 0;
    DWORD asked = static_cast<DWORD>(count < largest_transfer ? count : largest_transfer);
    if (!WriteFile(handle, buffer, asked, &put, nullptr)) return fail_last();
    return put;
}

SystemOffset call_seek(int fd, SystemOffset offset, int whence) {
    static const DWORD origins[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (whence < SYSTEM_SEEK_START || whence > SYSTEM_SEEK_END) return fail(EINVAL);
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    if (GetFileType(handle) != FILE_TYPE_DISK) return fail(ESPIPE);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle, distance, &position, origins[whence])) return fail_last();
    return position.QuadPart;
}

// Windows has no copy between two open files' positions; the services copy
// through memory.
SystemCount call_copy_range(int, int, size_t) { return fail(ENOSYS); }

int call_share_range(int, SystemOffset, int, SystemOffset, size_t) { return fail(EOPNOTSUPP); }

// What the status says of a handle. Windows keeps no permission bits but
// read-only; a file that is not read-only is given 0666, a directory 0777,
// and no owner or group.
int status_of_handle(HANDLE handle, SystemFileStatus* status) {
    *status = SystemFileStatus{};
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail_last();
        status->kind = SYSTEM_FILE_OTHER;
        status->identity = reinterpret_cast<uintptr_t>(handle);
        status->mode = 0666;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return fail_last();
    status->device = information.dwVolumeSerialNumber;
    status->identity = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status->size = static_cast<SystemOffset>((static_cast<uint64_t>(information.nFileSizeHigh) << 32) |
                                             information.nFileSizeLow);
    DWORD attributes = information.dwFileAttributes;
    status->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SYSTEM_FILE_DIRECTORY : SYSTEM_FILE_REGULAR;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            status->kind = SYSTEM_FILE_LINK;
    }
    status->mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (status->kind == SYSTEM_FILE_DIRECTORY) status->mode |= 0111;
    return 0;
}

int call_fstat(int fd, SystemFileStatus* status) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    return status_of_handle(handle, status);
}

// Looks at a name through a handle that asks for no access at all, which
// opens directories and files that others hold open alike.
int status_of_name(const char* path, SystemFileStatus* status, DWORD flags) {
    static thread_local WideName wide;
    if (!windows_path(path, wide.units, WINDOWS_NAME_UNITS)) return -1;
    HANDLE handle =
        CreateFileW(wide.units, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_last();
    int result = status_of_handle(handle, status);
    CloseHandle(handle);
    return result;
}

int call_stat(const char* path, SystemFileStatus* status) { return status_of_name(path, status, 0); }

int call_lstat(const char* path, SystemFileStatus* status) {
    return status_of_name(path, status, FILE_FLAG_OPEN_REPARSE_POINT);
}

int call_fchmod(int fd, uint32_t mode) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return fail_last();
    DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    if (!(mode & 0200)) attributes |= FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    // Zeros leave the times as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? 0 : fail_last();
}

// Files on Windows have no owner and group in the POSIX sense to give.
int call_fchown(int fd, uint32_t, uint32_t) { return handle_of(fd) == INVALID_HANDLE_VALUE ? fail(EBADF) : 0; }

int call_fsync(int fd) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    return FlushFileBuffers(handle) ? 0 : fail_last();
}

// Windows starts its writes by itself; there is nothing to ask for.
int call_start_writeback(int fd) { return handle_of(fd) == INVALID_HANDLE_VALUE ? fail(EBADF) : 0; }

// Locks of whole files. Without POSIX renames Windows cannot replace a file
// that any handle holds open: a lock kept on the library's own handle would
// stop the editor that holds it from replacing the library, and every
// process waiting for the lock would hold the library open as well. The
// lock is therefore a named mutex of the machine, named after the file's
// whole path, and a process that has to wait for it lets go of its handle
// on the file while it waits: the descriptor stands on the null device
// meanwhile and is opened on the same path again once the lock is held (by
// then the path may name a new file, which the caller, comparing the file
// with its name, finds). A mutex ends with the process that holds it, as a
// lock does. Shared locks keep out one another here too, which costs
// readers time, never correctness.
struct HeldLock {
    int fd;
    HANDLE mutex;
};
const int most_locks = 64;
HeldLock held_locks[most_locks];
int held_lock_count = 0;
SRWLOCK held_locks_guard = SRWLOCK_INIT;


// The mutex of the file under the handle: "Global\bindle-lock-" and a
// 64-bit FNV-1a hash of the file's whole path in capitals, as Windows
// compares names. Sets *path to the path, for opening the file again.
// Editors of every login on the machine meet at it: it lives in the
// machine's namespace, not the session's, and anyone may wait for it and
// let it go. Any user of the machine may therefore hold it, where on POSIX
// only one who may read the file can lock it: the price of meeting across
// logins. A mutex of the name that this process may not take (another
// user made it open to fewer) fails the lock: an editor never edits
// unserialized.
HANDLE lock_mutex_of(HANDLE handle, wchar_t* path, DWORD units) {
    DWORD length = GetFinalPathNameByHandleW(handle, path, units, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= units) return nullptr;
    wchar_t* upper = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
    if (!upper) return nullptr;
    memcpy(upper, path, (length + 1) * sizeof(wchar_t));
    CharUpperBuffW(upper, length);
    unsigned long long hash = 0xCBF29CE484222325ull;
    for (DWORD i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned short>(upper[i]);
        hash *= 0x100000001B3ull;
    }
    HeapFree(GetProcessHeap(), 0, upper);
    wchar_t name[40] = L"Global\\bindle-lock-";
    size_t at = wcslen(name);
    for (int shift = 60; shift >= 0; shift -= 4) name[at++] = L"0123456789abcdef"[(hash >> shift) & 0xF];
    name[at] = L'\0';
    const DWORD wait_and_release = SYNCHRONIZE | MUTEX_MODIFY_STATE;
    PSECURITY_DESCRIPTOR everyone_waits = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)", SDDL_REVISION_1,
                                                              &everyone_waits, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, everyone_waits, FALSE};
    HANDLE mutex = CreateMutexExW(&attributes, name, 0, wait_and_release);
    DWORD error = GetLastError();
    LocalFree(everyone_waits);
    SetLastError(error);
    return mutex;
}

// Puts the null device under the descriptor, closing the handle it had.
bool stand_on_null_device(int fd) {
    HANDLE null_device =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return false;
    int placeholder = _open_osfhandle(reinterpret_cast<intptr_t>(null_device), _O_BINARY);
    if (placeholder < 0) {
        CloseHandle(null_device);
        return false;
    }
    bool moved = _dup2(placeholder, fd) == 0;
    _close(placeholder);
    return moved;
}

// Opens the path again under the descriptor.
int open_again(int fd, const wchar_t* path) {
    DWORD access = fd < remembered_descriptors && access_of_descriptor[fd] ? access_of_descriptor[fd] : GENERIC_READ;
    HANDLE handle = CreateFileW(path, access, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_last();
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (opened < 0) {
        CloseHandle(handle);
        return fail(EMFILE);
    }
    int moved = _dup2(opened, fd);
    _close(opened);
    return moved == 0 ? 0 : fail(EBADF);
}

// Lets go of the lock the descriptor holds, if it holds one.
void drop_lock_of(int fd) {
    AcquireSRWLockExclusive(&held_locks_guard);
    for (int i = 0; i < held_lock_count; ++i) {
        if (held_locks[i].fd != fd) continue;
        ReleaseMutex(held_locks[i].mutex);
        CloseHandle(held_locks[i].mutex);
        held_locks[i] = held_locks[--held_lock_count];
        break;
    }
    ReleaseSRWLockExclusive(&held_locks_guard);
}

int call_flock(int fd, int operation) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    if (operation == SYSTEM_LOCK_UNLOCK) {
        drop_lock_of(fd);
        return 0;
    }
    int kind = operation & ~SYSTEM_LOCK_NO_WAIT;
    if (kind != SYSTEM_LOCK_SHARED && kind != SYSTEM_LOCK_EXCLUSIVE) return fail(EINVAL);
    static thread_local WideName path;
    HANDLE mutex = lock_mutex_of(handle, path.units, WINDOWS_NAME_UNITS);
    if (!mutex) return fail_last();
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT && (operation & SYSTEM_LOCK_NO_WAIT)) {
        CloseHandle(mutex);
        return fail(EWOULDBLOCK);
    }
    if (waited == WAIT_TIMEOUT) {
        // Held by another: wait without holding the file open.
        if (!stand_on_null_device(fd)) {
            CloseHandle(mutex);
            return fail(EBADF);
        }
        waited = WaitForSingleObject(mutex, INFINITE);
        if ((waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) && open_again(fd, path.units) != 0) {
            int error_number = errno;
            ReleaseMutex(mutex);
            CloseHandle(mutex);
            return fail(error_number);
        }
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return fail(EIO);
    }
    AcquireSRWLockExclusive(&held_locks_guard);
    bool kept = held_lock_count < most_locks;
    if (kept) held_locks[held_lock_count++] = {fd, mutex};
    ReleaseSRWLockExclusive(&held_locks_guard);
    if (!kept) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return fail(ENOLCK);
    }
    return 0;
}

int call_unlink(const char* path) {
    static thread_local WideName wide;
    if (!windows_path(path, wide.units, WINDOWS_NAME_UNITS)) return -1;
    if (DeleteFileW(wide.units)) return 0;
    DWORD code = GetLastError();
    // A read-only file is removed as POSIX removes it: its directory decides.
    DWORD attributes = GetFileAttributesW(wide.units);
    if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES) return fail_with(code);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(EISDIR);
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return fail_with(code);
    if (!SetFileAttributesW(wide.units, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return fail_with(code);
    if (DeleteFileW(wide.units)) return 0;
    code = GetLastError();
    SetFileAttributesW(wide.units, attributes);
    return fail_with(code);
}

// Whether two handles reach one file.
bool same_file(const BY_HANDLE_FILE_INFORMATION& first, const BY_HANDLE_FILE_INFORMATION& second) {
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Lets go of the file under every descriptor of this table that is open on
// the named file: each is put on the null device, so it stays a descriptor
// (closed later by its owner as any other) that reads as empty and takes no
// writes. Returns how many were let go of.
int release_descriptors_on(const wchar_t* name) {
    HANDLE target = CreateFileW(name, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION wanted;
    bool known = GetFileInformationByHandle(target, &wanted);
    CloseHandle(target);
    if (!known) return 0;
    int released = 0;
    for (int fd = 3; fd <= highest_descriptor; ++fd) {
        HANDLE handle = handle_of(fd);
        BY_HANDLE_FILE_INFORMATION information;
        if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(handle, &information) || !same_file(information, wanted))
            continue;
        HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, 0,
                                         nullptr);
        if (null_device == INVALID_HANDLE_VALUE) continue;
        int placeholder = _open_osfhandle(reinterpret_cast<intptr_t>(null_device), _O_BINARY);
        if (placeholder < 0) {
            CloseHandle(null_device);
            continue;
        }
        if (_dup2(placeholder, fd) == 0) ++released;
        _close(placeholder);
    }
    return released;
}

// The class of SetFileInformationByHandle that renames with flags
// (FileRenameInfoEx, Windows 10 1709), which the headers offer only to builds
// for that version and later; older systems refuse it, and the rename falls
// back.
const auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A rename that replaces the target in one step even while other handles
// hold the target open (as POSIX renames do) where the file system knows
// it; elsewhere MoveFileExW, which replaces a target that nothing holds
// open, also in one step.
int call_rename_replace(const char* old_path, const char* new_path) {
    static thread_local WideName old_wide, new_wide;
    if (!windows_path(old_path, old_wide.units, WINDOWS_NAME_UNITS) ||
        !windows_path(new_path, new_wide.units, WINDOWS_NAME_UNITS))
        return -1;
    if (windows_name_misleads(new_wide.units)) return fail(EINVAL);
    HANDLE source = CreateFileW(old_wide.units, DELETE | SYNCHRONIZE, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (source != INVALID_HANDLE_VALUE) {
        size_t name_bytes = wcslen(new_wide.units) * sizeof(wchar_t);
        size_t size = sizeof(FILE_RENAME_INFO) + name_bytes;
        auto* rename = static_cast<FILE_RENAME_INFO*>(calloc(1, size));
        bool done = false;
        if (rename) {
            rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
            rename->FileNameLength = static_cast<DWORD>(name_bytes);
            memcpy(rename->FileName, new_wide.units, name_bytes + sizeof(wchar_t));
            done = SetFileInformationByHandle(source, file_rename_info_ex, rename, static_cast<DWORD>(size));
            free(rename);
        }
        CloseHandle(source);
        if (done) return 0;
    }
    const DWORD how = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(old_wide.units, new_wide.units, how)) return 0;
    DWORD code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return fail_with(code);
    // Without POSIX renames a file that any handle holds open cannot be
    // replaced. The process's own descriptors on the target (an editor's
    // handle on the library it rebuilt) are therefore let go of first, and
    // the rename is tried once more; handles of other processes still make
    // it fail, and the target then stays as it was. A process that waits
    // for the lock of the target opens it for a moment now and then (see
    // call_flock), and one that polls for it holds it open for a second or
    // so before it waits (the tool's lock_patiently), so the rename is tried
    // for three seconds before it fails.
    release_descriptors_on(new_wide.units);
    const ULONGLONG give_up = GetTickCount64() + 3000;
    for (;;) {
        if (MoveFileExW(old_wide.units, new_wide.units, how)) return 0;
        code = GetLastError();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || GetTickCount64() > give_up) break;
        Sleep(5);
    }
    return fail_with(code);
}

// Windows has no file without a name that a name can be given later; the
// services make named temporary files, which a stop request removes.
int call_open_unnamed(int, uint32_t) { return fail(EOPNOTSUPP); }

int call_link_unnamed(int, int, const char*) { return fail(EOPNOTSUPP); }

int call_link_descriptor(int, int, const char*) { return fail(EOPNOTSUPP); }

// Directories to work in. A directory is opened without sharing deletion, so
// that while it is open nothing can rename or remove it: its path then
// names it for as long as the descriptor lives, and a name in it is reached
// by that path.
const int most_directories = 16;
struct OpenDirectory {
    int fd;  // -1 for a free slot
    char path[4096];
};
OpenDirectory open_directories[most_directories] = {};
bool directories_ready = false;

OpenDirectory* directory_slot(int fd) {
    if (!directories_ready) {
        for (OpenDirectory& slot : open_directories) slot.fd = -1;
        directories_ready = true;
    }
    for (OpenDirectory& slot : open_directories)
        if (slot.fd == fd) return &slot;
    return nullptr;
}

void forget_directory(int fd) {
    if (OpenDirectory* slot = directory_slot(fd)) slot->fd = -1;
}

// The path of a name in the directory: its own for the current directory.
bool path_in(int directory, const char* name, char* path, size_t size) {
    size_t name_length = strlen(name);
    const char* base = "";
    if (directory != SYSTEM_CURRENT_DIRECTORY) {
        OpenDirectory* slot = directory_slot(directory);
        if (!slot) return fail(EBADF), false;
        base = slot->path;
    }
    size_t base_length = strlen(base);
    bool separator = base_length > 0 && base[base_length - 1] != '\\' && base[base_length - 1] != '/';
    if (base_length + separator + name_length + 1 > size) return fail(ENAMETOOLONG), false;
    memcpy(path, base, base_length);
    if (separator) path[base_length++] = '\\';
    memcpy(path + base_length, name, name_length + 1);
    return true;
}

int open_directory(const char* path) {
    WideName wide;
    if (!windows_wide_text(path[0] ? path : ".", wide.units, WINDOWS_NAME_UNITS)) return -1;
    OpenDirectory* slot = directory_slot(-1);
    if (!slot) return fail(EMFILE);
    HANDLE handle = CreateFileW(wide.units, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_last();
    if (strlen(path) + 2 > sizeof slot->path) {
        CloseHandle(handle);
        return fail(ENAMETOOLONG);
    }
    int fd = descriptor_of(handle);
    if (fd < 0) return -1;
    strcpy(slot->path, path[0] ? path : ".");
    slot->fd = fd;
    return fd;
}

int call_duplicate_above(int fd, int lowest) {
    int copies[64];
    int made = 0;
    int copy = _dup(fd);
    while (copy >= 0 && copy < lowest && made < 64) {
        copies[made++] = copy;
        copy = _dup(fd);
    }
    for (int i = 0; i < made; ++i) _close(copies[i]);
    if (copy < 0) return fail(EMFILE);
    if (copy < lowest) {
        _close(copy);
        return fail(EMFILE);
    }
    return copy;
}

uint32_t call_creation_mask(void) { return 0; }

// Windows files have no owner ids in the POSIX sense: every file counts as
// the user's own.
uint32_t call_user_id(void) { return 0; }

// Files are made one thread at a time: how NTFS makes them side by side has
// not been measured.
int call_creators_at_once(int) { return 1; }

char* call_realpath(const char* path, char* resolved) {
    static thread_local WideName wide;
    if (!resolved) return errno = EINVAL, nullptr;
    if (!windows_path(path, wide.units, WINDOWS_NAME_UNITS)) return nullptr;
    HANDLE handle = CreateFileW(wide.units, 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail_last(), nullptr;
    DWORD units = GetFinalPathNameByHandleW(handle, wide.units, WINDOWS_NAME_UNITS, FILE_NAME_NORMALIZED);
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (units == 0 || units >= WINDOWS_NAME_UNITS) return fail_with(code), nullptr;
    // The name comes as \\?\C:\...; the prefix is dropped for a drive's path.
    const wchar_t* name = wide.units;
    if (wcsncmp(name, L"\\\\?\\", 4) == 0 && name[5] == L':') name += 4;
    return windows_narrow_text(name, resolved, PATH_MAX) < 0 ? nullptr : resolved;
}

SystemCount call_program_file(char* buffer, size_t size) {
    static WideName wide;
    DWORD units = GetModuleFileNameW(nullptr, wide.units, WINDOWS_NAME_UNITS);
    if (units == 0 || units >= WINDOWS_NAME_UNITS) return fail_last();
    char narrow[WINDOWS_NAME_UNITS * 3];
    ptrdiff_t length = windows_narrow_text(wide.units, narrow, sizeof narrow);
    if (length < 0) return -1;
    size_t given = static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size;
    memcpy(buffer, narrow, given);
    return static_cast<SystemCount>(given);
}

// A program on Windows is started by the system's loader alone: the running
// file is always its own image.
SystemCount call_program_image(char*, size_t, uint64_t*, uint64_t*) { return 0; }

// Every block is an aligned one, so that `free` gives back both kinds with
// the one call that Windows needs for aligned blocks.
const size_t plain_alignment = 16;

void* call_malloc(size_t size) { return _aligned_malloc(size ? size : 1, plain_alignment); }

void* call_malloc_aligned(size_t alignment, size_t size) { return _aligned_malloc(size ? size : 1, alignment); }

void call_free(void* block) { _aligned_free(block); }

// A view begins at a multiple of the system's allocation granularity
// (64 KiB), in front of the byte asked for; call_unmap finds its start again
// by rounding the address down.
size_t view_granularity() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

void* call_map_read_only(int fd, SystemOffset offset, size_t length) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF), nullptr;
    uint64_t before = static_cast<uint64_t>(offset) % view_granularity();
    uint64_t start = static_cast<uint64_t>(offset) - before;
    HANDLE section = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!section) return fail_last(), nullptr;
    void* view = MapViewOfFile(section, FILE_MAP_READ, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                               static_cast<SIZE_T>(before + length));
    DWORD code = GetLastError();
    CloseHandle(section);  // the view keeps the section alive
    if (!view) return fail_with(code), nullptr;
    return static_cast<char*>(view) + before;
}

int call_unmap(void* address, size_t) {
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    start -= start % view_granularity();
    return UnmapViewOfFile(reinterpret_cast<void*>(start)) ? 0 : fail_last();
}

// From the system's generator (rand_s), 32 bits a call.
uint64_t call_random_seed(void) {
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^ reinterpret_cast<uintptr_t>(&now);
    }
    return static_cast<uint64_t>(high) << 32 | low;
}

SystemCount write_standard(DWORD which, const void* buffer, size_t count) {
    HANDLE output = GetStdHandle(which);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return fail(EBADF);
    DWORD put = 0;
    DWORD asked = static_cast<DWORD>(count < largest_transfer ? count : largest_transfer);
    if (!WriteFile(output, buffer, asked, &put, nullptr)) return fail_last();
    return put;
}

int standard_is_terminal(DWORD which) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) ? 1 : 0;
}

SystemCount call_console_write(const void* buffer, size_t count) {
    return write_standard(STD_OUTPUT_HANDLE, buffer, count);
}

int call_console_is_terminal(void) { return standard_is_terminal(STD_OUTPUT_HANDLE); }

SystemCount call_error_write(const void* buffer, size_t count) {
    return write_standard(STD_ERROR_HANDLE, buffer, count);
}

int call_error_is_terminal(void) { return standard_is_terminal(STD_ERROR_HANDLE); }

int call_no_key(void) { return 0; }

void call_exit(int code) { ::exit(code); }


int call_open_at(int directory, const char* path, int flags, uint32_t mode) {
    char full[WINDOWS_NAME_UNITS];
    if (!path_in(directory, path, full, sizeof full)) return -1;
    return (flags & SYSTEM_OPEN_DIRECTORY) ? open_directory(full) : call_open(full, flags, mode);
}

int call_stat_at(int directory, const char* path, SystemFileStatus* status) {
    char full[WINDOWS_NAME_UNITS];
    return path_in(directory, path, full, sizeof full) ? call_lstat(full, status) : -1;
}

int call_rename_at(int directory, const char* old_name, const char* new_name) {
    char old_full[WINDOWS_NAME_UNITS], new_full[WINDOWS_NAME_UNITS];
    if (!path_in(directory, old_name, old_full, sizeof old_full) || !path_in(directory, new_name, new_full, sizeof new_full))
        return -1;
    return call_rename_replace(old_full, new_full);
}

int call_unlink_at(int directory, const char* name) {
    char full[WINDOWS_NAME_UNITS];
    return path_in(directory, name, full, sizeof full) ? call_unlink(full) : -1;
}

int call_path_of(int fd, char* buffer, size_t size) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return fail(EBADF);
    WideName wide;
    DWORD length = GetFinalPathNameByHandleW(handle, wide.units, WINDOWS_NAME_UNITS, FILE_NAME_NORMALIZED);
    if (length == 0) return fail_last();
    if (length >= WINDOWS_NAME_UNITS) return fail(ENAMETOOLONG);
    // The system gives "\\?\Z:\dir\name" (or "\\?\UNC\server\share\..."):
    // the callers split paths at '/', so the path is given as a plain one,
    // "Z:/dir/name" (or "//server/share/..."), which the W calls take too.
    const wchar_t* plain = wide.units;
    if (wcsncmp(plain, L"\\\\?\\UNC\\", 8) == 0) {
        plain += 6;
        wide.units[6] = L'\\';
    } else if (wcsncmp(plain, L"\\\\?\\", 4) == 0) {
        plain += 4;
    }
    if (windows_narrow_text(plain, buffer, size) < 0) return -1;
    for (char* at = buffer; *at; ++at)
        if (*at == '\\') *at = '/';
    return 0;
}

// Extended attributes as the POSIX systems have them are not Windows's.
SystemCount call_list_attributes(int, char*, size_t) { return fail(ENOTSUP); }
SystemCount call_get_attribute(int, const char*, void*, size_t) { return fail(ENOTSUP); }
int call_set_attribute(int, const char*, const void*, size_t) { return fail(ENOTSUP); }

int call_pause_milliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
    return 0;
}

// Stop requests and the steps that hold them back. The console's control
// handler runs on a thread of its own: while a step holds the requests, the
// handler leaves a request for the step's end and waits; otherwise it takes
// the lock for good, so that no step begins while the program ends.
CRITICAL_SECTION stop_lock;
bool stop_lock_made = false;
bool stops_held = false;
bool stop_pending = false;
void (*stop_before_end)(void) = nullptr;

void make_stop_lock() {
    if (!stop_lock_made) {
        InitializeCriticalSection(&stop_lock);
        stop_lock_made = true;
    }
}

[[noreturn]] void carry_out_stop() {
    if (stop_before_end) stop_before_end();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

int call_hold_signals(int hold) {
    make_stop_lock();
    EnterCriticalSection(&stop_lock);
    stops_held = hold != 0;
    if (!stops_held && stop_pending) carry_out_stop();
    LeaveCriticalSection(&stop_lock);
    return 0;
}

BOOL WINAPI on_stop_request(DWORD) {
    EnterCriticalSection(&stop_lock);
    if (!stops_held) carry_out_stop();
    stop_pending = true;
    LeaveCriticalSection(&stop_lock);
    // The step that holds the requests ends the program when it lets them
    // through; until then this thread must not return, or Windows would end
    // the program at once.
    Sleep(INFINITE);
    return TRUE;
}

// The console is reached by its own names, its modes set and its size and
// size changes told by the platform's Windows side (platform_windows.cpp),
// which also carries out the stop requests through the console's control
// handler (windows_stop_requests_install): these entries have nothing to do.
int call_terminal_open(void) { return fail(ENOSYS); }
int call_terminal_raw(int, int) { return fail(ENOSYS); }
int call_terminal_size(int, int*, int*) { return fail(ENOSYS); }
int call_resize_watch(void (*)(void)) { return fail(ENOSYS); }
int call_stop_requests_watch(void (*)(int)) { return fail(ENOSYS); }

// Ends the program as a stop request that the control handler carries out.
void call_stop_request_end(int) { ExitProcess(STATUS_CONTROL_C_EXIT); }

// Windows has no limit on the size of files that ends a program.
int call_ignore_file_size_limit(void) { return 0; }

}  // namespace

void windows_stop_requests_install(void (*before_end)(void)) {
    make_stop_lock();
    stop_before_end = before_end;
    SetConsoleCtrlHandler(on_stop_request, TRUE);
}

extern constexpr SystemCalls default_system_calls = {
    call_open,
    call_close,
    call_read,
    call_pread,
    call_write,
    call_seek,
    call_copy_range,
    call_share_range,
    call_fstat,
    call_stat,
    call_lstat,
    call_fchmod,
    call_fchown,
    call_fsync,
    call_start_writeback,
    call_flock,
    call_unlink,
    call_rename_replace,
    call_open_unnamed,
    call_link_unnamed,
    call_link_descriptor,
    call_duplicate_above,
    call_creation_mask,
    call_hold_signals,
    call_realpath,
    call_program_file,
    call_malloc,
    call_malloc_aligned,
    call_free,
    call_map_read_only,
    call_unmap,
    call_random_seed,
    call_console_write,
    call_console_is_terminal,
    call_error_write,
    call_error_is_terminal,
    call_no_key,
    call_exit,
    call_open_at,
    call_stat_at,
    call_rename_at,
    call_unlink_at,
    call_path_of,
    call_list_attributes,
    call_get_attribute,
    call_set_attribute,
    call_pause_milliseconds,
    call_program_image,
    call_user_id,
    call_terminal_open,
    call_terminal_raw,
    call_terminal_size,
    call_resize_watch,
    call_stop_requests_watch,
    call_stop_request_end,
    call_ignore_file_size_limit,
    call_creators_at_once,
};

SystemCalls system_calls = default_system_calls;

// The path of a name in the directory, for the file a stop request removes
// (signal_cleanup_windows.cpp).
bool windows_path_in(int directory, const char* name, char* path, size_t size) {
    return path_in(directory, name, path, size);
}

}  // namespace bindle_internal
