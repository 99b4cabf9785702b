/*
 * Parses Pascal-like source by recursive descent over the tokens of fLexer. Run brings the text
 * into fTextBuffer and passes it to the lexer, and ParseFile picks the rule for the kind of file;
 * from there the grammar rules test the current token, consume what belongs to them and call one
 * another. The rules build no tree: they move the lexer, send messages through OnMessage and throw
 * ESyntaxError at the end of the text or at too deep nesting. Symbols must be added before Run.
 * Directives come back from the lexer as callbacks, which move it past them.
 */
#include "pascal/aoSimplePasPar.h"

#include <algorithm>

#include "pascal/uHelperTQRLMemoryStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLEncodings.h"
#include "system/uQRLMemoryStream.h"
#include "platform/rtl/FalseAlarms.h"

namespace {

// ParseErrorName indexes this table with the error value, so its order has to stay that of the
// TLxParseError values.
const char* const kErrorNames[] = {
#define LX_ERROR_NAME(e) #e,
    LX_PARSE_ERRORS(LX_ERROR_NAME)
#undef LX_ERROR_NAME
};

// Goes into the encoding that Run passes to LoadScriptFile when it opens the file itself. A stream
// given by the caller is read as 16-bit characters and does not use it.
constexpr Integer kDefaultCodePage = 1250;
// A look-ahead scan that decides how a bracket or parenthesis is parsed stops after this many tokens, so that
// a long run of such constructs without a statement end cannot take quadratic time.
constexpr Integer kMaxAheadScan = 2000;

bool IsIn(TptTokenKind k, std::initializer_list<TptTokenKind> set) {
    return std::find(set.begin(), set.end(), k) != set.end();
}

// DeclarationSection needs a case for each kind in this list. A kind without one would be reported
// and left in place, and the loop that asked for a declaration would end there.
const std::initializer_list<TptTokenKind> kDeclarationStarters = {
    ptClass, ptConst, ptConstructor, ptDestructor, ptExports, ptFunction,
    ptLabel, ptProcedure, ptResourcestring, ptThreadvar, ptType, ptVar};

// The words that may stand between a routine's heading and its body. ProceduralDirective has a
// case for each of them. "forward" is left out because FunctionProcedureBlock treats it apart: it
// ends the routine.
const std::initializer_list<TptTokenKind> kRoutineBlockDirectives = {
    ptAbstract, ptAssembler, ptCdecl,      ptDeprecated, ptDynamic,     ptExport,   ptExternal, ptFar,
    ptLibrary,  ptLocal,     ptMessage,    ptNear,       ptOverload,    ptOverride, ptPascal,   ptPlatform,
    ptRegister, ptReintroduce, ptSafeCall, ptStdcall,    ptVarargs,     ptVirtual};

// The same words as for a routine with a body, without "assembler", which ExportedHeading handles
// before its loop.
const std::initializer_list<TptTokenKind> kInterfaceHeadingDirectives = {
    ptAbstract, ptCdecl,    ptDeprecated,  ptDynamic,  ptExport,  ptExternal, ptFar,     ptLibrary,
    ptLocal,    ptMessage,  ptNear,        ptOverload, ptOverride, ptPascal,  ptPlatform, ptRegister,
    ptReintroduce, ptSafeCall, ptStdcall, ptVarargs, ptVirtual};

// Narrower than the list for routines: "assembler", "export", "external", "far", "local", "near"
// and "varargs" are not taken after a class method and stay for the member list to deal with.
const std::initializer_list<TptTokenKind> kClassMethodDirectives = {
    ptAbstract, ptCdecl,     ptDeprecated,  ptDynamic,  ptLibrary, ptMessage, ptOverload, ptOverride,
    ptPascal,   ptPlatform,  ptRegister,    ptReintroduce, ptSafeCall, ptStdcall, ptVirtual};

// Differs from the class list in both directions: "export", "external", "far" and "near" are
// allowed here, "override" and "reintroduce" are not.
const std::initializer_list<TptTokenKind> kObjectMethodDirectives = {
    ptAbstract, ptCdecl, ptDeprecated, ptDynamic, ptExport,  ptExternal, ptFar,     ptLibrary, ptMessage,
    ptNear,     ptOverload, ptPascal,  ptPlatform, ptRegister, ptSafeCall, ptStdcall, ptVirtual};

// Leaves out "deprecated", "library" and "platform": after a procedural type they belong to the
// declaration around it, whose rule calls Hints for them.
const std::initializer_list<TptTokenKind> kProceduralTypeDirectives = {
    ptAbstract, ptCdecl,  ptDynamic,  ptExport, ptExternal, ptFar,         ptMessage,  ptNear,
    ptOverload, ptOverride, ptPascal, ptRegister, ptReintroduce, ptSafeCall, ptStdcall, ptVirtual};

// Decides when StatementList goes on. The semicolon is included so that empty statements are eaten
// one by one; closing words such as "end", "until" and "else" are absent, so they end the list.
const std::initializer_list<TptTokenKind> kStatementStarters = {
    ptAddressOp, ptAsm,   ptBegin,   ptCase,         ptDoubleAddressOp, ptFor,     ptGoto,
    ptIdentifier, ptIf,   ptInherited, ptInline,     ptIntegerConst,    ptPointerSymbol, ptRaise,
    ptRepeat,    ptRoundOpen, ptSemiColon, ptString, ptTry,             ptWhile,   ptWith};

// The tokens that can open a call, an assignment target or the object of a "raise".
const std::initializer_list<TptTokenKind> kDesignatorStarters = {ptAddressOp, ptDoubleAddressOp, ptIdentifier,
                                                                  ptPointerSymbol, ptRoundOpen};

} // namespace

// A loop that makes no progress ends: every loop of the grammar consumes a token or stops.
#define LOOP_WHILE(cond) for (Integer loopMark_ = -1; (cond) && !Stuck(loopMark_);)

String ParseErrorName(TLxParseError AError) {
    const char* name = kErrorNames[AError];
    return String(name, name + std::char_traits<char>::length(name));
}

// Counts the live guards of the recursive rules, so that deeply nested source ends in a syntax
// error and not in an exhausted call stack. With MaxNestingDepth guards alive, the next one
// throws. The count is taken back before the throw because C++ runs no destructor for an object
// whose constructor throws.
TLxSimplePasPar::TNestGuard::TNestGuard(TLxSimplePasPar* AParser) : fParser(AParser) {
    if (++fParser->fNesting > MaxNestingDepth) {
        --fParser->fNesting;
        throw ESyntaxError::CreatePos(u"Constructs nested too deeply", fParser->fLexer->PosXY());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Frame

TLxSimplePasPar::TLxSimplePasPar() : fLexer(std::make_unique<TLxPasLex>()), fDefines(std::make_unique<TStringList>()) {
    // A callback that replaces the default handling has to move the lexer past its directive. The
    // handlers registered here do so through AdvancePastDirective.
    fLexer->SetOnCompDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleCompDirect));
    fLexer->SetOnDefineDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleDefineDirect));
    fLexer->SetOnElseDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleElseDirect));
    fLexer->SetOnEndIfDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleEndIfDirect));
    fLexer->SetOnIfDefDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIfDefDirect));
    fLexer->SetOnIfNDefDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIfNDefDirect));
    fLexer->SetOnIfOptDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIfOptDirect));
    fLexer->SetOnIncludeDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIncludeDirect));
    fLexer->SetOnResourceDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleResourceDirect));
    fLexer->SetOnUnDefDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleUnDefDirect));
    fLexer->SetOnIfDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIfDirect));
    fLexer->SetOnIfEndDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleIfEndDirect));
    fLexer->SetOnElseIfDirect(TDirectiveEvent(this, &TLxSimplePasPar::HandleElseIfDirect));
    // Find does a binary search and so needs the sorted list; with dupIgnore a symbol added twice
    // is kept once.
    fDefines->SetSorted(true);
    fDefines->SetDuplicates(dupIgnore);
}

// The unique_ptr members delete their objects here, where TLxPasLex and TStringList are complete
// types.
TLxSimplePasPar::~TLxSimplePasPar() = default;

// Parses one source from start to end. With a null stream the file named AUnitName is loaded into
// a stream of its own, which lives until Run returns; otherwise the name is not used. A stream of
// the caller must be writable, since a terminating zero is appended to it.
void TLxSimplePasPar::Run(const String& AUnitName, TStream* ASourceStream) {
    std::unique_ptr<TQRLMemoryStream> own;
    TStream* stream = ASourceStream;
    if (!stream) {
        own = std::make_unique<TQRLMemoryStream>();
        std::unique_ptr<TEncoding> encoding(QRLEncoding::NewEncoding(kDefaultCodePage));
        TQRLMemoryStreamHelper::LoadScriptFile(*own, AUnitName, encoding.get());
        stream = own.get();
    }
    TerminateStream(stream);
    const Int64 size = stream->Size();
    // One character more than the stream holds, all zero at first. Four characters of text make 8
    // bytes, 10 with the terminator; that gives 5 + 1 = 6 elements, of which 5 are read.
    std::vector<Char> text(size_t(size / 2) + 1, 0);
    stream->Seek(0, soBeginning);
    // Rounds down to whole characters: of 11 bytes 10 are read, so the read cannot run past the
    // buffer.
    if (size > 0) stream->ReadBuffer(text.data(), (size / 2) * 2);
    text.back() = 0; // terminated even when the stream held an odd number of bytes
    // The lexer keeps a bare pointer into this buffer, not a copy. The buffer therefore lives in
    // the parser and must not be changed or resized while the lexer is in use.
    fTextBuffer = std::move(text);
    // Clears what an earlier run may have left behind when it ended in an exception. An unclosed
    // "asm" block, for example, throws while the assembler mode is still on.
    fNesting = 0;
    fInDirective = false;
    fPendingDirectivePos = -1;
    fInRound = false;
    fLexer->SetAsmCode(false);
    // The parser's symbols are in place before the first token is read.
    std::vector<String> defines;
    for (Integer i = 0; i < fDefines->Count(); ++i) defines.push_back(fDefines->Get(i));
    // The lexer receives a copy of the symbols. AddDefine and RemoveDefine change the parser's own
    // list, so a call during the parse has no effect on the text being read.
    fLexer->SetTextDefines(defines);
    fLexer->SetOrigin(fTextBuffer.data());
    ParseFile();
}

// Appends one 16-bit zero and leaves the stream at its end, which is why Run seeks back to the
// beginning before it reads.
void TLxSimplePasPar::TerminateStream(TStream* Stream) {
    Stream->Seek(0, soEnd);
    const uint16_t zero = 0;
    Stream->WriteBuffer(&zero, sizeof(zero));
}

// Chooses the file rule by the first significant token. GetGenID serves here because "package" is
// recognised by its extended kind, as PackageFile's ExpectedEx shows, while "unit" and "program"
// are token kinds of their own. A text that opens with anything else is taken as a fragment by
// IncludeFile.
void TLxSimplePasPar::ParseFile() {
    SkipJunk();
    switch (GetGenID()) {
    case ptLibrary: LibraryFile(); break;
    case ptPackage: PackageFile(); break;
    case ptProgram: ProgramFile(); break;
    case ptUnit: UnitFile(); break;
    default: IncludeFile(); break;
    }
}

// Changes the set of symbols that the next Run starts with; a symbol already present is left
// alone.
void TLxSimplePasPar::AddDefine(const String& ADefine) {
    Integer index;
    if (!fDefines->Find(ADefine, index)) fDefines->Add(ADefine);
}

void TLxSimplePasPar::RemoveDefine(const String& ADefine) {
    Integer index;
    if (fDefines->Find(ADefine, index)) fDefines->Delete(index);
}

bool TLxSimplePasPar::IsDefined(const String& ADefine) const {
    Integer index;
    return fDefines->Find(ADefine, index);
}

// Leaves the parser's own list empty; the lexer's copy from the last Run stays as it was.
void TLxSimplePasPar::InitDefines() { fDefines->Clear(); }

// Answers true when the lexer still stands on the token seen at the previous call. Marks start at
// -1, which no token position equals. If a loop body reports an error at position 120 and consumes
// nothing, the first call stores 120, the second finds it again and the loop ends. A new loop
// needs a mark of its own.
bool TLxSimplePasPar::Stuck(Integer& AMark) const {
    const Integer pos = fLexer->TokenPos();
    if (pos == AMark) return true;
    AMark = pos;
    return false;
}

bool TLxSimplePasPar::TokenIn(std::initializer_list<TptTokenKind> AKinds) { return IsIn(Tok(), AKinds); }
bool TLxSimplePasPar::ExIn(std::initializer_list<TptTokenKind> AKinds) { return IsIn(Ex(), AKinds); }

// Looks at the significant token after the current one without moving the main lexer. The second
// lexer is set up anew at each call, so a rule that tests the answer more than once keeps it in a
// local variable.
TptTokenKind TLxSimplePasPar::Ahead() {
    fLexer->InitAhead();
    return fLexer->AheadTokenID();
}

// Without a listener nothing is reported and the parse goes on just the same. The position is that
// of the current token, so a message has to be sent before the lexer moves on.
void TLxSimplePasPar::Report(TMessageEventType ATyp, const String& AMsg) {
    if (!OnMessage) return;
    const TTokenPoint p = fLexer->PosXY();
    OnMessage(this, ATyp, AMsg, p.X, p.Y);
}

// Consumes the token if it is the wanted one. Otherwise the mismatch is reported and the token
// stays, so the calling rule goes on as if the missing token had been there. Where a semicolon is
// wanted and foo stands, the message is "'SemiColon' expected found 'foo'". At the end of the text
// it throws, since no later rule could find its tokens.
void TLxSimplePasPar::Expected(TptTokenKind Sym) {
    if (Tok() == Sym) NextToken();
    else if (Tok() == ptNull) ExpectedFatal(Sym);
    else Report(meError, u"'" + TokenName(Sym) + u"' expected found '" + fLexer->Token() + u"'");
}

// Works like Expected but compares the extended kind, for words such as "read" or "forward" that
// have a meaning just in certain places. The "EX:" in the message tells the two apart.
void TLxSimplePasPar::ExpectedEx(TptTokenKind Sym) {
    if (Ex() == Sym) NextToken();
    else if (Tok() == ptNull) ExpectedFatal(Sym);
    else Report(meError, u"'EX:" + TokenName(Sym) + u"' expected found '" + fLexer->Token() + u"'");
}

// Throws on a mismatch, so control does not come back to the rule that asked. The end of the text
// has no token text worth showing and is therefore named in words.
void TLxSimplePasPar::ExpectedFatal(TptTokenKind Sym) {
    if (Tok() == Sym) {
        NextToken();
        return;
    }
    const String found = Tok() == ptNull ? String(u"end of file") : fLexer->Token();
    throw ESyntaxError::CreatePos(u"'" + TokenName(Sym) + u"' expected found '" + found + u"'", fLexer->PosXY());
}

// Reports without consuming. The rule that calls it must either skip the token itself or rely on
// its loop to notice the standstill.
void TLxSimplePasPar::SynError(TLxParseError AError) {
    Report(meError, ParseErrorName(AError) + u" found " + fLexer->Token());
}

// Steps over white space and comments, so the grammar rules deal with significant tokens alone.
void TLxSimplePasPar::NextToken() { fLexer->NextNoJunk(); }

TptTokenKind TLxSimplePasPar::GetExID() { return fLexer->ExID(); }
TptTokenKind TLxSimplePasPar::GetTokenID() { return fLexer->TokenID(); }
TptTokenKind TLxSimplePasPar::GetGenID() { return fLexer->GenID(); }

// Needed at the start of a text, where the lexer may stand on a space or comment; later steps go
// through NextToken, which skips junk by itself.
void TLxSimplePasPar::SkipJunk() {
    if (fLexer->IsJunk()) {
        switch (Tok()) {
        case ptAnsiComment: SkipAnsiComment(); break;
        case ptBorComment: SkipBorComment(); break;
        case ptSlashesComment: SkipSlashesComment(); break;
        case ptSpace: SkipSpace(); break;
        case ptCRLF: SkipLineBreak(); break;
        case ptCRLFCo: SkipLineBreakInComment(); break;
        default: fLexer->Next(); break;
        }
    }
    // Remembers the token at which skipping stopped, also when there was nothing to skip.
    fLastNoJunkPos = fLexer->TokenPos();
    fLastNoJunkLen = fLexer->TokenLen();
}

// The Expected call succeeds, because SkipJunk has just seen this kind, and its NextToken also
// passes the junk that follows.
void TLxSimplePasPar::SkipAnsiComment() {
    Expected(ptAnsiComment);
    while (Tok() == ptAnsiComment) fLexer->Next();
}
void TLxSimplePasPar::SkipBorComment() {
    Expected(ptBorComment);
    while (Tok() == ptBorComment) fLexer->Next();
}
void TLxSimplePasPar::SkipSlashesComment() { Expected(ptSlashesComment); }
void TLxSimplePasPar::SkipSpace() {
    Expected(ptSpace);
    while (Tok() == ptSpace) fLexer->Next();
}
void TLxSimplePasPar::SkipLineBreak() {
    Expected(ptCRLF);
    while (Tok() == ptCRLF) fLexer->Next();
}
void TLxSimplePasPar::SkipLineBreakInComment() {
    Expected(ptCRLFCo);
    while (Tok() == ptCRLFCo) fLexer->Next();
}

// Lets a semicolon be missing before a word that closes a group. In "begin X := 1 end" the token
// after the assignment is "end", so the rule returns at once and leaves it for CompoundStatement.
// Anywhere else a missing semicolon is reported.
void TLxSimplePasPar::Semicolon() {
    if (TokenIn({ptElse, ptEnd, ptExcept, ptFinalization, ptFinally, ptRoundClose, ptUntil})) return;
    Expected(ptSemiColon);
}

// --- directive callbacks ---------------------------------------------------------------------------------

void TLxSimplePasPar::AdvancePastDirective(TLxBasePasLex* Sender, bool AByNextToken) {
    // Called from a lexer callback while the lexer stands on a directive, and moves it on.
    // NextToken moves the main lexer, so it may be used just when that one is the sender; the
    // look-ahead lexer has to step by its own Next.
    const bool byNextToken = AByNextToken && Sender == fLexer.get();
    if (fInDirective) {
        // A directive met while an outer callback moves on: the outer one takes it over, in this one's way.
        fPendingDirectivePos = Sender->TokenPos();
        // The nested call leaves a note and returns without moving. The loop of the outer call
        // then does the work, so a long run of directives does not deepen the call stack.
        fPendingByNextToken = byNextToken;
        return;
    }
    // Set before the first step, because that step can meet the next directive and come straight
    // back into this method.
    fInDirective = true;
    // Once a callback has moved by NextToken, every later step does too: the token left behind is significant,
    // as the callbacks would leave it if each ran inside the previous one.
    bool byNext = byNextToken;
    try {
        for (;;) {
            // Cleared before the step, so that a value found afterwards comes from a directive met
            // during this very step.
            fPendingDirectivePos = -1;
            if (byNext) NextToken();
            else Sender->Next();
            // Goes on while the lexer stands on a directive that a nested call has noted. With
            // "{$IFDEF A}{$DEFINE B}" at offsets 0 and 10, the step from 0 notes 10; if the lexer
            // is still at 10, one more round is needed. Without a note, or if the lexer has
            // already gone further, the work is done.
            if (fPendingDirectivePos < 0 || fPendingDirectivePos != Sender->TokenPos()) break;
            byNext = byNext || fPendingByNextToken;
        }
    } catch (...) {
        // A flag left set after an exception would make later directives wait for an outer call
        // that no longer exists.
        fInDirective = false;
        throw;
    }
    fInDirective = false;
}

void TLxSimplePasPar::ReportNotSupported() {
    // Report tests the listener as well; the test here saves building the text when nobody
    // listens.
    if (OnMessage) Report(meNotSupported, u"Currently not supported " + fLexer->Token());
}

// The report comes first because it quotes the current token and its position, and the next line
// moves the lexer away from them.
void TLxSimplePasPar::HandleCompDirect(TLxBasePasLex* Sender) {
    ReportNotSupported();
    AdvancePastDirective(Sender, false);
}
void TLxSimplePasPar::HandleIfOptDirect(TLxBasePasLex* Sender) {
    ReportNotSupported();
    AdvancePastDirective(Sender, false);
}
// An include is reported and passed over; this handler does not read the named file, so its
// declarations do not reach the parse.
void TLxSimplePasPar::HandleIncludeDirect(TLxBasePasLex* Sender) {
    ReportNotSupported();
    AdvancePastDirective(Sender, false);
}
void TLxSimplePasPar::HandleResourceDirect(TLxBasePasLex* Sender) {
    ReportNotSupported();
    AdvancePastDirective(Sender, false);
}
// Does nothing but move on. The parser's own symbol list is not touched by a directive in the
// text.
void TLxSimplePasPar::HandleDefineDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, false); }
void TLxSimplePasPar::HandleUnDefDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, false); }
// The conditional directives move on by NextToken, so the parser finds a significant token
// afterwards and not a space or comment.
void TLxSimplePasPar::HandleElseDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleEndIfDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleIfDefDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleIfNDefDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleIfDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleIfEndDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }
void TLxSimplePasPar::HandleElseIfDirect(TLxBasePasLex* Sender) { AdvancePastDirective(Sender, true); }

// ---------------------------------------------------------------------------------------------------------
// Files, sections, declarations

void TLxSimplePasPar::UnitFile() {
    // After the heading come the interface, the implementation and the closing part in this order.
    // InitializationSection consumes the final "end" itself, so just the point is left to check.
    Expected(ptUnit);
    UnitName();
    Hints();
    Semicolon();
    InterfaceSection();
    // The rest of the text stays unread; the lexer is left at the token where the interface part
    // stopped.
    if (fInterfaceOnly) return;
    ImplementationSection();
    InitializationSection();
    Expected(ptPoint);
}

// The names in parentheses, as in "program P(Input, Output);", are optional. With fInterfaceOnly
// the rule returns after them, before the semicolon.
void TLxSimplePasPar::ProgramFile() {
    Expected(ptProgram);
    QualifiedIdentifier();
    if (Tok() == ptRoundOpen) {
        NextToken();
        IdentifierList();
        Expected(ptRoundClose);
    }
    if (fInterfaceOnly) return;
    Semicolon();
    ProgramBlock();
    Expected(ptPoint);
}

void TLxSimplePasPar::LibraryFile() {
    Expected(ptLibrary);
    Expected(ptIdentifier);
    Semicolon();
    ProgramBlock();
    Expected(ptPoint);
}

// "requires" has to come before "contains"; each clause may be missing. Both are recognised by
// their extended kind.
void TLxSimplePasPar::PackageFile() {
    ExpectedEx(ptPackage);
    Expected(ptIdentifier);
    Semicolon();
    if (Ex() == ptRequires) RequiresClause();
    if (Ex() == ptContains) ContainsClause();
    Expected(ptEnd);
    Expected(ptPoint);
}

// Accepts declarations, routines and blocks in whatever order they come, up to the end of the
// text, because a fragment has no heading to say what follows.
void TLxSimplePasPar::IncludeFile() {
    Integer mark = -1;
    while (Tok() != ptNull) {
        // Unlike the other loops this one does not end at a standstill but drops a token. If a
        // rule returns at position 40 without consuming anything, the next round finds 40 again,
        // steps over that token and tries from there.
        if (Stuck(mark)) {
            NextToken();
            continue;
        }
        switch (Tok()) {
        // At the top level a block is taken as a main program, so a point is expected after its
        // "end".
        case ptBegin: MainCompoundStatement(); break;
        case ptClass: case ptConstructor: case ptDestructor: case ptFunction: case ptProcedure:
            ProcedureDeclarationSection();
            break;
        case ptConst: case ptResourcestring: ConstSection(); break;
        case ptExports: ExportsClause(); break;
        case ptIdentifier: {
            // A fragment may begin in the middle of a constant section. A name followed by ":" or
            // "=" is read as a constant; a name followed by something else is skipped.
            const TptTokenKind ahead = Ahead();
            if (ahead == ptColon || ahead == ptEqual) {
                ConstantDeclaration();
                // The last constant of a fragment may lack its semicolon without a message.
                if (Tok() == ptSemiColon) Semicolon();
            } else {
                NextToken();
            }
            break;
        }
        case ptLabel: LabelDeclarationSection(); break;
        case ptThreadvar: case ptVar: VarSection(); break;
        case ptType: TypeSection(); break;
        default: NextToken(); break;
        }
    }
}

void TLxSimplePasPar::MainCompoundStatement() {
    CompoundStatement();
    Expected(ptPoint);
}

void TLxSimplePasPar::ProgramBlock() {
    if (Tok() == ptUses) MainUsesClause();
    Block();
}

// Reads the declarations and then the body. A routine declared inside comes back here through
// FunctionProcedureBlock, so nested routines recurse and need the guard. Without "asm" a "begin"
// is expected, even if there were no declarations.
void TLxSimplePasPar::Block() {
    TNestGuard guard(this);
    LOOP_WHILE(TokenIn(kDeclarationStarters)) DeclarationSection();
    if (Tok() == ptAsm) AsmStatement();
    else CompoundStatement();
}

// Takes dotted names such as "Lib.Tools.Text" piece by piece.
void TLxSimplePasPar::UnitName() {
    Expected(ptIdentifier);
    LOOP_WHILE(Tok() == ptPoint) {
        NextToken();
        Expected(ptIdentifier);
    }
}

void TLxSimplePasPar::MainUsesClause() {
    Expected(ptUses);
    MainUsedUnitStatement();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        MainUsedUnitStatement();
    }
    Semicolon();
}

// A unit of a main program may name its file, as in "Tools in 'Tools.pas'". The path is read as a
// constant expression and not interpreted.
void TLxSimplePasPar::MainUsedUnitStatement() {
    MainUsedUnitName();
    if (Tok() == ptIn) {
        NextToken();
        MainUsedUnitExpression();
    }
}

void TLxSimplePasPar::MainUsedUnitName() { UsedUnitName(); }
void TLxSimplePasPar::MainUsedUnitExpression() { ConstantExpression(); }

void TLxSimplePasPar::UsesClause() {
    Expected(ptUses);
    UsedUnitsList();
    Semicolon();
}

void TLxSimplePasPar::UsedUnitsList() {
    UsedUnitName();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        UsedUnitName();
    }
}

void TLxSimplePasPar::UsedUnitName() { Expected(ptIdentifier); }

void TLxSimplePasPar::RequiresClause() {
    ExpectedEx(ptRequires);
    RequiresIdentifier();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        RequiresIdentifier();
    }
    Semicolon();
}

void TLxSimplePasPar::RequiresIdentifier() { Expected(ptIdentifier); }

void TLxSimplePasPar::ContainsClause() {
    ExpectedEx(ptContains);
    ContainsStatement();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        ContainsStatement();
    }
    Semicolon();
}

void TLxSimplePasPar::ContainsStatement() {
    ContainsIdentifier();
    if (Tok() == ptIn) {
        NextToken();
        ContainsExpression();
    }
}

void TLxSimplePasPar::ContainsIdentifier() { Expected(ptIdentifier); }
void TLxSimplePasPar::ContainsExpression() { ConstantExpression(); }

void TLxSimplePasPar::InterfaceSection() {
    Expected(ptInterface);
    if (Tok() == ptUses) UsesClause();
    // The kinds listed here are the cases of InterfaceDeclaration and have to change together with
    // them. The loop ends at the first other token, normally "implementation".
    LOOP_WHILE(TokenIn({ptConst, ptExports, ptFunction, ptProcedure, ptResourcestring, ptThreadvar, ptType, ptVar}))
        InterfaceDeclaration();
}

void TLxSimplePasPar::InterfaceDeclaration() {
    switch (Tok()) {
    case ptConst: case ptResourcestring: ConstSection(); break;
    case ptExports: ExportsClause(); break;
    case ptFunction: case ptProcedure: ExportedHeading(); break;
    case ptThreadvar: case ptVar: VarSection(); break;
    case ptType: TypeSection(); break;
    default: SynError(InvalidInterfaceDeclaration); break;
    }
}

void TLxSimplePasPar::ImplementationSection() {
    Expected(ptImplementation);
    if (Tok() == ptUses) UsesClause();
    LOOP_WHILE(TokenIn(kDeclarationStarters)) DeclarationSection();
}

// A unit may end with a "begin" block, with a bare "end", or with "initialization" and an optional
// "finalization". These branches also take the closing "end". A finalization part is accepted just
// after an initialization part.
void TLxSimplePasPar::InitializationSection() {
    switch (Tok()) {
    case ptBegin: CompoundStatement(); break;
    case ptEnd: NextToken(); break;
    case ptInitialization:
        NextToken();
        StatementList();
        if (Tok() == ptFinalization) {
            NextToken();
            StatementList();
        }
        Expected(ptEnd);
        break;
    default: SynError(InvalidInitializationSection); break;
    }
}

void TLxSimplePasPar::DeclarationSection() {
    switch (Tok()) {
    case ptClass: case ptConstructor: case ptDestructor: case ptFunction: case ptProcedure:
        ProcedureDeclarationSection();
        break;
    case ptConst: case ptResourcestring: ConstSection(); break;
    case ptExports: ExportsClause(); break;
    case ptLabel: LabelDeclarationSection(); break;
    case ptThreadvar: case ptVar: VarSection(); break;
    case ptType: TypeSection(); break;
    default: SynError(InvalidDeclarationSection); break;
    }
}

// Names are read until a token other than an identifier comes, normally the keyword of the next
// section. A section without entries passes without a message.
void TLxSimplePasPar::ConstSection() {
    switch (Tok()) {
    case ptConst:
        NextToken();
        LOOP_WHILE(Tok() == ptIdentifier) {
            ConstantDeclaration();
            Semicolon();
        }
        break;
    case ptResourcestring:
        NextToken();
        LOOP_WHILE(Tok() == ptIdentifier) {
            ResourceDeclaration();
            Semicolon();
        }
        break;
    default: SynError(InvalidConstSection); break;
    }
}

// The token after the name decides: "A = 1" takes the untyped tail, "B: Integer = 2" the typed
// one.
void TLxSimplePasPar::ConstantDeclaration() {
    ConstantName();
    if (Tok() == ptColon) TypedConstantTail();
    else if (Tok() == ptEqual) UntypedConstantTail();
    else SynError(InvalidConstantDeclaration);
    Hints();
}

// The type rule stops in front of the "=", because it reads a plain type name with
// SimpleExpression, which takes no comparison operators.
void TLxSimplePasPar::TypedConstantTail() {
    Expected(ptColon);
    ConstantType();
    Expected(ptEqual);
    ConstantValueTyped();
}

void TLxSimplePasPar::UntypedConstantTail() {
    Expected(ptEqual);
    ConstantValue();
}

void TLxSimplePasPar::ConstantName() { Expected(ptIdentifier); }
void TLxSimplePasPar::ConstantType() { TypeKind(); }
void TLxSimplePasPar::ConstantValue() { ConstantExpression(); }

// An opening parenthesis starts the value of an array or record, whose elements ConstantList sorts
// out; other values are single ones.
void TLxSimplePasPar::ConstantValueTyped() {
    if (Tok() == ptRoundOpen) ConstantList();
    else TypedConstant();
}

void TLxSimplePasPar::ResourceDeclaration() {
    Identifier();
    Expected(ptEqual);
    CharString();
    Hints();
}

void TLxSimplePasPar::VarSection() {
    if (Tok() == ptVar || Tok() == ptThreadvar) NextToken();
    else SynError(InvalidVarSection);
    LOOP_WHILE(Tok() == ptIdentifier) {
        VarDeclaration();
        Semicolon();
    }
}

// Hints such as "platform" may stand before or after the address or initial value, so they are
// looked for twice. "absolute" and "=" exclude each other.
void TLxSimplePasPar::VarDeclaration() {
    VarNameList();
    Expected(ptColon);
    TypeKind();
    Hints();
    switch (GetGenID()) {
    case ptAbsolute: VarAbsolute(); break;
    case ptEqual: VarInitialValue(); break;
    default: break;
    }
    Hints();
}

void TLxSimplePasPar::VarNameList() {
    VarName();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        VarName();
    }
}

void TLxSimplePasPar::VarName() { Expected(ptIdentifier); }

// The location may be another variable's name or an address, so it is read as an expression.
void TLxSimplePasPar::VarAbsolute() {
    ExpectedEx(ptAbsolute);
    ConstantValue();
}

void TLxSimplePasPar::VarInitialValue() {
    Expected(ptEqual);
    ConstantValueTyped();
}

void TLxSimplePasPar::LabelDeclarationSection() {
    Expected(ptLabel);
    LabelId();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        LabelId();
    }
    Semicolon();
}

// Labels may be numbers as well as names.
void TLxSimplePasPar::LabelId() {
    if (Tok() == ptIdentifier || Tok() == ptIntegerConst) NextToken();
    else SynError(InvalidLabelId);
}

void TLxSimplePasPar::ExportsClause() {
    Expected(ptExports);
    ExportsElement();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        ExportsElement();
    }
    Semicolon();
}

// The parts "index", "name" and "resident" are optional but are recognised in this order; one that
// comes out of turn is left for the calling rule to report.
void TLxSimplePasPar::ExportsElement() {
    Expected(ptIdentifier);
    if (Ex() == ptIndex) {
        NextToken();
        Expected(ptIntegerConst);
    }
    if (Ex() == ptName) {
        NextToken();
        CharString();
    }
    if (Ex() == ptResident) NextToken();
}

void TLxSimplePasPar::Identifier() { Expected(ptIdentifier); }

void TLxSimplePasPar::IdentifierList() {
    Identifier();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        Identifier();
    }
}

// Takes the hints in whatever order and number they come. They are optional, so the rule returns
// silently if there are none.
void TLxSimplePasPar::Hints() {
    LOOP_WHILE(ExIn({ptDeprecated, ptLibrary, ptPlatform})) {
        switch (Ex()) {
        case ptDeprecated: DirectiveDeprecated(); break;
        case ptLibrary: DirectiveLibrary(); break;
        default: DirectivePlatform(); break;
        }
    }
}

// --- routines ---

void TLxSimplePasPar::ProcedureDeclarationSection() {
    // "class" may precede a class method; it is dropped here, and what follows has to be a
    // routine.
    if (Tok() == ptClass) NextToken();
    switch (Tok()) {
    case ptConstructor: case ptDestructor: case ptProcedure: ProcedureMethodDeclaration(); break;
    case ptFunction: FunctionMethodDeclaration(); break;
    default: SynError(InvalidProcedureDeclarationSection); break;
    }
}

void TLxSimplePasPar::FunctionMethodDeclaration() {
    Expected(ptFunction);
    // The lexer stands on the first name, so the token behind it tells whether that name is the
    // class: in "function TFoo.Bar" it is a point, in "function Bar" it is not.
    const TptTokenKind ahead = Ahead();
    if (ahead == ptPoint || ahead == ptLower) {
        ObjectNameOfMethod();
        Expected(ptPoint);
    }
    FunctionProcedureName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    // A function may come without a result type, since an implementation can leave out what its
    // declaration already states. With other tokens the ":" and the type are required.
    if (Tok() == ptSemiColon) {
        FunctionProcedureBlock();
    } else {
        Expected(ptColon);
        ReturnType();
        FunctionProcedureBlock();
    }
}

void TLxSimplePasPar::ProcedureMethodDeclaration() {
    // Constructors, destructors and procedures share this path, as none of them has a result type.
    if (TokenIn({ptConstructor, ptDestructor, ptProcedure})) NextToken();
    else SynError(InvalidProcedureMethodDeclaration);
    const TptTokenKind ahead = Ahead();
    if (ahead == ptPoint || ahead == ptLower) {
        ObjectNameOfMethod();
        Expected(ptPoint);
    }
    FunctionProcedureName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    FunctionProcedureBlock();
}

void TLxSimplePasPar::ObjectNameOfMethod() { Expected(ptIdentifier); }
void TLxSimplePasPar::FunctionProcedureName() { Expected(ptIdentifier); }

void TLxSimplePasPar::FunctionProcedureBlock() {
    // Reads what follows a heading: directives, then "forward" or "external", or else a body. For
    // "procedure Foo; stdcall; external 'x.dll';" the loop takes both directives with their
    // semicolons, the flag is set on the second, and the rule returns without looking for a body.
    if (Tok() == ptSemiColon) Semicolon();
    // "forward" is tested here and again after the directives, because it may stand on either side
    // of them. In both cases no body follows.
    if (Ex() == ptForward) {
        ForwardDeclaration();
        return;
    }
    bool external = false;
    LOOP_WHILE(ExIn(kRoutineBlockDirectives)) {
        // The flag is set before the directive is parsed, since afterwards the word is gone.
        // Returning at once would lose directives that follow "external".
        if (Ex() == ptExternal) external = true;
        ProceduralDirective();
        if (Tok() == ptSemiColon) Semicolon();
    }
    if (Ex() == ptForward) {
        ForwardDeclaration();
        return;
    }
    if (external) return;
    if (Ex() == ptAssembler) {
        NextToken();
        Semicolon();
    }
    // A routine written in assembler has no "begin"; its body goes from "asm" to "end".
    if (Tok() == ptAsm) AsmStatement();
    else Block();
    Semicolon();
}

void TLxSimplePasPar::ForwardDeclaration() {
    NextToken();
    Semicolon();
}

// Reads a routine of the interface part, which has a heading and directives but no body. After
// "assembler" just "forward" may still follow; otherwise "forward" is accepted before or after the
// other directives.
void TLxSimplePasPar::ExportedHeading() {
    switch (Tok()) {
    case ptFunction: FunctionHeading(); break;
    case ptProcedure: ProcedureHeading(); break;
    default: SynError(InvalidExportedHeading); break;
    }
    if (Tok() == ptSemiColon) Semicolon();
    if (Ex() == ptAssembler) {
        NextToken();
        Semicolon();
        if (Ex() == ptForward) ForwardDeclaration();
        return;
    }
    if (Ex() == ptForward) {
        ForwardDeclaration();
        return;
    }
    LOOP_WHILE(ExIn(kInterfaceHeadingDirectives)) {
        ProceduralDirective();
        if (Tok() == ptSemiColon) Semicolon();
    }
    if (Ex() == ptForward) ForwardDeclaration();
}

// Here the result type is required, unlike in FunctionMethodDeclaration, where an earlier
// declaration may already give it.
void TLxSimplePasPar::FunctionHeading() {
    Expected(ptFunction);
    FunctionProcedureName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    Expected(ptColon);
    ReturnType();
}

void TLxSimplePasPar::ProcedureHeading() {
    Expected(ptProcedure);
    FunctionProcedureName();
    if (Tok() == ptRoundOpen) FormalParameterList();
}

// "string" is a token kind of its own and not an identifier, so it cannot go through the plain
// name path of TypeId.
void TLxSimplePasPar::ReturnType() {
    if (Tok() == ptString) StringType();
    else TypeId();
}

void TLxSimplePasPar::FormalParameterList() {
    Expected(ptRoundOpen);
    FormalParameterSection();
    LOOP_WHILE(Tok() == ptSemiColon) {
        Semicolon();
        FormalParameterSection();
    }
    Expected(ptRoundClose);
}

void TLxSimplePasPar::FormalParameterSection() {
    switch (Tok()) {
    case ptConst: ConstParameter(); break;
    case ptIdentifier:
        // "out" arrives as an identifier and is told apart by its extended kind.
        if (Ex() == ptOut) OutParameter();
        else Parameter();
        break;
    case ptIn: InParameter(); break;
    case ptVar: VarParameter(); break;
    // Consumes nothing and reports nothing, which is what lets an empty list "()" through.
    default: break;
    }
}

// The names of a parameter group, then an optional type and, where a default may follow, its value.
void TLxSimplePasPar::ParameterGroupRest(bool AWithDefault) {
    ParameterNameList();
    // A "const" or "var" parameter may have no type, as in "var Buffer"; the group then ends with
    // its names.
    if (Tok() != ptColon) return;
    NextToken();
    ParameterType();
    if (AWithDefault && Tok() == ptEqual) {
        NextToken();
        TypedConstant();
    }
}

void TLxSimplePasPar::ConstParameter() {
    Expected(ptConst);
    ParameterGroupRest(true);
}

void TLxSimplePasPar::InParameter() {
    Expected(ptIn);
    ParameterGroupRest(true);
}

void TLxSimplePasPar::VarParameter() {
    Expected(ptVar);
    ParameterGroupRest(false);
}

void TLxSimplePasPar::OutParameter() {
    ExpectedEx(ptOut);
    ParameterGroupRest(false);
}

// A parameter without a modifier must have a type, so the colon is demanded here and not optional
// as in ParameterGroupRest.
void TLxSimplePasPar::Parameter() {
    if (Tok() != ptIdentifier) {
        SynError(InvalidParameter);
        return;
    }
    ParameterNameList();
    Expected(ptColon);
    ParameterType();
    if (Tok() == ptEqual) {
        NextToken();
        TypedConstant();
    }
}

void TLxSimplePasPar::ParameterNameList() {
    ParameterName();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        ParameterName();
    }
}

void TLxSimplePasPar::ParameterName() { Expected(ptIdentifier); }

void TLxSimplePasPar::ParameterType() {
    if (Tok() == ptArray) {
        NextToken();
        Expected(ptOf);
        // "array of const" is complete at this point. For "array of Integer" the element type is
        // still to be read, by the same line that reads a type without "array".
        if (Tok() == ptConst) {
            NextToken();
            return;
        }
    }
    SimpleParameterType();
}

void TLxSimplePasPar::SimpleParameterType() {
    switch (Tok()) {
    case ptFile: FileType(); break;
    case ptString: NextToken(); break;
    default: TypeId(); break;
    }
}

// --- routine directives ---

void TLxSimplePasPar::ProceduralDirective() {
    // Takes one directive by its extended kind. The semicolon behind it is left to the caller,
    // which treats it as optional, because "external;" takes its own semicolon and directives may
    // also follow each other without one.
    switch (Ex()) {
    case ptAbstract: case ptAssembler: NextToken(); break;
    case ptCdecl: case ptPascal: case ptRegister: case ptSafeCall: case ptStdcall: DirectiveCalling(); break;
    case ptDeprecated: DirectiveDeprecated(); break;
    case ptDynamic: case ptMessage: case ptOverload: case ptOverride: case ptReintroduce: case ptVirtual:
        DirectiveBinding();
        break;
    case ptExport: case ptFar: case ptNear: Directive16Bit(); break;
    case ptExternal: ExternalDirective(); break;
    case ptLibrary: DirectiveLibrary(); break;
    case ptLocal: DirectiveLocal(); break;
    case ptPlatform: DirectivePlatform(); break;
    case ptVarargs: DirectiveVarargs(); break;
    default: SynError(InvalidProceduralDirective); break;
    }
}

void TLxSimplePasPar::DirectiveCalling() {
    if (ExIn({ptCdecl, ptPascal, ptRegister, ptSafeCall, ptStdcall})) NextToken();
    else SynError(InvalidDirectiveCalling);
}

// "message" is the one binding word with an operand, the message number, which may be a constant
// expression.
void TLxSimplePasPar::DirectiveBinding() {
    if (ExIn({ptDynamic, ptOverload, ptOverride, ptReintroduce, ptVirtual})) {
        NextToken();
    } else if (Ex() == ptMessage) {
        NextToken();
        ConstantExpression();
    } else {
        SynError(InvalidDirectiveBinding);
    }
}

void TLxSimplePasPar::Directive16Bit() {
    if (ExIn({ptExport, ptFar, ptNear})) NextToken();
    else SynError(InvalidDirective16Bit);
}

void TLxSimplePasPar::DirectiveDeprecated() {
    ExpectedEx(ptDeprecated);
    // The explanatory text after "deprecated" is optional.
    if (Tok() == ptStringConst) NextToken();
}

void TLxSimplePasPar::DirectiveLibrary() { ExpectedEx(ptLibrary); }
void TLxSimplePasPar::DirectivePlatform() { ExpectedEx(ptPlatform); }
void TLxSimplePasPar::DirectiveLocal() { ExpectedEx(ptLocal); }
void TLxSimplePasPar::DirectiveVarargs() { ExpectedEx(ptVarargs); }

// A bare "external;" names no library and ends here with its semicolon. In "external LibName name
// 'Foo'" the library is read as an expression, and the tail then finds "name".
void TLxSimplePasPar::ExternalDirective() {
    ExpectedEx(ptExternal);
    if (Tok() == ptSemiColon) {
        Semicolon();
        return;
    }
    SimpleExpression();
    ExternalDirectiveTail();
}

void TLxSimplePasPar::ExternalDirectiveTail() {
    if (Ex() == ptIndex) {
        NextToken();
        ExternalIndexValue(); // the number after "index" belongs to the directive
    } else if (Ex() == ptName) {
        NextToken();
        SimpleExpression();
    }
}

// Takes an optional minus and one name or number. If neither is there, the token is left without a
// message and the caller meets it next.
void TLxSimplePasPar::ExternalIndexValue() {
    if (Tok() == ptMinus) NextToken();
    if (Tok() == ptIdentifier || Tok() == ptIntegerConst) NextToken();
}

void TLxSimplePasPar::DispIDSpecifier() {
    ExpectedEx(ptDispid);
    ConstantExpression();
}

// ---------------------------------------------------------------------------------------------------------
// Types

void TLxSimplePasPar::TypeSection() {
    Expected(ptType);
    // Type declarations follow each other until a token that is no name. The rules for the types
    // leave the closing semicolon to this loop.
    LOOP_WHILE(Tok() == ptIdentifier) {
        TypeDeclaration();
        if (Tok() == ptEqual) TypedConstant();
        Semicolon();
    }
}

void TLxSimplePasPar::TypeDeclaration() {
    TypeName();
    Expected(ptEqual);
    // "type" after the equals sign, as in "TId = type Integer", is consumed first; the type itself
    // follows as usual.
    if (Tok() == ptType) ExplicitType();
    switch (Tok()) {
    case ptClass: {
        // Three forms share the word "class": "class of TFoo" is a class reference, "class;" a
        // forward declaration, and the rest a class with a heritage or members. "class(TBase);"
        // goes to ClassType, which knows that it has no "end".
        const TptTokenKind ahead = Ahead();
        if (ahead == ptOf) ClassReferenceType();
        else if (ahead == ptSemiColon) ClassForward();
        else ClassType();
        break;
    }
    case ptDispinterface:
        if (Ahead() == ptSemiColon) DispInterfaceForward();
        else InterfaceType();
        break;
    case ptInterface:
        if (Ahead() == ptSemiColon) InterfaceForward();
        else InterfaceType();
        break;
    case ptObject:
        if (Ahead() == ptSemiColon) ObjectForward();
        else ObjectType();
        break;
    default: TypeKind(); break;
    }
    Hints();
}

void TLxSimplePasPar::TypeName() {
    Expected(ptIdentifier);
    if (Tok() == ptLower) TypeParams();
}

void TLxSimplePasPar::ExplicitType() { Expected(ptType); }

void TLxSimplePasPar::TypeParams() {
    Expected(ptLower);
    TypeParamDeclList();
    Expected(ptGreater);
}

void TLxSimplePasPar::TypeParamDeclList() {
    TypeParamDecl();
    // Groups of parameters are separated by semicolons and names within a group by commas: "<K, V;
    // T: class>" has two groups, the second with a constraint.
    LOOP_WHILE(Tok() == ptSemiColon) {
        NextToken();
        TypeParamDecl();
    }
}

void TLxSimplePasPar::TypeParamDecl() {
    TypeParamList();
    if (Tok() == ptColon) {
        NextToken();
        ConstraintList();
    }
}

void TLxSimplePasPar::TypeParamList() {
    Identifier();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        Identifier();
    }
}

void TLxSimplePasPar::ConstraintList() {
    Constraint();
    LOOP_WHILE(Tok() == ptComma) Constraint();
}

void TLxSimplePasPar::Constraint() {
    // Goes through the whole list by itself, commas included: for "class, constructor" it takes
    // "class", the comma and "constructor".
    LOOP_WHILE(TokenIn({ptClass, ptConstructor, ptIdentifier, ptRecord})) {
        if (Tok() == ptIdentifier) TypeId();
        else NextToken();
        if (Tok() == ptComma) NextToken();
    }
}

// An argument can have arguments of its own, as in "TMap<Integer, TList<Byte>>". TypeId then calls
// back into this rule, so the depth is guarded.
void TLxSimplePasPar::TypeArguments() {
    TNestGuard guard(this);
    Expected(ptLower);
    TypeId();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        TypeId();
    }
    Expected(ptGreater);
}

void TLxSimplePasPar::TypeId() {
    // A point after the first name makes it a unit name, as in "System.Integer". One such prefix
    // is taken before the type's own name.
    if (Ahead() == ptPoint) {
        UnitId();
        Expected(ptPoint);
    }
    // The built-in names are told apart by their general kind and go to the rule for their group;
    // a name that is none of them is a declared type, which may carry type arguments.
    switch (GetGenID()) {
    case ptAnsiString: case ptShortString: case ptWideString: StringIdentifier(); break;
    case ptBoolean: case ptByte: case ptChar: case ptDWORD: case ptInt64: case ptInteger: case ptLongint:
    case ptLongword: case ptPChar: case ptShortint: case ptSmallint: case ptWideChar: case ptWord:
        OrdinalIdentifier();
        break;
    case ptComp: case ptCurrency: case ptDouble: case ptExtended: case ptReal: case ptReal48: case ptSingle:
        RealIdentifier();
        break;
    case ptOleVariant: case ptVariant: VariantIdentifier(); break;
    case ptString: StringType(); break;
    default:
        Expected(ptIdentifier);
        if (Tok() == ptLower) TypeArguments();
        break;
    }
}

void TLxSimplePasPar::UnitId() { Expected(ptIdentifier); }

void TLxSimplePasPar::StringIdentifier() {
    if (ExIn({ptAnsiString, ptShortString, ptWideString})) NextToken();
    else SynError(InvalidStringIdentifier);
}

void TLxSimplePasPar::OrdinalIdentifier() {
    if (ExIn({ptBoolean, ptByte, ptByteBool, ptCardinal, ptChar, ptDWORD, ptInt64, ptInteger, ptLongBool,
              ptLongint, ptLongword, ptPChar, ptShortint, ptSmallint, ptWideChar, ptWord, ptWordBool}))
        NextToken();
    else
        SynError(InvalidOrdinalIdentifier);
}

void TLxSimplePasPar::RealIdentifier() {
    if (ExIn({ptComp, ptCurrency, ptDouble, ptExtended, ptReal, ptReal48, ptSingle})) NextToken();
    else SynError(InvalidRealIdentifier);
}

void TLxSimplePasPar::VariantIdentifier() {
    if (ExIn({ptOleVariant, ptVariant})) NextToken();
    else SynError(InvalidVariantIdentifier);
}

// Reads the type in a variable, field or constant declaration. Arrays of arrays and records within
// records return here, hence the guard.
void TLxSimplePasPar::TypeKind() {
    TNestGuard guard(this);
    switch (Tok()) {
    case ptArray: case ptFile: case ptPacked: case ptRecord: case ptSet: StructuredType(); break;
    // These tokens begin a value, so the type is a subrange such as "1..10" or an enumeration in
    // parentheses.
    case ptAsciiChar: case ptFloat: case ptIntegerConst: case ptMinus: case ptNil: case ptPlus:
    case ptRoundOpen: case ptSquareOpen: case ptStringConst:
        SimpleType();
        break;
    case ptFunction: case ptProcedure: ProceduralType(); break;
    case ptIdentifier: {
        // A name alone does not show whether it is a type or the lower bound of a subrange.
        // Followed by "<", "." or ";" it is taken as a type; otherwise it may be an expression
        // like "Low + 1".
        const TptTokenKind ahead = Ahead();
        if (ahead == ptLower || ahead == ptPoint || ahead == ptSemiColon) {
            TypeId();
        } else {
            // SimpleExpression is used and not Expression, because a comparison would swallow the
            // "=" in front of an initial value: in "X: Integer = 5" the rule must stop after
            // "Integer".
            SimpleExpression();
            if (Tok() == ptDotDot) {
                NextToken();
                SimpleExpression();
            }
        }
        break;
    }
    case ptPointerSymbol: PointerType(); break;
    case ptString: StringType(); break;
    default: SynError(InvalidTypeKind); break;
    }
}

void TLxSimplePasPar::SimpleType() {
    // Drops the sign of a lower bound. For "-5..5" the minus goes here, and OrdinalType reads "5",
    // the two points and the upper bound.
    if (Tok() == ptMinus || Tok() == ptPlus) NextToken();
    switch (Tok()) {
    case ptAsciiChar: case ptIntegerConst: OrdinalType(); break;
    case ptFloat: RealType(); break;
    case ptIdentifier: {
        const TptTokenKind ahead = Ahead();
        if (ahead == ptPoint || ahead == ptSemiColon) {
            TypeId();
        } else {
            SimpleExpression();
            if (Tok() == ptDotDot) {
                NextToken();
                SimpleExpression();
            }
        }
        break;
    }
    case ptRoundOpen: EnumeratedType(); break;
    case ptSquareOpen: SubrangeType(); break;
    default: VariableReference(); break;
    }
}

// Reads the index type of an array or the base type of a set. In "array[Low..High]" TypeId takes
// "Low", and the test for ".." at the end then reads "High"; in "array[Boolean]" there is nothing
// after the name.
void TLxSimplePasPar::OrdinalType() {
    switch (Tok()) {
    case ptIdentifier: {
        const TptTokenKind ahead = Ahead();
        if (ahead == ptPoint) Expression();
        else if (ahead == ptRoundOpen) ConstantExpression();
        else TypeId();
        break;
    }
    case ptRoundOpen: EnumeratedType(); break;
    case ptSquareOpen:
        NextToken();
        SubrangeType();
        Expected(ptSquareClose);
        break;
    default: Expression(); break;
    }
    if (Tok() == ptDotDot) {
        NextToken();
        ConstantExpression();
    }
}

void TLxSimplePasPar::RealType() {
    if (Tok() == ptMinus || Tok() == ptPlus) NextToken();
    if (Tok() == ptFloat) NextToken();
    else VariableReference();
}

void TLxSimplePasPar::SubrangeType() {
    ConstantExpression();
    if (Tok() == ptDotDot) {
        NextToken();
        ConstantExpression();
    }
}

void TLxSimplePasPar::EnumeratedType() {
    Expected(ptRoundOpen);
    EnumeratedTypeItem();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        EnumeratedTypeItem();
    }
    Expected(ptRoundClose);
}

// An element may be given its ordinal, as in "(Red, Green = 5)"; the value is read as a constant
// expression.
void TLxSimplePasPar::EnumeratedTypeItem() {
    QualifiedIdentifier();
    if (Tok() == ptEqual) {
        Expected(ptEqual);
        ConstantExpression();
    }
}

void TLxSimplePasPar::PointerType() {
    Expected(ptPointerSymbol);
    TypeId();
}

// The length in "string[20]" is optional and may be a constant expression.
void TLxSimplePasPar::StringType() {
    if (Tok() != ptString) {
        VariableReference();
        return;
    }
    NextToken();
    if (Tok() == ptSquareOpen) {
        NextToken();
        ConstantExpression();
        Expected(ptSquareClose);
    }
}

void TLxSimplePasPar::StructuredType() {
    if (Tok() == ptPacked) NextToken();
    switch (Tok()) {
    case ptArray: ArrayType(); break;
    case ptFile: FileType(); break;
    case ptRecord: RecordType(); break;
    case ptSet: SetType(); break;
    default: SynError(InvalidStructuredType); break;
    }
}

void TLxSimplePasPar::ArrayType() {
    Expected(ptArray);
    // Without brackets this is a dynamic array. With them, several index types may be separated by
    // commas, and the element type may again be an array.
    if (Tok() == ptSquareOpen) {
        NextToken();
        OrdinalType();
        LOOP_WHILE(Tok() == ptComma) {
            NextToken();
            OrdinalType();
        }
        Expected(ptSquareClose);
    }
    Expected(ptOf);
    TypeKind();
}

void TLxSimplePasPar::SetType() {
    Expected(ptSet);
    Expected(ptOf);
    OrdinalType();
}

void TLxSimplePasPar::FileType() {
    Expected(ptFile);
    // A file without "of" is untyped and ends after the word itself.
    if (Tok() == ptOf) {
        NextToken();
        TypeId();
    }
}

void TLxSimplePasPar::ProceduralType() {
    switch (Tok()) {
    case ptFunction:
        NextToken();
        if (Tok() == ptRoundOpen) FormalParameterList();
        Expected(ptColon);
        ReturnType();
        break;
    case ptProcedure:
        NextToken();
        if (Tok() == ptRoundOpen) FormalParameterList();
        break;
    default: SynError(InvalidProceduralType); break;
    }
    // "of object" makes the type a method pointer and has to come before the calling convention.
    if (Tok() == ptOf) {
        NextToken();
        Expected(ptObject);
    }
    // A calling convention may follow a semicolon; a semicolon before anything else belongs to the section.
    auto directive = [this] {
        // Answers the extended kind of the next directive, looking past one semicolon without
        // consuming it. That semicolon may equally be the end of the declaration, and taking it
        // too early would make the section miss it.
        if (Tok() != ptSemiColon) return Ex();
        fLexer->InitAhead();
        return fLexer->AheadExID();
    };
    // In "procedure(X: Integer); stdcall;" the look past the first semicolon finds "stdcall", so
    // both are consumed. Behind the second semicolon no directive follows, so that one stays for
    // the section.
    LOOP_WHILE(IsIn(directive(), kProceduralTypeDirectives)) {
        if (Tok() == ptSemiColon) Semicolon();
        ProceduralDirective();
    }
}

// --- records ---

void TLxSimplePasPar::RecordType() {
    Expected(ptRecord);
    if (Tok() == ptSemiColon) return;
    FieldList();
    Expected(ptEnd);
}

// Reads plain fields and then at most one variant part, which therefore has to come last. The
// variants hold field lists themselves, so the rule recurses under the guard.
void TLxSimplePasPar::FieldList() {
    TNestGuard guard(this);
    LOOP_WHILE(Tok() == ptIdentifier) {
        FieldDeclaration();
        Semicolon();
    }
    if (Tok() == ptCase) VariantSection();
}

void TLxSimplePasPar::FieldDeclaration() {
    FieldNameList();
    Expected(ptColon);
    TypeKind();
    Hints();
}

void TLxSimplePasPar::FieldNameList() {
    FieldName();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        FieldName();
    }
}

void TLxSimplePasPar::FieldName() { Expected(ptIdentifier); }

void TLxSimplePasPar::VariantSection() {
    Expected(ptCase);
    TagField();
    Expected(ptOf);
    RecordVariant();
    LOOP_WHILE(Tok() == ptSemiColon) {
        Semicolon();
        // The last variant may end with a semicolon. Without this test the closing "end" or ")"
        // would be read as the label of another variant.
        if (Tok() == ptEnd || Tok() == ptRoundClose) break;
        RecordVariant();
    }
}

// Covers both "case Kind: TKind of" and "case Integer of"; in the second form the type name is
// consumed as if it were the field's name.
void TLxSimplePasPar::TagField() {
    TagFieldName();
    if (Tok() == ptColon) {
        NextToken();
        TagFieldTypeName();
    }
}

void TLxSimplePasPar::TagFieldName() { Expected(ptIdentifier); }
void TLxSimplePasPar::TagFieldTypeName() { QualifiedIdentifier(); }

// One variant, such as "0, 1: (X: Integer; Y: Byte)". The parentheses are required, but they may
// be empty.
void TLxSimplePasPar::RecordVariant() {
    ConstantExpression();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        ConstantExpression();
    }
    Expected(ptColon);
    Expected(ptRoundOpen);
    if (Tok() != ptRoundClose) FieldList();
    Expected(ptRoundClose);
}

// --- classes ---

void TLxSimplePasPar::ClassType() {
    Expected(ptClass);
    switch (Tok()) {
    case ptEnd:
        ClassTypeEnd();
        NextToken();
        return;
    case ptRoundOpen:
        ClassHeritage();
        if (Tok() == ptEnd) {
            Expected(ptEnd);
        } else if (Tok() != ptSemiColon) {
            ClassMemberList();
            Expected(ptEnd);
        }
        break;
    default:
        ClassMemberList();
        Expected(ptEnd);
        break;
    }
    ClassTypeEnd();
}

void TLxSimplePasPar::ClassHeritage() {
    Expected(ptRoundOpen);
    AncestorIdList();
    Expected(ptRoundClose);
}

void TLxSimplePasPar::AncestorIdList() {
    AncestorId();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        AncestorId();
    }
}

void TLxSimplePasPar::AncestorId() { QualifiedIdentifier(); }

void TLxSimplePasPar::ClassMemberList() {
    ClassVisibility();
    LOOP_WHILE(TokenIn({ptClass, ptConstructor, ptDestructor, ptFunction, ptIdentifier, ptProcedure, ptProperty})) {
        LOOP_WHILE(Tok() == ptIdentifier && !ExIn({ptPrivate, ptProtected, ptPublic, ptPublished})) {
            ClassField();
            Semicolon();
            ClassVisibility();
        }
        LOOP_WHILE(TokenIn({ptClass, ptConstructor, ptDestructor, ptFunction, ptProcedure, ptProperty}))
            ClassMethodOrProperty();
        ClassVisibility();
    }
}

void TLxSimplePasPar::ClassVisibility() {
    LOOP_WHILE(ExIn({ptAutomated, ptPrivate, ptProtected, ptPublic, ptPublished})) {
        switch (Ex()) {
        case ptAutomated: VisibilityAutomated(); break;
        case ptPrivate: VisibilityPrivate(); break;
        case ptProtected: VisibilityProtected(); break;
        case ptPublic: VisibilityPublic(); break;
        default: VisibilityPublished(); break;
        }
    }
}

void TLxSimplePasPar::VisibilityAutomated() { ExpectedEx(ptAutomated); }
void TLxSimplePasPar::VisibilityPrivate() { ExpectedEx(ptPrivate); }
void TLxSimplePasPar::VisibilityProtected() { ExpectedEx(ptProtected); }
void TLxSimplePasPar::VisibilityPublic() { ExpectedEx(ptPublic); }
void TLxSimplePasPar::VisibilityPublished() { ExpectedEx(ptPublished); }
void TLxSimplePasPar::VisibilityUnknown() {}

void TLxSimplePasPar::ClassField() {
    FieldNameList();
    Expected(ptColon);
    TypeKind();
    Hints();
}

void TLxSimplePasPar::ClassMethodOrProperty() {
    if (Tok() == ptClass) ClassMethodPrefix();
    if (Tok() == ptProperty) ClassProperty();
    else ClassMethodHeading();
}

void TLxSimplePasPar::ClassMethodPrefix() { Expected(ptClass); }

void TLxSimplePasPar::ClassMethodHeading() {
    // A heading that names an interface method ("procedure IFoo.Bar = Baz;") has a dot after the name.
    auto resolution = [this] {
        fLexer->InitAhead();
        fLexer->AheadNext();
        return fLexer->AheadTokenID() == ptPoint;
    };
    switch (Tok()) {
    case ptConstructor: ConstructorHeading(); break;
    case ptDestructor: DestructorHeading(); break;
    case ptFunction:
        if (resolution()) ClassMethodResolution();
        else ClassFunctionHeading();
        break;
    case ptProcedure:
        if (resolution()) ClassMethodResolution();
        else ClassProcedureHeading();
        break;
    default: SynError(InvalidClassMethodHeading); break;
    }
}

void TLxSimplePasPar::ClassFunctionHeading() {
    Expected(ptFunction);
    FunctionMethodName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    Expected(ptColon);
    ReturnType();
    ClassHeadingRest();
}

void TLxSimplePasPar::ClassProcedureHeading() {
    Expected(ptProcedure);
    ProcedureMethodName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    ClassHeadingRest();
}

// After a class method's parameters and result: semicolon, dispatch identifier, directives.
void TLxSimplePasPar::ClassHeadingRest() {
    if (Tok() == ptSemiColon) Semicolon();
    if (Ex() == ptDispid) {
        DispIDSpecifier();
        if (Tok() == ptSemiColon) Semicolon();
    }
    if (ExIn(kClassMethodDirectives)) ClassMethodDirective();
}

void TLxSimplePasPar::ConstructorHeading() {
    Expected(ptConstructor);
    ConstructorName();
    StructorHeadingRest();
}

void TLxSimplePasPar::DestructorHeading() {
    Expected(ptDestructor);
    DestructorName();
    StructorHeadingRest();
}

void TLxSimplePasPar::StructorHeadingRest() {
    if (Tok() == ptRoundOpen) FormalParameterList();
    Semicolon();
    ClassMethodDirective();
}

void TLxSimplePasPar::FunctionMethodName() { Expected(ptIdentifier); }
void TLxSimplePasPar::ProcedureMethodName() { Expected(ptIdentifier); }
void TLxSimplePasPar::ConstructorName() { Expected(ptIdentifier); }
void TLxSimplePasPar::DestructorName() { Expected(ptIdentifier); }

void TLxSimplePasPar::ClassMethodDirective() {
    LOOP_WHILE(ExIn(kClassMethodDirectives)) {
        ProceduralDirective();
        if (Tok() == ptSemiColon) Semicolon();
    }
}

void TLxSimplePasPar::ClassMethodResolution() {
    if (Tok() == ptFunction || Tok() == ptProcedure) NextToken();
    ResolutionInterfaceName();
    Expected(ptPoint);
    Expected(ptIdentifier);
    Expected(ptEqual);
    Expected(ptIdentifier);
    Semicolon();
}

void TLxSimplePasPar::ResolutionInterfaceName() { Expected(ptIdentifier); }

void TLxSimplePasPar::ClassProperty() {
    Expected(ptProperty);
    PropertyName();
    if (Tok() == ptColon || Tok() == ptSquareOpen) PropertyInterface();
    PropertySpecifiers();
    if (Ex() == ptDefault) {
        PropertyDefault();
        Semicolon();
    }
}

void TLxSimplePasPar::PropertyName() { Expected(ptIdentifier); }

void TLxSimplePasPar::PropertyInterface() {
    if (Tok() == ptSquareOpen) PropertyParameterList();
    Expected(ptColon);
    TypeId();
}

void TLxSimplePasPar::PropertyParameterList() {
    auto group = [this] {
        if (Tok() == ptConst) PropertyParameterConst();
        IdentifierList();
        Expected(ptColon);
        TypeId();
    };
    Expected(ptSquareOpen);
    group();
    LOOP_WHILE(Tok() == ptSemiColon) {
        Semicolon();
        group();
    }
    Expected(ptSquareClose);
}

void TLxSimplePasPar::PropertyParameterConst() { Expected(ptConst); }

void TLxSimplePasPar::PropertySpecifiers() {
    if (Ex() == ptIndex) IndexSpecifier();
    LOOP_WHILE(ExIn({ptRead, ptReadonly, ptWrite, ptWriteonly})) AccessSpecifier();
    if (Ex() == ptDispid) DispIDSpecifier();
    LOOP_WHILE(ExIn({ptDefault, ptNodefault, ptStored})) StorageSpecifier();
    if (Ex() == ptImplements) {
        NextToken();
        QualifiedIdentifierList();
    }
    Semicolon();
}

void TLxSimplePasPar::PropertyDefault() { ExpectedEx(ptDefault); }

void TLxSimplePasPar::IndexSpecifier() {
    ExpectedEx(ptIndex);
    ConstantExpression();
}

void TLxSimplePasPar::AccessSpecifier() {
    switch (Ex()) {
    case ptRead:
        NextToken();
        ReadAccessIdentifier();
        break;
    case ptReadonly: case ptWriteonly: NextToken(); break;
    case ptWrite:
        NextToken();
        WriteAccessIdentifier();
        break;
    default: SynError(InvalidAccessSpecifier); break;
    }
}

void TLxSimplePasPar::ReadAccessIdentifier() { QualifiedIdentifier(); }
void TLxSimplePasPar::WriteAccessIdentifier() { QualifiedIdentifier(); }

void TLxSimplePasPar::StorageSpecifier() {
    switch (Ex()) {
    case ptDefault: StorageDefault(); break;
    case ptNodefault: StorageNoDefault(); break;
    case ptStored: StorageStored(); break;
    default: SynError(InvalidStorageSpecifier); break;
    }
}

void TLxSimplePasPar::StorageDefault() {
    ExpectedEx(ptDefault);
    StorageExpression();
}

void TLxSimplePasPar::StorageNoDefault() { ExpectedEx(ptNodefault); }

void TLxSimplePasPar::StorageStored() {
    ExpectedEx(ptStored);
    if (Tok() == ptIdentifier) StorageIdentifier();
    else if (Tok() != ptSemiColon) StorageExpression();
}

void TLxSimplePasPar::StorageExpression() { ConstantExpression(); }
void TLxSimplePasPar::StorageIdentifier() { Expected(ptIdentifier); }

void TLxSimplePasPar::QualifiedIdentifierList() {
    QualifiedIdentifier();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        QualifiedIdentifier();
    }
}

void TLxSimplePasPar::ClassReferenceType() {
    Expected(ptClass);
    Expected(ptOf);
    TypeId();
}

void TLxSimplePasPar::ClassForward() { Expected(ptClass); }
void TLxSimplePasPar::ClassTypeEnd() {}

// --- objects and interfaces ---

void TLxSimplePasPar::ObjectType() {
    Expected(ptObject);
    if (Tok() == ptEnd) {
        ObjectTypeEnd();
        NextToken();
        return;
    }
    if (Tok() != ptRoundOpen) {
        ObjectMemberList();
        Expected(ptEnd);
        ObjectTypeEnd();
        return;
    }
    ObjectHeritage();
    if (Tok() == ptEnd) {
        Expected(ptEnd);
        ObjectTypeEnd();
    } else if (Tok() == ptSemiColon) {
        ObjectTypeEnd();
    } else {
        ObjectMemberList();
        Expected(ptEnd);
        ObjectTypeEnd();
    }
}

void TLxSimplePasPar::ObjectHeritage() {
    Expected(ptRoundOpen);
    AncestorIdList();
    Expected(ptRoundClose);
}

void TLxSimplePasPar::ObjectMemberList() {
    ObjectVisibility();
    LOOP_WHILE(TokenIn({ptConstructor, ptDestructor, ptFunction, ptIdentifier, ptProcedure, ptProperty})) {
        LOOP_WHILE(Tok() == ptIdentifier) {
            ObjectField();
            Semicolon();
            ObjectVisibility();
        }
        LOOP_WHILE(TokenIn({ptConstructor, ptDestructor, ptFunction, ptProcedure, ptProperty})) {
            if (Tok() == ptProperty) ObjectProperty();
            else ObjectMethodHeading();
        }
        ObjectVisibility();
    }
}

void TLxSimplePasPar::ObjectVisibility() {
    LOOP_WHILE(ExIn({ptPrivate, ptProtected, ptPublic})) {
        switch (Ex()) {
        case ptPrivate: VisibilityPrivate(); break;
        case ptProtected: VisibilityProtected(); break;
        default: VisibilityPublic(); break;
        }
    }
}

void TLxSimplePasPar::ObjectField() {
    IdentifierList();
    Expected(ptColon);
    TypeKind();
    Hints();
}

void TLxSimplePasPar::ObjectMethodHeading() {
    switch (Tok()) {
    case ptConstructor: ObjectConstructorHeading(); break;
    case ptDestructor: ObjectDestructorHeading(); break;
    case ptFunction: ObjectFunctionHeading(); break;
    case ptProcedure: ObjectProcedureHeading(); break;
    default: SynError(InvalidMethodHeading); break;
    }
}

void TLxSimplePasPar::ObjectFunctionHeading() {
    Expected(ptFunction);
    FunctionMethodName();
    if (Tok() == ptRoundOpen) FormalParameterList();
    Expected(ptColon);
    ReturnType();
    if (Tok() == ptSemiColon) Semicolon();
    ObjectMethodDirective();
}

void TLxSimplePasPar::ObjectProcedureHeading() {
    Expected(ptProcedure);
    ProcedureMethodName();
    ObjectHeadingRest();
}

void TLxSimplePasPar::ObjectConstructorHeading() {
    Expected(ptConstructor);
    ConstructorName();
    ObjectHeadingRest();
}

void TLxSimplePasPar::ObjectDestructorHeading() {
    Expected(ptDestructor);
    DestructorName();
    ObjectHeadingRest();
}

void TLxSimplePasPar::ObjectHeadingRest() {
    if (Tok() == ptRoundOpen) FormalParameterList();
    if (Tok() == ptSemiColon) Semicolon();
    ObjectMethodDirective();
}

void TLxSimplePasPar::ObjectMethodDirective() {
    LOOP_WHILE(ExIn(kObjectMethodDirectives)) {
        ProceduralDirective();
        if (Tok() == ptSemiColon) Semicolon();
    }
}

void TLxSimplePasPar::ObjectProperty() {
    Expected(ptProperty);
    PropertyName();
    if (Tok() == ptColon || Tok() == ptSquareOpen) PropertyInterface();
    ObjectPropertySpecifiers();
    if (Ex() == ptDefault) {
        PropertyDefault();
        Semicolon();
    }
}

void TLxSimplePasPar::ObjectPropertySpecifiers() {
    if (Ex() == ptIndex) IndexSpecifier();
    LOOP_WHILE(ExIn({ptRead, ptReadonly, ptWrite, ptWriteonly})) AccessSpecifier();
    LOOP_WHILE(ExIn({ptDefault, ptNodefault, ptStored})) StorageSpecifier();
    Semicolon();
}

void TLxSimplePasPar::ObjectForward() { Expected(ptObject); }
void TLxSimplePasPar::ObjectTypeEnd() {}

void TLxSimplePasPar::InterfaceType() {
    if (Tok() == ptInterface || Tok() == ptDispinterface) NextToken();
    else SynError(InvalidInterfaceType);
    if (Tok() == ptEnd) {
        NextToken();
        return;
    }
    if (Tok() == ptRoundOpen) {
        InterfaceHeritage();
        if (Tok() == ptEnd) {
            NextToken();
            return;
        }
        if (Tok() == ptSemiColon) return;
    }
    if (Tok() == ptSquareOpen) InterfaceGUID();
    InterfaceMemberList();
    Expected(ptEnd);
}

void TLxSimplePasPar::InterfaceHeritage() {
    Expected(ptRoundOpen);
    AncestorIdList();
    Expected(ptRoundClose);
}

void TLxSimplePasPar::InterfaceGUID() {
    Expected(ptSquareOpen);
    CharString();
    Expected(ptSquareClose);
}

// A token that starts no member ends the list; the missing "end" is then reported.
void TLxSimplePasPar::InterfaceMemberList() {
    LOOP_WHILE(TokenIn({ptFunction, ptProcedure, ptProperty})) ClassMethodOrProperty();
}

void TLxSimplePasPar::InterfaceForward() { Expected(ptInterface); }
void TLxSimplePasPar::DispInterfaceForward() { Expected(ptDispinterface); }

// ---------------------------------------------------------------------------------------------------------
// Statements

void TLxSimplePasPar::CompoundStatement() {
    Expected(ptBegin);
    StatementList();
    Expected(ptEnd);
}

void TLxSimplePasPar::StatementList() {
    LOOP_WHILE(TokenIn(kStatementStarters)) {
        Statement();
        Semicolon();
    }
}

void TLxSimplePasPar::Statement() {
    TNestGuard guard(this);
    switch (Tok()) {
    case ptAsm: AsmStatement(); break;
    case ptBegin: CompoundStatement(); break;
    case ptCase: CaseStatement(); break;
    case ptFor: ForStatement(); break;
    case ptIdentifier:
        if (Ahead() == ptColon) LabeledStatement();
        else SimpleStatement();
        break;
    case ptIf: IfStatement(); break;
    case ptInherited: InheritedStatement(); break;
    case ptInline: InlineStatement(); break;
    case ptIntegerConst:
        if (Ahead() == ptColon) {
            LabeledStatement();
        } else {
            SynError(InvalidLabeledStatement);
            NextToken();
        }
        break;
    case ptRaise: RaiseStatement(); break;
    case ptRepeat: RepeatStatement(); break;
    case ptSemiColon: EmptyStatement(); break;
    case ptString: StringStatement(); break;
    case ptTry: TryStatement(); break;
    case ptWhile: WhileStatement(); break;
    case ptWith: WithStatement(); break;
    default: SimpleStatement(); break;
    }
}

void TLxSimplePasPar::EmptyStatement() {}
void TLxSimplePasPar::ReservedConstruct() {}

void TLxSimplePasPar::LabeledStatement() {
    if (Tok() == ptIdentifier || Tok() == ptIntegerConst) {
        NextToken();
        Expected(ptColon);
        Statement();
    } else {
        SynError(InvalidLabeledStatement);
    }
}

void TLxSimplePasPar::SimpleStatement() {
    if (TokenIn(kDesignatorStarters)) {
        Designator();
        if (Tok() == ptAssign) {
            NextToken();
            if (Tok() == ptInherited) NextToken();
            Expression();
        }
    } else if (Tok() == ptGoto) {
        NextToken();
        LabelId();
    }
}

void TLxSimplePasPar::StringStatement() {
    Expected(ptString);
    Statement();
}

void TLxSimplePasPar::InheritedStatement() {
    Expected(ptInherited);
    if (Tok() != ptSemiColon) Statement();
}

void TLxSimplePasPar::IfStatement() {
    Expected(ptIf);
    Expression();
    Expected(ptThen);
    Statement();
    if (Tok() == ptElse) {
        NextToken();
        Statement();
    }
}

void TLxSimplePasPar::CaseStatement() {
    Expected(ptCase);
    Expression();
    Expected(ptOf);
    CaseSelector();
    LOOP_WHILE(Tok() == ptSemiColon) {
        Semicolon();
        if (Tok() != ptElse && Tok() != ptEnd) CaseSelector();
    }
    if (Tok() == ptElse) {
        NextToken();
        StatementList();
        Semicolon();
    }
    Expected(ptEnd);
}

void TLxSimplePasPar::CaseSelector() {
    CaseLabel();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        CaseLabel();
    }
    Expected(ptColon);
    if (Tok() != ptSemiColon) Statement();
}

void TLxSimplePasPar::CaseLabel() {
    ConstantExpression();
    if (Tok() == ptDotDot) {
        NextToken();
        ConstantExpression();
    }
}

void TLxSimplePasPar::ForStatement() {
    Expected(ptFor);
    QualifiedIdentifier();
    Expected(ptAssign);
    Expression();
    if (Tok() == ptTo || Tok() == ptDownto) NextToken();
    else SynError(InvalidForStatement);
    Expression();
    Expected(ptDo);
    Statement();
}

void TLxSimplePasPar::WhileStatement() {
    Expected(ptWhile);
    Expression();
    Expected(ptDo);
    Statement();
}

void TLxSimplePasPar::RepeatStatement() {
    Expected(ptRepeat);
    StatementList();
    Expected(ptUntil);
    Expression();
}

void TLxSimplePasPar::WithStatement() {
    Expected(ptWith);
    VariableList();
    Expected(ptDo);
    Statement();
}

void TLxSimplePasPar::VariableList() {
    VariableReference();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        VariableReference();
    }
}

void TLxSimplePasPar::TryStatement() {
    Expected(ptTry);
    StatementList();
    switch (Tok()) {
    case ptExcept:
        NextToken();
        ExceptBlock();
        Expected(ptEnd);
        break;
    case ptFinally:
        NextToken();
        StatementList();
        Expected(ptEnd);
        break;
    default: SynError(InvalidTryStatement); break;
    }
}

void TLxSimplePasPar::ExceptBlock() {
    if (Ex() == ptOn) {
        ExceptionHandlerList();
        ExceptionBlockElseBranch();
    } else {
        StatementList();
    }
}

void TLxSimplePasPar::ExceptionHandlerList() {
    LOOP_WHILE(Ex() == ptOn) {
        ExceptionHandler();
        Semicolon();
    }
}

void TLxSimplePasPar::ExceptionHandler() {
    ExpectedEx(ptOn);
    ExceptionIdentifier();
    Expected(ptDo);
    Statement();
}

void TLxSimplePasPar::ExceptionIdentifier() {
    if (Ahead() != ptPoint) {
        ExceptionVariable();
        if (Tok() != ptColon) return;
        NextToken();
    }
    ExceptionClassTypeIdentifier();
}

void TLxSimplePasPar::ExceptionVariable() { Expected(ptIdentifier); }
void TLxSimplePasPar::ExceptionClassTypeIdentifier() { QualifiedIdentifier(); }

void TLxSimplePasPar::ExceptionBlockElseBranch() {
    if (Tok() == ptElse) {
        NextToken();
        StatementList();
    }
}

void TLxSimplePasPar::RaiseStatement() {
    Expected(ptRaise);
    if (TokenIn(kDesignatorStarters)) Designator();
    if (Ex() == ptAt) {
        NextToken();
        Expression();
    }
}

void TLxSimplePasPar::InlineStatement() {
    Expected(ptInline);
    Expected(ptRoundOpen);
    Expected(ptIntegerConst);
    LOOP_WHILE(Tok() == ptSlash) {
        NextToken();
        Expected(ptIntegerConst);
    }
    Expected(ptRoundClose);
}

void TLxSimplePasPar::AsmStatement() {
    fLexer->SetAsmCode(true);
    Expected(ptAsm);
    LOOP_WHILE(Tok() != ptEnd) {
        switch (Tok()) {
        case ptAddressOp: case ptDoubleAddressOp:
            NextToken();
            NextToken();
            break;
        case ptBegin: case ptCase: case ptFunction: case ptIf: case ptProcedure: case ptRepeat: case ptWhile:
            fLexer->SetAsmCode(false);
            Expected(ptEnd);
            return;
        case ptNull:
            Expected(ptEnd);
            return;
        default: NextToken(); break;
        }
    }
    fLexer->SetAsmCode(false);
    Expected(ptEnd);
}

void TLxSimplePasPar::AnonymousMethod() {
    switch (Tok()) {
    case ptFunction:
        NextToken();
        if (Tok() == ptRoundOpen) FormalParameterList();
        Expected(ptColon);
        ReturnType();
        break;
    case ptProcedure:
        NextToken();
        if (Tok() == ptRoundOpen) FormalParameterList();
        break;
    default: break;
    }
    Block();
}

// ---------------------------------------------------------------------------------------------------------
// Expressions

void TLxSimplePasPar::Expression() {
    TNestGuard guard(this);
    SimpleExpression();
    if (Tok() == ptColon && fInRound) {
        LOOP_WHILE(Tok() == ptColon) {
            NextToken();
            SimpleExpression();
        }
    } else {
        LOOP_WHILE(TokenIn({ptEqual, ptGreater, ptGreaterEqual, ptIn, ptIs, ptLower, ptLowerEqual, ptNotEqual})) {
            RelativeOperator();
            SimpleExpression();
        }
    }
}

void TLxSimplePasPar::SimpleExpression() {
    Term();
    LOOP_WHILE(TokenIn({ptMinus, ptOr, ptPlus, ptXor})) {
        AdditiveOperator();
        Term();
    }
}

void TLxSimplePasPar::Term() {
    Factor();
    LOOP_WHILE(TokenIn({ptAnd, ptDiv, ptMod, ptShl, ptShr, ptSlash, ptStar})) {
        MultiplicativeOperator();
        Factor();
    }
}

void TLxSimplePasPar::Factor() {
    TNestGuard guard(this);
    switch (Tok()) {
    case ptAddressOp: case ptDoubleAddressOp: case ptIdentifier: case ptInherited: case ptPointerSymbol:
    case ptRoundOpen:
        Designator();
        break;
    case ptAsciiChar: case ptStringConst: CharString(); break;
    case ptFloat: case ptIntegerConst: Number(); break;
    case ptFunction: case ptProcedure: AnonymousMethod(); break;
    case ptMinus: case ptNot: case ptPlus: case ptString:
        NextToken();
        Factor();
        break;
    case ptNil: NextToken(); break;
    case ptSquareOpen: SetConstructor(); break;
    default: break;
    }
}

void TLxSimplePasPar::AdditiveOperator() {
    if (TokenIn({ptMinus, ptOr, ptPlus, ptXor})) NextToken();
    else SynError(InvalidAdditiveOperator);
}

void TLxSimplePasPar::MultiplicativeOperator() {
    if (TokenIn({ptAnd, ptDiv, ptMod, ptShl, ptShr, ptSlash, ptStar})) NextToken();
    else SynError(InvalidMultiplicativeOperator);
}

void TLxSimplePasPar::RelativeOperator() {
    if (TokenIn({ptAs, ptEqual, ptGreater, ptGreaterEqual, ptIn, ptIs, ptLower, ptLowerEqual, ptNotEqual}))
        NextToken();
    else
        SynError(InvalidRelativeOperator);
}

void TLxSimplePasPar::Number() {
    if (TokenIn({ptFloat, ptIdentifier, ptIntegerConst})) NextToken();
    else SynError(InvalidNumber);
}

void TLxSimplePasPar::CharString() {
    if (!TokenIn({ptAsciiChar, ptIdentifier, ptRoundOpen, ptStringConst})) {
        SynError(InvalidCharString);
        return;
    }
    LOOP_WHILE(TokenIn({ptAsciiChar, ptIdentifier, ptPlus, ptRoundOpen, ptString, ptStringConst})) {
        switch (Tok()) {
        case ptIdentifier: case ptRoundOpen: VariableReference(); break;
        case ptString: StringStatement(); break;
        default: NextToken(); break;
        }
    }
}

void TLxSimplePasPar::SetConstructor() {
    Expected(ptSquareOpen);
    SetElement();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        SetElement();
    }
    Expected(ptSquareClose);
}

void TLxSimplePasPar::SetElement() {
    Expression();
    if (Tok() == ptDotDot) {
        NextToken();
        Expression();
    }
}

void TLxSimplePasPar::ConstantExpression() { Expression(); }

void TLxSimplePasPar::ExpressionList() {
    Expression();
    if (Tok() == ptAssign) {
        Expected(ptAssign);
        Expression();
    }
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        Expression();
        if (Tok() == ptAssign) {
            Expected(ptAssign);
            Expression();
        }
    }
}

// --- designators ---

void TLxSimplePasPar::Designator() { VariableReference(); }

void TLxSimplePasPar::VariableReference() {
    TNestGuard guard(this);
    switch (Tok()) {
    case ptAddressOp: case ptDoubleAddressOp: NextToken(); break;
    case ptPointerSymbol:
        NextToken();
        if (Tok() == ptRoundClose || Tok() == ptSquareClose) return;
        break;
    default: break;
    }
    Variable();
}

void TLxSimplePasPar::Variable() {
    switch (Tok()) {
    case ptInherited:
        NextToken();
        QualifiedIdentifier();
        break;
    case ptPoint: case ptPointerSymbol: case ptRoundOpen: case ptSquareOpen: VariableSelectors(); break;
    default: QualifiedIdentifier(); break;
    }
    VariableSelectors();
    if (Tok() == ptAs) {
        NextToken();
        if (Tok() == ptString || Tok() == ptUnknown) QualifiedIdentifier();
        else SimpleStatement();
    }
}

void TLxSimplePasPar::VariableSelectors() {
    TNestGuard guard(this);
    auto leadingPiece = [this] {
        switch (Tok()) {
        case ptAddressOp: case ptDoubleAddressOp: VariableReference(); break;
        case ptPoint: case ptPointerSymbol: case ptRoundOpen: case ptSquareOpen: VariableSelectors(); break;
        default: break;
        }
    };
    auto afterSelector = [this] {
        switch (Tok()) {
        case ptAddressOp: case ptDoubleAddressOp: case ptIdentifier: VariableReference(); break;
        case ptPoint: case ptPointerSymbol: case ptRoundOpen: case ptSquareOpen: VariableSelectors(); break;
        default: break;
        }
    };
    switch (Tok()) {
    case ptPoint:
        NextToken();
        switch (Tok()) {
        case ptAddressOp: case ptDoubleAddressOp: case ptIdentifier: VariableReference(); break;
        case ptPointerSymbol: case ptRoundOpen: case ptSquareOpen: VariableSelectors(); break;
        default: break;
        }
        break;
    case ptPointerSymbol:
        NextToken();
        afterSelector();
        break;
    case ptRoundOpen:
        NextToken();
        fInRound = true;
        if (Tok() == ptRoundClose) {
            NextToken();
        } else {
            leadingPiece();
            fInRound = true;
            ExpressionList();
            fInRound = true;
            Expected(ptRoundClose);
        }
        fInRound = false;
        leadingPiece();
        break;
    case ptSquareOpen: {
        fLexer->InitAhead();
        Integer scanned = 0;
        while (!IsIn(fLexer->AheadTokenID(), {ptSemiColon, ptBegin, ptClass, ptConst, ptDotDot, ptEnd, ptIn, ptNull,
                                              ptThreadvar, ptType, ptVar}) &&
               ++scanned < kMaxAheadScan)
            fLexer->AheadNext();
        if (fLexer->AheadTokenID() == ptDotDot) {
            SubrangeType();
            return;
        }
        NextToken();
        if (Tok() == ptSquareClose) {
            NextToken();
        } else {
            leadingPiece();
            ExpressionList();
            Expected(ptSquareClose);
        }
        leadingPiece();
        break;
    }
    default: break;
    }
}

void TLxSimplePasPar::QualifiedIdentifier() {
    fLastQualifiedIdentifier = fLexer->Token();
    Expected(ptIdentifier);
    if (Tok() == ptPoint) {
        LOOP_WHILE(Tok() == ptPoint) {
            NextToken();
            KB_RESTRICT_FALSE_ALARM_BEGIN
            fLastQualifiedIdentifier += u"." + fLexer->Token();
            KB_RESTRICT_FALSE_ALARM_END
            Expected(ptIdentifier);
            if (Tok() == ptSquareOpen) ConstantExpression();
        }
    } else if (Tok() == ptSquareOpen) {
        ConstantExpression();
    }
}

// --- typed constants ---

void TLxSimplePasPar::TypedConstant() {
    TNestGuard guard(this);
    if (Tok() != ptRoundOpen) {
        ConstantExpression();
        return;
    }
    fLexer->InitAhead();
    Integer depth = 0;
    for (Integer scanned = 0; scanned < kMaxAheadScan; ++scanned) {
        const TptTokenKind t = fLexer->AheadTokenID();
        if (depth == 0) {
            if (IsIn(t, {ptSemiColon, ptAnd, ptBegin, ptCase, ptColon, ptElse, ptEnd, ptIf, ptMinus, ptNull, ptOr,
                         ptPlus, ptShl, ptShr, ptSlash, ptStar, ptWhile, ptWith, ptXor}))
                break;
        } else if (IsIn(t, {ptBegin, ptCase, ptColon, ptElse, ptEnd, ptIf, ptNull, ptWhile, ptWith})) {
            break;
        }
        if (t == ptRoundOpen) ++depth;
        else if (t == ptRoundClose && depth > 0) --depth;
        fLexer->AheadNext();
    }
    switch (fLexer->AheadTokenID()) {
    case ptAnd: case ptMinus: case ptOr: case ptPlus: case ptShl: case ptShr: case ptSlash: case ptStar: case ptXor:
        ConstantExpression();
        break;
    case ptColon: RecordConstant(); break;
    case ptNull: break;
    default: ArrayConstant(); break;
    }
}

void TLxSimplePasPar::ArrayConstant() {
    Expected(ptRoundOpen);
    TypedConstant();
    LOOP_WHILE(Tok() == ptComma) {
        NextToken();
        TypedConstant();
    }
    Expected(ptRoundClose);
}

void TLxSimplePasPar::RecordConstant() {
    Expected(ptRoundOpen);
    RecordFieldConstant();
    LOOP_WHILE(Tok() == ptSemiColon) {
        Semicolon();
        if (Tok() != ptRoundClose) RecordFieldConstant();
    }
    Expected(ptRoundClose);
}

void TLxSimplePasPar::RecordFieldConstant() {
    Expected(ptIdentifier);
    Expected(ptColon);
    TypedConstant();
}

void TLxSimplePasPar::ConstantList() {
    TNestGuard guard(this);
    Expected(ptRoundOpen);
    Integer outer = -1;
    do {
        if (Stuck(outer)) break;
        if (Tok() == ptRoundOpen) {
            ConstantList();
        } else if (Ahead() == ptColon) {
            Integer inner = -1;
            do {
                if (Stuck(inner)) break;
                RecordFieldConstant();
                Semicolon();
            } while (Tok() != ptRoundClose && Tok() != ptNull);
        } else {
            TypedConstant();
            LOOP_WHILE(Tok() == ptComma) {
                Expected(ptComma);
                TypedConstant();
            }
        }
        if (Tok() == ptComma) NextToken();
    } while (Tok() != ptRoundClose && Tok() != ptNull);
    Expected(ptRoundClose);
}
