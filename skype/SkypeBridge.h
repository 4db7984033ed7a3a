// The call and status bridge: Skype notifications to the phone (buzzer, link flag, the online
// friends), and phone key codes to Skype commands, phone texts, the key-input field and key
// presses passed on to the application that has the keyboard focus.
// Everything here runs on the user-interface thread.
#pragma once

#include "KeyCodes.h"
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
};
extern SkypeBridgeState SkypeBridge;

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
// One key code from the phone.
void OnPhoneKey(BYTE code);
void OnPhoneOffHook();
void OnPhoneOnHook();
