// Windows side of the Skype link: the real transport over window messages, and the pieces of
// the main dialog's window procedure that belong to the link.
#pragma once

#include "SkypeHost.h"

class CSkypeWinTransport : public ISkypeTransport {
public:
    UINT RegisterMessage(const char* name) override;
    // The broadcast uses SendMessageTimeout with SMTO_ABORTIFHUNG: a hung top-level window of
    // some other program is skipped instead of freezing the caller (limit per window).
    void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // SendMessageTimeout as well: a Skype that does not answer in time is reported as timed
    // out (not as a refusal) while its window still exists; one whose thread hangs, so that
    // the send gave up at once, as not delivered.
    SkypeDelivery SendCopyData(HWND target, WPARAM sender, UINT_PTR dwData, DWORD cbData,
                          const void* lpData) override;
    bool WindowExists(HWND window) override;

    // What a failed SendMessageTimeout means, from whether the window still exists and how
    // long the send took.
    static SkypeDelivery ClassifyFailedSend(bool windowExists, ULONGLONG elapsedMs);

    static constexpr UINT kBroadcastTimeoutMs = 1000;
    static constexpr UINT kCommandTimeoutMs = 5000;
};

// Installs the process-wide Win32 transport (once, before SkypeInitialize).
void SkypeUseWinTransport();

// For the main dialog's window procedure: handles the attach message and WM_COPYDATA.
// Returns true when the message was the link's (then the procedure returns *result, which is 1,
// and does not pass the message on).
bool SkypeHandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The background rule for phone keys: the focus of the calling (user-interface) thread is
// neither `dialog` nor a window whose parent is `dialog`.
bool SkypeIsFocusInBackground(HWND dialog);
