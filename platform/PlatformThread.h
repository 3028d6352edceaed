#pragma once
// Native threads on pthreads with an explicit stack size.

#include <pthread.h>

#include <cstddef>

#include "platform/Win32Types.h"

class PlatformThread {
public:
    typedef void* (*Entry)(void*);
    // Room for the codecs and sanitizers that run on our threads.
    static constexpr size_t kDefaultStackSize = 4u * 1024u * 1024u;

    // Creates a joinable thread running entry(arg). False when the system refuses.
    static bool Create(pthread_t* out, Entry entry, void* arg,
                       size_t stackSize = kDefaultStackSize);
    static void Join(pthread_t thread);
    static void Detach(pthread_t thread);
    // Whether the calling thread is `thread`.
    static bool IsCurrent(pthread_t thread);
    // A small number naming the calling thread (the kernel thread id).
    static DWORD CurrentThreadId();
};

// Ignores SIGPIPE for the whole process, once; a write to a closed socket then fails with
// EPIPE instead of ending the program. Also done when the platform library starts.
void PlatformIgnoreSigpipe();
