/*
 * Checks the lookup3 hash: the static function against fixed values, and the object's updates
 * against chained calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/Hash.h"

// The reference values of lookup3's own self-test.
TEST(HashBobJenkins, KnownValuesAndRunningUpdates) {
    EXPECT_EQ(THashBobJenkins::HashLittle("", 0, 0), 0xDEADBEEFu);
    EXPECT_EQ(THashBobJenkins::HashLittle("", 0, 0xDEADBEEFu), 0xBD5B7DDEu);
    const char* text = "Four score and seven years ago";
    EXPECT_EQ(THashBobJenkins::HashLittle(text, 30, 0), 0x17770551u);
    EXPECT_EQ(THashBobJenkins::HashLittle(text, 30, 1), 0xCD628161u);

    THashBobJenkins h;
    h.Update(text, 4);
    h.Update(text + 4, 26);
    const uint32_t first = THashBobJenkins::HashLittle(text, 4, 0);
    // Each update uses the previous result as its seed, so the outcome depends on how the text is
    // split.
    EXPECT_EQ(static_cast<uint32_t>(h.HashAsInteger()), THashBobJenkins::HashLittle(text + 4, 26, first));
    h.Reset();
    h.Update(String(u"A"));
    // The string is hashed by its UTF-16 bytes, low byte first.
    const uint8_t a[2] = {'A', 0};
    EXPECT_EQ(h.HashAsInteger(), THashBobJenkins::GetHashValue(a, 2));
}
