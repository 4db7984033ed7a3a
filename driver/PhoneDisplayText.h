// What the phone's text receiver can show of any text. The receiver takes seven bits a
// character and frames a text with 0x07, 0x04 ... 0x03, so a text from outside (UTF-8 from the
// SIP softphone, names from Skype) is made safe here before it is framed: Latin letters with
// accents become their base letter (a ligature its two letters), typographic quotes, dashes and
// spaces their plain ones, combining accents go, any other character becomes one '?', control
// characters (the frame bytes among them) never pass, and the text is cut to `width` characters.
// Bytes that are no UTF-8 become '?' each. Window-free.
#pragma once

#include <cstddef>
#include <string>

// Characters the handsets' display shows on one line.
constexpr size_t kPhoneDisplayWidth = 16;

std::string PhoneDisplayText(const std::string& utf8, size_t width);
