// The desk's baresip ended (killed, or told to end) and started again over and over, each time
// at a random moment of a call's life while the phone is used: each time the phone falls
// silent and the link comes back by itself; afterwards nothing rings, a fresh call rings and is
// answered by the phone (no stranded call holds the keys), and it ends by the phone. Prints the
// rounds, the restarts, the program's working set and private bytes (figures, not assertions:
// the machines are shared) and the machine's load average.
//
// The program's memory is told apart from the simulated phone's: the simulator runs inside the
// program and keeps bounded histories (its trace of driver calls above all), which grow until
// they are full. The soak keeps the trace short (kSoakTraceCapacity), so it is full within the
// first rounds, and subtracts what the histories hold (the simulator's state tells it) from the
// private bytes of every round: the program's own bytes at the start, after kWarmUpRounds and at
// the end, and how much they grew a round after the warm-up.
//   VN_SIP_SOAK_ROUNDS   restarts per phone (default 3, for CI); CTest's time-out grows with
//                        it (tests/e2e/CMakeLists.txt)
//   VN_SIP_SOAK_SAMPLES  set: every round's sample is printed too
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SipFixture.h"

#include <psapi.h>

using namespace e2e;

namespace {

const unsigned kSeed = 20261216;
const unsigned kDefaultRounds = 3;
const unsigned kLatestMomentMs = 300;  // how far into a moment of the call the end may come
const char kSoakTraceCapacity[] = "5000";  // driver calls the simulator's trace keeps: full within seconds
const unsigned kWarmUpRounds = 20;         // the program's own buffers have grown to their size by then

unsigned Rounds()
{
    const char* text = getenv("VN_SIP_SOAK_ROUNDS");
    const int n = text ? atoi(text) : 0;
    return n > 0 ? static_cast<unsigned>(n) : kDefaultRounds;
}

// Where in a call's life the softphone goes.
enum class Moment { Idle, Dialled, Ringing, Answering, Talking, HangingUp, Count };
const char* const kMomentNames[] = {"idle", "dialled", "ringing", "answering", "talking", "hanging up"};

// One sample of the program's memory: its private bytes, and what of them the simulator's
// histories hold.
struct MemorySample {
    double privateBytes = 0;
    double simulatorBytes = 0;
    double Program() const { return privateBytes - simulatorBytes; }
};

double Megabytes(double bytes) { return bytes / 1048576.0; }

// Bytes a round by least squares over the samples from `first` on (0 with fewer than two).
double GrowthPerRound(const std::vector<MemorySample>& samples, size_t first)
{
    const size_t n = samples.size() > first ? samples.size() - first : 0;
    if (n < 2) return 0;
    double meanX = 0, meanY = 0;
    for (size_t i = first; i < samples.size(); ++i) {
        meanX += static_cast<double>(i);
        meanY += samples[i].Program();
    }
    meanX /= n;
    meanY /= n;
    double sxy = 0, sxx = 0;
    for (size_t i = first; i < samples.size(); ++i) {
        sxy += (i - meanX) * (samples[i].Program() - meanY);
        sxx += (i - meanX) * (i - meanX);
    }
    return sxy / sxx;
}

// The program's memory round by round, the simulator's histories taken out (printed also when a
// round failed: the rounds until then).
void ReportMemory(const char* phone, const std::vector<MemorySample>& samples)
{
    if (samples.empty()) return;
    const size_t rounds = samples.size() - 1;
    const size_t warm = std::min<size_t>(kWarmUpRounds, rounds / 2);
    const MemorySample& first = samples.front();
    const MemorySample& warmed = samples[warm];
    const MemorySample& last = samples.back();
    double peak = 0;
    for (size_t i = warm; i < samples.size(); ++i) peak = std::max(peak, samples[i].Program());
    printf("[ figures  ] %s memory by round: private bytes %.2f MB at the start, %.2f MB after %zu rounds of "
           "warm-up, %.2f MB after %zu; the simulator's histories %.2f, %.2f, %.2f MB of them; the program's own "
           "%.2f, %.2f, %.2f MB (at most %.2f after the warm-up), growing %.1f KB a round after the warm-up "
           "(least squares over %zu rounds)\n",
           phone, Megabytes(first.privateBytes), Megabytes(warmed.privateBytes), warm, Megabytes(last.privateBytes),
           rounds, Megabytes(first.simulatorBytes), Megabytes(warmed.simulatorBytes), Megabytes(last.simulatorBytes),
           Megabytes(first.Program()), Megabytes(warmed.Program()), Megabytes(last.Program()), Megabytes(peak),
           GrowthPerRound(samples, warm) / 1024.0, samples.size() - warm);
    if (getenv("VN_SIP_SOAK_SAMPLES")) {
        // Every round's sample, for a closer look: round, private bytes, the simulator's bytes.
        for (size_t i = 0; i < samples.size(); ++i)
            printf("[ sample   ] %s %zu %.0f %.0f\n", phone, i, samples[i].privateBytes, samples[i].simulatorBytes);
    }
}

class SipSoakTest : public SipAppTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("VNSIM_TRACE_CAPACITY", kSoakTraceCapacity);  // for the program it starts
        SipAppTest::SetUp();
    }
    void TearDown() override
    {
        SipAppTest::TearDown();
        SetEnvironmentVariableA("VNSIM_TRACE_CAPACITY", nullptr);
    }
    bool Telephone() const { return std::string(GetParam()) == "0x651C"; }
    // The keypad handset answers and ends by its keys, the telephone by its hook.
    void Answer()
    {
        if (Telephone()) ASSERT_EQ("ok", Sim("hook off"));
        else Press("answer");
    }
    void HangUp()
    {
        if (Telephone()) ASSERT_EQ("ok", Sim("hook on"));
        else Press("hangup");
    }
    bool Buzzer() { return JsonField(JsonField(Sim("state"), "buzzer"), "on") == "true"; }
    bool Sounding() { return Ringer() || Bell() || Buzzer(); }
    bool OffHook() { return JsonField(Sim("state"), "offhook") == "true"; }
    PROCESS_MEMORY_COUNTERS Memory()
    {
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(m_app.Handle(), &memory, sizeof memory);
        return memory;
    }
    MemorySample Sample()
    {
        MemorySample sample;
        sample.privateBytes = static_cast<double>(Memory().PagefileUsage);  // before the state's reply is made
        sample.simulatorBytes = atof(JsonField(Sim("state"), "history_bytes").c_str());
        return sample;
    }
    // A control connection of its own to the far side: events of an earlier round (a call
    // dialled and never rung) are not read as this round's.
    std::unique_ptr<CBaresipClient> FarControl()
    {
        auto control = std::make_unique<CBaresipClient>();
        EXPECT_TRUE(control->Connect(remote.Ports().ctrl));
        return control;
    }
    // The far side ends what it still has: calls to a softphone that was killed stay up there.
    static void FarEndsAll(CBaresipClient& caller)
    {
        BaresipMessage m;
        for (int i = 0; i < 8; ++i) {
            if (!caller.Command("listcalls", "", &m) || m.data.find("Active calls (0)") != std::string::npos) return;
            caller.Command("hangup", "", &m);
        }
    }
    // The far side's calls as its baresip lists them (for a failure's message).
    static std::string FarListing(CBaresipClient& caller)
    {
        BaresipMessage m;
        return caller.Command("listcalls", "", &m) ? "\nthe far side's calls: " + m.data : std::string();
    }
    // The far side calls; true once the phone rings.
    bool Rings(CBaresipClient& caller, std::string* id = nullptr)
    {
        BaresipMessage m;
        if (!caller.Command("dial", desk.Uri(), &m) || !caller.WaitEvent("CALL_RINGING", &m)) return false;
        if (id) *id = m.id;
        return WaitUntil([&] { return Telephone() ? Bell() : Ringer(); }, 5000);
    }
};

}  // namespace

TEST_P(SipSoakTest, BaresipEndedAtRandomMomentsOfCallsLeavesNothingRingingAndNoCallStranded)
{
    StartLinked(GetParam());
    const PROCESS_MEMORY_COUNTERS startMemory = Memory();
    std::vector<MemorySample> samples(1, Sample());  // [r]: before round r (the last: after them all)
    struct Report {
        const char* phone;
        const std::vector<MemorySample>& samples;
        ~Report() { ReportMemory(phone, samples); }
    } report{GetParam(), samples};
    const unsigned rounds = Rounds();
    std::mt19937 random(kSeed + (Telephone() ? 1 : 0));
    unsigned killed = 0, ended = 0;
    unsigned seen[static_cast<int>(Moment::Count)] = {};
    const ULONGLONG start = GetTickCount64();
    for (unsigned round = 0; round < rounds; ++round) {
        const Moment moment = static_cast<Moment>(random() % static_cast<unsigned>(Moment::Count));
        const unsigned intoMs = random() % kLatestMomentMs;
        const bool kill = random() % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + kMomentNames[static_cast<int>(moment)] + " +" +
                     std::to_string(intoMs) + " ms, " + (kill ? "killed" : "ended"));
        ++seen[static_cast<int>(moment)];
        std::unique_ptr<CBaresipClient> caller = FarControl();
        BaresipMessage m;
        if (moment == Moment::Dialled) {
            ASSERT_TRUE(caller->Command("dial", desk.Uri(), &m));
        } else if (moment != Moment::Idle) {
            ASSERT_TRUE(Rings(*caller)) << desk.Log() << FarListing(*caller);
            if (moment >= Moment::Answering) Answer();
            if (moment >= Moment::Talking) ASSERT_TRUE(caller->WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
            if (moment == Moment::HangingUp) HangUp();
        }
        Sleep(intoMs);  // the random moment itself: nothing is awaited here
        desk.Stop(kill);
        ++(kill ? killed : ended);
        if (Telephone() && OffHook()) ASSERT_EQ("ok", Sim("hook on"));  // the person puts it down
        EXPECT_TRUE(WaitUntil([&] { return !Sounding(); }, 5000)) << "the phone falls silent with the softphone";
        FarEndsAll(*caller);
        ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0))) << desk.Log();
        ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED, 10000)) << "the link comes back by itself";
        samples.push_back(Sample());
    }
    const double seconds = (GetTickCount64() - start) / 1000.0;

    EXPECT_TRUE(WaitUntil([&] { return !Sounding(); }, 3000)) << "nothing rings after the restarts";
    // A fresh call: rings, the phone answers it and ends it.
    std::unique_ptr<CBaresipClient> caller = FarControl();
    std::string id;
    ASSERT_TRUE(Rings(*caller, &id)) << "a fresh call rings";
    Answer();
    BaresipMessage m;
    ASSERT_TRUE(caller->WaitEvent("CALL_ESTABLISHED", &m)) << "answered by the phone: no stranded call holds the keys";
    EXPECT_EQ(id, m.id);
    EXPECT_TRUE(WaitUntil([&] { return !Sounding(); }, 5000)) << "answered: the ringing stops";
    HangUp();
    ASSERT_TRUE(caller->WaitEvent("CALL_CLOSED", &m)) << "ended by the phone";
    EXPECT_EQ(id, m.id);

    const PROCESS_MEMORY_COUNTERS endMemory = Memory();
    std::string moments;
    for (int i = 0; i < static_cast<int>(Moment::Count); ++i)
        moments += std::string(i ? ", " : "") + kMomentNames[i] + " " + std::to_string(seen[i]);
    printf("[ figures  ] %s: %u rounds in %.1f s (seed %u): baresip killed %u times, ended %u times (%s); "
           "working set %.1f MB at the start, %.1f MB at the end; private bytes %.1f MB at the start, %.1f MB "
           "at the end; load average %s\n",
           GetParam(), rounds, seconds, kSeed, killed, ended, moments.c_str(), startMemory.WorkingSetSize / 1048576.0,
           endMemory.WorkingSetSize / 1048576.0, startMemory.PagefileUsage / 1048576.0,
           endMemory.PagefileUsage / 1048576.0, LoadAverage().c_str());
}

INSTANTIATE_TEST_SUITE_P(KeypadHandsetAndTelephone, SipSoakTest, ::testing::Values("0x9310", "0x651C"));
