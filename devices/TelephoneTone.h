// The tones a telephone on the line circuit (or the PCI card) hears, by what they mean: the
// softphone clients ask for one of these, and the device's own tone table says how it sounds
// (Vn440Phone.h). Window-free.
#pragma once

enum class TelephoneTone {
    None,         // silence: the tone generator off
    Dial,         // lifted, nothing dialled yet
    Busy,         // refused or busy, or the far side hung up
    Ringback,     // our call rings at the far side
    Congestion,   // the call did not get through
    CallWaiting,  // a second call: a short beep in the earpiece
};
