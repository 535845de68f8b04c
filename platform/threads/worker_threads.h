// Work shared by threads that run side by side: the tool's, never the
// reader's, which starts no thread.
#ifndef BINDLE_PLATFORM_WORKER_THREADS_H
#define BINDLE_PLATFORM_WORKER_THREADS_H

inline namespace bindle_internal {

enum { WORKER_THREADS_MOST = 16 };

// Runs routine(argument) on count threads at once (at most
// WORKER_THREADS_MOST), the calling thread one of them, and returns once
// every one has returned: how many ran. Fewer run when the system starts no
// more threads, down to the calling thread alone, so the routine takes its
// work from what is left rather than being given a share. The threads
// started hold back every signal but those of a fault in the program itself:
// a request to stop the program reaches the calling thread.
int threads_run(int count, void (*routine)(void* argument), void* argument);

}  // namespace bindle_internal

#endif
