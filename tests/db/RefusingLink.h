// A data link whose control refuses hearing, once, that its dataset closes (its handler raises).
#pragma once

#include <gtest/gtest.h>

#include "platform/db/DB.h"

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
