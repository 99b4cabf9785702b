// A data link whose control refuses hearing, once, that its dataset closes (its handler raises).
#pragma once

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
