/*
 * Sends the link's messages to other windows under a time limit and turns the outcome of a command
 * into a SkypeDelivery. Messages coming in take the other path: SkypeHandleWindowMessage picks out
 * the two kinds that concern the link and passes them to SkypeOnAttach or SkypeOnCopyData. The
 * transport has to be installed before SkypeInitialize, which registers its messages through it.
 */
#include "SkypeWinTransport.h"

#include "SkypeLink.h"

UINT CSkypeWinTransport::RegisterMessage(const char* name) { return RegisterWindowMessageA(name); }

void CSkypeWinTransport::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, msg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                        kBroadcastTimeoutMs, &ignored);
}

SkypeDelivery CSkypeWinTransport::SendCopyData(HWND target, WPARAM sender, UINT_PTR dwData, DWORD cbData,
                                          const void* lpData)
{
    COPYDATASTRUCT cds;
    cds.dwData = dwData;
    cds.cbData = cbData;
    cds.lpData = const_cast<void*>(lpData);
    DWORD_PTR result = 0;
    ULONGLONG start = GetTickCount64();
    // Success only means that the window answered in time. Its answer is in result, and a 0 there
    // counts as a refusal, on which SkypeSend drops the link.
    if (SendMessageTimeoutA(target, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&cds),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kCommandTimeoutMs, &result))
        return result ? SkypeDelivery::Accepted : SkypeDelivery::Refused;
    return ClassifyFailedSend(IsWindow(target) != FALSE, GetTickCount64() - start);
}

SkypeDelivery CSkypeWinTransport::ClassifyFailedSend(bool windowExists, ULONGLONG elapsedMs)
{
    // A window that is gone refuses. One that is still there either hangs - SMTO_ABORTIFHUNG
    // then gives up before handing the message over, at once - or took the message and was
    // too slow to answer within the whole time-out (its reply may still come).
    if (!windowExists)
        return SkypeDelivery::Refused;
    // The border is 2500 ms: a send that failed after 20 ms was never handed over, one that failed
    // after 5000 ms was.
    return elapsedMs < kCommandTimeoutMs / 2 ? SkypeDelivery::NotDelivered : SkypeDelivery::TimedOut;
}

bool CSkypeWinTransport::WindowExists(HWND window) { return window && IsWindow(window); }

void SkypeUseWinTransport()
{
    // Static, because the link keeps only the pointer and does not own it.
    static CSkypeWinTransport transport;
    SkypeSetTransport(&transport);
}

bool SkypeHandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (SkypeIsAttachMessage(msg)) {
        SkypeOnAttach(wParam, lParam);
        *result = 1;
        return true;
    }
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds)
            SkypeOnCopyData(wParam, cds->cbData, cds->lpData);
        *result = 1;
        return true;
    }
    return false;
}

bool SkypeIsFocusInBackground(HWND dialog)
{
    // GetFocus is null when another thread's window has the focus, which counts as background.
    // GetParent looks one level up, so a grandchild of the dialog counts as background too.
    HWND focus = GetFocus();
    if (focus && (focus == dialog || GetParent(focus) == dialog))
        return false;
    return true;
}
