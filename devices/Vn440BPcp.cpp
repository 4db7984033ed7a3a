#include "Vn440BPcp.h"

#include "ChipRegisters.h"
#include "SlicRegisters.h"
#include "VnIpApi.h"

// CVn440BPcp --------------------------------------------------------------------------------

CVn440BPcp::CVn440BPcp(int echoCancellerModel) : echoCanceller(echoCancellerModel) {}

BOOL CVn440BPcp::Open()
{
    CLockGuard lock(m_csLock);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_PCP_RESET);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_PCP_RUN);
    SetHook(FALSE);
    return TRUE;
}

int CVn440BPcp::SetHook(BOOL offHook)
{
    m_bOffHook = offHook;
    if (!echoCanceller)
        DrvSetGpio(GPIO_LINE_RELAY, offHook ? TRUE : FALSE);
    return offHook ? DrvLineOffHook() : DrvLineOnHook();
}

// CVn440BPcpSlic ----------------------------------------------------------------------------

CVn440BPcpSlic::CVn440BPcpSlic() : CVn440BPhone(0), phonePath(0)
{
    echoCanceller = 1;  // its line circuit always runs in the echo-canceller PCM mode
    m_bOffHook = FALSE;
}

BOOL CVn440BPcpSlic::Open()
{
    CLockGuard lock(m_csLock);
    DrvSetReg(CHIP_GPIO_DATA, GPIO_LINE_SWITCH);
    DrvSetReg(CHIP_GPIO_ENABLE, GPIO_LINE_SWITCH);
    DrvSetReg(CHIP_TEXT_STROBE, 0x00);
    StartGateway();
    SetHook(m_bOffHook);
    SelectPhonePath(phonePath);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_GATEWAY_RESET);
    DrvSetReg(CHIP_PCM_CONFIG, CHIP_PCM_CONFIG_VALUE);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_GATEWAY_RUN);

    if (!InitLineCircuit(echoCanceller))
        return FALSE;

    DrvWriteDirect(SLIC_INT_ENABLE_2, SLIC_INT2_HOOK);
    DrvSetGpio(GPIO_LINE_SWITCH, FALSE);  // a pulse on the pin
    DrvSetGpio(GPIO_LINE_SWITCH, TRUE);
    return TRUE;
}

BOOL CVn440BPcpSlic::PollEvent()
{
    CLockGuard lock(m_csLock);
    m_nEvent = PHONE_EVENT_NONE;

    BYTE pins = 0;
    if (!DrvReadRegs(CHIP_GPIO_DATA, &pins, 1) || (pins & GPIO_SLIC_INT))
        return FALSE;  // read failed, or the interrupt line is idle (active low)

    BYTE status2 = DrvReadDirect(SLIC_INT_STATUS_2);
    BYTE status3 = DrvReadDirect(SLIC_INT_STATUS_3);
    if (!DrvWriteDirect(SLIC_INT_STATUS_2, status2))
        return FALSE;
    if (!DrvWriteDirect(SLIC_INT_STATUS_3, status3))
        return FALSE;

    if (status2 & SLIC_INT2_HOOK) {
        m_nEvent = (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) ? PHONE_EVENT_OFF_HOOK : PHONE_EVENT_ON_HOOK;
        return TRUE;
    }
    if (status3 & SLIC_INT3_DTMF) {
        int event = Vn440DtmfEvent(DrvReadDirect(SLIC_DTMF_DECODE));
        if (event != PHONE_EVENT_NONE) {
            m_nEvent = event;
            return TRUE;
        }
    }
    return FALSE;
}

int CVn440BPcpSlic::SelectPhonePath(BOOL phone)
{
    CLockGuard lock(m_csLock);
    phonePath = phone ? 1 : 0;
    return DrvSetPhonePath(phone);
}

int CVn440BPcpSlic::StartGateway()
{
    CLockGuard lock(m_csLock);
    return DrvStartGateway();
}
