// Sends caller ID on a ProSLIC line, the part's own way: oscillator 1 in FSK mode sends one
// bit per timer period (20 counts of its 24 kHz FSK clock, 1200 baud); as the timer expires
// the part loads the bit the FSK data register holds and raises oscillator 1's interrupt. So
// each bit is written as soon as the interrupt of the one before shows, and the part times
// them: a bit written after its timer expired would not be sent (the part repeats the one it
// had), which is why the wait between bits polls and never sleeps.
//
// Runs on the thread that calls it (about 0.7 s for a message with name and number) and takes
// the device's lock for each register step, not for the whole message, so that the event
// thread and the user-interface thread keep their turns. The telephone lifted, or the caller
// cancelling, ends it between two bits, and a part that stops raising its interrupt (the phone
// unplugged) ends it as failed; the oscillator is switched off on every way out.
// Window-free.
#pragma once

#include <atomic>
#include <vector>

#include "CallerIdMessage.h"
#include "Lock.h"

enum class CallerIdOutcome { Sent, Lifted, Cancelled, Failed };

// The pause between two looks at the interrupt: far below a bit's 833 us.
constexpr unsigned kCallerIdPollUs = 50;
// Looks at the interrupt before the part counts as gone (unplugged, or no longer answering):
// about 20 ms, some two dozen bits.
constexpr unsigned kCallerIdMaxPolls = 400;

// `slowestUs`, when given: how long a bit took at the most, as this thread saw it: one bit (about
// 833 us) plus the most an interrupt was seen later than the part's own bit clock says, against
// the interrupt seen soonest, or the longest time between two interrupts if that is more. A bit
// is lost when its interrupt is seen a whole bit late, which small delays in a row can add up to
// without any two interrupts lying far apart; so much more than one bit means bits went wrong.
CallerIdOutcome SendCallerIdOnSlic(CReentrantLock& deviceLock, const std::vector<bool>& bits,
                                   const CallerIdModem& modem, const std::atomic<bool>* cancel,
                                   unsigned* slowestUs = nullptr);
