/*
 * Swaps entries of the global system-call table for counting fakes and puts the old table back
 * when the injector is destroyed. A fake asks strikes() whether this call is the armed one; if so
 * it returns a failure value, otherwise it passes the call on to the default table. Calls that
 * write also go through allowed_write(), which can shorten them or go on failing them. The fakes
 * are plain functions without an object, so they share one State through a file-wide pointer.
 */
#include "fault_injection.h"

#include <errno.h>

#include <iterator>
#include <set>

namespace testing_support {

namespace {

struct State {
    // Indexed by the enumerator's value, so all_fault_kinds must list each enumerator for the
    // array to be long enough.
    int counts[std::size(all_fault_kinds)] = {};
    FaultKind kind = FaultKind::read;
    int nth = 0;  // 0: nothing armed
    FaultMode mode = FaultMode::fail_once;
    bool fired = false;
    bool disk_full = false;
    bool fail_next_write = false;
    bool no_unnamed_files = false;
    std::set<void*> blocks;
};

// Null while no injector lives. The fakes use it unchecked, so they may be called only between the
// constructor and the destructor.
State* state = nullptr;

int index_of(FaultKind kind) { return static_cast<int>(kind); }

// Counts the call and tells whether it is to fail.
bool strikes(FaultKind kind) {
    // Counts even with nothing armed, so calls() can measure a run first. The test for equality
    // lets a fault strike once: with nth 3, the second and fourth calls of that kind do not
    // strike.
    int count = ++state->counts[index_of(kind)];
    if (state->nth != 0 && kind == state->kind && count == state->nth) {
        state->fired = true;
        return true;
    }
    return false;
}

template <typename Result>
Result refuse(int error_number, Result value) {
    errno = error_number;
    return value;
}

int fake_open(const char* path, int flags, uint32_t mode) {
    // An open that may create the file counts as create only, not as open too.
    if (strikes((flags & SYSTEM_OPEN_CREATE) ? FaultKind::create : FaultKind::open)) return refuse(EIO, -1);
    return default_system_calls.open(path, flags, mode);
}

// The system's own call `member` of the table, counted as a call of `kind`
// and failing with EIO when that fault strikes: failing<kind, member>.
template <FaultKind kind, auto member>
struct Failing;

// Matching the member's type yields its result and argument types, so call() gets exactly the
// signature the table entry needs. It suits calls that report failure as -1.
template <FaultKind kind, typename Result, typename... Arguments, Result (*SystemCalls::*member)(Arguments...)>
struct Failing<kind, member> {
    static Result call(Arguments... arguments) {
        if (strikes(kind)) return refuse<Result>(EIO, -1);
        // Calling through system_calls here would reach this same function again without end.
        return (default_system_calls.*member)(arguments...);
    }
};

template <FaultKind kind, auto member>
constexpr auto failing = Failing<kind, member>::call;

// Applies a write fault to a transfer of count bytes: how many may still go
// through (count when no fault applies), or -1 when the call fails.
SystemCount write_allowance(size_t count) {
    // Tested before strikes(), so writes refused in the wake of an earlier fault are not counted.
    if (state->disk_full) return -1;
    if (state->fail_next_write) {
        state->fail_next_write = false;
        return -1;
    }
    if (!strikes(FaultKind::write)) return static_cast<SystemCount>(count);
    if (state->mode == FaultMode::fail_once) return -1;
    if (state->mode == FaultMode::full_disk)
        state->disk_full = true;
    else
        state->fail_next_write = true;
    // A struck write of 4096 bytes may still move 2048; the flag just set makes the write for the
    // rest fail.
    return static_cast<SystemCount>(count / 2);
}

// The bytes a write of count may move now, or -1 with errno set when it
// is to fail.
SystemCount allowed_write(size_t count) {
    SystemCount allowed = write_allowance(count);
    // Half of one byte is 0, and a write returning 0 would show neither progress nor an error, so
    // it fails instead. A request for 0 bytes may pass with an allowance of 0.
    if (allowed < 0 || (allowed == 0 && count > 0))
        return refuse<SystemCount>(state->mode == FaultMode::fail_once ? EIO : ENOSPC, -1);
    return allowed;
}

SystemCount fake_write(int fd, const void* buffer, size_t count) {
    SystemCount allowed = allowed_write(count);
    return allowed < 0 ? -1 : default_system_calls.write(fd, buffer, static_cast<size_t>(allowed));
}

SystemCount fake_copy_range(int source, int destination, size_t count) {
    // One copy counts as a read and, unless that strikes, goes on to the write faults, so either
    // kind can fail it.
    if (strikes(FaultKind::read)) return refuse<SystemCount>(EIO, -1);
    SystemCount allowed = allowed_write(count);
    return allowed < 0 ? -1 : default_system_calls.copy_range(source, destination, static_cast<size_t>(allowed));
}

int fake_open_at(int directory, const char* path, int flags, uint32_t mode) {
    if (strikes((flags & SYSTEM_OPEN_CREATE) ? FaultKind::create : FaultKind::open)) return refuse(EIO, -1);
    return default_system_calls.open_at(directory, path, flags, mode);
}

// Sharing blocks reads the source and takes the destination's room (a
// later write to either file may need its own blocks), all or nothing.
int fake_share_range(int source, SystemOffset source_offset, int destination, SystemOffset destination_offset,
                     size_t count) {
    if (strikes(FaultKind::read)) return refuse(EIO, -1);
    SystemCount allowed = allowed_write(count);
    if (allowed < 0) return -1;
    // With 2048 of 4096 bytes allowed, nothing is shared. The flag left by the short write still
    // fails the next write, such as one of a copy made instead.
    if (static_cast<size_t>(allowed) < count) return refuse(ENOSPC, -1);
    return default_system_calls.share_range(source, source_offset, destination, destination_offset, count);
}

int fake_open_unnamed(int directory, uint32_t mode) {
    // Refusing ahead of strikes() keeps the create count for opens that make named files.
    if (state->no_unnamed_files) return refuse(EOPNOTSUPP, -1);
    if (strikes(FaultKind::create)) return refuse(EIO, -1);
    return default_system_calls.open_unnamed(directory, mode);
}

void* fake_malloc(size_t size) {
    // Failure shows as null alone; errno is left as it was.
    if (strikes(FaultKind::allocation)) return nullptr;
    void* block = default_system_calls.malloc(size);
    if (block) state->blocks.insert(block);
    return block;
}

void* fake_malloc_aligned(size_t alignment, size_t size) {
    if (strikes(FaultKind::allocation)) return nullptr;
    void* block = default_system_calls.malloc_aligned(alignment, size);
    if (block) state->blocks.insert(block);
    return block;
}

void fake_free(void* block) {
    // Erasing an address that is not in the set does nothing, so null and blocks allocated before
    // the injector was made are accepted.
    state->blocks.erase(block);
    default_system_calls.free(block);
}

}  // namespace

std::string fault_kind_name(FaultKind kind) {
    // Must stay in the order of the enumerators, which index it.
    static const char* const names[] = {"read",  "write", "seek", "open", "create",
                                        "rename", "flush", "lock", "mode", "allocation"};
    return names[index_of(kind)];
}

// The whole table is copied before the first entry changes; entries not assigned here keep their
// former functions.
FaultInjector::FaultInjector() : saved_(system_calls) {
    state = new State;
    system_calls.open = fake_open;
    system_calls.read = failing<FaultKind::read, &SystemCalls::read>;
    system_calls.pread = failing<FaultKind::read, &SystemCalls::pread>;
    system_calls.write = fake_write;
    system_calls.copy_range = fake_copy_range;
    system_calls.share_range = fake_share_range;
    system_calls.seek = failing<FaultKind::seek, &SystemCalls::seek>;
    system_calls.fsync = failing<FaultKind::flush, &SystemCalls::fsync>;
    system_calls.stat = failing<FaultKind::open, &SystemCalls::stat>;
    system_calls.lstat = failing<FaultKind::open, &SystemCalls::lstat>;
    system_calls.open_unnamed = fake_open_unnamed;
    system_calls.link_unnamed = failing<FaultKind::rename, &SystemCalls::link_unnamed>;
    system_calls.link_descriptor = failing<FaultKind::rename, &SystemCalls::link_descriptor>;
    system_calls.flock = failing<FaultKind::lock, &SystemCalls::flock>;
    system_calls.fchmod = failing<FaultKind::mode, &SystemCalls::fchmod>;
    system_calls.fchown = failing<FaultKind::mode, &SystemCalls::fchown>;
    system_calls.rename_replace = failing<FaultKind::rename, &SystemCalls::rename_replace>;
    system_calls.open_at = fake_open_at;
    system_calls.stat_at = failing<FaultKind::open, &SystemCalls::stat_at>;
    system_calls.path_of = failing<FaultKind::open, &SystemCalls::path_of>;
    system_calls.rename_at = failing<FaultKind::rename, &SystemCalls::rename_at>;
    system_calls.list_attributes = failing<FaultKind::mode, &SystemCalls::list_attributes>;
    system_calls.malloc = fake_malloc;
    system_calls.malloc_aligned = fake_malloc_aligned;
    system_calls.free = fake_free;
}

FaultInjector::~FaultInjector() {
    // The table goes back first, so that no call through it can reach a fake once the state is
    // gone.
    system_calls = saved_;
    delete state;
    state = nullptr;
}

// Counting starts afresh, so nth is relative to this call: arm(FaultKind::read, 3) fails the third
// read from here. Recorded blocks and the refusal of unnamed files carry over.
void FaultInjector::arm(FaultKind kind, int nth, FaultMode mode) {
    state->kind = kind;
    state->nth = nth;
    state->mode = mode;
    state->fired = false;
    state->disk_full = false;
    state->fail_next_write = false;
    for (int& count : state->counts) count = 0;
}

void FaultInjector::without_unnamed_files() { state->no_unnamed_files = true; }

int FaultInjector::calls(FaultKind kind) const { return state->counts[index_of(kind)]; }
// With a fault armed, false after a run means that the run made fewer than nth counted calls of
// that kind.
bool FaultInjector::fired() const { return state->fired; }
int FaultInjector::outstanding_allocations() const { return static_cast<int>(state->blocks.size()); }

}  // namespace testing_support
