// The simulator's control commands, one per input line, on whatever the lines plug in. Every
// reply is either a result or "error: ..." with the refusal flag set, never both or neither,
// and the state snapshot stays one JSON object.
#include "FuzzSupport.h"
#include "Simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnsim::CSimRecordingSink sink;
    vnsim::CSimulator sim(64);
    sim.SetSink(&sink);
    FuzzInput in(data, size);
    while (!in.Empty()) {
        bool ok = true;
        const std::string reply = sim.Command(in.Line(), &ok);
        const bool refused = reply.compare(0, 7, "error: ") == 0;
        FUZZ_CHECK(ok != refused);
        FUZZ_CHECK(!refused || reply.size() > 7);
    }
    const std::string state = sim.StateJson();
    FUZZ_CHECK(state.size() >= 2 && state.front() == '{' && state.back() == '}');
    return 0;
}
