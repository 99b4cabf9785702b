/*
 * Feeds short literal texts to the script lexer and checks the kinds, text, positions, messages
 * and conditional branches that come out. Tests that need just the token list go through LexAll,
 * which reads to ptNull; the rest drive a TLxBasePasLex or TLxPasLex by hand to look at state
 * between tokens. SetOrigin already reads the first token, so options and handlers are set before
 * it and checks can follow it directly. It takes a bare character pointer, so the String stays in
 * a local while the lexer runs. One look-ahead test also runs the whole parser, against a time
 * limit.
 */
#include <chrono>

#include "PascalTestSupport.h"
#include "pascal/aoPasLex.h"

namespace {

// Reduces LexAll's result to the kinds, so a whole text compares with one list and a surplus or
// missing token fails too. Pass false for noJunk to see spaces, comments and line breaks.
std::vector<TptTokenKind> Kinds(const String& text, bool noJunk = true) {
    std::vector<TptTokenKind> kinds;
    for (const TokenSeen& t : LexAll(text, noJunk)) kinds.push_back(t.Kind);
    return kinds;
}

} // namespace

// Samples spread over the enumeration: inserting or removing a kind shifts every later ordinal and
// fails here. TokenName gives the name without its pt prefix.
TEST(TokenKinds, OrdinalsAndNamesAreFixed) {
    EXPECT_EQ(ptAbort, 0);
    EXPECT_EQ(ptCRLF, 41);
    EXPECT_EQ(ptIdentifier, 82);
    EXPECT_EQ(ptElseIfDirect, 86);
    EXPECT_EQ(ptNull, 121);
    EXPECT_EQ(ptXor, 206);
    EXPECT_EQ(TokenName(ptIdentifier), u"Identifier");
    EXPECT_EQ(TokenName(ptSemiColon), u"SemiColon");
    EXPECT_EQ(TokenName(ptXor), u"Xor");
}

// Several rows pin splits that are easy to break. In 1.5E-3 the float ends after the E, leaving a
// minus and the integer 3, while 1E5 stays one integer. A caret starts a character in ^M but is a
// pointer symbol after the identifier in p^.x. One quoted character is ptAsciiChar, yet four
// quotes in a row are ptStringConst.
TEST(Lexer, CharacterHandlers) {
    struct Case {
        const char16_t* Text;
        std::vector<TptTokenKind> Kinds;
    } cases[] = {
        {u"1..5", {ptIntegerConst, ptDotDot, ptIntegerConst}},
        {u"1.5", {ptFloat}},
        {u"1E5", {ptIntegerConst}},
        {u"1.5E-3", {ptFloat, ptMinus, ptIntegerConst}},
        {u"$FF", {ptIntegerConst}},
        {u"$", {ptIntegerConst}},
        {u"'x'", {ptAsciiChar}},
        {u"''''", {ptStringConst}},
        {u"'abc'", {ptStringConst}},
        {u"#13#$0A#", {ptAsciiChar, ptAsciiChar, ptAsciiChar}},
        {u"^M", {ptAsciiChar}},
        {u"p^.x", {ptIdentifier, ptPointerSymbol, ptPoint, ptIdentifier}},
        {u"(. .)", {ptSquareOpen, ptSquareClose}},
        {u"a:=b", {ptIdentifier, ptAssign, ptIdentifier}},
        {u"<= <> < >= > =", {ptLowerEqual, ptNotEqual, ptLower, ptGreaterEqual, ptGreater, ptEqual}},
        {u"@@x @y", {ptDoubleAddressOp, ptIdentifier, ptAddressOp, ptIdentifier}},
        {u"! % & ? \\ ~ `", {ptSymbol, ptSymbol, ptSymbol, ptSymbol, ptSymbol, ptSymbol, ptSymbol}},
        {u"\"", {ptSymbol}},
        {u"}", {ptError}},
        {u"|", {ptUnknown}},
        {u"a/b", {ptIdentifier, ptSlash, ptIdentifier}},
        {u"BEGIN begin Begin", {ptBegin, ptBegin, ptBegin}},
        {u"resourcestring Implementation", {ptResourcestring, ptImplementation}},
    };
    for (const Case& c : cases) EXPECT_EQ(Kinds(c.Text), c.Kinds) << ToUtf8(c.Text);
}

// Neighbouring junk is not merged: the slashes comment stops before the line break, which is a
// token of its own, and the two comment styles have separate kinds.
TEST(Lexer, JunkTokensAndLineBreaks) {
    EXPECT_EQ(Kinds(u"a // note\r\n{c}(*d*) b", false),
              (std::vector<TptTokenKind>{ptIdentifier, ptSpace, ptSlashesComment, ptCRLF, ptBorComment,
                                         ptAnsiComment, ptSpace, ptIdentifier}));
    String text = u"x\n\n    y";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"y");
    // Column and line both count from zero: y follows four spaces on the third line. Only blanks
    // stand before it there, so it is also the first in its line.
    EXPECT_EQ(lex.PosXY(), (TTokenPoint{4, 2}));
    EXPECT_TRUE(lex.FirstInLine());
}

TEST(Lexer, KeywordsAndContextWords) {
    const auto tokens = LexAll(u"Int32 Cdecl2 cdecl Inline safecall Real12 local", true);
    ASSERT_EQ(tokens.size(), 7u);
    // the hash comparison lets all digits match each other: Int32 reads as the word Int64
    EXPECT_EQ(tokens[0].Kind, ptIdentifier);
    EXPECT_EQ(tokens[0].Ex, ptInt64);
    // Digits match only other digits in the same places, so the added 2 makes this a plain name.
    EXPECT_EQ(tokens[1].Ex, ptUnknown);
    // Context words such as cdecl keep the kind ptIdentifier, so they can still serve as names;
    // only ExID tells them apart. A reserved word such as Inline reports the same value in both.
    EXPECT_EQ(tokens[2].Kind, ptIdentifier);
    EXPECT_EQ(tokens[2].Ex, ptCdecl);
    EXPECT_EQ(tokens[3].Kind, ptInline);
    EXPECT_EQ(tokens[3].Ex, ptInline);
    EXPECT_EQ(tokens[4].Ex, ptSafeCall);
    // Same digit rule as for Int32: the 12 of Real12 passes for the 48 of Real48.
    EXPECT_EQ(tokens[5].Ex, ptReal48);
    EXPECT_EQ(tokens[6].Ex, ptLocal);
}

TEST(Lexer, IdentifiersEndAtAccentedLettersButNotAboveThem) {
    // code units 128-729 are no identifier characters; higher ones are
    const auto split = LexAll(u"ab\u00E9cd", true);
    // U+00E9 is 233, inside the excluded range, so it cuts the word into ab, the letter and cd.
    // U+0400 is 1024, above the range, and the word stays whole.
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[1].Kind, ptUnknown);
    const auto whole = LexAll(u"ab\u0400cd", true);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].Kind, ptIdentifier);
}

TEST(Lexer, LongIdentifiersOfHighCodesStayIdentifiers) {
    // the hash of a word sums its characters' codes: tens of thousands of high ones pass the 32-bit range
    const String name(40000, Char(0xFFFF));
    // 40000 times 65535 is 2,621,400,000, more than the 2,147,483,647 a signed 32-bit integer
    // holds.
    const auto word = LexAll(name);
    ASSERT_EQ(word.size(), 1u);
    EXPECT_EQ(word[0].Kind, ptIdentifier);
    EXPECT_EQ(word[0].Ex, ptUnknown);
    // The same long name as a directive name: it must fall back to the general directive kind and
    // still end at its brace, leaving x as a separate token.
    const auto directive = LexAll(u"{$" + name + u"}x");
    ASSERT_EQ(directive.size(), 2u);
    EXPECT_EQ(directive[0].Kind, ptCompDirect);
    EXPECT_EQ(directive[1].Kind, ptIdentifier);
}

TEST(Lexer, MessagesForBadInput) {
    MessageLog log;
    LexAll(u"} | 'abc\nx", false, &log);
    ASSERT_EQ(log.Entries.size(), 3u);
    EXPECT_EQ(log.Entries[0].Msg, u"Illegal character");
    EXPECT_EQ(log.Entries[1].Msg, u"Unknown Character");
    EXPECT_EQ(log.Entries[2].Msg, u"Unterminated string");
    // The message points at the opening quote, column 4 from zero, not at the line end where the
    // missing quote is noticed.
    EXPECT_EQ(log.Entries[2].X, 4);

    MessageLog open;
    const auto tokens = LexAll(u"{ never closed\nstill", false, &open);
    // An unclosed comment takes in the line break and everything after it, so the text yields one
    // token and one message.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Kind, ptBorComment);
    ASSERT_EQ(open.Entries.size(), 1u);
    EXPECT_EQ(open.Entries[0].Msg, u"Unexpected file end");
}

TEST(Lexer, UnterminatedStringEndsBeforeTheLineBreak) {
    String text = u"'abc\nx";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    EXPECT_EQ(lex.TokenID(), ptStringConst);
    EXPECT_EQ(lex.Token(), u"'abc");
    // Only the opening quote is removed here; with no closing quote, the last character c must
    // survive.
    EXPECT_EQ(lex.StringContent(), u"abc");
    lex.Next();
    // The line break stays outside the string, so it is still delivered as a token of its own.
    EXPECT_EQ(lex.TokenID(), ptCRLF);
}

TEST(Lexer, StringContentKeepsDoubledQuotes) {
    String text = u"'it''s'";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    // Only the outer quotes go. Code that needs the string's value has to turn each doubled quote
    // into one itself.
    EXPECT_EQ(lex.StringContent(), u"it''s");
}

TEST(Lexer, MultiLineCommentCountsLines) {
    String text = u"{ a\r\n b\n c } x";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    EXPECT_EQ(lex.TokenID(), ptBorComment);
    lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"x");
    EXPECT_EQ(lex.LineNumber(), 2);
}

TEST(Lexer, CommentStateCarriesOverLines) {
    TLxBasePasLex lex;
    lex.SetLine(u"a (* open");
    // NextID steps forward until a token of the given kind is current. The line ends inside this
    // comment, so the state stays csAnsi.
    lex.NextID(ptAnsiComment);
    EXPECT_EQ(lex.TokenID(), ptAnsiComment);
    EXPECT_EQ(lex.CommentState(), csAnsi);
    // SetLine keeps the comment state, so the new line starts as the rest of the comment up to its
    // closing mark. Without that, still would be read as an identifier.
    lex.SetLine(u"still *) b");
    EXPECT_EQ(lex.TokenID(), ptAnsiComment);
    EXPECT_EQ(lex.CommentState(), csNo);
    lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"b");
}

TEST(Lexer, AsmCodeReadsDoubleQuotedStrings) {
    String text = u"\"a\\\"b\" x";
    TLxBasePasLex lex;
    // Must come before SetOrigin, which reads the first token at once; outside asm code a double
    // quote is a mere ptSymbol. The backslash keeps the inner quote from ending the string.
    lex.SetAsmCode(true);
    lex.SetOrigin(text.c_str());
    EXPECT_EQ(lex.TokenID(), ptStringDQConst);
    EXPECT_EQ(lex.Token(), u"\"a\\\"b\"");
}

TEST(Lexer, LeadingByteOrderMarkIsSkipped) {
    String text = u"\uFEFFunit X;";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    EXPECT_EQ(lex.TokenID(), ptUnit);
    // The mark takes up no column, so unit still starts at 0.
    EXPECT_EQ(lex.PosXY(), (TTokenPoint{0, 0}));
    EXPECT_TRUE(lex.FirstInLine());
}

TEST(Lexer, CharAheadAndNullRepeats) {
    String text = u"a \n  b";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    // Looks past the space, the line break and the indent to the next significant character.
    EXPECT_EQ(lex.CharAhead(), u'b');
    lex.NextID(ptNull);
    EXPECT_EQ(lex.TokenID(), ptNull);
    // Reading on at the end stays at ptNull, so one Next too many does no harm.
    lex.Next();
    EXPECT_EQ(lex.TokenID(), ptNull);
}

TEST(LexerSets, OperatorAndTypeTests) {
    String text = u"as Integer Currency AnsiString OleVariant 'x' 5";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    // The word as counts as both a multiplying and a relative operator. Each NextNoJunk below
    // moves on one word, so the checks must keep the order of the text.
    EXPECT_TRUE(lex.IsMulOperator());
    EXPECT_TRUE(lex.IsRelativeOperator());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsOrdIdent());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsRealType());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsStringType());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsVariantType());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsOrdinalType());
    lex.NextNoJunk();
    EXPECT_TRUE(lex.IsOrdinalType());
    EXPECT_EQ(lex.GenID(), ptIntegerConst);
}

// --- conditional compilation ---

TEST(Conditionals, BranchesByDefinedSymbols) {
    // In the nested row B is defined, but the outer IFDEF A is off, so neither the inner branch
    // nor its ELSE may switch text back on. Symbol names ignore case, MSWINDOWS and UNICODE are
    // defined from the start, and a DEFINE in the (* form defines nothing.
    struct Case {
        const char16_t* Text;
        const char16_t* Seen;
    } cases[] = {
        {u"{$DEFINE X}{$IFDEF x}a{$ELSE}b{$ENDIF}", u"a"},
        {u"{$IFNDEF MSWINDOWS}a{$ENDIF}c", u"c"},
        {u"{$IFDEF UNICODE}a{$ENDIF}", u"a"},
        {u"{$DEFINE X}{$IF DEFINED(X)}a{$IFEND}", u"a"},
        {u"{$DEFINE B}{$IFDEF A}{$IFDEF B}x{$ELSE}y{$ENDIF}{$ENDIF}z", u"z"},
        {u"{$DEFINE X}{$UNDEF X}{$IFDEF X}a{$ELSE}b{$ENDIF}", u"b"},
        {u"(*$DEFINE X*){$IFDEF X}a{$ELSE}b{$ENDIF}", u"b"},
        {u"{$IFDEF NOPE}a{$ELSEIF DEFINED(UNICODE)}b{$ENDIF}", u"b"},
    };
    for (const Case& c : cases) {
        String seen;
        // Only identifiers are joined, so directive tokens cannot affect the result.
        for (const TokenSeen& t : LexAll(c.Text, true))
            if (t.Kind == ptIdentifier) seen += t.Text;
        EXPECT_EQ(seen, c.Seen) << ToUtf8(c.Text);
    }
}

// Parameters come back in upper case with one separating space removed, so the second space in the
// row with two remains. R followed by a plus is a switch with no parameter, while R with a file
// name is a resource directive.
TEST(Conditionals, DirectiveKindsAndParameters) {
    struct Case {
        const char16_t* Text;
        TptTokenKind Kind;
        const char16_t* Param;
    } cases[] = {
        {u"{$R+}", ptCompDirect, u""},
        {u"{$R res.res}", ptResourceDirect, u"RES.RES"},
        {u"{$I file.inc}", ptIncludeDirect, u"FILE.INC"},
        {u"{$INCLUDE file.inc}", ptIncludeDirect, u"FILE.INC"},
        {u"{$WARNINGS OFF}", ptCompDirect, u"OFF"},
        {u"{$IFDEF Debug}", ptIfDefDirect, u"DEBUG"},
        {u"{$IFDEF  X}", ptIfDefDirect, u" X"},
        {u"{$IFEND}", ptIfEndDirect, u""},
        {u"(*$IFOPT R+*)", ptIfOptDirect, u"R+"},
    };
    for (const Case& c : cases) {
        String text = c.Text;
        TLxBasePasLex lex;
        lex.SetOrigin(text.c_str());
        EXPECT_EQ(lex.TokenID(), c.Kind) << ToUtf8(c.Text);
        EXPECT_EQ(lex.DirectiveParam(), c.Param) << ToUtf8(c.Text);
    }
    String text = u"{$WARNINGS OFF}";
    TLxBasePasLex lex;
    lex.SetOrigin(text.c_str());
    // The full directive text keeps its dollar sign but loses the braces.
    EXPECT_EQ(lex.CompilerDirective(), u"$WARNINGS OFF");
}

namespace {
class DirectiveCounter : public TObject {
public:
    void OnDefine(TLxBasePasLex*) { ++Defines; }
    int Defines = 0;
};
} // namespace

TEST(Conditionals, AnsiFormCallsBackWithoutDefining) {
    String text = u"(*$DEFINE X*)";
    DirectiveCounter counter;
    TLxBasePasLex lex;
    // Set before SetOrigin because the directive is the first token: the callback has already run
    // when SetOrigin returns.
    lex.SetOnDefineDirect(TDirectiveEvent(&counter, &DirectiveCounter::OnDefine));
    lex.SetOrigin(text.c_str());
    EXPECT_EQ(counter.Defines, 1);
    EXPECT_FALSE(lex.IsDefined(u"X"));
}

TEST(Conditionals, UseDefinesOffDeliversEveryBranch) {
    String text = u"{$IFDEF NOPE}a{$ELSE}b{$ENDIF}";
    TLxBasePasLex lex;
    // With defines off, the directives no longer choose a branch, so both a and b arrive. The text
    // opens with a directive, so this too must precede SetOrigin.
    lex.SetUseDefines(false);
    lex.SetOrigin(text.c_str());
    String seen;
    for (; lex.TokenID() != ptNull; lex.NextNoJunk())
        if (lex.TokenID() == ptIdentifier) seen += lex.Token();
    EXPECT_EQ(seen, u"ab");
}

TEST(Conditionals, SymbolsResetWithEveryText) {
    TLxBasePasLex lex;
    lex.AddDefine(u"MINE");
    String text = u"x";
    lex.SetOrigin(text.c_str());
    // SetOrigin starts again from the predefined symbols, so one added before it is lost.
    EXPECT_FALSE(lex.IsDefined(u"MINE"));
    EXPECT_TRUE(lex.IsDefined(u"conditionalexpressions"));
}

// --- look-ahead ---

TEST(LookAhead, SeesTheNextSignificantTokens) {
    String text = u"procedure Foo { c } . Bar;";
    TLxPasLex lex;
    lex.SetOrigin(text.c_str());
    lex.NextNoJunk();
    ASSERT_EQ(lex.Token(), u"Foo");
    // Starts the look-ahead behind the current token; AheadNext then moves only the look-ahead,
    // passing over spaces and comments.
    lex.InitAhead();
    EXPECT_EQ(lex.AheadTokenID(), ptPoint);
    lex.AheadNext();
    EXPECT_EQ(lex.AheadTokenID(), ptIdentifier);
    EXPECT_EQ(lex.AheadToken(), u"Bar");
    EXPECT_EQ(lex.Token(), u"Foo"); // the main lexer did not move
}

TEST(LookAhead, SkipsSwitchedOffBranches) {
    struct Case {
        const char16_t* Text;
        const char16_t* Ahead;
    } cases[] = {
        {u"a {$IFDEF NOPE} b {$ENDIF} c", u"c"},
        {u"a{$IFDEF NOPE}b{$ENDIF}c", u"c"}, // the directive right after the current token
        {u"a{$DEFINE Q}{$IFDEF Q}b{$ELSE}x{$ENDIF}c", u"b"},
        {u"a{$IFNDEF UNICODE}b{$ENDIF}c", u"c"},
    };
    // In the row with Q, the look-ahead must obey a DEFINE it has itself just read, so it takes b
    // and not x.
    for (const Case& c : cases) {
        String text = c.Text;
        TLxPasLex lex;
        lex.SetOrigin(text.c_str());
        lex.InitAhead();
        EXPECT_EQ(lex.AheadToken(), c.Ahead) << ToUtf8(c.Text);
        EXPECT_EQ(lex.Token(), u"a") << ToUtf8(c.Text);
    }
}

TEST(LookAhead, DirectivesAheadStayAheadAndManySymbolsCostNoMore) {
    String text = u"a {$DEFINE Q}{$IFDEF NOPE} b {$ENDIF} c {$IFDEF Q} d {$ENDIF}";
    TLxPasLex lex;
    lex.SetOrigin(text.c_str());
    lex.InitAhead();
    EXPECT_EQ(lex.AheadToken(), u"c");
    lex.AheadNext();
    EXPECT_EQ(lex.AheadToken(), u"d");
    // what the look-ahead read changed nothing of the main lexer's symbols and frames
    EXPECT_FALSE(lex.IsDefined(u"Q"));
    // The IFDEF NOPE was read only by the look-ahead, so it may not open a skipped level in the
    // main lexer.
    EXPECT_EQ(lex.SkipDepth(), 0);
    EXPECT_EQ(lex.Token(), u"a");

    // A symbol defined on every line while every statement looks ahead: the look-ahead copied every symbol
    // each time, so this took minutes instead of well under a second.
    String src = u"begin\n";
    // MSWINDOWS is predefined, so every statement is active, and with no ENDIF the open
    // conditionals also pile up to 12000.
    for (int i = 0; i < 12000; ++i) src += u"  {$DEFINE S} {$IFDEF MSWINDOWS} x := 1;\n";
    src += u"end.";
    TLxSimplePasPar parser;
    auto stream = TextStream(src);
    const auto start = std::chrono::steady_clock::now();
    parser.Run(u"", stream.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Reaching the end shows the time was spent on the whole text and not cut short by an early
    // stop.
    EXPECT_EQ(parser.Lexer()->TokenID(), ptNull);
}

TEST(LookAhead, StatusRestoresThePosition) {
    String text = u"a b\nc d";
    TLxPasLex lex;
    lex.SetOrigin(text.c_str());
    lex.NextNoJunk();
    const TLxPasLexStatus saved = lex.Status();
    lex.NextNoJunk();
    lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"d");
    lex.SetStatus(saved);
    EXPECT_EQ(lex.Token(), u"b");
    EXPECT_EQ(lex.TokenID(), ptIdentifier);
    lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"c");
    EXPECT_EQ(lex.LineNumber(), 1);
}

// A position saved inside a switched-off branch, or before a symbol is defined, is restored with the
// conditional state it had there.
TEST(LookAhead, StatusKeepsTheConditionalState) {
    struct Case {
        const char16_t* Text;
        int Steps; // plain Next calls before saving
        const char16_t* AfterRestore;
    } cases[] = {
        {u"a {$IFDEF NOPE} b {$ENDIF} c", 2, u"c"},
        {u"x {$IFNDEF X}a{$ENDIF}{$DEFINE X} b", 0, u"a"},
    };
    for (const Case& c : cases) {
        String text = c.Text;
        TLxPasLex lex;
        lex.SetOrigin(text.c_str());
        // Plain Next also stops at junk: from a, two steps pass the space and reach the IFDEF, so
        // the position is saved with its branch switched off.
        for (int i = 0; i < c.Steps; ++i) lex.Next();
        const TLxPasLexStatus saved = lex.Status();
        // Running to the end changes the conditional state. In the second row it defines X, and if
        // that survived the restore, the IFNDEF branch would be skipped and b would come instead
        // of a.
        lex.NextID(ptNull);
        lex.SetStatus(saved);
        lex.NextNoJunk();
        EXPECT_EQ(lex.Token(), c.AfterRestore) << ToUtf8(c.Text);
    }
}
