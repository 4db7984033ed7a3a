// An owned Win32 kernel handle (event, thread, process, pipe, file): closed once, by its owner,
// on every path out; moving hands it on.
#pragma once

#ifdef _WIN32
#include "VnTypes.h"

class CHandle {
public:
    CHandle() = default;
    // INVALID_HANDLE_VALUE (what CreateFile and CreateNamedPipe fail with) holds nothing.
    explicit CHandle(HANDLE h) : m_h(Valid(h)) {}
    ~CHandle() { Close(); }
    CHandle(CHandle&& other) noexcept : m_h(other.Release()) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Reset(HANDLE h = nullptr)
    {
        Close();
        m_h = Valid(h);
    }
    void Close()
    {
        if (m_h) ::CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    static HANDLE Valid(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }
    HANDLE m_h = nullptr;
};
#endif
