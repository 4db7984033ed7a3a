#include "SipPhone.h"

namespace {
// The character a dialling key types, or 0 for keys that type none.
char DialChar(BYTE code)
{
    if (code >= PHONE_KEY_DIGIT_0 && code <= PHONE_KEY_DIGIT_9) return static_cast<char>(code);
    if (code == PHONE_KEY_STAR) return '*';
    if (code == PHONE_KEY_HASH) return '#';
    if (code == PHONE_KEY_PLUS) return '+';
    return 0;
}
}  // namespace

void CSipPhone::OnKey(BYTE code, uint64_t nowMs)
{
    if (const char c = DialChar(code)) {
        OnDigit(c, nowMs);
        return;
    }
    switch (code) {
    case PHONE_KEY_DELETE:
        if (!m_number.empty()) {
            m_number.pop_back();
            m_outputs.ShowText(m_number);
        }
        break;
    case PHONE_KEY_ANSWER:
        m_browsing = false;
        m_link.Answer(nowMs);
        break;
    case PHONE_KEY_HANG_UP:
        // Ends (or declines) the call, and whatever was being typed or browsed goes with it.
        m_browsing = false;
        m_link.HangUp(nowMs);
        if (!m_number.empty()) {
            m_number.clear();
            m_outputs.ShowText(m_number);
        }
        break;
    case PHONE_KEY_SKYPE:
        if (m_link.RequestContacts(nowMs)) {
            m_browsing = true;
            m_contactsAsked = true;
        } else {
            m_outputs.ShowText(kSipNoLinkText);
        }
        break;
    case PHONE_KEY_NEXT:
        Step(+1);
        break;
    case PHONE_KEY_PREVIOUS:
        Step(-1);
        break;
    case PHONE_KEY_ENTER:
        OnEnter(nowMs);
        break;
    default:
        break;
    }
}

void CSipPhone::OnDigit(char c, uint64_t nowMs)
{
    // During a call a digit is a tone for the far side ('+' is none and is dropped).
    if (!m_link.Calls().InProgress().empty()) {
        m_link.SendTones(std::string(1, c), nowMs);
        return;
    }
    m_browsing = false;
    if (m_number.size() < kMaxNumber) m_number += c;
    m_outputs.ShowText(m_number);
}

void CSipPhone::OnEnter(uint64_t nowMs)
{
    if (m_browsing) {
        if (m_cursor < m_contacts.size() && m_link.Dial(m_contacts[m_cursor].uri, nowMs)) m_browsing = false;
        return;
    }
    // The number stays when it could not go out: Enter tries again once the link is back.
    if (m_number.empty()) return;
    if (m_link.Dial(m_number, nowMs))
        m_number.clear();
    else
        m_outputs.ShowText(kSipNoLinkText);
}

void CSipPhone::Step(int step)
{
    if (!m_browsing) return;
    if (m_contacts.empty()) {
        m_outputs.ShowText(kSipNoContactText);
        return;
    }
    const size_t last = m_contacts.size() - 1;
    if (step > 0)
        m_cursor = m_cursor >= last ? 0 : m_cursor + 1;
    else
        m_cursor = m_cursor == 0 || m_cursor > last ? last : m_cursor - 1;
    ShowContact();
}

void CSipPhone::ShowContact()
{
    const BaresipContact& c = m_contacts[m_cursor];
    m_outputs.ShowText(c.name.empty() ? c.uri : c.name);
}

void CSipPhone::SipLinkChanged(bool up)
{
    // An answer that will never come no longer starts a browse.
    if (!up) m_contactsAsked = false;
    m_outputs.LinkChanged(up);
}

void CSipPhone::SipRingingChanged(bool ringing) { m_outputs.Ring(ringing); }

void CSipPhone::SipContacts(const std::vector<BaresipContact>& online)
{
    m_contacts = online;
    m_cursor = 0;
    if (!m_contactsAsked || !m_browsing) return;
    m_contactsAsked = false;
    if (m_contacts.empty())
        m_outputs.ShowText(kSipNoContactText);
    else
        ShowContact();
}
