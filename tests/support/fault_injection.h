// Fails the Nth system call of one kind, to check what a command leaves
// behind when the system lets it down at any point.
//
// While a FaultInjector lives, every call of the system-call table is
// counted by kind. Armed with a kind and N, it makes the Nth call of that
// kind fail: once (the calls after it succeed again), or, for a full disk,
// with the Nth write moving only half its bytes and every later write
// failing with ENOSPC.
#ifndef BINDLE_TESTS_FAULT_INJECTION_H
#define BINDLE_TESTS_FAULT_INJECTION_H

#include <string>

#include "system_calls.h"

namespace testing_support {

// What fails: open also stands for looking at a name (stat, lstat, fstatat,
// the path of a descriptor), create for making a file with or without a
// name, rename for giving a file a name (rename, link), mode for giving it
// its mode, owner or extended attributes.
enum class FaultKind { read, write, seek, open, create, rename, flush, lock, mode, allocation };
inline constexpr FaultKind all_fault_kinds[] = {FaultKind::read,   FaultKind::write, FaultKind::seek,
                                                FaultKind::open,   FaultKind::create, FaultKind::rename,
                                                FaultKind::flush,  FaultKind::lock,  FaultKind::mode,
                                                FaultKind::allocation};
std::string fault_kind_name(FaultKind kind);

enum class FaultMode { fail_once, short_once, full_disk };

class FaultInjector {
public:
    FaultInjector();
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    void arm(FaultKind kind, int nth, FaultMode mode = FaultMode::fail_once);
    // Makes the system one without unnamed files (open_unnamed refuses with
    // EOPNOTSUPP, uncounted), so that temporary files have names.
    void without_unnamed_files();
    int calls(FaultKind kind) const;
    bool fired() const;
    // Blocks allocated through the table and not freed.
    int outstanding_allocations() const;

private:
    SystemCalls saved_;
};

}  // namespace testing_support

#endif
