// What the phone sounds for a softphone's calls, decided in one place. The phone side of a
// client says "ring", "bell", "beep" or "this tone"; this object turns each into the outputs the
// attached product has:
//
//  - ring: the controller's buzzer, at the ring pitch in its ring pattern (RingBuzzerForCall).
//    A keypad handset sounds its ringer from that same value, in the ringer's own pattern; a
//    board with a line circuit sounds its buzzer beside the telephone's bell. The buzzer's
//    registers are the controller's, so this is written whatever the product.
//  - bell: the telephone's bell on the line circuit (CPhoneDevice::Ring), switched on and off in
//    the ring cadence the phone side keeps. A keypad handset has no bell: nothing is written.
//  - tone: the line circuit's tone generator, the tone named by its meaning (ToneTableEntry;
//    TelephoneTone::None silences it). Nothing on a keypad handset. Every request is written,
//    the same tone again included: the device's key reading silences the generator without
//    telling anybody, and the phone side asks for the tone again after it.
//  - beep (a second call during a call): the buzzer's steady tone, and in a lifted telephone's
//    earpiece the call-waiting tone. Its end leaves a ring that began meanwhile ringing.
//
// Silencing: destroying the object (the client ends: chosen no longer, or the program ends)
// silences exactly what it has started and not stopped, on the phone held then. NewPhone
// forgets what the phone held before sounded: a phone attached (or opened again after a
// resume) starts silent, and the phone side tells every output again.
//
// Who owns what: the client owns this object; the device belongs to the main dialog (its
// attached phone) and is asked for anew at every output through the DeviceSource, never kept,
// since detection replaces it. Threads and locks: every call comes on the user-interface
// thread. The buzzer goes through driver/PhoneOutputs.h, which takes no lock; the bell and the
// tone go through the device, under the device's own lock. Window-free.
#pragma once

#include <functional>
#include <utility>

#include "TelephoneTone.h"

class CPhoneDevice;

class CPhoneRinger {
public:
    // The device held while it is open; null with none (or while it is closed).
    using DeviceSource = std::function<CPhoneDevice*()>;

    explicit CPhoneRinger(DeviceSource device) : m_device(std::move(device)) {}
    ~CPhoneRinger();
    CPhoneRinger(const CPhoneRinger&) = delete;
    CPhoneRinger& operator=(const CPhoneRinger&) = delete;

    void Ring(bool on);
    void Bell(bool on);
    void Tone(TelephoneTone tone);
    // `lifted`: the telephone's handset is off hook now, so the beep sounds in its earpiece too.
    void Beep(bool on, bool lifted);
    // Another phone is held (or the same one opened again): nothing sounds on it yet.
    void NewPhone();

    bool Ringing() const { return m_ringing; }

private:
    // The device held, when it carries a telephone (not a keypad handset); null otherwise.
    CPhoneDevice* Telephone() const;
    void PlayTone(TelephoneTone tone) const;

    DeviceSource m_device;
    // What this object has started and not stopped.
    bool m_ringing = false;
    bool m_bell = false;
    TelephoneTone m_tone = TelephoneTone::None;
    bool m_beep = false;
    bool m_beepInEarpiece = false;
};
