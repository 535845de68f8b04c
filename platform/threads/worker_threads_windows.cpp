#include "worker_threads.h"

#include <windows.h>

inline namespace bindle_internal {
namespace {

struct Work {
    void (*routine)(void*);
    void* argument;
};

DWORD WINAPI run_work(LPVOID work) {
    const Work* given = static_cast<const Work*>(work);
    given->routine(given->argument);
    return 0;
}

}  // namespace

// A console's Ctrl-C reaches a thread of its own on Windows, whatever the
// others do: nothing is held back here.
int threads_run(int count, void (*routine)(void*), void* argument) {
    if (count > WORKER_THREADS_MOST) count = WORKER_THREADS_MOST;
    Work work{routine, argument};
    HANDLE threads[WORKER_THREADS_MOST];
    int started = 0;
    while (started < count - 1) {
        HANDLE thread = CreateThread(nullptr, 0, run_work, &work, 0, nullptr);
        if (!thread) break;
        threads[started++] = thread;
    }
    routine(argument);
    for (int i = 0; i < started; ++i) {
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
    return started + 1;
}

}  // namespace bindle_internal
