// The run's worker threads: a small pool made once, shared by every loop that runs its items in
// parallel (permutation shuffles, bootstrap samples, windows, pairs of loci).
//
// A parallel loop never decides what is printed or in which order: the caller draws whatever is
// random for a batch of items first, in the order a single thread would, lets the pool compute the
// items, and then reduces and prints them in item order. The report is therefore the same for every
// thread count.
#pragma once

#include <cstddef>
#include <functional>

// The number of threads of the run (-t): 1 by default; 0 asks for one per core.
void set_thread_count(int count);
// The threads the loops use, at least 1.
int thread_count();
// The cores of the machine as the system reports them (at least 1).
int hardware_thread_count();

// Calls task(item, worker) for every item in [0, count), on up to `threads` threads; the calling
// thread takes part as worker 0, and worker numbers stay below `threads`, so a caller can keep one
// set of scratch arrays per worker. Items are handed out in increasing order. Returns when every
// call has returned. A task must not throw. A loop started from inside a task runs on the calling
// thread alone.
void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& task);
// The threads parallel_for(count, thread_count(), ...) started here would use: thread_count(), at
// most count, and 1 inside an item of another loop. A caller that keeps scratch records per worker
// makes this many.
int loop_threads(int count);

// Bytes of heap to hold between the scratch records of two workers made one after the other, so
// that the arrays two threads write on every pass do not share a cache line.
constexpr std::size_t WORKER_SPACING = 65536;
