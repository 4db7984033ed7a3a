#include "CallerIdMessage.h"

#include <cstdio>

#include "PhoneDisplayText.h"

namespace {

struct StandardName {
    CallerIdStandard standard;
    const char* name;
};
const StandardName kStandardNames[] = {
    {CallerIdStandard::Bell202, "bell202"},
    {CallerIdStandard::V23, "v23"},
    {CallerIdStandard::Off, "off"},
};

void AddParameter(std::vector<uint8_t>* message, uint8_t type, const std::string& value)
{
    message->push_back(type);
    message->push_back(static_cast<uint8_t>(value.size()));
    message->insert(message->end(), value.begin(), value.end());
}

void AddByte(std::vector<bool>* bits, uint8_t byte)
{
    bits->push_back(false);  // start
    for (int i = 0; i < 8; ++i) bits->push_back((byte >> i) & 1);
    bits->push_back(true);  // stop
}

}  // namespace

bool ParseCallerIdStandard(const std::string& text, CallerIdStandard* out)
{
    for (const StandardName& entry : kStandardNames) {
        if (text == entry.name) {
            *out = entry.standard;
            return true;
        }
    }
    return false;
}

const char* CallerIdStandardName(CallerIdStandard standard)
{
    for (const StandardName& entry : kStandardNames) {
        if (entry.standard == standard) return entry.name;
    }
    return "off";
}

CallerIdModem CallerIdModemOf(CallerIdStandard standard)
{
    if (standard == CallerIdStandard::V23) return {1300, 2100, 1200, 300, 180};
    return {1200, 2200, 1200, 300, 180};
}

std::string CallerIdNumber(const std::string& text)
{
    std::string number;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') number += c;
        else if (c == '+' && number.empty() && i == text.find_first_not_of(' ')) number += c;
        else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')') continue;
        else return "";
    }
    const size_t digits = number.size() - (number.rfind('+', 0) == 0 ? 1 : 0);
    if (digits == 0 || number.size() > kCallerIdNumberMax) return "";
    return number;
}

std::vector<uint8_t> CallerIdMessage(const CallerIdentity& caller, const CallerIdTime& when)
{
    std::vector<uint8_t> message = {kCallerIdMessageType, 0};
    char date[16];
    snprintf(date, sizeof date, "%02u%02u%02u%02u", when.month % 100, when.day % 100, when.hour % 100,
             when.minute % 100);
    AddParameter(&message, kCallerIdParamDateTime, date);

    const std::string number = caller.withheld ? "" : CallerIdNumber(caller.number);
    const std::string name = caller.withheld ? "" : PhoneDisplayText(caller.name, kCallerIdNameMax);
    const std::string reason(1, static_cast<char>(caller.withheld ? kCallerIdReasonPrivate
                                                                  : kCallerIdReasonUnavailable));
    if (!number.empty()) AddParameter(&message, kCallerIdParamNumber, number);
    else AddParameter(&message, kCallerIdParamNumberAbsent, reason);
    if (!name.empty()) AddParameter(&message, kCallerIdParamName, name);
    else AddParameter(&message, kCallerIdParamNameAbsent, reason);

    message[1] = static_cast<uint8_t>(message.size() - 2);
    uint8_t sum = 0;
    for (uint8_t byte : message) sum = static_cast<uint8_t>(sum + byte);
    message.push_back(static_cast<uint8_t>(0x100 - sum));
    return message;
}

std::vector<bool> CallerIdBits(const std::vector<uint8_t>& message, CallerIdStandard standard)
{
    const CallerIdModem modem = CallerIdModemOf(standard);
    std::vector<bool> bits;
    bits.reserve(modem.seizureBits + modem.markBits + message.size() * 10);
    for (unsigned i = 0; i < modem.seizureBits; ++i) bits.push_back(i % 2 == 1);
    bits.insert(bits.end(), modem.markBits, true);
    for (uint8_t byte : message) AddByte(&bits, byte);
    return bits;
}
