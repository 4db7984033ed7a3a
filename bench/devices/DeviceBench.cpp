// Cost of polling an idle first-generation USB phone: driver calls per poll, driver calls per
// second at the event thread's 5 ms pace, and time per poll; then the driver calls of one idle
// poll for every product family, on the device object the program would create for it.
// Prints figures (and "figure <name> <value>" lines for bench/run-all.sh), asserts nothing.
//
//   device_bench                       all figures (about 3 s)
//   device_bench --polls N --entry E   only N idle polls (E = sim or null), for callgrind
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PhoneDevice.h"
#include "ProductTable.h"
#include "SimInProcess.h"
#include "Sleep.h"
#include "Vn440Phone.h"
#include "VnIpApi.h"

namespace {

std::atomic<unsigned long long> g_calls{0};

int VNIPSYS_CALL CountingSim(int op, VnArg p1, VnArg p2)
{
    g_calls.fetch_add(1, std::memory_order_relaxed);
    return SimVnIpSysCall(op, p1, p2);
}

// A library that answers every read with an idle, configured line circuit and does nothing
// else: the cost of the device code and the wrappers alone.
int VNIPSYS_CALL CountingNull(int op, VnArg p1, VnArg p2)
{
    g_calls.fetch_add(1, std::memory_order_relaxed);
    if (op == VNOP_READ_DIRECT && p2)
        *(BYTE*)p2 = p1 == 64 ? 0x11 : 0x00;
    if (op == VNOP_VENDOR_REQUEST && p2) {
        VendorRequestBlock* b = (VendorRequestBlock*)p2;
        if (b->setup.direction == VENDOR_DIR_READ && b->data)
            std::memset(b->data, 0x80, b->length);  // interrupt line idle
    }
    return 1;
}

CVn440Phone* OpenPhone(bool sim)
{
    if (sim) {
        SimReset();
        SimCommand("plug 0x651C");
        DrvBindEntry(nullptr, CountingSim);
        DWORD product = 0;
        DrvOpen(&product);
    } else {
        DrvBindEntry(nullptr, CountingNull);
    }
    CVn440Phone* phone = new CVn440Phone(0);
    phone->Open();
    return phone;
}

__attribute__((noinline)) void IdlePolls(CVn440Phone* phone, long n)
{
    for (long i = 0; i < n; ++i)
        phone->PollEvent();
}

// One product of each family, as the product table maps them to device classes.
struct Family {
    const char* key;   // figure name
    const char* name;
    DWORD productId;
};
const Family kFamilies[] = {
    {"pci", "PCI card", 0x0001},
    {"usb_phone", "first-generation USB phone", 0x651C},
    {"handset", "USB handset with keypad", 0x9310},
    {"revb_phone", "revision-B phone", 0xA51C},
    {"pcp", "CallPort line gateway", 0xA491},
    {"pcp_slic", "CallPort with line circuit", 0xA59C},
};

void FamilyPolls()
{
    for (const Family& f : kFamilies) {
        SimReset();
        char plug[32];
        std::snprintf(plug, sizeof plug, "plug 0x%04lX", static_cast<unsigned long>(f.productId));
        SimCommand(plug);
        DrvBindEntry(nullptr, CountingSim);
        DWORD product = 0;
        DrvOpen(&product);
        const ProductRow* row = FindProduct(f.productId);
        CPhoneDevice* device = row ? CreateDevice(*row) : nullptr;
        if (!device || !device->Open()) {
            std::printf("[%s] could not be opened\n", f.name);
            delete device;
            continue;
        }
        for (int i = 0; i < 100; ++i) device->PollEvent();  // settle after the open
        const long n = 20000;
        g_calls = 0;
        for (long i = 0; i < n; ++i) device->PollEvent();
        const double perPoll = static_cast<double>(g_calls) / n;
        const bool threaded = device->NeedsEventThread() != FALSE;
        std::printf("[%s] driver calls per idle poll: %.2f (%s)\n", f.name, perPoll,
                    threaded ? "polled every 5 ms by the event thread" : "not polled by the event thread");
        std::printf("figure calls_per_poll.%s %.2f %d\n", f.key, perPoll, threaded ? 1 : 0);
        delete device;
        DrvUnbind();
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    long polls = -1;
    bool sim = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--polls"))
            polls = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--entry"))
            sim = std::strcmp(argv[i + 1], "null") != 0;
    }
    if (polls >= 0) {
        CVn440Phone* phone = OpenPhone(sim);
        IdlePolls(phone, polls);
        delete phone;
        return 0;
    }

    for (bool withSim : {true, false}) {
        CVn440Phone* phone = OpenPhone(withSim);
        const char* name = withSim ? "simulator" : "null library";
        const long n = 200000;
        g_calls = 0;
        auto t0 = std::chrono::steady_clock::now();
        IdlePolls(phone, n);
        double s = Seconds(t0);
        std::printf("[%s] driver calls per idle poll: %.2f\n", name, (double)g_calls / n);
        std::printf("[%s] time per idle poll: %.0f ns\n", name, s * 1e9 / n);
        delete phone;
    }

    // The event thread's idle pace: one poll, then a 5 ms pause.
    CVn440Phone* phone = OpenPhone(true);
    g_calls = 0;
    long n = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (Seconds(t0) < 2.0) {
        phone->PollEvent();
        VnSleep(5);
        ++n;
    }
    double s = Seconds(t0);
    std::printf("[simulator] polling every 5 ms: %.0f polls/s, %.0f driver calls/s (ideal 200 and 600)\n", n / s,
                (double)g_calls / s);
    delete phone;
    DrvUnbind();

    FamilyPolls();
    return 0;
}
