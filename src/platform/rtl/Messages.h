// Window-message records of the platform, as far as the framework reads them.
#pragma once

#include "platform/rtl/System.h"

using WPARAM = NativeUInt;
using LPARAM = NativeInt;
using LRESULT = NativeInt;

struct TSmallPoint {
    SmallInt x;
    SmallInt y;
};

// The generic message record.
struct TMessage {
    Cardinal Msg;
    Byte MsgFiller[sizeof(WPARAM) - sizeof(Cardinal)];
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Keyboard messages share their first fields with TMessage.
struct TWMKey {
    Cardinal Msg;
    Byte MsgFiller[sizeof(WPARAM) - sizeof(Cardinal)];
    Word CharCode;
    Word Unused;
    Byte WordFiller[sizeof(WPARAM) - 2 * sizeof(Word)];
    Integer KeyData;
    Byte LParamFiller[sizeof(LPARAM) - sizeof(Integer)];
    LRESULT Result;
};

// Mouse messages share their first fields with TMessage.
struct TWMMouse {
    Cardinal Msg;
    Byte MsgFiller[sizeof(WPARAM) - sizeof(Cardinal)];
    Integer Keys;
    Byte KeysFiller[sizeof(WPARAM) - sizeof(Integer)];
    union {
        struct {
            SmallInt XPos;
            SmallInt YPos;
        };
        TSmallPoint Pos;
    };
    Byte XYFiller[sizeof(LPARAM) - sizeof(TSmallPoint)];
    LRESULT Result;
};

static_assert(sizeof(TWMKey) == sizeof(TMessage) && sizeof(TWMMouse) == sizeof(TMessage));
