#include "PhoneRinger.h"

#include "PhoneDevice.h"
#include "PhoneOutputs.h"
#include "Vn440Phone.h"

CPhoneRinger::~CPhoneRinger()
{
    // The phone does not sound on for a client that has ended.
    if (m_ringing || m_beep) SetBuzzer(BuzzerMode::Silent);
    if (m_bell) Bell(false);
    if (m_tone != TelephoneTone::None || m_beepInEarpiece) PlayTone(TelephoneTone::None);
}

CPhoneDevice* CPhoneRinger::Telephone() const
{
    CPhoneDevice* device = m_device ? m_device() : nullptr;
    return device && !device->IsKeypadHandset() ? device : nullptr;
}

void CPhoneRinger::PlayTone(TelephoneTone tone) const
{
    CPhoneDevice* telephone = Telephone();
    if (!telephone) return;
    if (tone == TelephoneTone::None)
        telephone->PlayTone(0, FALSE);
    else
        telephone->PlayTone(ToneTableEntry(tone), TRUE);
}

void CPhoneRinger::Ring(bool on)
{
    m_ringing = on;
    if (on)
        RingBuzzerForCall();
    else
        SetBuzzer(BuzzerMode::Silent);
}

void CPhoneRinger::Bell(bool on)
{
    m_bell = on;
    if (CPhoneDevice* telephone = Telephone()) telephone->Ring(on ? TRUE : FALSE);
}

void CPhoneRinger::Tone(TelephoneTone tone)
{
    m_tone = tone;
    PlayTone(tone);
}

void CPhoneRinger::Beep(bool on, bool lifted)
{
    m_beep = on;
    // The end of a beep does not silence a ring that began with it (the call it announced
    // rings on its own once the first call has ended).
    if (on || !m_ringing) SetBuzzer(on ? BuzzerMode::Steady : BuzzerMode::Silent);
    // The earpiece: the beep's end silences what its start sounded there, even if the handset
    // has gone down since.
    if (on ? lifted : (lifted || m_beepInEarpiece)) PlayTone(on ? TelephoneTone::CallWaiting : TelephoneTone::None);
    m_beepInEarpiece = on && lifted;
}

void CPhoneRinger::NewPhone()
{
    // The buzzer's ring is kept: the phone side rings the new phone again while a call rings.
    m_bell = false;
    m_tone = TelephoneTone::None;
    m_beep = false;
    m_beepInEarpiece = false;
}
