// A data link whose control refuses hearing, once, that its dataset closes (its handler raises).
#pragma once

#include <gtest/gtest.h>

#include "platform/db/DBCtrls.h"

class TRefusingLink : public TDataLink {
protected:
    void ActiveChanged() override {
        if (Active() || fRefused) return;
        fRefused = true;
        throw EDatabaseError(u"refused");
    }

private:
    bool fRefused = false;
};

// Closes ADataSet while a source of it has a link that refuses hearing of it: the error reaches the caller, and
// the dataset is closed all the same.
inline void ExpectARefusedClosingToClose(TDataSet& ADataSet) {
    TDataSource src;
    src.SetDataSet(&ADataSet);
    TRefusingLink link;
    link.SetDataSource(&src);
    EXPECT_THROW(ADataSet.Close(), EDatabaseError);
    EXPECT_FALSE(ADataSet.Active());
}

// Closes ADataSet, open on a record, while a source of it has a field link on AFieldName and, told before it, a link
// that refuses hearing of the closing: the field link hears of it all the same, lets go of the field the closing
// frees, and takes the new one at the next opening.
inline void ExpectTheLinksAfterARefusingOneToHearTheClosing(TDataSet& ADataSet, const String& AFieldName) {
    TDataSource src;
    src.SetDataSet(&ADataSet);
    TFieldDataLink field;
    field.SetDataSource(&src);
    field.SetFieldName(AFieldName);
    ASSERT_NE(field.Field(), nullptr);
    TRefusingLink link;
    link.SetDataSource(&src);
    EXPECT_THROW(ADataSet.Close(), EDatabaseError);
    EXPECT_FALSE(ADataSet.Active());
    EXPECT_FALSE(field.Active());
    EXPECT_EQ(field.Field(), nullptr);
    ADataSet.Open();
    ASSERT_NE(field.Field(), nullptr);
    EXPECT_EQ(field.Field(), ADataSet.FindField(AFieldName));
    EXPECT_EQ(field.Field()->FieldName(), AFieldName);
}
