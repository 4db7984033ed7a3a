#include "Vn440BPhone.h"

#include "ChipRegisters.h"
#include "VnIpApi.h"

CVn440BPhone::CVn440BPhone(int echoCancellerModel) : CVn440Phone(echoCancellerModel) {}

char CVn440BPhone::GetKey()
{
    CLockGuard lock(m_csLock);
    return CVn440Phone::GetKey();
}

CVn440BPhoneSwitch::CVn440BPhoneSwitch() : CVn440BPhone(0) {}

BOOL CVn440BPhoneSwitch::Open()
{
    CLockGuard lock(m_csLock);
    // The phone's open drives the line-switch pin to the computer side; the switch keeps the
    // side the person chose (a resume or a repair re-opens the phone), as the gateway keeps its
    // hook and path.
    CVn440BPhone::Open();
    Vn440SetLineSwitch(*this, m_bSwitch);
    return TRUE;
}

BOOL CVn440BPhoneSwitch::SetSwitch(BOOL on) { return Vn440SetLineSwitch(*this, on); }

BOOL CVn440BPhoneSwitch::HasSwitch() { return TRUE; }
