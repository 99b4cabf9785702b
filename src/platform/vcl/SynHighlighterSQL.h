// The code editor's SQL highlighter: key words, strings ('...' and "..." names), numbers, "--" and "/* */"
// comments (the block comment goes on over lines), symbols.
#pragma once

#include "platform/vcl/SynEdit.h"

class TSynSQLSyn : public TSynCustomHighlighter {
    QX_CLASS(TSynSQLSyn, TSynCustomHighlighter)
public:
    explicit TSynSQLSyn(TComponent* AOwner = nullptr);
    void Next() override;
    TSynHighlighterAttributes* GetTokenAttribute() const override { return fTokenAttri; }
    TSynHighlighterAttributes* GetDefaultAttribute(Integer AIndex) const override;
    Integer GetRange() const override { return fRange; }
    void SetRange(Integer Value) override { fRange = Value; }
    void ResetRange() override { fRange = 0; }
    static bool IsKeyword(const String& AWord);

    TSynHighlighterAttributes CommentAttri{u"Comment"};
    TSynHighlighterAttributes IdentifierAttri{u"Identifier"};
    TSynHighlighterAttributes KeyAttri{u"Reserved Word"};
    TSynHighlighterAttributes NumberAttri{u"Number"};
    TSynHighlighterAttributes StringAttri{u"String"};
    TSynHighlighterAttributes SpaceAttri{u"Space"};
    TSynHighlighterAttributes SymbolAttri{u"Symbol"};

private:
    Integer fRange = 0; // 1: inside a block comment
    TSynHighlighterAttributes* fTokenAttri = nullptr;
};
