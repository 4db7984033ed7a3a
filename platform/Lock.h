// Re-entrant lock (a critical section on Windows) and its scope guard.
#pragma once

#ifdef _WIN32
#include "VnTypes.h"
#else
#include <pthread.h>
#endif

class CReentrantLock {
public:
    CReentrantLock();
    ~CReentrantLock();
    CReentrantLock(const CReentrantLock&) = delete;
    CReentrantLock& operator=(const CReentrantLock&) = delete;

    void Lock();
    void Unlock();

private:
#ifdef _WIN32
    CRITICAL_SECTION m_cs;
#else
    pthread_mutex_t m_mutex;
#endif
};

// Holds the lock for its scope; every return path releases it.
class CLockGuard {
public:
    explicit CLockGuard(CReentrantLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CLockGuard() { m_lock.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CReentrantLock& m_lock;
};
