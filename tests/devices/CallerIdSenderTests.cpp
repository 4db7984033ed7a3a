// Caller ID sent by the line-circuit families on the simulated line: the display on the line
// shows the caller when the message goes out whole, and nothing of a message cut short; the
// oscillator and its interrupt are as they were afterwards, whichever way the sending ended.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CallerIdLine.h"
#include "CallerIdSender.h"
#include "SimDeviceFixture.h"
#include "Vn210Phone.h"
#include "Vn440Phone.h"

namespace {

// A field of a flat JSON text: a string without its quotes, anything else as written.
std::string JsonField(const std::string& json, const std::string& key)
{
    const std::string name = "\"" + key + "\":";
    size_t at = json.find(name);
    if (at == std::string::npos) return "";
    at += name.size();
    if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    return json.substr(at, json.find_first_of(",}", at) - at);
}

// The display's reading: the caller_id object of the simulator's state.
std::string CallerIdShown()
{
    const std::string state = SimCommand("state");
    const size_t at = state.find("\"caller_id\":");
    return at == std::string::npos ? "" : state.substr(at, state.find('}', at) - at + 1);
}

class CallerIdSenderTest : public SimDeviceTest {
protected:
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        Spins() = 0;
        OnSpin() = nullptr;
        VnSetSpinHook(&Spin);
    }
    void TearDown() override
    {
        VnSetSpinHook(nullptr);
        SimDeviceTest::TearDown();
    }
    static unsigned& Spins()
    {
        static unsigned n;
        return n;
    }
    static std::function<void()>& OnSpin()
    {
        static std::function<void()> f;
        return f;
    }
    static void Spin(unsigned us)
    {
        vnsim::SimClock::AdvanceUs(us);
        ++Spins();
        if (OnSpin()) OnSpin()();
    }
    std::unique_ptr<CPhoneDevice> Attach(const char* pid, unsigned silenceMs = 600)
    {
        Plug(pid);
        std::unique_ptr<CPhoneDevice> phone;
        if (std::string(pid) == "1") phone.reset(new CVn210Phone());
        else phone.reset(new CVn440Phone(0));
        EXPECT_EQ(TRUE, phone->Open());
        // the first ring, then the silence the message goes in
        phone->Ring(TRUE);
        Elapse(2000);
        phone->Ring(FALSE);
        Elapse(silenceMs);
        return phone;
    }
    static std::vector<bool> Bob()
    {
        CallerIdentity caller;
        caller.number = "+1 555 0100";
        caller.name = "Bob";
        return CallerIdBits(CallerIdMessage(caller, {12, 18, 9, 5}), CallerIdStandard::Bell202);
    }
};

}  // namespace

TEST_F(CallerIdSenderTest, TheDisplayOnTheLineShowsTheCallerOnEveryLineCircuitFamily)
{
    for (const char* pid : {"0x651C", "1"}) {
        SCOPED_TRACE(pid);
        SimReset();
        std::unique_ptr<CPhoneDevice> phone = Attach(pid);
        const unsigned enabled = Reg("direct", 21);
        for (CallerIdStandard standard : {CallerIdStandard::Bell202, CallerIdStandard::V23}) {
            CallerIdentity caller;
            caller.number = "+1 555 0100";
            caller.name = "Zo\xC3\xAB";
            const std::vector<bool> bits = CallerIdBits(CallerIdMessage(caller, {12, 18, 9, 5}), standard);
            Spins() = 0;
            ASSERT_EQ(CallerIdOutcome::Sent, phone->SendCallerId(bits, CallerIdModemOf(standard), nullptr));
            const std::string shown = CallerIdShown();
            EXPECT_EQ(CallerIdStandardName(standard), JsonField(shown, "standard")) << shown;
            EXPECT_EQ("+15550100", JsonField(shown, "number"));
            EXPECT_EQ("Zoe", JsonField(shown, "name"));
            EXPECT_EQ("12180905", JsonField(shown, "date"));
            EXPECT_EQ(0u, Reg("direct", 32)) << "the oscillator is off again";
            EXPECT_EQ(enabled, Reg("direct", 21)) << "its interrupt as it was";
            EXPECT_LT(Spins(), 20 * bits.size()) << "a few looks a bit: the driver is not flooded";
            phone->Ring(TRUE);
            Elapse(2000);
            phone->Ring(FALSE);
            Elapse(600);
        }
    }
}

TEST_F(CallerIdSenderTest, LiftingOrCancellingEndsItBetweenTwoBitsAndTheDisplayShowsNothing)
{
    struct Row {
        const char* what;
        CallerIdOutcome outcome;
        const char* error;
    } rows[] = {
        {"lifted", CallerIdOutcome::Lifted, "sent while off hook"},
        {"cancelled", CallerIdOutcome::Cancelled, "message cut short"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SimReset();
        std::unique_ptr<CPhoneDevice> phone = Attach("0x651C");
        std::atomic<bool> cancel{false};
        const bool lift = row.outcome == CallerIdOutcome::Lifted;
        OnSpin() = [&] {
            if (Spins() == 11000) {  // inside the message
                if (lift) SimCommand("hook off");
                else cancel = true;
            }
        };
        Spins() = 0;
        EXPECT_EQ(row.outcome, phone->SendCallerId(Bob(), CallerIdModemOf(CallerIdStandard::Bell202), &cancel));
        EXPECT_EQ(row.error, JsonField(CallerIdShown(), "error"));
        EXPECT_EQ(0u, Reg("direct", 32));
        OnSpin() = nullptr;
    }

    // Already lifted: nothing is sent at all.
    SimReset();
    std::unique_ptr<CPhoneDevice> phone = Attach("0x651C");
    SimCommand("hook off");
    EXPECT_EQ(CallerIdOutcome::Lifted, phone->SendCallerId(Bob(), CallerIdModemOf(CallerIdStandard::Bell202), nullptr));
    EXPECT_EQ("0", JsonField(SimCommand("state"), "caller_id_transmissions"));
}

TEST_F(CallerIdSenderTest, TheLineSendsInTheSilenceOnItsOwnThreadAndACancelledOneSendsNothing)
{
    std::unique_ptr<CPhoneDevice> phone = Attach("0x651C", 0);
    {
        CCallerIdLine line;
        line.Send(phone.get(), Bob(), CallerIdModemOf(CallerIdStandard::Bell202), CCallerIdLine::kDelayAfterRingMs);
        while (!line.Done()) std::this_thread::yield();
        EXPECT_EQ(CallerIdOutcome::Sent, line.LastOutcome());
        EXPECT_EQ("Bob", JsonField(CallerIdShown(), "name")) << "started late enough after the ring: " << CallerIdShown();
    }

    // The call given up while the line waits for the silence: nothing goes out.
    phone->Ring(TRUE);
    Elapse(2000);
    phone->Ring(FALSE);
    CCallerIdLine line;
    std::atomic<bool> waiting{false};
    SleepRecorder::OnWait() = [&](unsigned) {
        waiting = true;
        while (!line.Cancelling()) std::this_thread::yield();
    };
    line.Send(phone.get(), Bob(), CallerIdModemOf(CallerIdStandard::Bell202), CCallerIdLine::kDelayAfterRingMs);
    while (!waiting) std::this_thread::yield();
    line.Cancel();
    EXPECT_EQ(CallerIdOutcome::Cancelled, line.LastOutcome());
    EXPECT_EQ("1", JsonField(SimCommand("state"), "caller_id_transmissions"));
    SleepRecorder::OnWait() = nullptr;
}
