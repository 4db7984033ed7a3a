// Cost of the simulated library per driver call: the event thread's idle poll (direct 8,
// direct 64, chip 0x12), a text sent to the phone, and reading the state and a full trace.
// Prints figures; asserts nothing.
#include "Simulator.h"
#include "TextFrames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vnsim;

namespace {

// Reads the monotonic clock, so a change of the system time during a run can't distort a figure.
// Nothing is stopped or reset: each section sets t0 anew.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The result of the call is returned, while the register's value arrives through v, which must
// stay valid during the call.
int ReadChip(CSimulator& sim, uint8_t reg, uint8_t* v) {
    VendorRequestBlock b;
    std::memset(&b, 0, sizeof b);
    b.setup.request = VENDOR_REQ_CHIP_REGS;
    b.setup.index = reg;
    // The transfer size stands in both the setup and the block, one byte in each.
    b.setup.length = 1;
    b.setup.direction = VENDOR_DIR_READ;
    b.length = 1;
    b.data = v;
    return sim.Call(VNOP_VENDOR_REQUEST, 0, reinterpret_cast<VnArg>(&b));
}

int WriteChip(CSimulator& sim, uint8_t reg, uint8_t v) {
    VendorRequestBlock b;
    std::memset(&b, 0, sizeof b);
    b.setup.request = VENDOR_REQ_CHIP_REGS;
    b.setup.index = reg;
    b.setup.length = 1;
    b.setup.direction = VENDOR_DIR_WRITE;
    b.setup.marker = VENDOR_WRITE_MARKER;
    b.length = 1;
    // Points at this function's own parameter, so the byte exists only until WriteChip returns.
    b.data = &v;
    return sim.Call(VNOP_VENDOR_REQUEST, 0, reinterpret_cast<VnArg>(&b));
}

}  // namespace

int main(int argc, char** argv) {
    const int polls = argc > 1 ? std::atoi(argv[1]) : 300000;
    CSimulator sim;
    sim.Command("plug 0x651C");
    sim.Call(VNOP_WRITE_DIRECT, 64, 0x11);
    sim.Call(VNOP_WRITE_DIRECT, 8, 0x00);

    auto t0 = std::chrono::steady_clock::now();
    uint8_t v = 0;
    // The three reads share v and their values are dropped, as only the time counts.
    for (int i = 0; i < polls; ++i) {
        sim.Call(VNOP_READ_DIRECT, 8, reinterpret_cast<VnArg>(&v));
        sim.Call(VNOP_READ_DIRECT, 64, reinterpret_cast<VnArg>(&v));
        ReadChip(sim, 0x12, &v);
    }
    // With 300000 polls, 0.9 s would give 1000 ns per call over 900000 calls.
    double s = Seconds(t0);
    std::printf("idle poll (3 calls, traced): %.0f ns per call, %.0f polls/s (the program needs 200/s)\n",
                s * 1e9 / (3.0 * polls), polls / s);

    const int texts = 2000;
    t0 = std::chrono::steady_clock::now();
    // The number makes each text different. Building the frames is timed along with the writes.
    for (int i = 0; i < texts; ++i) {
        for (const auto& w : TextFrameWrites("SkypeUser" + std::to_string(i))) WriteChip(sim, w.first, w.second);
    }
    s = Seconds(t0);
    std::printf("text to the display: %.1f us per text of ~14 characters\n", s * 1e6 / texts);

    t0 = std::chrono::steady_clock::now();
    const int states = 2000;
    size_t bytes = 0;
    // Runs after the texts, so that the snapshots include their cost. The sizes are summed for the
    // average printed below.
    for (int i = 0; i < states; ++i) bytes += sim.Command("state").size();
    s = Seconds(t0);
    std::printf("state snapshot: %.1f us each (%zu bytes, 1000 texts kept)\n", s * 1e6 / states, bytes / states);

    t0 = std::chrono::steady_clock::now();
    // Comes last, with the calls of the sections above already made.
    const std::string trace = sim.Command("trace");
    s = Seconds(t0);
    // Starts at 1 because newlines are counted as separators: "a\nb" gives 2. The clock was read
    // before this count.
    size_t lines = 1;
    for (char c : trace) lines += c == '\n';
    std::printf("full trace: %zu lines, %.1f MB, %.0f ms to format\n", lines, trace.size() / 1e6, s * 1e3);
    return 0;
}
