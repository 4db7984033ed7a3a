#include "SkypeBridge.h"

#include <cstdio>
#include <cstring>

#include "CallerIdMessage.h"
#include "DiagnosticLog.h"
#include "PhoneOutputs.h"
#include "VnIpApi.h"
#include "resource.h"

SkypeBridgeState SkypeBridge;
std::atomic<LONG> dialling{0};

bool SkypeNumberUnderWay() { return dialling != 0; }

void SkypeBringForward() { SkypeSendCommand("FOCUS"); }

namespace {

// Copies at most size - 1 characters and always terminates.
void CopyCut(char* dst, size_t size, const char* src, size_t length)
{
    if (length > size - 1)
        length = size - 1;
    memcpy(dst, src, length);
    dst[length] = '\0';
}

void BuzzerOff() { SetBuzzer(BuzzerMode::Silent); }

// Sends the status query for users[index] with the query marked pending first (a client may
// answer from inside the send); true when it reached Skype (accepted, or taken by a slow
// client whose reply may still come).
bool QueryOnlineStatus(int index)
{
    SkypeBridgeState& b = SkypeBridge;
    // A name has at most 63 characters, so the command always fits.
    char command[SKYPE_NAME_SIZE + 32];
    snprintf(command, sizeof(command), "GET USER %s ONLINESTATUS", b.users[index]);
    b.queryPending = 1;
    b.querySeq = SkypeLink.commandsSent + 1;
    b.queryInSend = 1;
    SkypeDelivery delivery = SkypeSend(command);
    b.queryInSend = 0;
    return delivery == SkypeDelivery::Accepted || delivery == SkypeDelivery::TimedOut;
}

// Skype handles are case-insensitive: "Alice" and "alice" are one friend.
bool SameName(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
    return true;
}

void ShowOnlineUser(int index) { PhoneShowText(SkypeBridge.onlineUsers[index]); }

// The text's first blank-separated word is `word`: Skype's notices name their object first, so
// free text further on (a friend's mood, say) never passes for a call or a status.
bool FirstWordIs(const char* text, const char* word)
{
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && (text[n] == ' ' || text[n] == '\0');
}

// The telephone's bell and caller ID brought in line with the calls and the hook, as the SIP
// phone does it: the bell rings in the ring cadence for the incoming call that rings while no
// other call is live and the handset is down; in its first silence the display is told who
// calls (once per ringing); the bell ringing again, and the ringing's end, end a message still
// under way.
void UpdateTelephone()
{
    SkypeBridgeState& b = SkypeBridge;
    ISkypeHost* host = SkypeGetHost();
    if (!host)
        return;
    const SkypeCallEntry* call = SkypeCallToRingBell(b.calls);
    const bool wasRinging = b.bell.running;
    const bool ring = call && !b.offHook && host->RingsTelephone();
    if (b.bell.Update(kBellCadence, ring, host->NowMs())) {
        if (b.bell.on && b.callerIdTold)
            host->CancelCallerId();  // the message has had its silence
        host->Bell(b.bell.on != 0);
    }
    if (!ring) {
        if (wasRinging)
            host->CancelCallerId();  // answered, given up, lifted or gone: no more of who called
        b.callerIdTold = 0;
        return;
    }
    if (b.bell.on || b.callerIdTold)
        return;
    b.callerIdTold = 1;
    // Who calls: the display name (the handle when Skype has none), the handle as the number
    // (the message carries it only when it is a telephone number: a SkypeOut caller's).
    if (!call->partnerHandle[0])
        return;  // not known by now: nothing rather than a guess
    CallerIdentity caller;
    caller.number = call->partnerHandle;
    caller.name = call->partnerName[0] ? call->partnerName : call->partnerHandle;
    LogEvent("Skype call: the telephone is told who calls");
    host->SendCallerId(caller);
}

// Asks Skype who is at the other end of each incoming ringing call not asked about yet, when a
// telephone shows it. Each call's id is copied before its question goes out: the reply may
// come from inside the send and change the table.
void AskPartners()
{
    ISkypeHost* host = SkypeGetHost();
    if (!host || !host->RingsTelephone())
        return;
    for (int i = 0; i < SKYPE_MAX_CALLS; ++i) {
        SkypeCallEntry& e = SkypeBridge.calls.calls[i];
        if (!e.text[0] || !e.ringing || e.partnerAsked)
            continue;
        e.partnerAsked = 1;
        // "CALL <id> ...": the id is the second word.
        const char* id = e.text + 5;
        size_t length = strcspn(id, " ");
        if (strncmp(e.text, "CALL ", 5) != 0 || length == 0 || length > 32)
            continue;
        char command[64];
        snprintf(command, sizeof(command), "GET CALL %.*s PARTNER_HANDLE", (int)length, id);
        char second[64];
        snprintf(second, sizeof(second), "GET CALL %.*s PARTNER_DISPNAME", (int)length, id);
        SkypeSendCommand(command);
        SkypeSendCommand(second);
    }
}

void ParseCallStatus(const char* text)
{
    SkypeBridgeState& b = SkypeBridge;
    switch (SkypeCallNotice(b.calls, text)) {
    case BuzzerChange::On:
        RingBuzzerForCall();
        break;
    case BuzzerChange::Off:
        BuzzerOff();
        break;
    case BuzzerChange::None:
        break;
    }
    const char* end = SkypeCallToEnd(b.calls);
    memcpy(b.callNotification, end, strlen(end) + 1);
    UpdateTelephone();
    AskPartners();
}

void ParseConnectionStatus(const char* text)
{
    if (strstr(text, " LOGGEDOUT")) {
        // Logged out, the client has no calls: the buzzer stops now, not once the box is read.
        SkypeForgetClient();
        if (ISkypeHost* host = SkypeGetHost())
            host->ShowMessageBox(IDS_SKYPE_LOGGED_OUT, IDS_SKYPE_MESSAGE);
        SkypeLink.linkUp = 0;
        SkypeBridge.userCount = 0;
        SkypeBridge.nextQuery = 0;
        SkypeBridge.onlineCount = 0;
        SkypeBridge.cursor = 0;  // the friend it pointed at is gone with the list
        SkypeBridge.queryPending = 0;
    } else if (strstr(text, " ONLINE")) {
        SkypeLink.linkUp = 1;
    }
}

// One step of the friend search: the status query for the next friend that has a name, or,
// once every friend has answered, the first online friend (or "NoSkypeUser") on the phone.
// The query's index is taken before the command goes out, since a client may answer from
// inside the send. Returns true when the search should step again at once: the query did not
// reach Skype (refused, or the client hangs), so no reply will come and that friend counts as
// not online.
bool SearchStep()
{
    SkypeBridgeState& b = SkypeBridge;
    if (!b.searchActive || b.queryPending)
        return false;
    // An empty name (the empty friend list gives one) is nobody to ask about.
    while (b.nextQuery >= 0 && b.nextQuery < b.userCount && b.nextQuery < SKYPE_MAX_USERS &&
           !b.users[b.nextQuery][0])
        b.nextQuery++;
    if (b.nextQuery >= 0 && b.nextQuery < b.userCount && b.nextQuery < SKYPE_MAX_USERS) {
        int index = b.nextQuery++;
        if (QueryOnlineStatus(index) || !b.queryPending)
            return false;  // on its way, or answered inside the send (the loop then steps again)
        b.queryPending = 0;
        return true;
    }
    b.nextQuery = b.userCount;
    b.cursor = 0;
    if (b.onlineCount > 0)
        ShowOnlineUser(0);
    else
        PhoneShowText("NoSkypeUser");
    return false;
}

// Runs the search on after a reply. A reply that arrives from inside the query's own send
// (a client answering within its WM_COPYDATA handler) is taken up by the loop here once the
// send has returned, instead of nesting one send per friend.
void ContinueSearch()
{
    static bool running = false;
    static bool again = false;
    if (running) {
        again = true;
        return;
    }
    running = true;
    do {
        again = false;
        if (SearchStep())
            again = true;
    } while (again);
    running = false;
}

void ParseUserList(const char* text)
{
    // The list starts after "USERS " (an empty list may come without the blank).
    SkypeBridge.userCount = SkypeSplitUserList(text[5] ? text + 6 : "");
    SkypeBridge.nextQuery = 0;
    SkypeBridge.onlineCount = 0;
    SkypeBridge.cursor = 0;
    SkypeBridge.queryPending = 0;
    if (SkypeBridge.searchActive && SkypeBridge.userCount > 0)
        ContinueSearch();
}

// The reply to the pending status query has come (an ERROR reply counts as "not online").
void QueryAnswered(bool online)
{
    SkypeBridgeState& b = SkypeBridge;
    b.queryPending = 0;
    int asked = b.nextQuery - 1;
    if (online && asked >= 0 && asked < b.userCount && asked < SKYPE_MAX_USERS && b.onlineCount >= 0 &&
        b.onlineCount < SKYPE_MAX_ONLINE) {
        bool listed = false;
        for (int i = 0; i < b.onlineCount; ++i)
            listed = listed || SameName(b.onlineUsers[i], b.users[asked], SKYPE_NAME_SIZE);
        if (!listed) {
            memcpy(b.onlineUsers[b.onlineCount], b.users[asked], SKYPE_NAME_SIZE);
            b.onlineCount++;
        }
    }
    ContinueSearch();
}

void ParseUserProperty(const char* text)
{
    // "USER <name> ONLINESTATUS <status>". A status counts only as the reply about the friend
    // it names, while that friend's query is pending: presence notices about anybody else,
    // or after the search, are no reply (they would credit the wrong friend or add a
    // duplicate).
    if (!text[4])
        return;
    const char* name = text + 5;
    const char* nameEnd = strchr(name, ' ');
    if (!nameEnd || strncmp(nameEnd, " ONLINESTATUS", 13) != 0 || (nameEnd[13] != ' ' && nameEnd[13] != '\0'))
        return;
    SkypeBridgeState& b = SkypeBridge;
    int asked = b.nextQuery - 1;
    if (!b.queryPending || asked < 0 || asked >= b.userCount || asked >= SKYPE_MAX_USERS)
        return;
    size_t length = static_cast<size_t>(nameEnd - name);
    if (length != strlen(b.users[asked]) || !SameName(name, b.users[asked], length))
        return;
    const char* status = nameEnd + 13;
    QueryAnswered(strncmp(status, " ONLINE", 7) == 0 && (status[7] == ' ' || status[7] == '\0'));
}

}  // namespace

void SkypeParseNotification(const char* text)
{
    if (!text || !*text)
        return;
    if (FirstWordIs(text, "CALL"))
        ParseCallStatus(text);
    else if (FirstWordIs(text, "CONNSTATUS"))
        ParseConnectionStatus(text);
    else if (FirstWordIs(text, "USERS"))
        ParseUserList(text);
    else if (FirstWordIs(text, "USER"))
        ParseUserProperty(text);
    else if (FirstWordIs(text, "ERROR") && SkypeBridge.queryPending &&
             (SkypeBridge.queryInSend || SkypeLink.commandsSent == SkypeBridge.querySeq))
        // An error names no command: it answers the pending query only when it came back
        // inside the query's own send, or when nothing was sent after the query. Otherwise it
        // may be another command's, and the query's own reply is still to come.
        QueryAnswered(false);
}

namespace {

class CBridgeEvents : public ISkypeLinkEvents {
public:
    void OnNotification(const char* text, bool cut) override
    {
        if (!cut) {
            SkypeParseNotification(text);
            return;
        }
        // A cut friend list would end in a partial name, which names somebody else: keep only
        // the names that arrived whole.
        char buffer[SKYPE_TEXT_MAX + 1];
        CopyCut(buffer, sizeof(buffer), text, strnlen(text, SKYPE_TEXT_MAX));
        char* users = strstr(buffer, "USERS ");
        if (users) {
            char* last = nullptr;
            for (char* p = strstr(users + 6, ", "); p; p = strstr(p + 2, ", "))
                last = p;
            if (last)
                *last = '\0';
        }
        SkypeParseNotification(buffer);
    }
    void OnClientGone() override { SkypeForgetClient(); }
};

}  // namespace

ISkypeLinkEvents& SkypeBridgeEvents()
{
    static CBridgeEvents events;
    return events;
}

void SkypeResetState()
{
    SkypeResetLink();
    dialling = 0;
    memset(&SkypeBridge, 0, sizeof(SkypeBridge));
}

void SkypeForgetClient()
{
    SkypeBridgeState& b = SkypeBridge;
    bool rang = false;
    for (const SkypeCallEntry& e : b.calls.calls)
        rang = rang || (e.text[0] && e.ringing);
    memset(&b.calls, 0, sizeof(b.calls));
    b.callNotification[0] = '\0';
    if (rang)
        BuzzerOff();
    b.queryPending = 0;
    UpdateTelephone();
}

void SkypeTelephoneTick() { UpdateTelephone(); }

uint64_t SkypeTelephoneDeadline() { return SkypeBridge.bell.running ? SkypeBridge.bell.next : 0; }

void SkypePhoneAttached()
{
    SkypeBridgeState& b = SkypeBridge;
    b.offHook = 0;
    b.bell = OutputCadence{};
    b.callerIdTold = 0;
    UpdateTelephone();
    AskPartners();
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

// "SET " + a saved call text with the first `from` overwritten by `to` (the text ends there).
// The buffer leaves room for the longer word even at the very end of a 1023-character text;
// SkypeSendCommand refuses the rare result that no longer fits its own buffer.
bool SendSetCall(const char* call, const char* const from[], int fromCount, const char* to, bool requireMatch)
{
    if (!call[0])
        return false;
    char command[4 + SKYPE_CALL_TEXT_SIZE + 16];
    snprintf(command, sizeof(command), "SET %s", call);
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
    // Only an incoming call that rings can be answered: not one in progress, nor one placed
    // from here whose far side rings.
    static const char* const ringing[] = {" RINGING"};
    return SendSetCall(SkypeCallToAnswer(SkypeBridge.calls), ringing, 1, " INPROGRESS", true);
}

bool SkypeEndCall()
{
    static const char* const active[] = {" INPROGRESS", " RINGING"};
    return SendSetCall(SkypeBridge.callNotification, active, 2, " FINISHED", false);
}

void OnPhoneOffHook()
{
    if (ISkypeHost* host = SkypeGetHost())
        host->SetHookStatus(true);
    SkypeBridge.offHook = 1;
    UpdateTelephone();
}

void OnPhoneOnHook()
{
    if (ISkypeHost* host = SkypeGetHost()) {
        host->SetHookStatus(false);
        host->KeyInputClear();
    }
    SkypeBridge.offHook = 0;
    UpdateTelephone();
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
            b.searchActive = 0;
            SkypeSendCommand(command);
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
        SkypeBridge.searchActive = 0;
        SkypeEndCall();
        DrvSendKey(PASSED_KEY_ESCAPE);
        dialling = 0;
        BuzzerOff();
        break;
    case PHONE_KEY_ENTER:
        OnEnter();
        break;
    case PHONE_KEY_ANSWER:
        SkypeBridge.searchActive = 0;
        SkypeAnswerCall();
        break;
    case PHONE_KEY_SKYPE:
        if (SkypeLink.linkUp) {
            // Active before the command goes out: the reply may come from inside the send.
            SkypeBridge.searchActive = 1;
            SkypeSendCommand("SEARCH FRIENDS");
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
