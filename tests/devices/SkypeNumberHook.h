// The program's hook before the first key of a number, installed for the life of one test: the
// handsets ask the Skype link whether a number is under way and send it "FOCUS" before the first
// key, as the running program does.
#pragma once

#include "SkypeBridge.h"
#include "Vn440Handset.h"

struct SkypeNumberHook {
    SkypeNumberHook() { SetHandsetNumberHook({SkypeNumberUnderWay, SkypeBringForward}); }
    ~SkypeNumberHook() { SetHandsetNumberHook({nullptr, nullptr}); }
    SkypeNumberHook(const SkypeNumberHook&) = delete;
    SkypeNumberHook& operator=(const SkypeNumberHook&) = delete;
};
