// The attached phone as the service windows (serial number, Phone Switch) see it. They ask for
// the device afresh at every press, because the phone may come and go while a window is open;
// they borrow it and never delete it. The application's attached-phone object answers.
#pragma once

#include "VnTypes.h"

class CPhoneDevice;

class IPhoneAccess {
public:
    // The device in use, or null.
    virtual CPhoneDevice* Device() const = 0;
    // The product ID of the device in use or announced (0: none).
    virtual DWORD ProductId() const = 0;

protected:
    ~IPhoneAccess() = default;
};
