/*
 * Splits Pascal source text into tokens, one for each call of Next, which leaves the token between
 * fTokenPos and fRun and its kind in fTokenID, with fExID naming a context word. Words are
 * recognised by a letter sum that picks a slot of a keyword table, followed by a comparison
 * character by character. Directives in braces also change the defined symbols, the stack of
 * conditional frames and the skip depth when fUseDefines is set, and IsJunk uses that depth to
 * hide switched-off branches. TLxPasLex adds a second lexer for looking ahead; it borrows the
 * symbols and frames of the first and copies them only when it has to change them. A text must be
 * set before tokens are read, and directive parameters can be read only while the directive is the
 * current token.
 */
#include "pascal/aoPasLex.h"

#include <algorithm>
#include <array>

#include "platform/rtl/StrUtils.h"

namespace {

// Codes from 128 to 729 keep the default entries, so they are no identifier characters and Next
// reports them as unknown.
constexpr int kTableSize = 730; // character codes with an entry of their own
// The largest sum of a listed word is 191, reached by Resourcestring and Stringresource, which
// have the same letters. A new word with a sum of 192 or more needs a larger value here, because
// KeywordTable leaves such a word out without any report.
constexpr int kHashCount = 192; // keyword hash values with a recognition routine

struct TCharTables {
    std::array<bool, kTableSize> Ident{};
    std::array<Integer, kTableSize> Hash{};
};

const TCharTables& CharTables() {
    // A local static is built on the first call, so KeywordTable, which hashes its words with
    // these tables, depends on no order of static initialisation.
    static const TCharTables tables = [] {
        TCharTables t;
        for (int c = 0; c < kTableSize; ++c) {
            const bool upper = c >= 'A' && c <= 'Z';
            const bool lower = c >= 'a' && c <= 'z';
            t.Ident[c] = upper || lower || c == '_' || (c >= '0' && c <= '9');
            // Both cases of a letter get the same value, 1 for A up to 26 for Z, which is what
            // makes the comparisons by hash ignore case. Digits keep 0: Real and Real48 both sum
            // to 36, and their different length tells them apart in KeyComp.
            if (upper) t.Hash[c] = c - 64;
            else if (lower) t.Hash[c] = c - 32 - 64;
            else if (c == '_') t.Hash[c] = 31;
        }
        return t;
    }();
    return tables;
}

// Characters above the tables are identifier characters hashing to their own code.
inline bool IsIdentChar(Char c) { return c >= kTableSize || CharTables().Ident[c]; }
inline Integer HashOf(Char c) { return c >= kTableSize ? Integer(c) : CharTables().Hash[c]; }
// No word hashes past the table, so a sum that has passed it stops there: a long run of high codes would
// otherwise leave the 32-bit range and come back negative.
inline Integer AddHash(Integer AHash, Char c) { return AHash >= kHashCount ? AHash : AHash + HashOf(c); }

struct TKeyword {
    const char16_t* Word;
    TptTokenKind Kind;
    bool Reserved; // reserved words set TokenID, context words only ExID
};

const TKeyword kKeywords[] = {
    // reserved words
    {u"And", ptAnd, true}, {u"Array", ptArray, true}, {u"As", ptAs, true}, {u"Asm", ptAsm, true},
    {u"Begin", ptBegin, true}, {u"Case", ptCase, true}, {u"Class", ptClass, true}, {u"Const", ptConst, true},
    {u"Constructor", ptConstructor, true}, {u"Destructor", ptDestructor, true},
    {u"Dispinterface", ptDispinterface, true}, {u"Div", ptDiv, true}, {u"Do", ptDo, true},
    {u"Downto", ptDownto, true}, {u"Else", ptElse, true}, {u"End", ptEnd, true}, {u"Except", ptExcept, true},
    {u"Exports", ptExports, true}, {u"File", ptFile, true}, {u"Finalization", ptFinalization, true},
    {u"Finally", ptFinally, true}, {u"For", ptFor, true}, {u"Function", ptFunction, true},
    {u"Goto", ptGoto, true}, {u"If", ptIf, true}, {u"Implementation", ptImplementation, true},
    {u"In", ptIn, true}, {u"Inherited", ptInherited, true}, {u"Initialization", ptInitialization, true},
    {u"Inline", ptInline, true}, {u"Interface", ptInterface, true}, {u"Is", ptIs, true},
    {u"Label", ptLabel, true}, {u"Library", ptLibrary, true}, {u"Mod", ptMod, true}, {u"Nil", ptNil, true},
    {u"Not", ptNot, true}, {u"Object", ptObject, true}, {u"Of", ptOf, true}, {u"Or", ptOr, true},
    {u"Packed", ptPacked, true}, {u"Procedure", ptProcedure, true}, {u"Program", ptProgram, true},
    {u"Property", ptProperty, true}, {u"Raise", ptRaise, true}, {u"Record", ptRecord, true},
    {u"Repeat", ptRepeat, true}, {u"Resourcestring", ptResourcestring, true}, {u"Set", ptSet, true},
    {u"Shl", ptShl, true}, {u"Shr", ptShr, true}, {u"String", ptString, true}, {u"Then", ptThen, true},
    {u"Threadvar", ptThreadvar, true}, {u"To", ptTo, true}, {u"Try", ptTry, true}, {u"Type", ptType, true},
    {u"Unit", ptUnit, true}, {u"Until", ptUntil, true}, {u"Uses", ptUses, true}, {u"Var", ptVar, true},
    {u"While", ptWhile, true}, {u"With", ptWith, true}, {u"Xor", ptXor, true},
    // context words
    {u"Abort", ptAbort, false}, {u"Absolute", ptAbsolute, false}, {u"Abstract", ptAbstract, false},
    {u"AnsiString", ptAnsiString, false}, {u"Assembler", ptAssembler, false}, {u"At", ptAt, false},
    {u"Automated", ptAutomated, false}, {u"Boolean", ptBoolean, false}, {u"Break", ptBreak, false},
    {u"Byte", ptByte, false}, {u"ByteBool", ptByteBool, false}, {u"Cardinal", ptCardinal, false},
    {u"Cdecl", ptCdecl, false}, {u"Char", ptChar, false}, {u"Comp", ptComp, false},
    {u"Contains", ptContains, false}, {u"Continue", ptContinue, false}, {u"Currency", ptCurrency, false},
    {u"Default", ptDefault, false}, {u"Deprecated", ptDeprecated, false}, {u"Dispid", ptDispid, false},
    {u"Double", ptDouble, false}, {u"DWORD", ptDWORD, false}, {u"Dynamic", ptDynamic, false},
    {u"Exit", ptExit, false}, {u"Export", ptExport, false}, {u"Extended", ptExtended, false},
    {u"External", ptExternal, false}, {u"Far", ptFar, false}, {u"Forward", ptForward, false},
    {u"Halt", ptHalt, false}, {u"Implements", ptImplements, false}, {u"Index", ptIndex, false},
    {u"Int64", ptInt64, false}, {u"Integer", ptInteger, false}, {u"local", ptLocal, false},
    {u"LongBool", ptLongBool, false}, {u"Longint", ptLongint, false}, {u"Longword", ptLongword, false},
    {u"Message", ptMessage, false}, {u"Name", ptName, false}, {u"Near", ptNear, false},
    {u"Nodefault", ptNodefault, false}, {u"OleVariant", ptOleVariant, false}, {u"On", ptOn, false},
    {u"Out", ptOut, false}, {u"Overload", ptOverload, false}, {u"Override", ptOverride, false},
    {u"Package", ptPackage, false}, {u"Pascal", ptPascal, false}, {u"PChar", ptPChar, false},
    {u"Platform", ptPlatform, false}, {u"Private", ptPrivate, false}, {u"Protected", ptProtected, false},
    {u"Public", ptPublic, false}, {u"Published", ptPublished, false}, {u"Read", ptRead, false},
    {u"Readonly", ptReadonly, false}, {u"Real", ptReal, false}, {u"Real48", ptReal48, false},
    {u"Register", ptRegister, false}, {u"Reintroduce", ptReintroduce, false}, {u"Requires", ptRequires, false},
    {u"Resident", ptResident, false}, {u"Runerror", ptRunError, false}, {u"Safecall", ptSafeCall, false},
    {u"ShortString", ptShortString, false}, {u"Shortint", ptShortint, false}, {u"Single", ptSingle, false},
    {u"Smallint", ptSmallint, false}, {u"Stdcall", ptStdcall, false}, {u"Stored", ptStored, false},
    {u"Stringresource", ptStringresource, false}, {u"Varargs", ptVarargs, false},
    {u"Variant", ptVariant, false}, {u"Virtual", ptVirtual, false}, {u"WideChar", ptWideChar, false},
    {u"WideString", ptWideString, false}, {u"Word", ptWord, false}, {u"WordBool", ptWordBool, false},
    {u"Write", ptWrite, false}, {u"Writeonly", ptWriteonly, false},
};

// The plain sum, without the cut-off of AddHash; both give the same result as long as the sum
// stays below kHashCount, as it does for the words in the tables here. End gives 5 + 14 + 4 = 23
// and In gives 9 + 14 = 23, so different words can share a slot.
Integer WordHash(StringView w) {
    Integer h = 0;
    for (Char c : w) h += HashOf(c);
    return h;
}

// The words of each hash value, in the order they are tried.
const std::array<std::vector<const TKeyword*>, kHashCount>& KeywordTable() {
    // The slots hold pointers into kKeywords, which lives as long as the program, so they stay
    // valid.
    static const auto table = [] {
        std::array<std::vector<const TKeyword*>, kHashCount> t;
        for (const TKeyword& k : kKeywords) {
            const Integer h = WordHash(k.Word);
            if (h < kHashCount) t[h].push_back(&k);
        }
        return t;
    }();
    return table;
}

struct TDirectiveName {
    const char16_t* Name;
    TptTokenKind Kind;
};

// IFEND follows ENDIF: both hash to 38 and the first that compares wins.
const TDirectiveName kDirectives[] = {
    {u"I", ptIncludeDirect},      {u"IF", ptIfDirect},          {u"R", ptCompDirect},
    {u"IFDEF", ptIfDefDirect},    {u"ENDIF", ptEndIfDirect},    {u"IFEND", ptIfEndDirect},
    {u"ELSE", ptElseDirect},      {u"DEFINE", ptDefineDirect},  {u"IFNDEF", ptIfNDefDirect},
    {u"UNDEF", ptUndefDirect},    {u"ELSEIF", ptElseIfDirect},  {u"IFOPT", ptIfOptDirect},
    {u"INCLUDE", ptIncludeDirect}, {u"Resource", ptResourceDirect},
};

// Codes 0, 10 and 13 are left out on purpose: the end of the text and line breaks are tokens of
// their own, and a break swallowed as a blank would be missing from the line count.
inline bool IsSpaceChar(Char c) { return (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32); }
inline bool IsHexDigit(Char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

template <size_t N> bool In(TptTokenKind k, const TptTokenKind (&set)[N]) {
    return std::find(std::begin(set), std::end(set), k) != std::end(set);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TLxBasePasLex

TLxBasePasLex::TLxBasePasLex() { InitDefines(); }

TLxBasePasLex::~TLxBasePasLex() = default;

// Keeps the pointer and not a copy, so the text must outlive its use here and must end with a zero
// character. On return the first token has already been read.
void TLxBasePasLex::SetOrigin(const Char* AOrigin) {
    fOrigin = AOrigin;
    Init();
    Next();
}

// Copies the line, so the caller's string may go away afterwards. Unlike SetOrigin it does not
// call Init: the comment state and the defined symbols carry over, and a comment left open on one
// line goes on in the next.
void TLxBasePasLex::SetLine(const String& ALine) {
    fLineText = ALine;
    fOrigin = fLineText.c_str();
    fLineNumber = 0;
    fLinePos = 0;
    fRun = 0;
    if (fOrigin[0] == 0xFEFF) fRun = fLinePos = 1;
    Next();
}

void TLxBasePasLex::Init() {
    fCommentState = csNo;
    fLineNumber = 0;
    fLinePos = 0;
    fRun = 0;
    // A byte-order mark in front of the text is no part of it.
    if (fOrigin && fOrigin[0] == 0xFEFF) fRun = fLinePos = 1;
    // Symbols defined by the previous text are dropped, and open conditional frames with them.
    InitDefines();
}

// SetOrigin has to come first, because it resets the comment state, the position and the symbols
// that are copied afterwards. The current token is still the first one of the text until Next is
// called, since only fRun is taken over and not the token itself.
void TLxBasePasLex::InitFrom(TLxBasePasLex* ALexer) {
    SetOrigin(ALexer->fOrigin);
    fCommentState = ALexer->fCommentState;
    fLineNumber = ALexer->fLineNumber;
    fLinePos = ALexer->fLinePos;
    fRun = ALexer->fRun;
    CloneDefinesFrom(ALexer);
}

// Reads the token at the new position at once. The line number and line start are not worked out
// from Value, so a caller that jumps has to set them itself, as InitAhead does.
void TLxBasePasLex::SetRunPos(Integer Value) {
    fRun = Value;
    Next();
}

// Does nothing without a handler. The scanners go on after a report, so the token in which the
// error was found still gets a kind and an end.
void TLxBasePasLex::Message(const String& AMsg) {
    if (OnMessage) {
        const TTokenPoint p = PosXY();
        OnMessage(this, meError, AMsg, p.X, p.Y);
    }
}

// Compares position by position through HashOf, which ignores case. This second check is needed
// because the sum alone does not know the order of letters: Resourcestring and Stringresource
// share slot 191 and differ here at the first letter.
bool TLxBasePasLex::KeyComp(Integer AStart, Integer ALen, StringView AWord) const {
    if (Integer(AWord.size()) != ALen) return false;
    for (Integer i = 0; i < ALen; ++i)
        if (HashOf(fOrigin[AStart + i]) != HashOf(AWord[i])) return false;
    return true;
}

// Expects fRun to stand on AFirst. A CR followed by LF is one break, and a CR or LF alone is one
// as well. fLinePos becomes the index of the first character of the new line.
void TLxBasePasLex::LineBreak(Char AFirst) {
    ++fRun;
    if (AFirst == 13 && At(fRun) == 10) ++fRun;
    ++fLineNumber;
    fLinePos = fRun;
}

// Reads one token starting at fRun. The first character decides the kind, and the scanner called
// for it moves fRun behind the token. At the end of the text fRun stays where it is, so further
// calls keep giving ptNull.
void TLxBasePasLex::Next() {
    fExID = ptUnknown;
    fTokenPos = fRun;
    if (!fOrigin) {
        fTokenID = ptNull;
        return;
    }
    // The previous text ended inside a comment, so this one starts in the middle of it. The rest,
    // up to the closing mark or the end of the text, becomes one comment token, and the state is
    // cleared only when the mark was found.
    if (fCommentState != csNo) {
        if (At(fRun) == 0) {
            fTokenID = ptNull;
            Message(u"Unexpected file end");
            return;
        }
        const bool ansi = fCommentState == csAnsi;
        fTokenID = ansi ? ptAnsiComment : ptBorComment;
        if (ScanCommentBody(ansi)) fCommentState = csNo;
        return;
    }
    const Char c = At(fRun);
    // Words are taken before the switch. Digits count as identifier characters too, but they
    // cannot start a word and are left to ScanNumber below.
    if (c >= kTableSize || (c != 0 && CharTables().Ident[c] && !(c >= '0' && c <= '9'))) {
        ScanIdentifier();
        return;
    }
    switch (c) {
    case 0:
        fTokenID = ptNull;
        return;
    case 10:
    case 13:
        fTokenID = fCommentState == csNo ? ptCRLF : ptCRLFCo;
        LineBreak(c);
        return;
    case '!': case '%': case '&': case '?': case '\\': case '~': case '`':
        fTokenID = ptSymbol;
        ++fRun;
        return;
    case '"':
        // Only assembler code has strings in double quotes; elsewhere the quote is a plain symbol
        // and the text behind it is read as ordinary tokens.
        if (fAsmCode) {
            ScanDQString();
        } else {
            fTokenID = ptSymbol;
            ++fRun;
        }
        return;
    case '#':
        fTokenID = ptAsciiChar;
        ++fRun;
        // Takes decimal and hexadecimal codes, such as #13 and #$0D. The token ends at the next
        // "#", so #13#10 gives two tokens.
        if (At(fRun) == '$') {
            ++fRun;
            while (IsHexDigit(At(fRun))) ++fRun;
        } else {
            while (At(fRun) >= '0' && At(fRun) <= '9') ++fRun;
        }
        return;
    case '$':
        fTokenID = ptIntegerConst;
        ++fRun;
        while (IsHexDigit(At(fRun))) ++fRun;
        return;
    case '\'':
        ScanString();
        return;
    case '(':
        ScanAnsiOrDirective();
        return;
    case ')': fTokenID = ptRoundClose; ++fRun; return;
    case '*': fTokenID = ptStar; ++fRun; return;
    case '+': fTokenID = ptPlus; ++fRun; return;
    case ',': fTokenID = ptComma; ++fRun; return;
    case '-': fTokenID = ptMinus; ++fRun; return;
    case '.':
        // ".)" is another spelling of "]", as "(." in ScanAnsiOrDirective is of "[". It is tested
        // before the single point, which would otherwise leave the bracket behind as a token of
        // its own.
        if (At(fRun + 1) == ')') {
            fTokenID = ptSquareClose;
            fRun += 2;
        } else if (At(fRun + 1) == '.') {
            fTokenID = ptDotDot;
            fRun += 2;
        } else {
            fTokenID = ptPoint;
            ++fRun;
        }
        return;
    case '/':
        if (At(fRun + 1) == '/') {
            fTokenID = ptSlashesComment;
            fRun += 2;
            while (At(fRun) != 0 && At(fRun) != 10 && At(fRun) != 13) ++fRun;
        } else {
            fTokenID = ptSlash;
            ++fRun;
        }
        return;
    case ':':
        if (At(fRun + 1) == '=') {
            fTokenID = ptAssign;
            fRun += 2;
        } else {
            fTokenID = ptColon;
            ++fRun;
        }
        return;
    case ';': fTokenID = ptSemiColon; ++fRun; return;
    case '<':
        if (At(fRun + 1) == '=') {
            fTokenID = ptLowerEqual;
            fRun += 2;
        } else if (At(fRun + 1) == '>') {
            fTokenID = ptNotEqual;
            fRun += 2;
        } else {
            fTokenID = ptLower;
            ++fRun;
        }
        return;
    case '=': fTokenID = ptEqual; ++fRun; return;
    case '>':
        if (At(fRun + 1) == '=') {
            fTokenID = ptGreaterEqual;
            fRun += 2;
        } else {
            fTokenID = ptGreater;
            ++fRun;
        }
        return;
    case '@':
        if (At(fRun + 1) == '@') {
            fTokenID = ptDoubleAddressOp;
            fRun += 2;
        } else {
            fTokenID = ptAddressOp;
            ++fRun;
        }
        return;
    case '[': fTokenID = ptSquareOpen; ++fRun; return;
    case ']': fTokenID = ptSquareClose; ++fRun; return;
    case '^': {
        const Char n = At(fRun + 1);
        if ((n >= 'A' && n <= 'Z') || (n >= 'a' && n <= 'z')) {
            fTokenID = ptAsciiChar;
            fRun += 2;
        } else {
            fTokenID = ptPointerSymbol;
            ++fRun;
        }
        return;
    }
    case '{':
        ScanBraceOrDirective();
        return;
    case '}':
        fTokenID = ptError;
        ++fRun;
        Message(u"Illegal character");
        return;
    default:
        break;
    }
    if (c >= '0' && c <= '9') {
        ScanNumber();
        return;
    }
    if (IsSpaceChar(c)) {
        fTokenID = ptSpace;
        while (IsSpaceChar(At(fRun))) ++fRun;
        return;
    }
    // The character is stepped over before the report; without that the next call would stand on
    // it again and a loop over the tokens would not end.
    fTokenID = ptUnknown;
    ++fRun;
    Message(u"Unknown Character");
}

// Takes the longest run of identifier characters and sums it on the way, so a word is passed over
// only once. It stays a plain identifier unless a word of the same slot matches in full.
void TLxBasePasLex::ScanIdentifier() {
    Integer hash = 0;
    while (IsIdentChar(At(fRun))) {
        hash = AddHash(hash, At(fRun));
        ++fRun;
    }
    fTokenID = ptIdentifier;
    // Besides saving the search, this keeps the index inside the table. A word with a character
    // from code 730 up always ends here, since that one character exceeds the limit.
    if (hash >= kHashCount) return;
    const Integer len = fRun - fTokenPos;
    for (const TKeyword* k : KeywordTable()[hash]) {
        if (!KeyComp(fTokenPos, len, k->Word)) continue;
        // A reserved word replaces the kind of the token. A context word such as Read leaves
        // ptIdentifier in place and is noted in fExID, because it may also be used as an ordinary
        // name. Inline sets both.
        if (k->Reserved) {
            fTokenID = k->Kind;
            if (k->Kind == ptInline) fExID = ptInline;
        } else {
            fExID = k->Kind;
        }
        return;
    }
}

// The token starts as an integer and becomes ptFloat at the first point. Signs are not taken into
// it.
void TLxBasePasLex::ScanNumber() {
    fTokenID = ptIntegerConst;
    for (;;) {
        const Char c = At(fRun);
        if (c == '.') {
            // Two points are a range and not a decimal point: "1..5" gives an integer, ptDotDot
            // and an integer.
            if (At(fRun + 1) == '.') break;
            fTokenID = ptFloat;
        } else if (!((c >= '0' && c <= '9') || c == 'E' || c == 'e')) {
            break;
        }
        ++fRun;
    }
}

void TLxBasePasLex::ScanString() {
    fTokenID = ptStringConst;
    ++fRun;
    for (;;) {
        const Char c = At(fRun);
        // The line break is left unread, so the next token is the break itself and the line count
        // stays right.
        if (c == 0 || c == 10 || c == 13) {
            Message(u"Unterminated string");
            break;
        }
        if (c == '\'') {
            // A doubled quote stands for a quote within the text; both characters are passed at
            // once so that the second one is not taken for the end.
            if (At(fRun + 1) == '\'') {
                fRun += 2;
                continue;
            }
            ++fRun;
            break;
        }
        ++fRun;
    }
    if (fRun - fTokenPos == 3) fTokenID = ptAsciiChar;
}

void TLxBasePasLex::ScanDQString() {
    fTokenID = ptStringDQConst;
    ++fRun;
    for (;;) {
        const Char c = At(fRun);
        if (c == 0 || c == 10 || c == 13) {
            Message(u"Unterminated string");
            return;
        }
        if (c == '"') {
            ++fRun;
            return;
        }
        // A backslash also takes the character behind it, so \" does not close the string. Codes
        // below 32 are not taken: a line break or the end of the text after a backslash is still
        // seen by the test above.
        if (c == '\\' && At(fRun + 1) >= 32 && At(fRun + 1) <= 255) ++fRun;
        ++fRun;
    }
}

// Moves fRun behind the closing mark and returns true, or stops on the final zero and returns
// false. Line breaks inside are counted here, because the whole comment is one token and Next does
// not see them.
bool TLxBasePasLex::ScanCommentBody(bool AAnsi) {
    for (;;) {
        const Char c = At(fRun);
        if (c == 0) return false;
        if (c == 10 || c == 13) {
            LineBreak(c);
            continue;
        }
        if (AAnsi ? (c == '*' && At(fRun + 1) == ')') : c == '}') {
            fRun += AAnsi ? 2 : 1;
            return true;
        }
        ++fRun;
    }
}

void TLxBasePasLex::ScanBraceOrDirective() {
    if (At(fRun + 1) == '$') {
        ScanDirective(false);
        return;
    }
    fTokenID = ptBorComment;
    // Set before the body is read and cleared only if it closes, so a comment cut off by the end
    // of the text leaves the state that Next goes on from after SetLine.
    fCommentState = csBor;
    ++fRun;
    if (ScanCommentBody(false)) fCommentState = csNo;
}

void TLxBasePasLex::ScanAnsiOrDirective() {
    if (At(fRun + 1) == '*') {
        if (At(fRun + 2) == '$') {
            ScanDirective(true);
            return;
        }
        fTokenID = ptAnsiComment;
        fCommentState = csAnsi;
        // Both opening characters are passed before the search, so the star of "(*)" is not used a
        // second time and the comment stays open.
        fRun += 2;
        if (ScanCommentBody(true)) fCommentState = csNo;
        return;
    }
    if (At(fRun + 1) == '.') {
        fTokenID = ptSquareOpen;
        fRun += 2;
        return;
    }
    fTokenID = ptRoundOpen;
    ++fRun;
}

// Reads the name, then everything up to the closing mark, and only then acts on it: DirectiveParam
// takes the end of the parameter from fRun. A name that is not in the list gives ptCompDirect.
void TLxBasePasLex::ScanDirective(bool AAnsi) {
    fDirectiveParamOrigin = fTokenPos;
    fRun += AAnsi ? 3 : 2;
    const Integer nameStart = fRun;
    Integer hash = 0;
    while (IsIdentChar(At(fRun))) {
        hash = AddHash(hash, At(fRun));
        ++fRun;
    }
    const Integer nameLen = fRun - nameStart;
    fTokenID = ptCompDirect;
    for (const TDirectiveName& d : kDirectives) {
        if (WordHash(d.Name) != hash || !KeyComp(nameStart, nameLen, d.Name)) continue;
        fTokenID = d.Kind;
        // "{$R+}" is a switch and "{$R *.res}" a resource; the character right after the name
        // decides.
        if (d.Kind == ptCompDirect) // R: an option switch, or a resource file
            fTokenID = (At(fRun) == '+' || At(fRun) == '-') ? ptCompDirect : ptResourceDirect;
        break;
    }
    // The result is not needed: a directive without its closing mark runs to the end of the text
    // and leaves fCommentState unchanged.
    ScanCommentBody(AAnsi);
    // Only the form in braces changes symbols and frames. The form with "(*$" is recognised and
    // reported to handlers but has no effect on what is skipped. The event comes last, so a
    // handler already finds the new state.
    if (!AAnsi && fUseDefines) ProcessDirective();
    CallDirectiveEvent(AAnsi);
}

// Stores the depth from before the directive, which is what closing the frame returns to. A depth
// above zero means the text is hidden. Frames are opened inside hidden text too, so that an inner
// closing directive does not close the outer frame.
void TLxBasePasLex::OpenFrame(bool ADefined) {
    OwnConditions();
    fFrames.push_back({ADefined, fSkipDepth});
    if (!ADefined) ++fSkipDepth;
}

namespace {

// The symbol of "DEFINED(X)": from the ninth character up to the last one, exclusive.
String DefinedSymbol(const String& AParam) {
    // The check keeps size - 9 from wrapping around. For "DEFINED(UNICODE)", 16 characters long,
    // the symbol is the 7 characters from index 8.
    if (AParam.size() < 9) return String();
    return AParam.substr(8, AParam.size() - 9);
}

// Compares with capitals only, which is enough because DirectiveParam returns its text in upper
// case.
bool StartsWithDefined(const String& AParam) { return AParam.rfind(u"DEFINED", 0) == 0; }

} // namespace

// Works on the directive just read and needs fTokenID, fDirectiveParamOrigin and fRun as
// ScanDirective left them.
void TLxBasePasLex::ProcessDirective() {
    switch (fTokenID) {
    case ptDefineDirect:
        AddDefine(DirectiveParam());
        break;
    case ptUndefDirect:
        RemoveDefine(DirectiveParam());
        break;
    case ptIfDefDirect:
        OpenFrame(IsDefined(DirectiveParam()));
        break;
    case ptIfNDefDirect:
        OpenFrame(!IsDefined(DirectiveParam()));
        break;
    case ptIfDirect: {
        const String param = DirectiveParam();
        if (StartsWithDefined(param)) OpenFrame(IsDefined(DefinedSymbol(param)));
        break;
    }
    case ptElseDirect:
    case ptElseIfDirect:
        OwnConditions();
        if (fFrames.empty()) break;
        // The branch before was the visible one of this frame, so the text from here on is hidden:
        // the depth goes from 0 to 1.
        if (fFrames.back().Defined) {
            ++fSkipDepth;
        } else if (fSkipDepth > 0) {
            // Takes back the step that OpenFrame added for a false condition. Within an outer
            // hidden branch at depth 1 the inner frame had raised it to 2, so it falls to 1 and
            // the text stays hidden.
            --fSkipDepth;
            if (fTokenID == ptElseIfDirect) {
                const String param = DirectiveParam();
                if (StartsWithDefined(param)) OpenFrame(IsDefined(DefinedSymbol(param)));
            }
        }
        break;
    case ptEndIfDirect:
    case ptIfEndDirect:
        OwnConditions();
        if (fFrames.empty()) break;
        // Going back to the stored depth undoes whatever the branches of this frame added or took
        // away, so neither has to be tracked.
        fSkipDepth = fFrames.back().StartCount;
        fFrames.pop_back();
        break;
    default:
        break;
    }
}

// Picks the handler by the kind of the token and calls it if one is set. For ptIfDirect,
// ptIfEndDirect and ptElseIfDirect the form with "(*$" raises no event.
void TLxBasePasLex::CallDirectiveEvent(bool AAnsi) {
    const TDirectiveEvent* event = nullptr;
    switch (fTokenID) {
    case ptCompDirect: event = &fOnCompDirect; break;
    case ptDefineDirect: event = &fOnDefineDirect; break;
    case ptElseDirect: event = &fOnElseDirect; break;
    case ptEndIfDirect: event = &fOnEndIfDirect; break;
    case ptIfDefDirect: event = &fOnIfDefDirect; break;
    case ptIfNDefDirect: event = &fOnIfNDefDirect; break;
    case ptIfOptDirect: event = &fOnIfOptDirect; break;
    case ptIncludeDirect: event = &fOnIncludeDirect; break;
    case ptResourceDirect: event = &fOnResourceDirect; break;
    case ptUndefDirect: event = &fOnUnDefDirect; break;
    case ptIfDirect: event = AAnsi ? nullptr : &fOnIfDirect; break;
    case ptIfEndDirect: event = AAnsi ? nullptr : &fOnIfEndDirect; break;
    case ptElseIfDirect: event = AAnsi ? nullptr : &fOnElseIfDirect; break;
    default: break;
    }
    if (event && *event) (*event)(this);
}

// Does not move when the current token already has the wanted kind; to find the next one, call
// Next first. The end of the text stops the search, so the caller has to check which of the two it
// reached.
void TLxBasePasLex::NextID(TptTokenKind ID) {
    while (fTokenID != ptNull && fTokenID != ID) Next();
}

// Moves by at least one token. It ends at the end of the text even inside a hidden branch, since
// IsJunk is false for ptNull.
void TLxBasePasLex::NextNoJunk() {
    do Next();
    while (IsJunk());
}

// Passes blanks and line breaks only, so comments and directives are still delivered.
void TLxBasePasLex::NextNoSpace() {
    do Next();
    while (IsSpace());
}

String TLxBasePasLex::Token() const {
    if (!fOrigin || fRun <= fTokenPos) return String();
    return String(fOrigin + fTokenPos, fOrigin + fRun);
}

// Gives a context word its own kind and every other token its normal one, for places where the
// grammar expects such a word.
TptTokenKind TLxBasePasLex::GenID() const {
    return (fTokenID == ptIdentifier && fExID != ptUnknown) ? fExID : fTokenID;
}

// Walks back from the token to the previous line break and fails on the first character that is
// not blank. A comment in front of the token on the same line therefore makes the result false.
bool TLxBasePasLex::FirstInLine() const {
    for (Integer i = fTokenPos - 1; i >= 0; --i) {
        const Char c = fOrigin[i];
        if (c == 10 || c == 13) return true;
        if (i == 0 && c == 0xFEFF) return true; // the byte-order mark is no part of the text
        if (!IsSpaceChar(c)) return false;
    }
    return true;
}

// Peeks at the first character after the current token that is neither a blank nor a line break,
// without moving the lexer. Comments are not passed over, so their opening character may be
// returned; at the end of the text the result is 0.
Char TLxBasePasLex::CharAhead() const {
    if (!fOrigin) return 0;
    Integer i = fRun;
    while (fOrigin[i] >= 1 && fOrigin[i] <= 32) ++i;
    return fOrigin[i];
}

String TLxBasePasLex::StringContent() const {
    if (fTokenID != ptStringConst) return String();
    // Find the closing quote the way the scanner did; a token without one loses only its opening quote.
    Integer i = fTokenPos + 1;
    // Doubled quotes are passed but not reduced, so the content of 'It''s' comes back with both
    // quotes. The bound fRun keeps the test of the second quote from looking beyond the token.
    while (i < fRun) {
        if (fOrigin[i] == '\'') {
            if (i + 1 < fRun && fOrigin[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return String(fOrigin + fTokenPos + 1, fOrigin + i);
        }
        ++i;
    }
    return String(fOrigin + fTokenPos + 1, fOrigin + fRun);
}

bool TLxBasePasLex::IsJunk() const {
    static const TptTokenKind junk[] = {ptAnsiComment, ptBorComment, ptCRLF, ptCRLFCo, ptDefineDirect,
                                        ptEndIfDirect, ptIfDirect, ptIfEndDirect, ptElseIfDirect,
                                        ptIfDefDirect, ptIfNDefDirect, ptIfOptDirect, ptSlashesComment,
                                        ptSpace, ptUndefDirect};
    if (In(fTokenID, junk)) return true;
    // Everything in a switched-off branch counts as junk. The end of the text is exempt, or a
    // branch that is never closed would keep NextNoJunk running for ever.
    return fUseDefines && Conditions().fSkipDepth > 0 && fTokenID != ptNull;
}

bool TLxBasePasLex::IsSpace() const { return fTokenID == ptCRLF || fTokenID == ptSpace; }

bool TLxBasePasLex::IsOrdIdent() const {
    static const TptTokenKind ords[] = {ptBoolean, ptByte, ptChar, ptDWORD, ptInt64, ptInteger, ptLongint,
                                        ptLongword, ptPChar, ptShortint, ptSmallint, ptWideChar, ptWord};
    // These type names are context words, so the token is an identifier and the name is found in
    // fExID.
    return fTokenID == ptIdentifier && In(fExID, ords);
}

bool TLxBasePasLex::IsOrdinalType() const {
    return IsOrdIdent() || fTokenID == ptAsciiChar || fTokenID == ptIntegerConst;
}

bool TLxBasePasLex::IsRealType() const {
    static const TptTokenKind reals[] = {ptComp, ptCurrency, ptDouble, ptExtended, ptReal, ptReal48, ptSingle};
    return fTokenID == ptIdentifier && In(fExID, reals);
}

// String is a reserved word and is found in fTokenID, while AnsiString and WideString are context
// words and are found in fExID.
bool TLxBasePasLex::IsStringType() const {
    if (fTokenID == ptIdentifier && (fExID == ptAnsiString || fExID == ptWideString)) return true;
    return fTokenID == ptString || fTokenID == ptStringConst;
}

bool TLxBasePasLex::IsVariantType() const {
    return fTokenID == ptIdentifier && (fExID == ptOleVariant || fExID == ptVariant);
}

bool TLxBasePasLex::IsAddOperator() const {
    static const TptTokenKind ops[] = {ptMinus, ptOr, ptPlus, ptXor};
    return In(fTokenID, ops);
}

bool TLxBasePasLex::IsMulOperator() const {
    static const TptTokenKind ops[] = {ptAnd, ptAs, ptDiv, ptMod, ptShl, ptShr, ptSlash, ptStar};
    return In(fTokenID, ops);
}

bool TLxBasePasLex::IsRelativeOperator() const {
    static const TptTokenKind ops[] = {ptAs,  ptEqual,      ptGreater, ptGreaterEqual, ptIn,
                                       ptIs, ptLower, ptLowerEqual, ptNotEqual};
    return In(fTokenID, ops);
}

bool TLxBasePasLex::IsCompilerDirective() const {
    static const TptTokenKind dirs[] = {ptCompDirect,   ptDefineDirect, ptElseDirect,    ptEndIfDirect,
                                        ptIfDefDirect,  ptIfNDefDirect, ptIfOptDirect,   ptIncludeDirect,
                                        ptResourceDirect, ptUndefDirect};
    return In(fTokenID, dirs);
}

// ---------------------------------------------------------------------------------------------------------
// Conditional compilation

namespace {

// End of a directive's text: before its closing brace or "*)", or at the end of the text when unclosed.
Integer DirectiveTextEnd(const Char* AOrigin, Integer AStart, Integer ARun) {
    const bool ansi = AOrigin[AStart] == '(';
    if (ansi) {
        // Five characters is the shortest closed form, "(*$*)"; in the brace form below it is
        // three, "{$}". Anything shorter cannot hold both its opening and its closing mark.
        if (ARun - AStart >= 5 && AOrigin[ARun - 1] == ')' && AOrigin[ARun - 2] == '*') return ARun - 2;
    } else if (ARun - AStart >= 3 && AOrigin[ARun - 1] == '}') {
        return ARun - 1;
    }
    return ARun;
}

} // namespace

// Leaves out the comment marks but keeps the dollar sign: "{$R+}" gives "$R+". Other kinds of
// token give an empty text.
String TLxBasePasLex::CompilerDirective() const {
    if (fTokenID != ptCompDirect) return String();
    const Integer start = fTokenPos + (fOrigin[fTokenPos] == '(' ? 2 : 1);
    const Integer end = DirectiveTextEnd(fOrigin, fTokenPos, fRun);
    if (end <= start) return String();
    return UpperCase(StringView(fOrigin + start, end - start));
}

// Steps over the opening mark, the directive name and one blank, and returns the rest in upper
// case: "{$IFDEF Debug}" gives "DEBUG". The start comes from the last directive scanned and the
// end from fRun, so the result is meaningful only before the next token is read.
String TLxBasePasLex::DirectiveParam() const {
    if (!fOrigin) return String();
    const Integer origin = fDirectiveParamOrigin;
    const Integer end = DirectiveTextEnd(fOrigin, origin, fRun);
    Integer p = origin + (fOrigin[origin] == '(' ? 3 : 2);
    auto skipIdent = [&] {
        while (p < end && IsIdentChar(fOrigin[p])) ++p;
    };
    auto isSign = [](Char c) { return c == '+' || c == ',' || c == '-'; };
    skipIdent();
    // Passes a list of switches in front of the parameter. In "{$R+,Q- abc}" the loop takes "+",
    // then ",Q", then "-" with its blank, and "ABC" remains.
    while (p < end && isSign(fOrigin[p])) {
        ++p;
        skipIdent();
        if (isSign(fOrigin[p - 1]) && p < end && fOrigin[p] == ' ') ++p;
    }
    if (p < end && fOrigin[p] == ' ') ++p;
    if (end <= p) return String();
    return UpperCase(StringView(fOrigin + p, end - p));
}

void TLxBasePasLex::AddDefine(const String& ADefine) {
    // Every change to symbols or frames starts like this; without it a borrowing lexer would add
    // to its own outdated list and go on reading the lender's.
    OwnConditions();
    fDefines.push_back(ADefine);
}

void TLxBasePasLex::RemoveDefine(const String& ADefine) {
    OwnConditions();
    for (auto it = fDefines.begin(); it != fDefines.end(); ++it)
        if (SameText(*it, ADefine)) {
            fDefines.erase(it);
            return;
        }
}

// Reads through Conditions, so a lexer that borrows needs no copy for a lookup. SameText ignores
// case, so symbols from fTextDefines match however they are written.
bool TLxBasePasLex::IsDefined(const String& ADefine) const {
    for (const String& d : Conditions().fDefines)
        if (SameText(d, ADefine)) return true;
    return false;
}

// Ends a borrow without copying, since all that would be copied is thrown away here anyway.
void TLxBasePasLex::ClearDefines() {
    fConditionsOf = nullptr;
    fFrames.clear();
    fDefines.clear();
    fSkipDepth = 0;
}

// Starts each text from the same set: three fixed symbols, then those in fTextDefines, which
// ClearDefines leaves alone.
void TLxBasePasLex::InitDefines() {
    ClearDefines();
    AddDefine(u"MSWINDOWS");
    AddDefine(u"CONDITIONALEXPRESSIONS");
    AddDefine(u"UNICODE");
    for (const String& d : fTextDefines) AddDefine(d);
}

void TLxBasePasLex::CloneDefinesFrom(const TLxBasePasLex* ALexer) {
    const TLxBasePasLex& from = ALexer->Conditions();
    // ALexer may be borrowing from this very object, which then holds the wanted state already.
    if (&from == this) return;
    fDefines = from.fDefines;
    fSkipDepth = from.fSkipDepth;
    fFrames = from.fFrames;
    fConditionsOf = nullptr;
}

// Shares symbols, frames and skip depth by pointer, which makes a look-ahead cheap. It points at
// the lexer that really holds them and not at another borrower. That lexer must stay alive for as
// long as the borrow lasts, and changes made to it are seen here.
void TLxBasePasLex::BorrowConditions(const TLxBasePasLex* AOwner) {
    fConditionsOf = &AOwner->Conditions();
    if (fConditionsOf == this) fConditionsOf = nullptr;
}

// Ends a borrow by copying the state, so that this lexer can change it without touching the
// lender. Calling it when nothing is borrowed has no effect.
void TLxBasePasLex::OwnConditions() {
    if (!fConditionsOf) return;
    const TLxBasePasLex* from = fConditionsOf;
    fConditionsOf = nullptr;
    fDefines = from->fDefines;
    fSkipDepth = from->fSkipDepth;
    fFrames = from->fFrames;
}

// ---------------------------------------------------------------------------------------------------------
// TLxPasLex

TLxPasLex::TLxPasLex() : fAheadLex(std::make_unique<TLxBasePasLex>()) {}

TLxPasLex::~TLxPasLex() = default;

// Both lexers get the text, so the look-ahead one does not keep a pointer to a text that the
// caller may have released.
void TLxPasLex::SetOrigin(const Char* AOrigin) {
    TLxBasePasLex::SetOrigin(AOrigin);
    fAheadLex->SetOrigin(AOrigin);
}

void TLxPasLex::SetLine(const String& ALine) {
    TLxBasePasLex::SetLine(ALine);
    fAheadLex->SetLine(ALine);
}

// Puts the look-ahead lexer on the first token after the current one that is not junk. The current
// token and position of this lexer do not change, and the call must be repeated after it has
// moved.
void TLxPasLex::InitAhead() {
    // The look-ahead lexer reads this lexer's text, which SetLine keeps in this object only.
    if (fAheadLex->Origin() != fOrigin) fAheadLex->SetOrigin(fOrigin);
    // Comes after SetOrigin, which would reset the state, and before SetRunPos, which scans a
    // token at once and has to know whether it starts inside a comment.
    fAheadLex->SetCommentState(fCommentState);
    // Symbols and frames first: a directive right after the current token is read with them and keeps its
    // effect, so a branch it switches off stays hidden from the look-ahead.
    fAheadLex->BorrowConditions(this);
    fAheadLex->SetRunPos(fRun);
    fAheadLex->SetLineNumber(fLineNumber);
    fAheadLex->SetLinePos(fLinePos);
    while (fAheadLex->IsJunk()) fAheadLex->Next();
}

// Takes a snapshot for SetStatus. Symbols and frames are copied even while they are borrowed, so
// it does not depend on another lexer. The text is kept as a pointer only: it must still exist
// when the snapshot is restored, and after SetLine that means before the next SetLine, which
// replaces fLineText.
TLxPasLexStatus TLxPasLex::Status() const {
    TLxPasLexStatus s;
    s.CommentState = fCommentState;
    s.ExID = fExID;
    s.LineNumber = fLineNumber;
    s.LinePos = fLinePos;
    s.Origin = fOrigin;
    s.RunPos = fRun;
    s.TokenPos = fTokenPos;
    s.TokenID = fTokenID;
    const TLxBasePasLex& conditions = Conditions();
    s.Defines = conditions.fDefines;
    s.SkipDepth = conditions.fSkipDepth;
    s.Frames = conditions.fFrames;
    return s;
}

// Restores the token as well as the position, so nothing has to be scanned again for this lexer.
void TLxPasLex::SetStatus(const TLxPasLexStatus& AStatus) {
    fCommentState = AStatus.CommentState;
    fExID = AStatus.ExID;
    fLineNumber = AStatus.LineNumber;
    fLinePos = AStatus.LinePos;
    fOrigin = AStatus.Origin;
    fRun = AStatus.RunPos;
    fTokenPos = AStatus.TokenPos;
    fTokenID = AStatus.TokenID;
    // The restored symbols and frames belong to this lexer; with a borrow left in place they would
    // be ignored in favour of the lender's.
    fConditionsOf = nullptr;
    fDefines = AStatus.Defines;
    fSkipDepth = AStatus.SkipDepth;
    fFrames = AStatus.Frames;
    // Moves the look-ahead lexer to the same text but only to its beginning, so InitAhead has to
    // be called before it is used again.
    fAheadLex->SetOrigin(fOrigin);
}
