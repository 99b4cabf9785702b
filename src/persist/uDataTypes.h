// The data types of parameters, in their stored order (one byte).
#pragma once

#include <cstdint>

enum TQxDataType : uint8_t {
    dtUnknown,
    dtString,
    dtSmallint,
    dtInteger,
    dtWord,
    dtBoolean,
    dtFloat,
    dtCurrency,
    dtBCD,
    dtDate,
    dtTime,
    dtDateTime,
    dtBytes,
    dtVarBytes,
    dtAutoInc,
    dtBlob,
    dtMemo,
    dtGraphic,
    dtFmtMemo,
    dtTypedBinary,
    dtCursor,
    dtGuid,
    dtList,
    dtObject,
    dtInterface,
    dtInt64
};
