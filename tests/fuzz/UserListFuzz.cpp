// The friend-list split against a plain reading of its rule: names separated by ", ", at most
// 200 kept, each cut to 63 characters, the count one more than the separators (at most 200).
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SkypeBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The list as the bridge receives it: a terminated text (cut at its first zero).
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    std::vector<std::string> want;
    for (size_t from = 0;;) {
        const size_t sep = text.find(", ", from);
        want.push_back(text.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
        if (sep == std::string::npos || want.size() == SKYPE_MAX_USERS)
            break;
        from = sep + 2;
    }

    memset(SkypeBridge.users, 0x5A, sizeof SkypeBridge.users);  // no zero left from before
    const int count = SkypeSplitUserList(text.c_str());
    FUZZ_CHECK(count == static_cast<int>(want.size()));
    for (int i = 0; i < SKYPE_MAX_USERS; ++i) {
        const char* name = SkypeBridge.users[i];
        FUZZ_CHECK(memchr(name, '\0', SKYPE_NAME_SIZE) != nullptr);
        const std::string expected = i < count ? want[i].substr(0, SKYPE_NAME_SIZE - 1) : std::string();
        FUZZ_CHECK(name == expected);
    }
    return 0;
}
