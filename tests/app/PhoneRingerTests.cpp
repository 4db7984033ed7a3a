// The ringer against the simulated phones, each made as detection makes it (the product table):
// which output "ring", "bell", "beep" and "tone" reach on a keypad handset and on a telephone
// behind a line circuit, and that the ringer's end silences exactly what it started.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ChipRegisters.h"
#include "PhoneDevice.h"
#include "PhoneRinger.h"
#include "ProductIds.h"
#include "ProductTable.h"
#include "SimDeviceFixture.h"

namespace {

enum class Buzz { Silent, Steady, Ringing };

// What the phone sounds, as the simulated hardware has it.
struct Heard {
    Buzz buzzer;
    bool ringer;  // the keypad handset's ringer
    bool bell;    // the telephone's bell (the line circuit's ringing)
    int toneHz;   // the tone generator's first frequency; 0 while it is silent
    bool operator==(const Heard& o) const
    {
        return buzzer == o.buzzer && ringer == o.ringer && bell == o.bell && toneHz == o.toneHz;
    }
};

std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    const char* buzz[] = {"silent", "steady", "ringing"};
    return os << "{buzzer " << buzz[static_cast<int>(h.buzzer)] << ", ringer " << h.ringer << ", bell " << h.bell
              << ", tone " << h.toneHz << " Hz}";
}

constexpr Heard kSilence{Buzz::Silent, false, false, 0};
constexpr int kDialHz = 350;
constexpr int kRingbackHz = 440;
constexpr int kCallWaitingHz = 440;

const char* const kHandset = "0x9310";    // a keypad handset
const char* const kTelephone = "0x651C";  // a USB phone with a line circuit
const char* const kPciCard = "1";         // the PCI card: a line circuit, no USB controller

class PhoneRingerOnSim : public SimDeviceTest {
protected:
    void Attach(const char* pid)
    {
        m_device.reset();
        SimReset();
        ASSERT_TRUE(SimCommandOk(std::string("plug ") + pid));
        DWORD product = 0;
        ASSERT_TRUE(DrvOpen(&product));
        const ProductRow* row = FindProduct(product);
        ASSERT_NE(row, nullptr);
        m_device.reset(CreateDevice(*row));
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(m_device->Open());
        m_handset = m_device->IsKeypadHandset() != FALSE;
        ClearCalls();
    }
    CPhoneRinger::DeviceSource Held()
    {
        return [this] { return m_device.get(); };
    }
    Heard Now()
    {
        const std::string state = SimCommand("state");
        Heard h = kSilence;
        const unsigned control = Reg("chip", CHIP_BUZZER_CONTROL);
        h.buzzer = control == BUZZER_CONTROL_RINGING ? Buzz::Ringing
                   : control == BUZZER_CONTROL_SOUNDING ? Buzz::Steady
                                                        : Buzz::Silent;
        // On a telephone the simulator's "ringer" is its bell: only a handset has one of its own.
        h.ringer = m_handset && state.find("\"ringer\":true") != std::string::npos;
        h.bell = state.find("\"ringing\":true") != std::string::npos;
        const std::string toneOn = "\"tone\":{\"on\":true,\"f1\":";
        const size_t at = state.find(toneOn);
        if (at != std::string::npos) h.toneHz = std::stoi(state.substr(at + toneOn.size()));
        return h;
    }
    std::unique_ptr<CPhoneDevice> m_device;
    bool m_handset = false;
};

// Each request reaches the output the product has for it, and no other: a keypad handset rings
// from the buzzer's value and has no bell or tone generator (its ringer must not be taken for
// a bell); a telephone's bell and tones are the line circuit's, and its buzzer sounds beside.
TEST_F(PhoneRingerOnSim, EachRequestReachesTheOutputTheProductHasForIt)
{
    using Request = std::function<void(CPhoneRinger&)>;
    const Request ring = [](CPhoneRinger& r) { r.Ring(true); };
    const Request bell = [](CPhoneRinger& r) { r.Bell(true); };
    const Request dialTone = [](CPhoneRinger& r) { r.Tone(TelephoneTone::Dial); };
    const Request beepLifted = [](CPhoneRinger& r) { r.Beep(true, true); };
    const Request beepDown = [](CPhoneRinger& r) { r.Beep(true, false); };
    const struct {
        const char* pid;
        const char* request;
        Request act;
        Heard heard;
    } cases[] = {
        {kHandset, "ring", ring, {Buzz::Ringing, true, false, 0}},
        {kHandset, "bell", bell, kSilence},
        {kHandset, "dial tone", dialTone, kSilence},
        {kHandset, "beep", beepLifted, {Buzz::Steady, true, false, 0}},
        {kTelephone, "ring", ring, {Buzz::Ringing, false, false, 0}},
        {kTelephone, "bell", bell, {Buzz::Silent, false, true, 0}},
        {kTelephone, "dial tone", dialTone, {Buzz::Silent, false, false, kDialHz}},
        {kTelephone, "beep, lifted", beepLifted, {Buzz::Steady, false, false, kCallWaitingHz}},
        {kTelephone, "beep, on hook", beepDown, {Buzz::Steady, false, false, 0}},
        {kPciCard, "bell", bell, {Buzz::Silent, false, true, 0}},
        {kPciCard, "dial tone", dialTone, {Buzz::Silent, false, false, kDialHz}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pid) + ", " + c.request);
        Attach(c.pid);
        ASSERT_EQ(Now(), kSilence);
        CPhoneRinger ringer(Held());
        c.act(ringer);
        EXPECT_EQ(Now(), c.heard);
    }
}

// The ringer's end (the client ends) silences what it started and writes nothing else: a bell
// or tone it never started is the device's own business (the phone's poll, another part), and
// what the phone held before a new one sounded is gone with it.
TEST_F(PhoneRingerOnSim, ItsEndSilencesExactlyWhatItStarted)
{
    using Setup = std::function<void(CPhoneRinger&)>;
    const struct {
        const char* what;
        Setup started;
        bool buzzerWritten, lineCircuitWritten;
    } cases[] = {
        {"nothing", [](CPhoneRinger&) {}, false, false},
        {"the ring", [](CPhoneRinger& r) { r.Ring(true); }, true, false},
        {"the bell", [](CPhoneRinger& r) { r.Bell(true); }, false, true},
        {"a tone", [](CPhoneRinger& r) { r.Tone(TelephoneTone::Ringback); }, false, true},
        {"the beep, on hook", [](CPhoneRinger& r) { r.Beep(true, false); }, true, false},
        {"the beep, lifted", [](CPhoneRinger& r) { r.Beep(true, true); }, true, true},
        {"everything, then stopped",
         [](CPhoneRinger& r) {
             r.Ring(true), r.Bell(true), r.Tone(TelephoneTone::Busy), r.Beep(true, true);
             r.Ring(false), r.Bell(false), r.Tone(TelephoneTone::None), r.Beep(false, true);
         },
         false, false},
        {"the bell and a tone, then a new phone",
         [](CPhoneRinger& r) { r.Bell(true), r.Tone(TelephoneTone::Dial), r.NewPhone(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Attach(kTelephone);
        auto ringer = std::make_unique<CPhoneRinger>(Held());
        c.started(*ringer);
        ClearCalls();
        ringer.reset();
        bool buzzer = false, lineCircuit = false;
        for (const FakeCall& call : Calls()) {
            buzzer = buzzer || call.IsChipWrite(CHIP_BUZZER_CONTROL);
            lineCircuit = lineCircuit || call.op == VNOP_WRITE_DIRECT || call.op == VNOP_WRITE_INDIRECT;
        }
        EXPECT_EQ(buzzer, c.buzzerWritten);
        EXPECT_EQ(lineCircuit, c.lineCircuitWritten);
        if (!c.lineCircuitWritten) continue;
        EXPECT_EQ(Now(), kSilence);
    }
    // On a handset, a ring and a beep end with its ringer silent.
    Attach(kHandset);
    {
        CPhoneRinger ringer(Held());
        ringer.Ring(true);
        ringer.Beep(true, false);
    }
    EXPECT_EQ(Now(), kSilence);
}

// A second call's beep comes and goes while the first call is up: its end silences the buzzer
// only when no ring began meanwhile, and silences the call-waiting tone it put in the earpiece
// even when the handset has gone down since.
TEST_F(PhoneRingerOnSim, TheBeepsEndLeavesARingAndTakesItsOwnTone)
{
    Attach(kTelephone);
    CPhoneRinger ringer(Held());
    ringer.Beep(true, true);
    ringer.Ring(true);
    ringer.Beep(false, true);
    EXPECT_EQ(Now(), (Heard{Buzz::Ringing, false, false, 0}));

    ringer.Ring(false);
    ringer.Beep(true, true);
    ASSERT_EQ(Now(), (Heard{Buzz::Steady, false, false, kCallWaitingHz}));
    ringer.Beep(false, false);
    EXPECT_EQ(Now(), kSilence);
}

// The device's key reading silences the tone generator behind the ringer's back; the same tone
// asked for again sounds again.
TEST_F(PhoneRingerOnSim, TheSameToneAskedAgainAfterAKeySoundsAgain)
{
    Attach(kTelephone);
    CPhoneRinger ringer(Held());
    ASSERT_TRUE(SimCommandOk("hook off"));
    while (m_device->PollEvent()) m_device->GetKey();
    ringer.Tone(TelephoneTone::Ringback);
    ASSERT_EQ(Now().toneHz, kRingbackHz);
    ASSERT_TRUE(SimCommandOk("dtmf 5"));
    for (int i = 0; i < 50; ++i) {
        if (m_device->PollEvent()) m_device->GetKey();
        Elapse(5);
    }
    ASSERT_EQ(Now().toneHz, 0) << "the key reading silences the generator";
    ringer.Tone(TelephoneTone::Ringback);
    EXPECT_EQ(Now().toneHz, kRingbackHz);
}

// With no device held (none attached, or closed) every request is a safe nothing for the line
// circuit, and the buzzer's writes are refused by the library.
TEST_F(PhoneRingerOnSim, WithNoDeviceHeldNothingReachesALineCircuit)
{
    Attach(kTelephone);
    {
        CPhoneRinger ringer([] { return static_cast<CPhoneDevice*>(nullptr); });
        ringer.Bell(true);
        ringer.Tone(TelephoneTone::Dial);
        ringer.Beep(true, true);
        ringer.Beep(false, true);
    }
    for (const FakeCall& call : Calls())
        EXPECT_FALSE(call.op == VNOP_WRITE_DIRECT || call.op == VNOP_WRITE_INDIRECT) << "op " << call.op;
    EXPECT_EQ(Now(), kSilence);
}

}  // namespace
