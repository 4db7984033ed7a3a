// The simulated library's entry point with every operation, random arguments and buffers of
// exactly the size each operation's block has (or none), on every product family, with the
// device plugged and unplugged between calls. Sanitizers catch any access outside the buffers;
// the checks catch results and texts the program could not rely on. The texts of ops 19 and 51
// follow the full-buffer rule: the text fills the caller's buffer from its start and is
// terminated only where there is room, so the reply is checked for that and no more.
//
// Input: the product to start with, then per call a selector byte (0xFF: plug or unplug the
// product named by the next byte; below 0xF0: one of the known operations; otherwise a raw
// operation number), p1 as a signed 16-bit number, then what the operation reads.
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "Simulator.h"

namespace {

// One product of every family, and one the library does not know.
const uint16_t kProducts[] = {0x651C, 0xA51C, 0xA490, 0xA491, 0xA59C, 0x9310, 0x9312, 0x0001, 0x1234};
const size_t kProductCount = sizeof kProducts / sizeof kProducts[0];

const int kOps[] = {
    VNOP_OPEN, VNOP_CLOSE, VNOP_VENDOR_REQUEST, VNOP_READ_DIRECT, VNOP_WRITE_DIRECT, VNOP_WRITE_INDIRECT,
    VNOP_GET_EVENT, VNOP_SEND_KEY, VNOP_REGISTER_WINDOW, VNOP_UNREGISTER_WINDOW, VNOP_DEVICE_CHANGE,
    VNOP_GET_SERIAL, VNOP_SELECT_WAVE, VNOP_KEY_TONE, VNOP_LINE_ON_HOOK, VNOP_LINE_OFF_HOOK, VNOP_START_GATEWAY,
    VNOP_SET_PHONE_PATH, VNOP_OPEN_MIXER, VNOP_CLOSE_MIXER, VNOP_GET_MIC_VOLUME, VNOP_SET_MIC_VOLUME,
    VNOP_GET_SPEAKER_VOLUME, VNOP_SET_SPEAKER_VOLUME, VNOP_GET_MIC_MUTE, VNOP_SET_MIC_MUTE,
    VNOP_GET_SPEAKER_MUTE, VNOP_SET_SPEAKER_MUTE, VNOP_MIXER_CHANGE, VNOP_ENABLE_ECHO, VNOP_RESET_ECHO,
    VNOP_ENABLE_GAIN, VNOP_GET_HARDWARE_ID};
const size_t kOpCount = sizeof kOps / sizeof kOps[0];

// A heap block of exactly n bytes (n may be 0), filled from the input.
std::unique_ptr<uint8_t[]> Block(FuzzInput& in, size_t n)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n ? n : 1]);
    const std::string bytes = in.Bytes(n);
    memset(b.get(), 0, n);
    memcpy(b.get(), bytes.data(), bytes.size());
    return b;
}

// Two fillers that differ in every byte: a byte the call left alone keeps its filler, so the
// two replies differ exactly where nothing was written.
const uint8_t kFillerA = 0xA5, kFillerB = 0x5A;
const size_t kGuard = 16;  // bytes past the second reply's buffer that must stay as they were

// The promise of ops 19 and 51 for a buffer of `size` bytes that a successful call filled
// (`first`, over kFillerA): a second call into a buffer over kFillerB tells which bytes the
// reply wrote. It writes from the start without gaps, nothing past the buffer, the same text
// both times, and a terminator as its last byte whenever it leaves part of the buffer unwritten
// (the text was shorter than the buffer). A text as long as the buffer or longer has none.
void CheckFullBufferText(vnsim::CSimulator& sim, int op, VnArg p1, const uint8_t* first, size_t size)
{
    std::unique_ptr<uint8_t[]> second(new uint8_t[size + kGuard]);
    memset(second.get(), kFillerB, size + kGuard);
    FUZZ_CHECK(sim.Call(op, p1, reinterpret_cast<VnArg>(second.get())) == 1);
    size_t written = 0;
    while (written < size && first[written] == second[written])
        ++written;
    for (size_t i = written; i < size; ++i)
        FUZZ_CHECK(first[i] == kFillerA && second[i] == kFillerB);
    for (size_t i = size; i < size + kGuard; ++i)
        FUZZ_CHECK(second[i] == kFillerB);
    if (written < size)
        FUZZ_CHECK(written > 0 && first[written - 1] == '\0');
}

void OneCall(vnsim::CSimulator& sim, FuzzInput& in, int op)
{
    const VnArg p1 = static_cast<int16_t>(in.Number(2));
    const bool null = in.Byte() & 1;
    VnArg p2 = 0;
    std::unique_ptr<uint8_t[]> buffer, data;
    size_t outSize = 0;  // a text the call writes: its buffer's size
    switch (op) {
    case VNOP_OPEN:
    case VNOP_GET_EVENT:
    case VNOP_GET_MIC_VOLUME:
    case VNOP_GET_SPEAKER_VOLUME:
        buffer = Block(in, sizeof(DWORD));
        break;
    case VNOP_GET_MIC_MUTE:
    case VNOP_GET_SPEAKER_MUTE:
        buffer = Block(in, sizeof(BOOL));
        break;
    case VNOP_READ_DIRECT:
        buffer = Block(in, 1);
        break;
    case VNOP_VENDOR_REQUEST: {
        buffer = Block(in, sizeof(VendorRequestBlock));
        VendorRequestBlock* block = reinterpret_cast<VendorRequestBlock*>(buffer.get());
        // Mostly a block whose two lengths agree, so that the checks behind that one run too.
        if (!(in.Byte() & 1))
            block->length = block->setup.length;
        const size_t n = block->length < 4096 ? block->length : 4096;
        block->data = nullptr;
        if (!(in.Byte() & 1)) {
            data = Block(in, n);
            block->data = data.get();
        }
        break;
    }
    case VNOP_GET_SERIAL:
    case VNOP_GET_HARDWARE_ID:
        outSize = p1 > 0 ? static_cast<size_t>(p1) : 0;
        buffer = Block(in, outSize);
        memset(buffer.get(), kFillerA, outSize);  // what the reply writes is told by the fillers
        break;
    case VNOP_SELECT_WAVE: {
        const std::string name = in.Bytes(in.Byte());
        buffer.reset(new uint8_t[name.size() + 1]);
        memcpy(buffer.get(), name.c_str(), name.size() + 1);
        break;
    }
    case VNOP_OPEN_MIXER:
        buffer = Block(in, sizeof(MixerOpenBlock));
        break;
    default:
        p2 = static_cast<VnArg>(in.Number(8));
        break;
    }
    if (buffer)
        p2 = null ? 0 : reinterpret_cast<VnArg>(buffer.get());

    const int result = sim.Call(op, p1, p2);
    FUZZ_CHECK(result == 0 || result == 1);
    if (outSize && p2 && result)
        CheckFullBufferText(sim, op, p1, buffer.get(), outSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnsim::CSimRecordingSink sink;
    vnsim::CSimulator sim(64);
    sim.SetSink(&sink);
    FuzzInput in(data, size);
    const uint8_t first = in.Byte() % (kProductCount + 1);
    if (first < kProductCount)
        sim.Plug(kProducts[first]);
    while (!in.Empty()) {
        const uint8_t selector = in.Byte();
        if (selector == 0xFF) {
            const uint8_t p = in.Byte() % (kProductCount + 1);
            if (p < kProductCount)
                sim.Plug(kProducts[p]);
            else
                sim.Unplug();
        } else if (selector < 0xF0) {
            OneCall(sim, in, kOps[selector % kOpCount]);
        } else {
            OneCall(sim, in, static_cast<int>(in.Number(4)));
        }
    }
    const std::string state = sim.StateJson();
    FUZZ_CHECK(state.size() >= 2 && state.front() == '{' && state.back() == '}');
    return 0;
}
