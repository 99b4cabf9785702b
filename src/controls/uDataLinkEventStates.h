// The guard that keeps a state change made while a control loads its field's value from being written back.
#pragma once

#include "platform/rtl/Classes.h"

enum TQxDataEvent : uint8_t { desDataChange };

class TQxDataLinkEventStates : public TObject {
    QX_CLASS(TQxDataLinkEventStates, TObject)
public:
    TQxDataLinkEventStates() = default;
    // Ordinals above 7 are ignored (the set is one byte).
    void Add(TQxDataEvent AState) {
        if (AState <= 7) FState = Byte(FState | (1u << AState));
    }
    void Remove(TQxDataEvent AState) {
        if (AState <= 7) FState = Byte(FState & ~(1u << AState));
    }
    bool Contains(TQxDataEvent AState) const { return AState <= 7 && (FState & (1u << AState)); }
    Byte FState = 0;
};
