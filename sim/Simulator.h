// The simulated driver-interface library: every operation of VnIpSysCall over the product
// models, device arrival/removal notifications, the control commands with which tests and
// tools act as the user and the world, and a bounded trace of every driver call.
// Thread-safe: the program calls from two threads and the control channel from a third.
#pragma once

#include "SimDevice.h"
#include "VnIpSysAbi.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vnsim {

// Where the library's outgoing effects go: window messages (PostMessage on Windows) and key
// presses handed to the focused application (SendInput on Windows). Called with the
// simulator's lock held: implementations must not call back into the simulator.
class ISimSink {
public:
    virtual ~ISimSink() = default;
    virtual void PostToWindow(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) = 0;
    virtual void SendKey(int key, bool release) = 0;
};

struct SimPostedMessage {
    uint64_t hwnd;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};

// A sink that only records (native tests, in-process use).
class CSimRecordingSink : public ISimSink {
public:
    void PostToWindow(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) override;
    void SendKey(int key, bool release) override;
    std::vector<SimPostedMessage> Messages() const;
    std::vector<std::pair<int, bool>> Keys() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<SimPostedMessage> m_messages;
    std::vector<std::pair<int, bool>> m_keys;
};

class CSimulator {
public:
    static constexpr size_t kDefaultTraceCapacity = 200000;
    static constexpr size_t kMaxTraceCapacity = 10000000;  // the most a setting may ask for
    static constexpr size_t kMaxKeyLog = 10000;
    // Mixer handle and control IDs sent with MM_MIXM_CONTROL_CHANGE.
    enum : uint32_t {
        kMixerHandle = 0x564E,
        kCtlSpeakerVolume = 1,
        kCtlSpeakerMute = 2,
        kCtlMicVolume = 3,
        kCtlMicMute = 4,
    };

    explicit CSimulator(size_t traceCapacity = kDefaultTraceCapacity);
    // The trace's capacity a setting asks for (decimal, 1 to kMaxTraceCapacity); the default
    // for anything else.
    static size_t TraceCapacityFrom(const std::string& setting);
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // The sink is not owned; null = effects are dropped.
    void SetSink(ISimSink* sink);

    // Receives every driver call's trace line as it happens (e.g. to append it to a file that
    // outlives the process). Called with the lock held; empty function = none.
    void SetTraceListener(std::function<void(const std::string& line)> listener);

    // One driver call, exactly as VnIpSysCall receives it.
    int Call(int op, VnArg p1, VnArg p2);

    // One control line; the reply text. Refused commands answer "error: ..." and *ok=false.
    std::string Command(const std::string& line, bool* ok = nullptr);

    // Back to power-on: nothing plugged, no window, mixer and logs cleared, trace emptied.
    void Reset();

    // Convenience for tests (each the same as the control command).
    bool Plug(uint16_t productId);
    bool Unplug();
    std::string StateJson();
    uint64_t RejectedRequests();
    // Bytes the bounded histories hold now (the trace, the texts received, the keys sent and
    // their tones): what the simulator's own memory grows by while they fill, in the process
    // that loads it. Their allocations' sizes; the heap's own bookkeeping is not counted.
    uint64_t HistoryBytes();

private:
    struct TraceEntry {
        uint64_t seq;
        int op;
        int64_t p1;
        int64_t p2;
        int result;
        std::string data;  // JSON object text, empty when the call carries nothing to decode
    };

    // Ops that reach the device and so need it opened by op 0 (and not yet closed by op 1).
    static bool NeedsOpenDevice(int op);
    int DoCall(int op, VnArg p1, VnArg p2, std::string* data);
    int VendorRequest(VnArg p2, std::string* data);
    int Reject(const char* why, std::string* data);
    void Record(int op, VnArg p1, VnArg p2, int result, std::string&& data);
    void Post(uint32_t msg, uint64_t wParam, int64_t lParam);
    void NotifyMixer(uint32_t control);
    void DoPlug(uint16_t productId);
    void DoUnplug();
    std::string BuildState();
    std::string TraceText(bool clear);
    static void AppendTraceLine(std::string& out, const TraceEntry& e);
    uint64_t DoHistoryBytes() const;
    // What a text holds on the heap (nothing while it fits in the string itself).
    static uint64_t HeapTextBytes(const std::string& text);
    // The control commands: one table row each (SimCommands.cpp), which also gives the help.
    std::string DoCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    struct CommandRow;
    static const CommandRow kCommands[];
    std::string HelpCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string PlugCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string UnplugCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string ResetCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string RefuseCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string StateCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string TraceCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string SerialCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string InputCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string PowerCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string RegisterCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string MixerCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);
    std::string EepromCommand(const std::vector<std::string>& args, const std::string& line, bool* ok);

    mutable std::recursive_mutex m_lock;
    ISimSink* m_sink = nullptr;
    std::function<void(const std::string&)> m_traceListener;
    std::unique_ptr<CSimDevice> m_device;
    uint64_t m_window = 0;
    bool m_opened = false;
    // When the device last went away (unplug, or a plug that replaced it) and when op 1 last
    // closed it, on the simulator's clock (0: not yet), so that the time a program takes to
    // let go of a removed device can be read afterwards instead of watched.
    uint64_t m_unpluggedUs = 0;
    uint64_t m_closedUs = 0;
    CSimMixer m_mixer;
    std::string m_serial;
    std::string m_audioDevice;
    std::deque<int> m_keysSent;
    std::deque<int> m_keyTones;
    uint64_t m_rejected = 0;
    std::string m_lastRejection;
    uint64_t m_unopenedCalls = 0;  // device traffic refused because the device was not open
    // EEPROM contents of the phones unplugged so far, by product: plugging the same product
    // again brings its words back, as the part keeps them without power.
    std::map<uint16_t, std::vector<uint16_t>> m_eepromStore;
    uint64_t m_refusedOps = 0;  // bit n set: op n fails (returns 0) without effect, as a library that lacks it
    uint64_t m_calls = 0;

    size_t m_traceCapacity;
    // A ring buffer. A deque: growing it never moves what it holds, so a driver call never pays
    // for copying the whole trace (a vector's doubling took milliseconds inside one register
    // read, longer than a bit of caller ID).
    std::deque<TraceEntry> m_trace;
    size_t m_traceHead = 0;           // next slot to overwrite once full
    uint64_t m_traceDataBytes = 0;    // the entries' data texts held outside the entries
};

}  // namespace vnsim
