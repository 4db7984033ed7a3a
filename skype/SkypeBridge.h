// The call and status bridge: Skype notifications to the phone (buzzer, link flag, the online
// friends; on a telephone the bell in the ring cadence and, in its first silence, caller ID from
// the calling partner's handle and display name), and phone key codes to Skype commands, phone texts, the key-input field and key
// presses passed on to the application that has the keyboard focus.
// The bridge hears the link through ISkypeLinkEvents (SkypeBridgeEvents, installed with
// SkypeSetEvents). Everything here runs on the user-interface thread, except the handsets' hook
// below.
#pragma once

#include "KeyCodes.h"
#include "RingCadence.h"
#include "SkypeCalls.h"
#include "SkypeLink.h"

enum {
    SKYPE_MAX_USERS = 200,        // names kept from one USERS reply
    SKYPE_MAX_ONLINE = 30,        // online friends kept
    SKYPE_NAME_SIZE = 64,         // a name keeps at most 63 characters
};

struct SkypeBridgeState {
    char callNotification[SKYPE_CALL_TEXT_SIZE];  // the call the hang-up key ends; "" = no call
    SkypeCallTable calls;                          // every live call (SkypeCalls.h)
    char users[SKYPE_MAX_USERS][SKYPE_NAME_SIZE];  // names of the last USERS reply, in order
    int userCount;                                 // entries filled by the last USERS reply
    int nextQuery;      // index of the next friend to ask; the one asked last is nextQuery - 1
    char onlineUsers[SKYPE_MAX_ONLINE][SKYPE_NAME_SIZE];  // friends found online, reply order
    int onlineCount;
    int cursor;         // index into onlineUsers of the friend shown on the phone
    BYTE searchActive;  // 1 from the Skype key until a call is placed, answered or ended
    BYTE queryPending;  // the status query for users[nextQuery - 1] awaits its reply
    BYTE queryInSend;   // that query's own send is under way (a reply inside it is its reply)
    unsigned querySeq;  // SkypeLink.commandsSent as the query went out: while it is unchanged,
                        // no other command is outstanding behind the query
    BYTE offHook;        // the telephone's handset is lifted (the hook keys): its bell is silent
    OutputCadence bell;  // the telephone's bell while an incoming call rings it (kBellCadence)
    BYTE callerIdTold;   // this ringing had its caller-ID turn (the bell's first silence)
};
extern SkypeBridgeState SkypeBridge;

// The flag of the phone-key handler: 1 while a number is being entered. Written on the
// user-interface thread, read by the handsets' key scan on the event thread.
extern std::atomic<LONG> dialling;

// The handsets' hook before the first key of a number (HandsetNumberHook, installed by the
// application): a number is under way while dialling is 1; before its first key Skype's window
// comes forward ("FOCUS"). Called on the phone event thread.
bool SkypeNumberUnderWay();
void SkypeBringForward();

// The bridge as the receiver of the link's events: notifications are parsed
// (SkypeParseNotification; a friend list that was cut loses its partial last name first), a
// client that is gone is forgotten (SkypeForgetClient).
ISkypeLinkEvents& SkypeBridgeEvents();

// Keys the bridge passes on to the focused application besides the phone's own codes.
enum : BYTE {
    PASSED_KEY_ESCAPE = 27,  // in place of the hang-up key
};

// Forgets what a client that is gone had told: its calls (the buzzer stops when one rang, and
// the keys have nothing left to act on) and the status query waiting for its reply.
void SkypeForgetClient();
// One notification text from Skype; groups tested in order, the first match wins.
void SkypeParseNotification(const char* text);
// Splits the text after "USERS " at ", " into SkypeBridge.users; returns the entry count
// (separators + 1, at most SKYPE_MAX_USERS; names cut to 63 characters).
int SkypeSplitUserList(const char* list);
// Answer / end the saved call; true when a command was built (and handed to SkypeSendCommand).
bool SkypeAnswerCall();
bool SkypeEndCall();
// The telephone's bell and caller ID (a host whose RingsTelephone is true): the host's clock
// reached SkypeTelephoneDeadline (0: nothing due), so the bell's cadence steps and its first
// silence carries caller ID.
void SkypeTelephoneTick();
uint64_t SkypeTelephoneDeadline();
// A phone is held now (a new one, or the same one opened again): its handset is down and its
// bell starts anew while a call rings (with caller ID again in its first silence).
void SkypePhoneAttached();
// Back to the state at process start (tests): link and bridge state zero, seams kept.
void SkypeResetState();
// One key code from the phone.
void OnPhoneKey(BYTE code);
void OnPhoneOffHook();
void OnPhoneOnHook();
