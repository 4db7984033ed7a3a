// A small text class for the dialog's data exchange and the string table.
#pragma once

#include <string>
#include "VnTypes.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}
    CString(const std::string& text) : m_s(text) {}

    int GetLength() const { return (int)m_s.size(); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }

    CString& operator=(const char* text) { m_s = text ? text : ""; return *this; }
    CString& operator+=(const char* text) { m_s += text ? text : ""; return *this; }
    CString& operator+=(char c) { m_s += c; return *this; }
    bool operator==(const char* text) const { return m_s == (text ? text : ""); }
    bool operator!=(const char* text) const { return !(*this == text); }

    CString Left(int count) const;
    // printf-style formatting; the result is as long as it needs to be.
    void Format(const char* format, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;
#ifdef _WIN32
    // Loads a string-table entry of the program; FALSE (and empty) when there is none.
    BOOL LoadString(UINT id);
#endif

private:
    std::string m_s;
};
