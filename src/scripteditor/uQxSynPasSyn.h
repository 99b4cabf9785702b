// The script editor's Pascal highlighter: the project's own script lexer cuts each line, so that the editor
// colours exactly what the parser reads (key words, strings, numbers, the three kinds of comment and compiler
// directives). A line's range is the lexer's comment state at its start.
#pragma once

#include <memory>

#include "platform/vcl/SynEdit.h"

class TLxBasePasLex;

class TQxSynPasSyn : public TSynCustomHighlighter {
    QX_CLASS(TQxSynPasSyn, TSynCustomHighlighter)
public:
    explicit TQxSynPasSyn(TComponent* AOwner = nullptr);
    ~TQxSynPasSyn() override;
    void SetLine(const String& ALine, Integer ALineNumber) override;
    void Next() override;
    TSynHighlighterAttributes* GetTokenAttribute() const override { return fTokenAttri; }
    Integer GetTokenKind() const override { return fTokenKind; }
    TSynHighlighterAttributes* GetDefaultAttribute(Integer AIndex) const override;
    Integer GetRange() const override;
    void SetRange(Integer Value) override;
    void ResetRange() override;

    TSynHighlighterAttributes CommentAttri{u"Comment"};
    TSynHighlighterAttributes DirectiveAttri{u"Directive"};
    TSynHighlighterAttributes IdentifierAttri{u"Identifier"};
    TSynHighlighterAttributes KeyAttri{u"Reserved Word"};
    TSynHighlighterAttributes NumberAttri{u"Number"};
    TSynHighlighterAttributes StringAttri{u"String"};
    TSynHighlighterAttributes SpaceAttri{u"Space"};
    TSynHighlighterAttributes SymbolAttri{u"Symbol"};

private:
    void TakeToken();
    std::unique_ptr<TLxBasePasLex> fLex;
    Integer fRange = 0;
    Integer fTokenKind = 0;
    TSynHighlighterAttributes* fTokenAttri = nullptr;
};
