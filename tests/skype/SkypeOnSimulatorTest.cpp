// The bridge driving the hardware simulator in-process: what the phone shows and sounds.
#include <gtest/gtest.h>

#include "SimInProcess.h"
#include "SkypeFakes.h"

namespace {

// An invented handle, not a real window. Attach and Notify must use the same value, since the link
// ignores texts from a window other than the attached one.
const HWND kSkype = reinterpret_cast<HWND>(0x5150);

class SkypeOnSimulator : public ::testing::Test {
protected:
    FakeTransport transport;
    FakeHost host;

    void SetUp() override
    {
        SkypeResetState();
        SkypeSetTransport(&transport);
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeSetHost(&host);
        SimReset();
        // Binds the driver calls to the simulator in this process, so it has to come before
        // DrvOpen.
        DrvBindEntry(nullptr, &SimVnIpSysCall);
        ASSERT_TRUE(SimCommandOk("plug 0x651C"));
        DWORD product = 0;
        ASSERT_TRUE(DrvOpen(&product));  // as detection does: the library opens the phone first
        ASSERT_TRUE(SkypeInitialize());
        SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
    }
    void TearDown() override
    {
        DrvUnbind();
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
        SkypeSetHost(nullptr);
        SkypeResetState();
    }
    void Notify(const std::string& text)
    {
        // The size counts the terminating NUL, so "USERS a" is passed as 8 bytes.
        SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), static_cast<DWORD>(text.size() + 1), text.c_str());
    }
    // Searches the raw JSON of the state, so a part must match its spacing and key order exactly.
    bool Has(const std::string& part) { return SimCommand("state").find(part) != std::string::npos; }
};

TEST_F(SkypeOnSimulator, IncomingCallSoundsTheBuzzerUntilAnsweredOrHungUp)
{
    Notify("CALL 17 STATUS RINGING");
    EXPECT_TRUE(Has("\"buzzer\":{\"on\":true")) << SimCommand("state");
    Notify("CALL 17 STATUS INPROGRESS");
    EXPECT_TRUE(Has("\"buzzer\":{\"on\":false"));

    Notify("CALL 18 STATUS RINGING");
    EXPECT_TRUE(Has("\"buzzer\":{\"on\":true"));
    // No notification comes between the key and the check, so the silence can only come from the
    // key itself.
    OnPhoneKey(PHONE_KEY_HANG_UP);  // silent at once, before Skype's answer
    EXPECT_TRUE(Has("\"buzzer\":{\"on\":false"));
    EXPECT_EQ("SET CALL 18 STATUS FINISHED", transport.sent.back().text);
}

TEST_F(SkypeOnSimulator, TextsReachThePhoneDisplayWithoutRejectedRequests)
{
    PhoneShowText("Lumetrix");
    EXPECT_TRUE(Has("\"text\":\"Lumetrix\""));

    OnPhoneKey(PHONE_KEY_SKYPE);
    Notify("USERS alice, bob");
    Notify("USER alice ONLINESTATUS AWAY");
    Notify("USER bob ONLINESTATUS ONLINE");
    EXPECT_TRUE(Has("\"text\":\"bob\""));
    OnPhoneKey(PHONE_KEY_NEXT);
    // The simulator lists texts in the order shown. NEXT writes "bob" a second time instead of
    // "alice": she is AWAY, so the list holds one entry and stepping on returns to it.
    EXPECT_TRUE(Has("\"texts\":[\"Lumetrix\",\"bob\",\"bob\"]")) << SimCommand("state");
    EXPECT_TRUE(Has("\"rejected_requests\":0")) << SimCommand("state");
}

}  // namespace
