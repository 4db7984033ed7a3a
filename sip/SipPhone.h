// The phone's side of the SIP softphone, window-free: the phone's key codes (KeyCodes.h) become
// what the link asks of baresip, and what the link hears becomes the phone's ringing and the
// texts on its display. It plays the part the call bridge plays for Skype, with baresip's own
// notions: contacts instead of friends, a number typed on the phone instead of a key-input field.
//
//  - An incoming call rings the phone while it rings at baresip; the answer key answers the one
//    that rang last, the hang-up key ends the call (or declines it while it rings).
//  - The Skype key asks for the contacts that are online; the first is shown, Up/Down browse,
//    Enter calls the one shown.
//  - With no call up, digits collect into a number on the display (delete takes the last one
//    back) and Enter dials it; during a call every digit goes to the far side as a tone.
//
// Who owns what: the phone side owns the link (and so the call table) and what the person has
// typed or is browsing; the outputs (buzzer, text receiver, tray tip) belong to the caller,
// which also owns the socket and hands the link its bytes. A lost connection keeps the number
// typed and the contacts shown: they are the person's, not baresip's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyCodes.h"
#include "SipLink.h"

// What the phone side drives.
class ISipPhoneOutputs {
public:
    virtual ~ISipPhoneOutputs() = default;
    virtual void Ring(bool on) = 0;
    virtual void ShowText(const std::string& text) = 0;
    virtual void LinkChanged(bool up) = 0;
};

// Texts of the phone's display (the display's own words, as "NoSkypeUser" is for Skype).
constexpr const char* kSipNoContactText = "NoContact";
constexpr const char* kSipNoLinkText = "NoSipLink";

class CSipPhone : private ISipLinkEvents {
public:
    static constexpr size_t kMaxNumber = 32;  // digits kept of a number typed on the phone

    explicit CSipPhone(ISipPhoneOutputs& outputs) : m_outputs(outputs), m_link(this) {}
    CSipPhone(const CSipPhone&) = delete;
    CSipPhone& operator=(const CSipPhone&) = delete;

    CSipLink& Link() { return m_link; }
    // One key code of the phone (hook changes are not the softphone's business).
    void OnKey(BYTE code, uint64_t nowMs);

    const std::string& Number() const { return m_number; }
    bool Browsing() const { return m_browsing; }

private:
    void SipLinkChanged(bool up) override;
    void SipRingingChanged(bool ringing) override;
    void SipContacts(const std::vector<BaresipContact>& online) override;

    void OnDigit(char c, uint64_t nowMs);
    void OnEnter(uint64_t nowMs);
    void Step(int step);
    void ShowContact();

    ISipPhoneOutputs& m_outputs;
    CSipLink m_link;
    std::string m_number;
    std::vector<BaresipContact> m_contacts;
    size_t m_cursor = 0;
    bool m_browsing = false;      // from the Skype key until a call is placed, answered or ended
    bool m_contactsAsked = false;  // the Skype key's request awaits its answer
};
