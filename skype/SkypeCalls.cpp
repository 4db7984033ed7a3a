#include "SkypeCalls.h"

#include <cstring>

#include "DiagnosticLog.h"

namespace {

// One blank-separated word of a notice: its start and length (0 when there is none).
struct Word {
    const char* at;
    size_t length;
    bool Is(const char* s) const { return length == strlen(s) && strncmp(at, s, length) == 0; }
    bool StartsWith(const char* s) const { return length >= strlen(s) && strncmp(at, s, strlen(s)) == 0; }
};

Word NextWord(const char*& p)
{
    while (*p == ' ')
        ++p;
    Word w{p, 0};
    while (p[w.length] && p[w.length] != ' ')
        ++w.length;
    p += w.length;
    return w;
}

// Statuses after which the call no longer exists for the phone.
bool IsFinal(const Word& status)
{
    static const char* const finals[] = {"FINISHED", "MISSED",  "REFUSED",   "BUSY",   "FAILED",
                                         "CANCELLED", "TRANSFERRED", "VM_SENT", "VM_FAILED", "VM_CANCELLED"};
    for (const char* f : finals)
        if (status.Is(f))
            return true;
    return false;
}

// Statuses a call passes through only when it is placed from this side, before it rings.
bool IsBeforeRinging(const Word& status)
{
    return status.Is("UNPLACED") || status.Is("ROUTING") || status.Is("EARLYMEDIA");
}

bool SameCall(const SkypeCallEntry& e, const Word& id)
{
    if (!e.text[0])
        return false;
    const char* p = e.text;
    NextWord(p);  // "CALL"
    Word own = NextWord(p);
    return own.length == id.length && strncmp(own.at, id.at, id.length) == 0;
}

SkypeCallEntry* Find(SkypeCallTable& t, const Word& id)
{
    for (SkypeCallEntry& e : t.calls)
        if (SameCall(e, id))
            return &e;
    return nullptr;
}

void Store(SkypeCallEntry& e, const char* text)
{
    size_t length = strnlen(text, sizeof(e.text) - 1);
    memcpy(e.text, text, length);
    e.text[length] = '\0';
}

// A slot for a call not seen before: a free one, else the least recent call's that does not
// ring the phone. A ringing call makes room only when every call rings, so the buzzer always
// has a call left that the answer key takes and whose end silences it.
SkypeCallEntry& Add(SkypeCallTable& t, const char* text)
{
    SkypeCallEntry* slot = nullptr;
    for (SkypeCallEntry& e : t.calls) {
        if (!e.text[0]) {
            slot = &e;
            break;
        }
        if (!slot || (e.ringing < slot->ringing) || (e.ringing == slot->ringing && e.order < slot->order))
            slot = &e;
    }
    memset(slot, 0, sizeof(*slot));
    Store(*slot, text);
    slot->order = ++t.clock;
    return *slot;
}

void Save(SkypeCallTable& t, SkypeCallEntry& e, const char* text)
{
    Store(e, text);
    e.saved = 1;
    e.order = ++t.clock;
}

bool AnyRinging(const SkypeCallTable& t)
{
    for (const SkypeCallEntry& e : t.calls)
        if (e.text[0] && e.ringing)
            return true;
    return false;
}

// After a call stopped ringing or ended: off, unless another incoming call still rings.
BuzzerChange OffUnlessRinging(const SkypeCallTable& t) { return AnyRinging(t) ? BuzzerChange::None : BuzzerChange::Off; }

const SkypeCallEntry* MostRecent(const SkypeCallTable& t, bool ringingOnly)
{
    const SkypeCallEntry* best = nullptr;
    for (const SkypeCallEntry& e : t.calls)
        if (e.text[0] && e.saved && (!ringingOnly || e.ringing) && (!best || e.order > best->order))
            best = &e;
    return best;
}

}  // namespace

BuzzerChange SkypeCallNotice(SkypeCallTable& t, const char* text)
{
    const char* p = text;
    if (!NextWord(p).Is("CALL"))
        return BuzzerChange::None;
    Word id = NextWord(p);
    Word property = NextWord(p);
    Word value = NextWord(p);
    if (id.length == 0)
        return BuzzerChange::None;
    SkypeCallEntry* call = Find(t, id);

    if (property.Is("PARTNER_HANDLE") || property.Is("PARTNER_DISPNAME")) {
        if (call) {
            // The value is the rest of the text: a display name may have blanks of its own.
            const char* v = value.at;
            char* into = property.Is("PARTNER_HANDLE") ? call->partnerHandle : call->partnerName;
            size_t length = strnlen(v, SKYPE_PARTNER_SIZE - 1);
            memcpy(into, v, length);
            into[length] = '\0';
        }
        return BuzzerChange::None;
    }
    if (property.Is("TYPE")) {
        // Typed after its first status: a call placed from here that was taken for incoming.
        if (call && value.StartsWith("OUTGOING")) {
            call->outgoing = 1;
            if (call->ringing) {
                call->ringing = 0;
                return OffUnlessRinging(t);
            }
        }
        return BuzzerChange::None;
    }
    if (!property.Is("STATUS"))
        return BuzzerChange::None;

    if (IsFinal(value)) {
        if (call)
            LogEvent("Skype call %.*s ended: %.*s", (int)id.length, id.at, (int)value.length, value.at);
        if (call)
            memset(call, 0, sizeof(*call));
        return OffUnlessRinging(t);
    }
    if (!call && (value.Is("RINGING") || value.Is("INPROGRESS") || IsBeforeRinging(value)))
        LogEvent("Skype call %.*s seen: %.*s", (int)id.length, id.at, (int)value.length, value.at);
    if (value.Is("RINGING")) {
        if (!call)
            call = &Add(t, text);
        Save(t, *call, text);
        if (call->outgoing)
            return BuzzerChange::None;  // the far side rings, not this phone
        call->ringing = 1;
        return BuzzerChange::On;
    }
    if (value.Is("INPROGRESS")) {
        if (!call)
            call = &Add(t, text);
        Save(t, *call, text);
        call->ringing = 0;
        return OffUnlessRinging(t);
    }
    if (IsBeforeRinging(value) && !call) {
        call = &Add(t, text);
        call->outgoing = 1;
    }
    // Holds, transfers and the rest leave the call as it was (its saved text included).
    return BuzzerChange::None;
}

const char* SkypeCallToEnd(const SkypeCallTable& t)
{
    const SkypeCallEntry* e = MostRecent(t, false);
    return e ? e->text : "";
}

const char* SkypeCallToAnswer(const SkypeCallTable& t)
{
    const SkypeCallEntry* e = MostRecent(t, true);
    return e ? e->text : "";
}

const SkypeCallEntry* SkypeCallToRingBell(const SkypeCallTable& t)
{
    for (const SkypeCallEntry& e : t.calls)
        if (e.text[0] && !e.ringing)
            return nullptr;
    const SkypeCallEntry* best = nullptr;
    for (const SkypeCallEntry& e : t.calls)
        if (e.text[0] && e.ringing && (!best || e.order > best->order))
            best = &e;
    return best;
}
