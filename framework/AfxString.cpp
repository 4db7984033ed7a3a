/*
 * Holds the longer string operations: a clipped prefix, printf-style formatting and string-table
 * loading, the last two leaving the text empty on failure.
 */
#include "AfxString.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

CString CString::Left(int count) const
{
    if (count <= 0) return CString();
    return CString(m_s.substr(0, (size_t)count));
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
    // second.
    va_list copy;
    va_copy(copy, args);
    int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) {
        m_s.clear();
    } else {
        std::vector<char> buffer((size_t)needed + 1);
        vsnprintf(buffer.data(), buffer.size(), format, args);
        m_s.assign(buffer.data(), (size_t)needed);
    }
    va_end(args);
}

#ifdef _WIN32
BOOL CString::LoadString(UINT id)
{
    char buffer[1024];
    int n = ::LoadStringA(GetModuleHandleA(NULL), id, buffer, (int)sizeof buffer);
    if (n <= 0) {
        m_s.clear();
        return FALSE;
    }
    m_s.assign(buffer, (size_t)n);
    return TRUE;
}
#endif
