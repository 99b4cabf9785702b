/*
 * Cuts script text into coloured tokens, one line at a time, by mapping the lexer's token kinds to
 * highlighter attributes. The caller sets the range in force at the start of a line, then calls
 * SetLine, which takes the first token, and steps on with Next. After the last token GetRange
 * gives the comment state that the next line has to start with. TakeToken keeps fTokenPos and fRun
 * in step with the lexer after each move.
 */
#include "scripteditor/uQxSynPasSyn.h"

#include <algorithm>

#include "pascal/aoPasLex.h"
#include "platform/rtl/Character.h"

TQxSynPasSyn::TQxSynPasSyn(TComponent* AOwner) : TSynCustomHighlighter(AOwner), fLex(std::make_unique<TLxBasePasLex>()) {
    // Every branch of a conditional is shown as text, none as junk.
    fLex->SetUseDefines(false);
    CommentAttri.Foreground = clGreen;
    CommentAttri.Style.Include(fsItalic);
    DirectiveAttri.Foreground = clTeal;
    KeyAttri.Style.Include(fsBold);
    NumberAttri.Foreground = clNavy;
    StringAttri.Foreground = clBlue;
    // this highlighter's own reset (ResetRange): it starts outside any comment
    TQxSynPasSyn::SetRange(Integer(csNo));
}

TQxSynPasSyn::~TQxSynPasSyn() = default;

// Kinds outside this list, numbers and directives among them, have no default attribute here, so a
// caller must expect nullptr.
TSynHighlighterAttributes* TQxSynPasSyn::GetDefaultAttribute(Integer AIndex) const {
    auto* self = const_cast<TQxSynPasSyn*>(this);
    switch (AIndex) {
    case SYN_ATTR_COMMENT: return &self->CommentAttri;
    case SYN_ATTR_IDENTIFIER: return &self->IdentifierAttri;
    case SYN_ATTR_KEYWORD: return &self->KeyAttri;
    case SYN_ATTR_STRING: return &self->StringAttri;
    case SYN_ATTR_WHITESPACE: return &self->SpaceAttri;
    case SYN_ATTR_SYMBOL: return &self->SymbolAttri;
    default: return nullptr;
    }
}

Integer TQxSynPasSyn::GetRange() const { return Integer(fLex->CommentState()); }
// A value outside 0..csNo becomes csNo for the lexer, so the cast never makes an invalid state.
// fRange keeps the raw value, while GetRange reads the lexer.
void TQxSynPasSyn::SetRange(Integer Value) {
    fRange = Value;
    fLex->SetCommentState(Value >= 0 && Value <= Integer(csNo) ? TCommentState(Value) : csNo);
}
void TQxSynPasSyn::ResetRange() { SetRange(Integer(csNo)); }

void TQxSynPasSyn::SetLine(const String& ALine, Integer) {
    fLine = ALine;
    fRun = 0;
    fLex->SetLine(ALine);
    TakeToken();
}

void TQxSynPasSyn::Next() {
    if (GetEol()) return;
    // The last token already ended at the line's end: only the token start moves there, and the
    // lexer is not asked for more.
    if (fRun >= Integer(fLine.size())) {
        fTokenPos = fRun;
        return;
    }
    fLex->Next();
    TakeToken();
}

void TQxSynPasSyn::TakeToken() {
    // Tokens follow each other without gaps and always move on, whatever the lexer says: the text after a
    // NUL character (where the lexer's text ends) is one plain token.
    const Integer n = Integer(fLine.size());
    const TptTokenKind kind = fLex->TokenID();
    fTokenKind = Integer(kind);
    fTokenPos = std::min(fRun, n);
    // An empty line ends here at once, and fTokenAttri keeps its earlier value.
    if (fTokenPos >= n) {
        fRun = n;
        return;
    }
    if (kind == ptNull) {
        fRun = n;
        fTokenAttri = &IdentifierAttri;
        return;
    }
    // On a line of 10 characters with a token at 4, a lexer position of 4 becomes 5 and one of 12
    // becomes 10. The bounds stay in order because fTokenPos is below n here.
    fRun = std::clamp(fLex->RunPos(), fTokenPos + 1, n);
    switch (kind) {
    case ptAnsiComment:
    case ptBorComment:
    case ptSlashesComment: fTokenAttri = &CommentAttri; return;
    case ptStringConst:
    case ptStringDQConst:
    case ptAsciiChar: fTokenAttri = &StringAttri; return;
    case ptIntegerConst:
    case ptFloat: fTokenAttri = &NumberAttri; return;
    case ptSpace:
    case ptCRLF:
    case ptCRLFCo: fTokenAttri = &SpaceAttri; return;
    case ptIdentifier: fTokenAttri = &IdentifierAttri; return;
    default: break;
    }
    if (fLex->IsCompilerDirective()) {
        fTokenAttri = &DirectiveAttri;
        return;
    }
    // What is left is told apart by its first character: begin gets the key word attribute, := the
    // symbol one.
    const String token = fLex->Token();
    const bool word = !token.empty() && TCharacter::IsLetter(token[0]);
    fTokenAttri = word ? &KeyAttri : &SymbolAttri;
}
