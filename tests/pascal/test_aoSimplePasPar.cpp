/*
 * Drives the Pascal parser TLxSimplePasPar over short source texts and compares what it reports
 * with what is expected. Two subclasses override grammar steps to log them: ProbeParser notes
 * which constructs were entered and gathers the messages, LandingParser notes the token each step
 * lands on. A test creates a parser, sets defines or modes on it first where it needs them, then
 * runs it on a text stream or a file name and reads the logs. Malformed input may end in reports
 * or in an ESyntaxError, and the tests keep these two outcomes apart.
 */
#include <fstream>

#include "PascalTestSupport.h"

namespace {

// Records the constructs a test asks about, besides the messages.
class ProbeParser : public TLxSimplePasPar {
public:
    // Without this handler the messages would not reach Log, and the checks for an empty log would
    // pass on any input. Log is a member, so it is constructed before this body asks it for a
    // handler.
    ProbeParser() { OnMessage = Log.Handler(); }
    MessageLog Log;
    // Names of the overridden grammar steps in the order they were entered. Nothing here clears
    // it, so a probe that parses twice accumulates both runs.
    std::vector<String> Seen;

protected:
    // Records the token the lexer stands on when the hook runs, which shows whether "end" has been
    // consumed yet. Unlike the overrides below it does not call the base method.
    void ClassTypeEnd() override { Seen.push_back(u"ClassTypeEnd@" + Lexer()->Token()); }
    // The name is pushed before the base method runs, so an enclosing construct stands ahead of
    // those nested in it. The base call must stay: it does the parsing, and without it the tokens
    // of the construct would be left unread.
    void ClassForward() override {
        Seen.push_back(u"ClassForward");
        TLxSimplePasPar::ClassForward();
    }
    void ClassReferenceType() override {
        Seen.push_back(u"ClassReferenceType");
        TLxSimplePasPar::ClassReferenceType();
    }
    void InterfaceForward() override {
        Seen.push_back(u"InterfaceForward");
        TLxSimplePasPar::InterfaceForward();
    }
    void ForwardDeclaration() override {
        Seen.push_back(u"ForwardDeclaration");
        TLxSimplePasPar::ForwardDeclaration();
    }
    void ArrayConstant() override {
        Seen.push_back(u"ArrayConstant");
        TLxSimplePasPar::ArrayConstant();
    }
    void RecordConstant() override {
        Seen.push_back(u"RecordConstant");
        TLxSimplePasPar::RecordConstant();
    }
    void ConstantList() override {
        Seen.push_back(u"ConstantList");
        TLxSimplePasPar::ConstantList();
    }
    void UnitFile() override {
        Seen.push_back(u"UnitFile");
        TLxSimplePasPar::UnitFile();
    }
    void IncludeFile() override {
        Seen.push_back(u"IncludeFile");
        TLxSimplePasPar::IncludeFile();
    }
};

// Keeps the order of the log, so index i here and Log.Entries[i] describe the same report; tests
// use that to check the text in one and the type in the other.
std::vector<String> Messages(ProbeParser& p) {
    std::vector<String> out;
    for (const auto& e : p.Log.Entries) out.push_back(e.Msg);
    return out;
}

// Parses from memory: the name is empty and the stream supplies the text. The stream is released
// when this returns or throws, while the log, the seen constructs and the lexer of the probe stay
// readable afterwards.
void ParseText(ProbeParser& p, const String& text) {
    auto stream = TextStream(text);
    p.Run(u"", stream.get());
}

// Exact, case-sensitive match that ignores position and repetition. Where order or extra entries
// matter, compare the whole vector instead.
bool Contains(const std::vector<String>& v, const String& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

TEST(ParserFrame, CleanSourcesGiveNoReports) {
    // Besides units and programs the list holds bare blocks and loose declarations, so the parser
    // must accept a text without any heading. A new entry has to be complete up to its last token,
    // or the run ends in an exception instead of a report.
    const char16_t* sources[] = {
        u"begin a := b + c * d; if a > 0 then b := 1 else c := 2; end.",
        u"unit A.B; interface implementation begin a := 1 end.",
        u"program P(Input, Output); var x: Integer; begin x := 1 end.",
        u"begin case i of 1, 2: a; 3..5: b; 6: ; else c; end end.",
        u"begin try x; except on E: Exception do y; else z; end; try x; finally y; end end.",
        u"begin Write(X:8:2); lbl: x := 1; 10: x := 1 end.",
        u"begin P^.Next^.Value := @Q; F(A, B)[I].X := 1; x := Obj as TFoo end.",
        u"begin asm mov eax, 1 end; end.",
        u"type TRec = record a, b: Integer; case k: Byte of 0: (x: Integer); 1: (y, z: Byte); end;",
        u"type TArr = array[0..9, Boolean] of string[20]; TSet = set of 'a'..'z';",
        u"type TP = procedure(A: Integer) of object; stdcall;",
        u"type TList<T: class, constructor> = class end;",
        u"type TFoo = class private FA: Integer; public procedure P; published property A: Integer read FA; end;",
        u"type TFoo = class property Items[const Index: Integer]: string read GetItem write SetItem; default; end;",
        u"type IFoo = interface(IBar) ['{00000000-0000-0000-0000-000000000000}'] procedure P; end;",
        u"procedure TFoo.Bar(const A, B: Integer = 0; var C; out D: string); stdcall; overload; begin end;",
        u"function F: Integer; external 'lib.dll';",
        u"function G: Integer; external 'lib.dll' index 3;",
        u"procedure P; forward;",
        u"const X = 1; procedure P; begin end;",
        u"const A: TPoint = (X: 1; Y: 2); B: array[0..2] of Integer = (1, 2, 3); C: TM = ((1, 2), (3, 4));",
        u"procedure P(const A: TArr = (1, 2, 3)); begin end;",
        u"unit U; interface procedure P; implementation procedure P; begin end; initialization x; finalization y; end.",
        u"begin x := function(a: Integer): Integer begin Result := a end; end.",
    };
    // A new probe for each source keeps reports and conditional defines of one text from reaching
    // the next.
    for (const char16_t* src : sources) {
        ProbeParser p;
        ParseText(p, src);
        EXPECT_TRUE(p.Log.Entries.empty()) << ToUtf8(src) << " -> " << (p.Log.Entries.empty() ? "" : ToUtf8(p.Log.Entries[0].Msg));
    }
}

TEST(ParserFrame, ReportsWithTextsAndPositions) {
    struct Case {
        const char16_t* Source;
        const char16_t* Message;
        Integer X, Y;
    } cases[] = {
        {u"unit U; interface uses A.B; implementation end.", u"'SemiColon' expected found '.'", 24, 0},
        {u"begin try x; end end.", u"InvalidTryStatement found end", 13, 0},
        {u"begin\n  10 x; end.", u"InvalidLabeledStatement found 10", 2, 1},
        {u"begin a := X:8 end.", u"'SemiColon' expected found ':'", 12, 0},
        {u"type T = class procedure IFoo.P = Q; x end;", u"'Colon' expected found 'end'", 39, 0},
    };
    for (const Case& c : cases) {
        ProbeParser p;
        ParseText(p, c.Source);
        // Stops the test before the lines below index an empty log. Only the first report is
        // compared, because later ones depend on how the parser recovers.
        ASSERT_FALSE(p.Log.Entries.empty()) << ToUtf8(c.Source);
        EXPECT_EQ(p.Log.Entries[0].Msg, c.Message) << ToUtf8(c.Source);
        EXPECT_EQ(p.Log.Entries[0].X, c.X) << ToUtf8(c.Source);
        EXPECT_EQ(p.Log.Entries[0].Y, c.Y) << ToUtf8(c.Source);
        EXPECT_EQ(p.Log.Entries[0].Typ, meError);
    }
}

TEST(ParserFrame, SyntaxErrorsCarryAPositionOnlyWhenGivenOne) {
    const ESyntaxError plain(u"bad");
    EXPECT_EQ(plain.Message(), u"bad");
    // Minus one stands for "no position": zero is a real coordinate, the first column or line.
    EXPECT_EQ(plain.PosXY(), (TTokenPoint{-1, -1}));
    const ESyntaxError formatted = ESyntaxError::CreateFmt(u"'%s' expected at %d", {String(u"End"), 7});
    EXPECT_EQ(formatted.Message(), u"'End' expected at 7");
    EXPECT_EQ(formatted.PosXY(), (TTokenPoint{-1, -1}));
    const ESyntaxError placed = ESyntaxError::CreatePos(u"bad", {3, 4});
    EXPECT_EQ(placed.PosXY(), (TTokenPoint{3, 4}));
}

TEST(ParserFrame, UnexpectedEndRaisesWithThePosition) {
    ProbeParser p;
    try {
        ParseText(p, u"procedure P;\nbegin\n  x := 1;\n");
        // Reached only if the parser accepts the unfinished routine; FAIL then leaves the test.
        FAIL() << "no syntax error";
    } catch (const ESyntaxError& e) {
        EXPECT_EQ(e.Message(), u"'End' expected found 'end of file'");
        EXPECT_EQ(e.PosXY(), (TTokenPoint{0, 3}));
    }
}

TEST(ParserFrame, DirectivesAreReportedAndSkipped) {
    ProbeParser p;
    ParseText(p, u"begin {$R+} a := 1; {$I x.inc} end.");
    const auto msgs = Messages(p);
    // Two messages for two directives also proves that the assignment between them was parsed
    // without complaint. The size is asserted first because the entries are indexed below.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], u"Currently not supported {$R+}");
    EXPECT_EQ(p.Log.Entries[0].Typ, meNotSupported);
    EXPECT_EQ(msgs[1], u"Currently not supported {$I x.inc}");
}

// A directive whose callback moves on with a plain Next, followed by one that switches a branch off: the
// tokens of that branch stay hidden, so the file is still known by its first significant word.
TEST(ParserFrame, DirectiveChainsAtTheStartHideSwitchedOffBranches) {
    struct Case {
        const char16_t* Source;
        // Number of meNotSupported reports expected. {$R+} and {$I ...} give one each, while the
        // defines and conditionals give none; the last source has one of both kinds, hence 2.
        size_t NotSupported;
    } cases[] = {
        {u"{$IFDEF NOPE}a b{$ENDIF}unit U; interface implementation end.", 0},
        {u"{$DEFINE X}{$IFDEF NOPE}a b{$ENDIF}unit U; interface implementation end.", 0},
        {u"{$UNDEF X} {$IFNDEF MSWINDOWS} a b {$ENDIF} unit U; interface implementation end.", 0},
        {u"{$R+}{$IFDEF NOPE}a b{$ENDIF}unit U; interface implementation end.", 1},
        {u"{$DEFINE X}{$R+}{$IFDEF X}{$ELSE}a b{$ENDIF}{$I x.inc}unit U; interface implementation end.", 2},
    };
    for (const Case& c : cases) {
        ProbeParser p;
        ParseText(p, c.Source);
        // Compares the whole vector: if the hidden "a b" came through as the first word, the text
        // would not be recognised as a unit and the list would differ.
        EXPECT_EQ(p.Seen, std::vector<String>{u"UnitFile"}) << ToUtf8(c.Source);
        EXPECT_EQ(p.Log.Entries.size(), c.NotSupported) << ToUtf8(c.Source);
        for (const auto& e : p.Log.Entries) EXPECT_EQ(e.Typ, meNotSupported) << ToUtf8(c.Source);
    }
}

namespace {
// Records every significant token a step of the grammar lands on.
class LandingParser : public TLxSimplePasPar {
public:
    std::vector<String> Landed;

protected:
    // The base call comes first, so the lexer already stands on the new token when it is recorded.
    // Recording before the call would log the token being left.
    void NextToken() override {
        TLxSimplePasPar::NextToken();
        Landed.push_back(Lexer()->Token());
    }
};
} // namespace

// A descendant that follows NextToken sees the token after a run of directives, whatever their kinds.
TEST(ParserFrame, NextTokenLandsAfterARunOfDirectives) {
    // UNICODE must count as defined without any AddDefine, otherwise "begin" would lie in a branch
    // that is switched off. The directive kinds differ on purpose: one run ends in a reported
    // directive after a conditional, the other mixes in a define.
    for (const char16_t* src : {u"{$IFDEF UNICODE}{$R+} begin end.", u"{$IFDEF UNICODE}{$DEFINE Y}{$I a.inc} begin end."}) {
        LandingParser p;
        auto stream = TextStream(src);
        p.Run(u"", stream.get());
        EXPECT_NE(std::find(p.Landed.begin(), p.Landed.end(), u"begin"), p.Landed.end()) << ToUtf8(src);
    }
}

TEST(ParserFrame, LongRunsOfDirectivesDoNotNest) {
    String src = u"begin ";
    // Builds 40,000 directives in a row with no token between them. Handling each one by a nested
    // call would use stack in proportion to that number. The {$ELSE} has no opening conditional
    // and must neither hide the rest nor add a report.
    for (int i = 0; i < 20000; ++i) src += u"{$ELSE}{$R+}";
    src += u" a := 1 end.";
    ProbeParser p;
    ParseText(p, src);
    EXPECT_EQ(p.Log.Entries.size(), 20000u); // one report per {$R+}, none of them lost
}

TEST(ParserFrame, DefinesOfTheParserReachTheLexer) {
    ProbeParser p;
    // Has to precede the run, since the conditional is decided while the text is being read. The
    // {$ELSE} branch holds an unfinished expression that would be reported if it were parsed, so
    // an empty log shows the right branch was taken.
    p.AddDefine(u"DEBUG");
    ParseText(p, u"{$IFDEF DEBUG} begin x := 1 end. {$ELSE} begin x := ( end. {$ENDIF}");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_TRUE(p.IsDefined(u"DEBUG"));
    p.RemoveDefine(u"DEBUG");
    EXPECT_FALSE(p.IsDefined(u"DEBUG"));
}

// With no OnMessage assigned, reporting must be a harmless no-op: stray brackets produce messages
// nobody receives, and as the text still reaches its final "end." nothing is thrown.
TEST(ParserFrame, SilentWithoutHandlerUnlessTheTextEndsEarly) {
    TLxSimplePasPar p;
    auto stream = TextStream(u"begin ) ] ; end.");
    EXPECT_NO_THROW(p.Run(u"", stream.get()));
}

TEST(Grammar, ClassAndInterfaceForms) {
    ProbeParser p;
    ParseText(p, u"type A = class; B = class of TBar; C = class(TBar); D = class end; I = interface;");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_TRUE(Contains(p.Seen, u"ClassForward"));
    EXPECT_TRUE(Contains(p.Seen, u"ClassReferenceType"));
    EXPECT_TRUE(Contains(p.Seen, u"InterfaceForward"));
    EXPECT_TRUE(Contains(p.Seen, u"ClassTypeEnd@end")); // D: before its "end" is consumed
}

TEST(Grammar, TypedConstantsByLookingAhead) {
    ProbeParser p;
    // Each of these values opens with the same parenthesis, so its kind shows only further on:
    // "X:" begins a record field, "1," an array element, and a second parenthesis a nested list.
    // The default value of a parameter goes the same way.
    ParseText(p, u"const A: TP = (X: 1; Y: 2); B: TA = (1, 2, 3); C: TM = ((1, 2), (3, 4)); procedure P(x: T = (1, 2)); begin end;");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_TRUE(Contains(p.Seen, u"ConstantList"));
    EXPECT_TRUE(Contains(p.Seen, u"ArrayConstant"));
}

TEST(Grammar, UnitWithInterfaceOnlyStopsAtImplementation) {
    ProbeParser p;
    // Set before the run. The words after "implementation" are no valid Pascal, so the empty log
    // proves they were not read, and the lexer is left standing on the keyword itself.
    p.SetInterfaceOnly(true);
    ParseText(p, u"unit U; interface procedure P; implementation this is not parsed");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_EQ(p.Lexer()->TokenID(), ptImplementation);
}

TEST(Grammar, ForwardAndExternalRoutines) {
    ProbeParser p;
    // Neither routine has a body. The declaration that follows each of them would cause a report
    // if the parser still waited for a "begin".
    ParseText(p, u"procedure P; forward; function F: Integer; external 'lib.dll'; const X = 1;");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_TRUE(Contains(p.Seen, u"ForwardDeclaration"));
}

TEST(Grammar, StrayTokensBetweenDeclarationsAreSkipped) {
    ProbeParser p;
    ParseText(p, u"const X = 1; ) procedure P; begin end;");
    EXPECT_TRUE(p.Log.Entries.empty());
    // A text that starts with neither a unit nor a program heading is taken as an include file;
    // the stray parenthesis does not change that.
    EXPECT_TRUE(Contains(p.Seen, u"IncludeFile"));
}

TEST(Grammar, ByteOrderMarkDoesNotHideTheUnit) {
    ProbeParser p;
    // The mark is the first character of text that is already decoded, so here the parser has to
    // pass over it, not the file loader.
    ParseText(p, u"\uFEFFunit X; interface implementation end.");
    EXPECT_TRUE(Contains(p.Seen, u"UnitFile"));
    EXPECT_TRUE(p.Log.Entries.empty());
}

// Every loop consumes a token or ends, and nesting is bounded: malformed input ends with reports or a
// syntax error, never a hang or an exhausted stack.
TEST(Grammar, MalformedInputAlwaysEnds) {
    const String nested(5000, u'(');
    const char16_t* sources[] = {
        u"const A: T = (X: 1, Y: 2, Z: 3); B = 1;",
        u"type I = interface [Attr] procedure P; end; x",
        u"type R = record a: Integer, b: Integer end;",
        u"begin case x of , : ; end end.",
        u"unit ; interface , implementation , initialization , end .",
        u"type T = class ( , ) ; private , public ; end;",
        u"begin for := to do ; with do ; repeat until ; end.",
        u"program ;;;; uses ,,,; begin end",
    };
    // These sources need only come to an end. Whether they give reports or a syntax error is left
    // open, which is why the handler is empty; any other exception still fails the test.
    for (const char16_t* src : sources) {
        ProbeParser p;
        try {
            ParseText(p, src);
        } catch (const ESyntaxError&) {
        }
    }
    // Each source repeats one construct thousands of times: brackets, unary minus, or pointer
    // marks before a type and after a name. No exception is demanded, since a repetition may be
    // handled by a loop, but one that is thrown must name the nesting limit.
    for (const String& src : {u"begin x := " + nested + u" end.", u"begin " + String(4000, u'-') + u"x end.",
                              u"const C: T = " + nested + u";", u"type T = " + String(3000, u'^') + u"X;",
                              u"begin x := a" + String(3000, u'^') + u" end."}) {
        ProbeParser p;
        try {
            ParseText(p, src);
        } catch (const ESyntaxError& e) {
            EXPECT_EQ(e.Message(), u"Constructs nested too deeply");
        }
    }
    ProbeParser deep;
    // The loop above would also pass if nothing were thrown, so this pins down that 5000 open
    // brackets do reach the limit.
    EXPECT_THROW(ParseText(deep, u"begin x := " + nested + u" end."), ESyntaxError);
}

TEST(SourceLoading, AFolderIsRefusedLikeAMissingFileAndTheParserGoesOn) {
    ProbeParser p;
    for (const String& name : {FromUtf8(::testing::TempDir()), String(u"/"), String(u"/no/such/folder/x.pas")}) {
        try {
            // A null stream makes the parser open the named file itself.
            p.Run(name, nullptr);
            // Does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << ToUtf8(name);
        } catch (const EFOpenError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; a reason may follow the file name in the message.
            EXPECT_EQ(e.Message().rfind(u"Cannot open file \"" + name + u"\"", 0), 0u) << ToUtf8(e.Message());
        }
    }
    // The same parser is used again after three refused files, which shows that a failed open
    // leaves it usable. It ends on ptNull, the end of the text.
    ParseText(p, u"begin x := 1 end.");
    EXPECT_TRUE(p.Log.Entries.empty());
    EXPECT_EQ(p.Lexer()->TokenID(), ptNull);
}

TEST(SourceLoading, FilesByMarkUtf8OrCodePage) {
    const std::string dir = ::testing::TempDir();
    // The same letter is written in four ways: as the UTF-8 pair C5 BE with and without a mark, as
    // the single byte 9E, and as UTF-16 behind the mark FF FE. A lone 9E is not valid UTF-8, which
    // is what tells the third file from the second.
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"utf8mark.pas", "\xEF\xBB\xBFunit A; interface const S = '\xC5\xBE'; implementation end."},
        {"utf8.pas", "unit A; interface const S = '\xC5\xBE'; implementation end."},
        {"cp1250.pas", "unit A; interface const S = '\x9E'; implementation end."},
        {"utf16.pas", std::string("\xFF\xFE", 2)},
    };
    const String utf16Text = u"unit A; interface const S = '\u017E'; implementation end.";
    // Appends the characters as they lie in memory, two bytes each, with an explicit length
    // because every ASCII letter brings a zero byte. The order matches the mark FF FE only on a
    // little-endian machine.
    cases[3].Bytes.append(reinterpret_cast<const char*>(utf16Text.data()), utf16Text.size() * 2);
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.Name;
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the parser opens it. Binary mode keeps the bytes unchanged.
        std::ofstream(path, std::ios::binary) << c.Bytes;
        ProbeParser p;
        p.Run(FromUtf8(path), nullptr);
        EXPECT_TRUE(Contains(p.Seen, u"UnitFile")) << c.Name;
        EXPECT_TRUE(p.Log.Entries.empty()) << c.Name;
        // the constant's text is the same letter whichever way the file was written
        EXPECT_NE(String(p.Lexer()->Origin()).find(u"'\u017E'"), String::npos) << c.Name;
    }
}
