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
    if (SendMessageTimeoutA(target, WM_COPYDATA, sender, reinterpret_cast<LPARAM>(&cds),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kCommandTimeoutMs, &result))
        return result ? SkypeDelivery::Accepted : SkypeDelivery::Refused;
    // The send failed: a window that is gone refuses, one that is still there was too slow.
    return IsWindow(target) ? SkypeDelivery::TimedOut : SkypeDelivery::Refused;
}

void SkypeUseWinTransport()
{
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
    HWND focus = GetFocus();
    if (focus && (focus == dialog || GetParent(focus) == dialog))
        return false;
    return true;
}
