#include "Lock.h"

#ifdef _WIN32
CReentrantLock::CReentrantLock() { InitializeCriticalSection(&m_cs); }
CReentrantLock::~CReentrantLock() { DeleteCriticalSection(&m_cs); }
void CReentrantLock::Lock() { EnterCriticalSection(&m_cs); }
void CReentrantLock::Unlock() { LeaveCriticalSection(&m_cs); }
#else
CReentrantLock::CReentrantLock()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
CReentrantLock::~CReentrantLock() { pthread_mutex_destroy(&m_mutex); }
void CReentrantLock::Lock() { pthread_mutex_lock(&m_mutex); }
void CReentrantLock::Unlock() { pthread_mutex_unlock(&m_mutex); }
#endif
