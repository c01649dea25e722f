// Preloaded into the tests under ThreadSanitizer (./test.sh --tsan) only.
// glib locks its GMutex and GCond with bare futex calls and Qt ends its
// threads' waits the same way, so ThreadSanitizer sees none of the order
// they give: every row libvips hands to our callbacks on its threads, and
// every result read after QThread::wait, would look like a race. These
// wrappers tell it about that order (acquire after a lock, release before
// an unlock) and then call the library's own function.
#include <dlfcn.h>
#include <pthread.h>

extern "C" {
void __tsan_acquire(void *address);
void __tsan_release(void *address);
}

namespace {

template <class Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Lock = void (*)(void *);
using TryLock = int (*)(void *);

}  // namespace

#define LOCK(name)                   \
    extern "C" void name(void *lock) \
    {                                \
        static Lock f = real<Lock>(#name); \
        f(lock);                     \
        __tsan_acquire(lock);        \
    }
#define TRYLOCK(name)                        \
    extern "C" int name(void *lock)          \
    {                                        \
        static TryLock f = real<TryLock>(#name); \
        const int taken = f(lock);           \
        if (taken)                           \
            __tsan_acquire(lock);            \
        return taken;                        \
    }
#define UNLOCK(name)                 \
    extern "C" void name(void *lock) \
    {                                \
        static Lock f = real<Lock>(#name); \
        __tsan_release(lock);        \
        f(lock);                     \
    }

LOCK(g_mutex_lock)
TRYLOCK(g_mutex_trylock)
UNLOCK(g_mutex_unlock)
LOCK(g_rec_mutex_lock)
TRYLOCK(g_rec_mutex_trylock)
UNLOCK(g_rec_mutex_unlock)
LOCK(g_rw_lock_writer_lock)
TRYLOCK(g_rw_lock_writer_trylock)
UNLOCK(g_rw_lock_writer_unlock)
LOCK(g_rw_lock_reader_lock)
TRYLOCK(g_rw_lock_reader_trylock)
UNLOCK(g_rw_lock_reader_unlock)

// A wait lets go of the mutex and takes it again.
extern "C" void g_cond_wait(void *cond, void *mutex)
{
    static auto f = real<void (*)(void *, void *)>("g_cond_wait");
    __tsan_release(mutex);
    f(cond, mutex);
    __tsan_acquire(mutex);
}

extern "C" int g_cond_wait_until(void *cond, void *mutex, long long end_time)
{
    static auto f = real<int (*)(void *, void *, long long)>("g_cond_wait_until");
    __tsan_release(mutex);
    const int signalled = f(cond, mutex, end_time);
    __tsan_acquire(mutex);
    return signalled;
}

// The last unref frees the object: it comes after every earlier unref.
extern "C" void g_object_unref(void *object)
{
    static auto f = real<void (*)(void *)>("g_object_unref");
    __tsan_acquire(object);
    __tsan_release(object);
    f(object);
}
