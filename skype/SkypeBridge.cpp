#include "SkypeBridge.h"

#include <cstdio>
#include <cstring>

#include "ChipRegisters.h"
#include "VnIpApi.h"

SkypeBridgeState SkypeBridge;

namespace {

// Copies at most size - 1 characters and always terminates.
void CopyCut(char* dst, size_t size, const char* src, size_t length)
{
    if (length > size - 1)
        length = size - 1;
    memcpy(dst, src, length);
    dst[length] = '\0';
}

void SaveCall(const char* text)
{
    CopyCut(SkypeBridge.callNotification, sizeof(SkypeBridge.callNotification), text, strlen(text));
}

void ClearCall() { memset(SkypeBridge.callNotification, 0, sizeof(SkypeBridge.callNotification)); }

void BuzzerOff() { DrvSetReg(CHIP_BUZZER_CONTROL, BUZZER_CONTROL_SILENT); }

void QueryOnlineStatus(int index)
{
    // A name has at most 63 characters, so the command always fits.
    char command[SKYPE_NAME_SIZE + 32];
    snprintf(command, sizeof(command), "GET USER %s ONLINESTATUS", SkypeBridge.users[index]);
    SkypeSendCommand(command);
}

void ShowOnlineUser(int index) { PhoneShowText(SkypeBridge.onlineUsers[index]); }

void ParseCallStatus(const char* text)
{
    if (strstr(text, " RINGING")) {
        DrvSetReg(CHIP_BUZZER_DIVIDER, BUZZER_RING_DIVIDER);
        DrvSetReg(CHIP_BUZZER_CONTROL, BUZZER_CONTROL_RINGING);
        SaveCall(text);
    } else if (strstr(text, " FINISHED")) {
        BuzzerOff();
        ClearCall();
    } else if (strstr(text, " INPROGRESS")) {
        BuzzerOff();
        SaveCall(text);
    } else if (strstr(text, "MISSED") || strstr(text, " REFUSED")) {
        BuzzerOff();
        ClearCall();
    }
    // Any other call property (DURATION, TYPE, PARTNER_HANDLE, ...) changes nothing.
}

void ParseConnectionStatus(const char* text)
{
    if (strstr(text, " LOGGEDOUT")) {
        if (ISkypeHost* host = SkypeGetHost())
            host->ShowMessageBox("logout", "Message");
        SkypeLink.linkUp = 0;
        SkypeBridge.userCount = 0;
        SkypeBridge.nextQuery = 0;
        SkypeBridge.onlineCount = 0;
        SkypeBridge.cursor = 0;  // the friend it pointed at is gone with the list
    } else if (strstr(text, " ONLINE")) {
        SkypeLink.linkUp = 1;
    }
}

void ParseUserList(const char* text)
{
    // The text begins with "USERS "; the list starts at its seventh character.
    SkypeBridge.userCount = SkypeSplitUserList(text + 6);
    SkypeBridge.nextQuery = 0;
    SkypeBridge.onlineCount = 0;
    SkypeBridge.cursor = 0;
    if (SkypeBridge.searchActive && SkypeBridge.userCount > 0) {
        QueryOnlineStatus(0);
        SkypeBridge.nextQuery = 1;
    }
}

void ParseUserProperty(const char* text)
{
    const char* status = strstr(text, "ONLINESTATUS");
    if (!status)
        return;
    SkypeBridgeState& b = SkypeBridge;
    if (strstr(status, " ONLINE")) {
        // The reply is credited to the friend asked last. Before any query since the last
        // USERS reply there is nobody to credit, and the list holds at most 30 friends.
        int asked = b.nextQuery - 1;
        if (asked >= 0 && asked < b.userCount && asked < SKYPE_MAX_USERS && b.onlineCount >= 0 &&
            b.onlineCount < SKYPE_MAX_ONLINE) {
            memcpy(b.onlineUsers[b.onlineCount], b.users[asked], SKYPE_NAME_SIZE);
            b.onlineCount++;
        }
    }
    if (!b.searchActive)
        return;
    if (b.nextQuery >= 0 && b.nextQuery < b.userCount) {
        QueryOnlineStatus(b.nextQuery);
        b.nextQuery++;
    } else if (b.nextQuery == b.userCount) {
        b.cursor = 0;
        if (b.onlineCount > 0)
            ShowOnlineUser(0);
        else
            PhoneShowText("NoSkypeUser");
    }
}

}  // namespace

void SkypeParseNotification(const char* text)
{
    if (!text || !*text)
        return;
    if (strstr(text, "CALL "))
        ParseCallStatus(text);
    else if (strstr(text, "CONNSTATUS "))
        ParseConnectionStatus(text);
    else if (strstr(text, "USERS "))
        ParseUserList(text);
    else if (strstr(text, "USER "))
        ParseUserProperty(text);
}

int SkypeSplitUserList(const char* list)
{
    memset(SkypeBridge.users, 0, sizeof(SkypeBridge.users));
    if (!list)
        list = "";
    int count = 0;
    const char* p = list;
    for (;;) {
        const char* sep = strstr(p, ", ");
        size_t length = sep ? static_cast<size_t>(sep - p) : strlen(p);
        // Names past the 200th are dropped; each name keeps at most 63 characters.
        if (count < SKYPE_MAX_USERS)
            CopyCut(SkypeBridge.users[count], SKYPE_NAME_SIZE, p, length);
        ++count;
        if (!sep || count >= SKYPE_MAX_USERS)
            break;
        p = sep + 2;
    }
    return count;
}

namespace {

// "SET " + the saved call text with the first `from` overwritten by `to` (the text ends
// there). The buffer leaves room for the longer word even at the very end of a 1023-character
// text; SkypeSendCommand refuses the rare result that no longer fits its own buffer.
bool SendSetCall(const char* const from[], int fromCount, const char* to, bool requireMatch)
{
    char command[4 + SKYPE_CALL_TEXT_SIZE + 16];
    snprintf(command, sizeof(command), "SET %s", SkypeBridge.callNotification);
    char* at = nullptr;
    for (int i = 0; i < fromCount && !at; ++i)
        at = strstr(command, from[i]);
    if (at)
        memcpy(at, to, strlen(to) + 1);
    else if (requireMatch)
        return false;
    SkypeSendCommand(command);
    return true;
}

}  // namespace

bool SkypeAnswerCall()
{
    if (!SkypeBridge.callNotification[0])
        return false;
    // Only a ringing call can be answered; a call already in progress sends nothing.
    static const char* const ringing[] = {" RINGING"};
    return SendSetCall(ringing, 1, " INPROGRESS", true);
}

bool SkypeEndCall()
{
    if (!SkypeBridge.callNotification[0])
        return false;
    static const char* const active[] = {" INPROGRESS", " RINGING"};
    return SendSetCall(active, 2, " FINISHED", false);
}

void OnPhoneOffHook()
{
    if (ISkypeHost* host = SkypeGetHost())
        host->SetHookStatus(true);
}

void OnPhoneOnHook()
{
    if (ISkypeHost* host = SkypeGetHost()) {
        host->SetHookStatus(false);
        host->KeyInputClear();
    }
}

namespace {

bool IsDiallingKey(BYTE code)
{
    return code == PHONE_KEY_DELETE || (code >= '0' && code <= '9') || code == PHONE_KEY_STAR ||
           code == PHONE_KEY_PLUS || code == PHONE_KEY_HASH;
}

void OnDiallingKey(ISkypeHost* host, BYTE code, bool background)
{
    dialling = 1;
    // The character for the key-input field and the key's tone index (-1: no tone).
    char character = static_cast<char>(code);
    int index = code - '0';
    if (code == PHONE_KEY_STAR) {
        character = '*';
        index = 10;
    } else if (code == PHONE_KEY_HASH) {
        character = '#';
        index = 11;
    } else if (code == PHONE_KEY_PLUS) {
        // The numeric keypad's "+" (VK_ADD): the international prefix in a dial field. It has
        // no tone of its own.
        character = '+';
        index = -1;
    } else if (code == PHONE_KEY_DELETE) {
        index = -1;
    }
    if (host) {
        if (code == PHONE_KEY_DELETE)
            host->KeyInputDeleteLast();
        else
            host->KeyInputAppend(character);
    }
    if (background)
        DrvSendKey(code);
    if (host && host->HasDevice() && !host->DeviceHasOwnKeyTones() && index >= 0)
        DrvPlayKeyTone(index);
}

void StepCursor(int step)
{
    SkypeBridgeState& b = SkypeBridge;
    if (b.onlineCount <= 0) {
        PhoneShowText("NoSkypeUser");
        return;
    }
    int last = b.onlineCount - 1;
    if (step > 0)
        b.cursor = b.cursor >= last ? 0 : b.cursor + 1;
    else
        b.cursor = b.cursor <= 0 ? last : b.cursor - 1;
    // A cursor left beyond a shrunken list (after a log-out) starts again from the ends.
    if (b.cursor < 0 || b.cursor > last)
        b.cursor = 0;
    ShowOnlineUser(b.cursor);
}

void OnEnter()
{
    SkypeBridgeState& b = SkypeBridge;
    if (b.searchActive) {
        if (b.onlineCount > 0) {
            int at = (b.cursor >= 0 && b.cursor < b.onlineCount) ? b.cursor : 0;
            char command[SKYPE_NAME_SIZE + 8];
            snprintf(command, sizeof(command), "call %s", b.onlineUsers[at]);
            SkypeSendCommand(command);
            b.searchActive = 0;
        }
        return;
    }
    dialling = 0;
    DrvSendKey(PHONE_KEY_ENTER);
}

}  // namespace

void OnPhoneKey(BYTE code)
{
    ISkypeHost* host = SkypeGetHost();
    bool background = host ? host->IsPhoneKeyInBackground() : true;

    if (code == PHONE_KEY_NONE)
        return;
    if (IsDiallingKey(code)) {
        OnDiallingKey(host, code, background);
        return;
    }
    if (code == PHONE_KEY_OFF_HOOK) {
        OnPhoneOffHook();
        return;
    }
    if (code == PHONE_KEY_ON_HOOK) {
        OnPhoneOnHook();
        return;
    }
    if (!background)
        return;

    switch (code) {
    case PHONE_KEY_HANG_UP:
        SkypeEndCall();
        SkypeBridge.searchActive = 0;
        DrvSendKey(PASSED_KEY_ESCAPE);
        dialling = 0;
        BuzzerOff();
        break;
    case PHONE_KEY_ENTER:
        OnEnter();
        break;
    case PHONE_KEY_ANSWER:
        SkypeAnswerCall();
        SkypeBridge.searchActive = 0;
        break;
    case PHONE_KEY_SKYPE:
        if (SkypeLink.linkUp) {
            SkypeSendCommand("SEARCH FRIENDS");
            SkypeBridge.searchActive = 1;
        } else {
            PhoneShowText("SkypeLogout");
        }
        DrvSendKey(PHONE_KEY_SKYPE);
        break;
    case PHONE_KEY_NEXT:
        StepCursor(+1);
        break;
    case PHONE_KEY_PREVIOUS:
        StepCursor(-1);
        break;
    default:
        DrvSendKey(code);
        break;
    }
}
