// Kept apart from the parameter units, whose comparison kinds share a name with the collation kinds.
#include <gtest/gtest.h>

#include "backend/iDBTypes.h"
#include "business/uBusinessDescriptions.h"

TEST(KeyDescriptions, SQLFragmentsFollowTheRunningPlatform) {
    const TDBPlatform saved = CurrentDBPlatform();
    SetCurrentDBPlatformForTests(dbpOracle);
    TQxBusinessKeyDescRecord k;
    k.SetSQL(u"NEW.ID");
    EXPECT_EQ(k.fSQL, u":new.ID");
    SetCurrentDBPlatformForTests(dbpMSSQL);
    k.SetSQL(u"A\r\n#ORA\r\nB");
    EXPECT_EQ(k.fSQL, u"A");
    SetCurrentDBPlatformForTests(saved);
}
