#include "PhonePeripherals.h"

#include <cstring>

CPhonePeripherals::CPhonePeripherals()
    : m_bDisplay(FALSE), m_nDigits(0), m_nMarker(0), m_nPins(0), m_bBuzzer(FALSE)
{
    std::memset(m_digits, 0, sizeof m_digits);
    std::memset(m_block, 0, sizeof m_block);
}

CPhonePeripherals::~CPhonePeripherals() = default;

CPhoneLine::CPhoneLine() : m_bOffHook(FALSE), m_nLineData(0) {}

CPhoneLine::~CPhoneLine() = default;
