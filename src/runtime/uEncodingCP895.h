// Code page 895 (Kamenický, KEYBCS2), a code page of Czech and Slovak bank files.
#pragma once

#include "runtime/uCustEncodings.h"

class TQxEncodingCP895 : public TQxCustomEncoding {
    QX_CLASS(TQxEncodingCP895, TQxCustomEncoding)
public:
    static constexpr Word CodePage895 = 895;
    static const char16_t* const Name; // "895   (Kamenicky)"

    Word GetCodePage() const override { return CodePage895; }
    String GetEncodingName() const override { return Name; }
    TEncoding* Clone() const override { return new TQxEncodingCP895(); }
    void FillCharTable(Char* table) const override;
};
