#include "worker_threads.h"

#include <pthread.h>
#include <signal.h>

inline namespace bindle_internal {
namespace {

struct Work {
    void (*routine)(void*);
    void* argument;
};

void* run_work(void* work) {
    const Work* given = static_cast<const Work*>(work);
    given->routine(given->argument);
    return nullptr;
}

}  // namespace

int threads_run(int count, void (*routine)(void*), void* argument) {
    if (count > WORKER_THREADS_MOST) count = WORKER_THREADS_MOST;
    Work work{routine, argument};
    pthread_t threads[WORKER_THREADS_MOST];
    // A thread starts with the signals its creator holds back.
    sigset_t held, before;
    sigfillset(&held);
    const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
    for (int fault : faults) sigdelset(&held, fault);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    int started = 0;
    while (started < count - 1 && pthread_create(&threads[started], nullptr, run_work, &work) == 0) ++started;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    routine(argument);
    for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
    return started + 1;
}

}  // namespace bindle_internal
