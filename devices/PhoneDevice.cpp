#include "PhoneDevice.h"

CPhoneDevice::CPhoneDevice() : m_nEvent(PHONE_EVENT_NONE), m_bSwitch(FALSE), m_bDialTone(FALSE) {}

CPhoneDevice::~CPhoneDevice() = default;

BOOL CPhoneDevice::Open() { return TRUE; }

BOOL CPhoneDevice::PollEvent()
{
    m_nEvent = PHONE_EVENT_NONE;
    return FALSE;
}

char CPhoneDevice::GetKey() { return 0; }
BOOL CPhoneDevice::SetSwitch(BOOL) { return FALSE; }
BOOL CPhoneDevice::IsKeypadHandset() { return FALSE; }
BOOL CPhoneDevice::HasSwitch() { return FALSE; }
BOOL CPhoneDevice::Ring(BOOL) { return FALSE; }
BOOL CPhoneDevice::IsOffHook() { return TRUE; }
BOOL CPhoneDevice::HasOwnKeyTones() { return FALSE; }
BOOL CPhoneDevice::ReadEepromWord(BYTE, WORD*) { return FALSE; }
BOOL CPhoneDevice::WriteEepromWord(BYTE, WORD) { return FALSE; }
BOOL CPhoneDevice::PlayTone(int, BOOL) { return FALSE; }
UINT CPhoneDevice::StartTimer(CWnd*, UINT, UINT) { return 0; }
BOOL CPhoneDevice::NeedsEventThread() { return FALSE; }
char CPhoneDevice::TranslateInput(WORD) { return 0; }
BOOL CPhoneDevice::ReadAuxInput() { return FALSE; }
BOOL CPhoneDevice::EnableEchoCanceller(BOOL) { return FALSE; }
BOOL CPhoneDevice::ResetEchoCanceller() { return FALSE; }
BOOL CPhoneDevice::EnableGainControl(BOOL) { return FALSE; }
BOOL CPhoneDevice::GetHardwareId(char*, int) { return FALSE; }
CallerIdOutcome CPhoneDevice::SendCallerId(const std::vector<bool>&, const CallerIdModem&, const std::atomic<bool>*,
                                           unsigned*)
{
    return CallerIdOutcome::Failed;
}
