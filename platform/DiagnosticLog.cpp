#include "DiagnosticLog.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct QueuedLine {
    std::chrono::system_clock::time_point when;
    std::string text;
};

// The writer's state: the queue under the mutex; the file only on the writer thread (and in
// Open/Close, when no writer runs).
class Log {
public:
    ~Log() { Close(); }

    bool Open(const std::string& path, size_t maxFileBytes)
    {
        Close();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_file = std::fopen(path.c_str(), "ab");
        if (!m_file) return false;
        std::fseek(m_file, 0, SEEK_END);
        long size = std::ftell(m_file);
        m_fileBytes = size > 0 ? (size_t)size : 0;
        m_path = path;
        m_maxFileBytes = maxFileBytes;
        m_dropped = 0;
        m_unwritten = 0;
        m_stop = false;
        m_open = true;
        m_writer = std::thread([this] { Run(); });
        return true;
    }

    void Close()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open) return;
            m_open = false;
            m_stop = true;
        }
        m_wake.notify_one();
        m_writer.join();
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }

    void Queue(std::string text)
    {
        auto now = std::chrono::system_clock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open) return;
            if (m_queue.size() >= LOG_MAX_QUEUED) {
                ++m_dropped;
                return;
            }
            m_queue.push_back({now, std::move(text)});
        }
        m_wake.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            std::deque<QueuedLine> batch;
            batch.swap(m_queue);
            size_t dropped = m_dropped;
            m_dropped = 0;
            const bool stop = m_stop;
            lock.unlock();
            if (dropped) Write({std::chrono::system_clock::now(), std::to_string(dropped) + " events not logged: too many at once"});
            for (const QueuedLine& line : batch) Write(line);
            if (m_file) std::fflush(m_file);
            lock.lock();
            if (stop && m_queue.empty()) return;
        }
    }

    void Write(const QueuedLine& line)
    {
        if (!m_file && !Reopen()) {
            ++m_unwritten;
            return;
        }
        std::time_t seconds = std::chrono::system_clock::to_time_t(line.when);
        long ms = (long)(std::chrono::duration_cast<std::chrono::milliseconds>(line.when.time_since_epoch()).count() % 1000);
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &seconds);
#else
        localtime_r(&seconds, &local);
#endif
        char stamp[32];
        size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        std::snprintf(stamp + n, sizeof stamp - n, ".%03ld ", ms);
        std::string out = stamp + line.text + "\r\n";
        if (m_fileBytes > 0 && m_fileBytes + out.size() > m_maxFileBytes) Rotate();
        if (!m_file) {
            ++m_unwritten;
            return;
        }
        if (std::fwrite(out.data(), 1, out.size(), m_file) == out.size()) m_fileBytes += out.size();
    }

    // After a rotation whose new file could not be opened, every line tries again; the first
    // line that gets through is preceded by the count of those that did not.
    bool Reopen()
    {
        m_file = std::fopen(m_path.c_str(), "ab");
        if (!m_file) return false;
        std::fseek(m_file, 0, SEEK_END);
        long size = std::ftell(m_file);
        m_fileBytes = size > 0 ? (size_t)size : 0;
        if (m_unwritten) {
            const size_t lost = m_unwritten;
            m_unwritten = 0;
            Write({std::chrono::system_clock::now(),
                   std::to_string(lost) + " events not logged: the log file could not be opened"});
        }
        return m_file != nullptr;
    }

    // The full file becomes "<file>.1"; a new one begins. When the rename fails (the old file
    // held open by someone) the log goes on in the same file rather than growing without end:
    // it starts again from empty.
    void Rotate()
    {
        std::fclose(m_file);
        const std::string old = m_path + ".1";
        std::remove(old.c_str());
        const bool moved = std::rename(m_path.c_str(), old.c_str()) == 0;
        m_file = std::fopen(m_path.c_str(), moved ? "ab" : "wb");
        m_fileBytes = 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QueuedLine> m_queue;
    std::thread m_writer;
    std::FILE* m_file = nullptr;
    std::string m_path;
    size_t m_maxFileBytes = LOG_DEFAULT_FILE_BYTES;
    size_t m_fileBytes = 0;
    size_t m_dropped = 0;
    size_t m_unwritten = 0;  // lines lost while the file could not be opened (writer thread only)
    bool m_stop = false;
    bool m_open = false;
};

Log& TheLog()
{
    static Log log;
    return log;
}

}  // namespace

bool LogOpen(const std::string& path, size_t maxFileBytes) { return TheLog().Open(path, maxFileBytes); }

void LogClose() { TheLog().Close(); }

void LogEvent(const char* format, ...)
{
    char text[LOG_MAX_LINE + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    for (char* p = text; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7F) *p = '?';
    TheLog().Queue(text);
}
