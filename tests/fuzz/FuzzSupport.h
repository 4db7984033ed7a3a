// What every fuzz target uses: a check that stops the run with its reason, and a reader of the
// input.
//
// FuzzInput reads front to back: bytes, little-endian numbers and text lines. Past the end
// every read gives zeros or empty text, so a target never needs to check the length itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant is a finding: say which and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_at >= m_size; }
    size_t Left() const { return m_size - m_at; }

    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    uint64_t Number(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }

    // Up to n bytes as they are (zeros included).
    std::string Bytes(size_t n)
    {
        if (n > Left())
            n = Left();
        std::string s(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return s;
    }

    // The bytes up to the next newline (which is consumed) or the end.
    std::string Line()
    {
        size_t end = m_at;
        while (end < m_size && m_data[end] != '\n')
            ++end;
        std::string s(reinterpret_cast<const char*>(m_data + m_at), end - m_at);
        m_at = end < m_size ? end + 1 : end;
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
