// The contact list as baresip's "contacts" command prints it. baresip raises no event when a
// contact's presence changes, so the list is asked for and read from its text:
//
//   \n--- Contacts (3) ---\n
//   >     ESC[32mOnline ESC[;m Bob <sip:bob@127.0.0.1:5073>\n      (">" marks its current contact)
//         ESC[32mUnknown ESC[;m  <sip:dave@127.0.0.1:5077>\n         (no display name)
//
// The status word is coloured with ANSI escape sequences, which are dropped; a line that does
// not end in "<uri>" is not a contact.
#pragma once

#include <string>
#include <vector>

struct BaresipContact {
    std::string status;  // "Online", "Offline", "Busy", "Unknown", ...
    std::string name;    // the display name, or the URI's user part when there is none
    std::string uri;     // without the angle brackets
    bool Online() const { return status == "Online"; }
};

std::vector<BaresipContact> ParseBaresipContacts(const std::string& text);
