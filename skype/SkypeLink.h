// The link to the Skype client through Skype's public Windows messaging interface.
//
// Skype's interface: the program broadcasts the registered message "SkypeControlAPIDiscover"
// with its own window handle in wParam; Skype answers with the registered message
// "SkypeControlAPIAttach" (lParam = attach status, wParam = Skype's API window on success).
// From then on commands travel to Skype and notifications come back as zero-terminated texts
// in WM_COPYDATA, each side giving its own window handle in wParam.
//
// The link knows the protocol only: what the client tells reaches the phone side through
// ISkypeLinkEvents, which the call bridge (SkypeBridge.h) implements, so the link runs and is
// tested without it.
//
// All state is process-wide. The link fields are single words read and written without a lock
// from the user-interface thread and (through the handsets' "FOCUS" command) the phone event
// thread; they are atomics so that this sharing is well defined.
#pragma once

#include <atomic>

#include "SkypeHost.h"

// Longest command or notification text that fits the 1024-byte buffers.
enum { SKYPE_TEXT_MAX = 1023 };

// Attach statuses of Skype's interface.
enum : LPARAM {
    SKYPE_ATTACH_SUCCESS = 0,
    SKYPE_ATTACH_PENDING = 1,
    SKYPE_ATTACH_REFUSED = 2,
    SKYPE_ATTACH_NOT_AVAILABLE = 3,
    SKYPE_ATTACH_API_AVAILABLE = 0x8001,
};

struct SkypeLinkState {
    std::atomic<UINT> discoverMsg{0};  // "SkypeControlAPIDiscover"; 0 = not registered
    std::atomic<UINT> attachMsg{0};    // "SkypeControlAPIAttach"; 0 = not registered
    std::atomic<HWND> apiWindow{nullptr};  // Skype's API window from attach status 0
    std::atomic<BYTE> linkUp{0};       // 1 = commands may be sent
    std::atomic<unsigned> commandsSent{0};  // commands handed to Skype's window so far (counted
                                            // before the send, so a reply inside it sees its own)
};
extern SkypeLinkState SkypeLink;

// What the link tells the phone side, on the user-interface thread.
class ISkypeLinkEvents {
public:
    virtual ~ISkypeLinkEvents() = default;
    // One notification from the attached client: its text up to the first zero or the end of
    // the block, at most SKYPE_TEXT_MAX characters. `cut` when the client sent more than that
    // (the rest is lost, so a list at the end of the text may end in a partial entry).
    virtual void OnNotification(const char* text, bool cut) = 0;
    // The client that told of the calls is gone or replaced (refused, not available, a
    // (re)started client's 0x8001, success from another window, its window destroyed): what it
    // told no longer holds.
    virtual void OnClientGone() = 0;
};

// Installs the OS seams (see SkypeHost.h) and the receiver of the link's events. Not owned;
// null uninstalls (events then go nowhere).
void SkypeSetTransport(ISkypeTransport* transport);
void SkypeSetHost(ISkypeHost* host);
ISkypeHost* SkypeGetHost();
void SkypeSetEvents(ISkypeLinkEvents* events);

// Registers both messages; true (and linkUp := 1) when both are registered, otherwise false
// with linkUp unchanged.
bool SkypeInitialize();
// Broadcasts the discovery with the main window as sender. Does nothing while the discovery
// message is not registered (never broadcasts message 0).
void SkypeDiscover();
// Timer 100's part: first notices a Skype window that is gone (the client ended or crashed
// while nothing was being sent) - the link drops and what that client told is forgotten -
// then discovers while the link is down.
void SkypeDiscoverIfDown();
// True when msg is the registered attach message (never while it is unregistered).
bool SkypeIsAttachMessage(UINT msg);
// The attach message's parameters; the window procedure returns 1. Every status that says the
// client which told of the calls is gone (refused, not available, a (re)started client's 0x8001,
// success from another window) tells the events that the client is gone.
void SkypeOnAttach(WPARAM wParam, LPARAM lParam);
// One command to Skype. True when Skype accepted it, or the text was empty. A text longer than
// SKYPE_TEXT_MAX characters is refused (false, nothing sent, link unchanged): a cut command
// could name a different user or call. A command Skype refused drops the link and forgets the
// window that refused (only if it is still the stored one); one that timed out keeps both.
bool SkypeSendCommand(const char* text);
// The same, telling how the command fared: Accepted (also for the empty text), TimedOut (Skype
// has it and may reply late), NotDelivered (Skype's window hangs: nothing will come) or Refused
// (also when nothing could be sent: link down, no window, no text, too long).
SkypeDelivery SkypeSend(const char* text);
// WM_COPYDATA from sender with the copy data's cbData/lpData; the window procedure returns 1.
// Only the attached API window is heard. The text ends at its first zero or after cbData bytes,
// whichever comes first; more than SKYPE_TEXT_MAX characters are cut (and told so).
void SkypeOnCopyData(WPARAM sender, DWORD cbData, const void* lpData);

// The link back to its state at process start (tests; SkypeResetState in SkypeBridge.h also
// clears the bridge): seams and events kept.
void SkypeResetLink();
