// The script object: registry and lookups, clearing by owner, compiling through the registered compiler and
// its intermediate code, running with frames and flags, notifications along the parent chain.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/FsScriptHandlers.h"
#include "scripting/uARCVariants.h"

namespace {

class TPlain : public TObject {
    QX_CLASS(TPlain, TObject)
public:
    // The counter belongs to the test and is only pointed to, so it has to outlive the object,
    // whose destructor writes to it.
    explicit TPlain(int* ALive) : fLive(ALive) { ++*fLive; }
    ~TPlain() override { --*fLive; }

private:
    int* fLive;
};

// A form file's root: it streams the components it owns.
class TScriptForm : public TComponent {
    QX_CLASS(TScriptForm, TComponent)
public:
    using TComponent::TComponent;
    // Hands over each owned component in order, which is what makes a script owned by the form
    // part of the stream.
    void GetChildren(const TGetChildProc& AProc, TComponent*) override {
        for (Integer i = 0; i < ComponentCount(); ++i) AProc(Components(i));
    }
};

// A compiler of a line language for the script's contract: "var NAME" declares a global, "run NAME" adds a
// statement that counts into the global, "bad" fails at the line. Its intermediate code is the lines.
class TLineCompiler : public TfsCustomCompiler {
    QX_CLASS(TLineCompiler, TfsCustomCompiler)
public:
    using TfsCustomCompiler::TfsCustomCompiler;
    // Only PascalScript is accepted, so a script set to another syntax cannot be compiled with
    // this compiler.
    bool SelectLanguage(const String& L) override { return L == u"PascalScript"; }
    // Splits the text at line breaks and keeps the lines for ParseILScript and SaveILScript. For
    // "var X\r\nbad" the first line is kept, and the second sets the error at "2:1" and returns
    // false.
    bool MakeILScript(const String& Text) override {
        fLines.clear();
        size_t start = 0;
        Integer row = 1;
        while (start < Text.size()) {
            size_t end = Text.find(u"\r\n", start);
            // The last line may have no line break and then ends with the text. The step of 2
            // moves past the break, or past the end of the text, which ends the loop.
            if (end == String::npos) end = Text.size();
            const String line = Text.substr(start, end - start);
            if (line == u"bad") {
                FProgram->SetError(u"Syntax error", IntToStr(row) + u":1", String());
                return false;
            }
            fLines.push_back(line);
            start = end + 2;
            ++row;
        }
        return true;
    }
    // Works only from the stored lines, so it gives the same result whether MakeILScript or
    // LoadILScript filled them. Positions are the row with column 3, so "run Hits" in the second
    // line is at "2:3".
    void ParseILScript() override {
        Integer row = 1;
        for (const String& l : fLines) {
            const String pos = IntToStr(row++) + u":3";
            if (l.rfind(u"var ", 0) == 0) {
                FProgram->AddVariable(l.substr(4), u"Integer", Variant(0));
            } else if (l.rfind(u"run ", 0) == 0) {
                // The script and the name are captured by value, so the statement does not depend
                // on the compiler object when it runs later.
                TfsScript* prog = FProgram;
                const String name = l.substr(4);
                FProgram->Statement()->Add(new TCodeStatement(prog, [prog, name] {
                    // The variable is looked up each time the statement runs, so its "var" line
                    // has to be part of the program too.
                    TfsCustomVariable* v = prog->Find(name);
                    v->SetValue(Variant(v->GetValue().AsInteger() + 1));
                }));
                // Only "run" lines are noted as executable, under the empty unit name.
                // IsExecutableLine is tested against this.
                FProgram->AddCodeLine(String(), pos);
            } else if (!l.empty()) {
                // The error is set and the loop goes on, so the failure is seen through the
                // script's error and not through a return value.
                FProgram->SetError(u"Unknown line", pos, u"Unit1");
            }
        }
    }
    // The header shows which way was asked for: "<il indent>" with indenting and "<il>" without.
    // Every line ends with a line feed, and LoadILScript relies on that.
    void SaveILScript(TStream* S, bool AAutoIndent) override {
        String text = AAutoIndent ? u"<il indent>\n" : u"<il>\n";
        for (const String& l : fLines) text += l + u"\n";
        const std::string bytes = ToUtf8(text);
        S->Write(bytes.data(), static_cast<Int64>(bytes.size()));
    }
    // Reads from the current position to the end, so a stream that was just written has to be set
    // back to 0 first.
    bool LoadILScript(TStream* S) override {
        std::string bytes(static_cast<size_t>(S->Size() - S->Position()), '\0');
        S->Read(bytes.data(), static_cast<Int64>(bytes.size()));
        String text = FromUtf8(bytes);
        const size_t head = text.find(u'\n');
        // Only the start of the header is compared, so both headers written by SaveILScript are
        // accepted.
        if (head == String::npos || text.rfind(u"<il", 0) != 0) {
            FProgram->SetError(u"Not intermediate code", String(), String());
            return false;
        }
        fLines.clear();
        size_t start = head + 1;
        while (start < text.size()) {
            const size_t end = text.find(u'\n', start);
            fLines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }

private:
    std::vector<String> fLines;
};

class FsScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The factory is registered globally and makes a new compiler for the script it is given.
        RegisterScriptCompiler([](TfsScript* S) { return new TLineCompiler(S); });
    }
    void TearDown() override {
        // Undone after each test, so that the global registration does not reach tests that expect
        // another compiler or none.
        RegisterScriptCompiler(nullptr);
        ScriptFixture::TearDown();
    }
    // Takes the whole memory of the stream whatever its position, so it can be called right after
    // writing.
    static String StreamText(TMemoryStream& S) {
        return FromUtf8(std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size())));
    }
};

TEST_F(FsScript, LookupsIgnoreCaseAndFindTheLastAdded) {
    auto* first = new TfsVariable(u"Total", fvtInt, String());
    auto* second = new TfsVariable(u"TOTAL", fvtInt, String());
    fScript->Add(u"Total", first);
    fScript->Add(u"zeta", new TfsVariable(u"zeta", fvtInt, String()));
    fScript->Add(u"TOTAL", second);
    EXPECT_EQ(fScript->Find(u"total"), second);
    EXPECT_EQ(fScript->FindLocal(u"ToTaL"), second);
    // Remove takes the item out without freeing it, so the test deletes it. The earlier item of
    // the same name becomes visible again.
    fScript->Remove(second);
    EXPECT_EQ(fScript->Find(u"total"), first);
    delete second;
    fScript->Add(u"Module", new TfsRTTIModule(fScript.get()));
    EXPECT_EQ(fScript->FindLocal(u"Module"), nullptr); // not a variable item
    EXPECT_EQ(fScript->Find(u"nothing"), nullptr);
    TPlain* stranger = nullptr;
    // Removing something that is not in the list is an error, not a silent no-op.
    EXPECT_THROW(fScript->Remove(stranger), EStringListError);

    Integer seen = 0;
    // The caller owns the enumerator. It starts before the first item, so MoveNext comes before
    // the first use of Current.
    std::unique_ptr<TfsScript::TfsScriptEnumerator> e(fScript->GetEnumerator());
    while (e->MoveNext()) {
        EXPECT_EQ(e->Current(), fScript->Items(seen));
        ++seen;
    }
    EXPECT_EQ(seen, fScript->Count());
}

TEST_F(FsScript, ClearingByOwner) {
    // The fixture's script is not empty, so the counts below are taken relative to this number.
    const Integer standard = fScript->Count();
    // The owner set here is stamped on everything added until the next SetAddedBy, so the order of
    // these calls decides which item belongs to whom.
    fScript->SetAddedBy(TfsScript::RTTIAddedBy());
    fScript->Add(u"Rtti", new TfsVariable(u"Rtti", fvtInt, String()));
    fScript->Add(u"Module", new TfsRTTIModule(fScript.get()));
    TObject ownerA, ownerB;
    fScript->SetAddedBy(&ownerA);
    auto* cls = new TfsClassVariable(&TPlain::StaticClassInfo(), String());
    fScript->Add(u"TPlain", cls);
    fScript->AddRegisteredClass(u"TPlain", cls);
    fScript->Add(u"A", new TfsVariable(u"A", fvtInt, String()));
    fScript->SetAddedBy(nullptr);
    fScript->Add(u"B", new TfsVariable(u"B", fvtInt, String()));

    // Five items were added: two by run-time type registration, two under ownerA and B without an
    // owner. ownerB added nothing, so all five stay.
    fScript->RemoveItems(&ownerB);
    EXPECT_EQ(fScript->Count(), standard + 5);
    // Takes away TPlain and A and leaves three of the five.
    fScript->RemoveItems(&ownerA);
    EXPECT_EQ(fScript->Count(), standard + 3);
    // The alias entry has to go together with the class item, or it would lead to an item that is
    // no longer there.
    EXPECT_EQ(fScript->FindAliasClass(u"TPlain"), nullptr);
    EXPECT_NE(fScript->Find(u"B"), nullptr);

    fScript->SetError(u"x", u"1:1", u"U");
    // Clears the items without an owner and the standard ones, and the error texts as well. Only
    // ClearRTTI removes the last two.
    fScript->Clear();
    EXPECT_EQ(fScript->Count(), 2); // what run-time type registration added
    EXPECT_NE(fScript->Find(u"Rtti"), nullptr);
    EXPECT_TRUE(fScript->ErrorMsg().empty());
    EXPECT_TRUE(fScript->ErrorPos().empty());
    fScript->ClearRTTI();
    EXPECT_EQ(fScript->Count(), 0);
}

TEST_F(FsScript, CompileRunAndTheIntermediateCodeRoundTrip) {
    fScript->SetText(u"var Hits\r\nrun Hits\r\nrun Hits");
    TMemoryStream il;
    ASSERT_TRUE(fScript->Compile(&il));
    // Compile asks for the indented form of the intermediate code, while GetILCode below asks for
    // the plain one.
    EXPECT_EQ(StreamText(il), u"<il indent>\nvar Hits\nrun Hits\nrun Hits\n");
    EXPECT_TRUE(fScript->IsExecutableLine(2));
    EXPECT_TRUE(fScript->IsExecutableLine(3, u""));
    EXPECT_FALSE(fScript->IsExecutableLine(1));
    EXPECT_FALSE(fScript->IsExecutableLine(2, u"Other"));
    fScript->Execute();
    fScript->Execute();
    // Two statements in each of two runs give 4, so a run does not reset the globals.
    EXPECT_EQ(fScript->GetVariable(u"hits").AsInteger(), 4);

    TMemoryStream code;
    ASSERT_TRUE(fScript->GetILCode(&code));
    EXPECT_EQ(StreamText(code), u"<il>\nvar Hits\nrun Hits\nrun Hits\n");
    TfsScript other;
    // Set back to the start, since the code is read from the current position.
    code.SetPosition(0);
    ASSERT_TRUE(other.SetILCode(&code));
    other.Execute();
    // The other script builds its own Hits from the loaded code and starts from 0, so one run
    // gives 2 and not 6.
    EXPECT_EQ(other.GetVariable(u"Hits").AsInteger(), 2);
}

TEST_F(FsScript, CompileErrorsAreKeptNotRaised) {
    fScript->SetText(u"var X\r\nbad");
    TMemoryStream il;
    EXPECT_FALSE(fScript->Compile(&il));
    EXPECT_EQ(fScript->ErrorMsg(), u"Syntax error");
    EXPECT_EQ(fScript->ErrorPos(), u"2:1");
    EXPECT_GT(il.Size(), 0); // written even when compiling failed
    TMemoryStream code;
    // GetILCode writes nothing when compiling fails, unlike Compile with a stream above.
    EXPECT_FALSE(fScript->GetILCode(&code));
    EXPECT_EQ(code.Size(), 0);
    EXPECT_FALSE(fScript->Run());

    fScript->SetText(u"what");
    EXPECT_FALSE(fScript->Compile());
    EXPECT_EQ(fScript->ErrorUnit(), u"Unit1");
    fScript->SetText(u"var Y");
    // A successful compile also clears what the failed one left, here the error position.
    EXPECT_TRUE(fScript->Compile());
    EXPECT_TRUE(fScript->ErrorPos().empty());

    TMemoryStream junk;
    junk.Write("xyz", 3);
    // Without going back to the start there would be nothing left to read, and the header check
    // would not see "xyz".
    junk.SetPosition(0);
    EXPECT_FALSE(fScript->SetILCode(&junk));
    EXPECT_EQ(fScript->ErrorMsg(), u"Not intermediate code");

    RegisterScriptCompiler(nullptr);
    // A missing compiler is reported like any other compile error, as false and a message and not
    // as an exception.
    EXPECT_FALSE(fScript->Compile());
    EXPECT_EQ(fScript->ErrorMsg(), u"No script compiler is registered");
}

TEST_F(FsScript, ExecuteRunsInAFrameAndClearsItsFlags) {
    fScript->SetScriptID(u"Script7");
    String frame;
    bool exitSeen = true;
    // Capturing the locals by reference is fine here because the statement runs only inside
    // Execute, while they still exist.
    fScript->Statement()->Add(new TCodeStatement(fScript.get(), [&] {
        TScriptingContext* ctx = CurrentScriptingContext();
        frame = ctx->FrameText(ctx->FrameStackTop());
        exitSeen = fScript->ExitCalled() || fScript->Terminated();
        EXPECT_TRUE(fScript->IsRunning());
    }));
    fScript->Terminate(); // while idle: no effect on the next run
    fScript->Execute();
    EXPECT_FALSE(exitSeen);
    // The text is taken while the script runs, because the frame is gone once Execute returns.
    EXPECT_NE(frame.find(u"TfsScript.Execute"), String::npos) << ToUtf8(frame);
    EXPECT_NE(frame.find(u"Script7"), String::npos);
    EXPECT_TRUE(fScript->MainProg());
    EXPECT_FALSE(fScript->IsRunning());
    EXPECT_FALSE(fScript->ExitCalled());
    EXPECT_FALSE(fScript->Terminated());
    // -1 means that no frame is left on the stack.
    EXPECT_EQ(CurrentScriptingContext()->FrameStackTop(), -1);
    EXPECT_EQ(CountLogged("clear script execute"), 1u);
}

TEST_F(FsScript, AFailingRunCleansUpAndReleasesGlobals) {
    int live = 0;
    // The variant owns the object, so live is 1 until the global is released. It is the only sign
    // of whether the failed run let go of it.
    fScript->AddVariable(u"Obj", u"Variant", VarARCFromObject(new TPlain(&live)));
    fScript->Statement()->Add(new TCodeStatement(fScript.get(), [] { throw EConvertError(u"bad value"); }));
    // The exception reaches the caller unchanged, and the clean-up still has to happen on the way
    // out.
    EXPECT_THROW(fScript->Execute(), EConvertError);
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(fScript->IsRunning());
    EXPECT_EQ(CurrentScriptingContext()->FrameStackTop(), -1);
}

TEST_F(FsScript, TerminateReachesNestedProcedures) {
    TfsProcVariable* outer = AddProc(u"Outer", fvtInt, String(), false, [](TfsProcVariable*) {});
    // Its parent is the script of Outer and not the main one, which makes a chain three scripts
    // deep.
    auto* inner = new TfsProcVariable(u"Inner", fvtInt, String(), outer->Prog(), false);
    outer->Prog()->Add(u"Inner", inner);
    // Called on the outermost script only. The flags have to reach the innermost one, and both
    // Terminated and ExitCalled are set.
    fScript->Terminate();
    EXPECT_TRUE(fScript->Terminated());
    EXPECT_TRUE(outer->Prog()->Terminated());
    EXPECT_TRUE(inner->Prog()->ExitCalled());
}

TEST_F(FsScript, PendingExceptionIsRaisedOnce) {
    // With nothing pending the call does nothing. The last call of the test repeats this after the
    // exception was raised once.
    fScript->RaisePendingException();
    fScript->SetCreateExceptionBeforeNextStatementExecute(u"Stopped by the host");
    try {
        fScript->RaisePendingException();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Stopped by the host");
    }
    fScript->RaisePendingException();
}

TEST_F(FsScript, NotificationsGoToTheNearestHandlerWithTheRaisingScriptAsSender) {
    TFsScriptHandlers handlers;
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable*) {});
    // The handlers below are set on the main script only, so every call on this local one has to
    // travel up to its parent.
    TfsScript* local = p->Prog();
    std::vector<String> events;
    fScript->OnRunLine = handlers.RunLine([&](TfsScript* S, const String& U, const String& Pos) {
        // The sender is the script that raised the event, not the one whose handler was found.
        EXPECT_EQ(S, local);
        events.push_back(u"line " + U + u" " + Pos);
    });
    fScript->OnError = handlers.Error([&](TfsScript* S, const String&, const String& Pos, const String& M) {
        EXPECT_EQ(S, local);
        events.push_back(u"error " + Pos + u" " + M);
    });
    std::vector<String> stacks;
    fScript->OnCallStackChange =
        handlers.CallStack([&](TfsScript*, const String& T) { stacks.push_back(T); });
    local->DoRunLine(u"Main", u"3:1");
    local->DoError(u"Main", u"3:4", u"boom");
    EXPECT_EQ(events, (std::vector<String>{u"line Main 3:1", u"error 3:4 boom"}));
    local->PushCallStack(u"P Main", u"3:1");
    // Changes the position of the top entry in place, from "3:1" to "4:2", without adding a second
    // one.
    local->UpdateCallStackPos(u"4:2");
    EXPECT_EQ(local->GetCallStackText(), u"P Main\t4:2\r\n");
    local->PopCallStack();
    // Push, update and pop each notify once with the whole text after the change, so the last one
    // is empty.
    EXPECT_EQ(stacks, (std::vector<String>{u"P Main\t3:1\r\n", u"P Main\t4:2\r\n", u""}));

    TfsScript lone;
    lone.DoRunLine(u"x", u"1:1"); // nobody listens: nothing happens
    lone.PushCallStack(u"a", u"1:1");
    // Without a handler the stack is not kept at all, so the text stays empty after a push, and
    // the pop that follows has to cope with that.
    EXPECT_EQ(lone.GetCallStackText(), u"");
    lone.PopCallStack();
}

TEST_F(FsScript, VariablesAndAliasesAlongTheParentChain) {
    // Setting an unknown name creates a global of type Variant. The second call below finds it in
    // spite of the different case and only changes its value.
    fScript->SetVariable(u"Fresh", Variant(u"value"));
    TfsCustomVariable* fresh = fScript->FindLocal(u"fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->TypeName(), u"Variant");
    EXPECT_EQ(fScript->GetVariable(u"Fresh").AsString(), u"value");
    fScript->SetVariable(u"fresh", Variant(3));
    EXPECT_EQ(fScript->GetVariable(u"Fresh").AsInteger(), 3);
    // Reading an unknown name gives Null and creates nothing, unlike writing.
    EXPECT_TRUE(fScript->GetVariable(u"Unknown").IsNull());
    EXPECT_THROW(fScript->AddVariable(u"FRESH", u"Integer", Variant(1)), ERegistrationDuplicityError);
    EXPECT_THROW(fScript->AddVariable(u"Untyped", u"", Variant(1)), EAssertionFailed);

    auto* cls = new TfsClassVariable(&TPlain::StaticClassInfo(), String());
    fScript->Add(u"TPlain", cls);
    // The alias table is separate from the item list, so adding the class item alone is not enough
    // for FindAliasClass.
    fScript->AddRegisteredClass(u"TPlain", cls);
    TfsProcVariable* p = AddProc(u"P", fvtInt, String(), false, [](TfsProcVariable*) {});
    EXPECT_EQ(p->Prog()->FindAliasClass(u"tplain"), cls);
    // The local lookup stays in the procedure's own script, while the other one climbs to the
    // parent.
    EXPECT_EQ(p->Prog()->FindAliasClassLocal(u"TPlain"), nullptr);
    EXPECT_EQ(p->Prog()->FindClass(u"TPlain"), cls);
    // Fresh exists but is a variable, so a lookup for classes does not return it.
    EXPECT_EQ(p->Prog()->FindClass(u"Fresh"), nullptr);

    EXPECT_FALSE(p->Prog()->GetAppContext());
    fScript->ConnectToAppContext(GetTopAppContext());
    // The procedure's script has no context of its own and takes it from its parent.
    EXPECT_EQ(p->Prog()->GetAppContext(), GetTopAppContext());
    fScript->ConnectToAppContext(nullptr);
}

TEST_F(FsScript, TheScriptClassIsKnownToComponentStreamsAfterStartUp) {
    // The class is not registered merely by being linked in: component streams know it only
    // between InitializeFsScript and FinalizeFsScript.
    EXPECT_EQ(GetClass(u"TfsScript"), nullptr);
    InitializeFsScript();
    EXPECT_EQ(GetClass(u"TfsScript"), &TfsScript::StaticClassInfo());
    PPropInfo syntax = GetPropInfo(fScript.get(), u"SyntaxType");
    ASSERT_NE(syntax, nullptr);
    // Sets the property through its type information by name, the way a component stream does.
    SetStrProp(fScript.get(), syntax, u"JScript");
    EXPECT_EQ(fScript->SyntaxType(), u"JScript");
    FinalizeFsScript();
    EXPECT_EQ(GetClass(u"TfsScript"), nullptr);
}

TEST_F(FsScript, AFormFileKeepsTheScriptsSource) {
    InitializeFsScript();
    // The destructor also runs when an ASSERT leaves the test early. Being declared before the
    // forms, it runs after they are destroyed.
    struct TFinalize {
        ~TFinalize() { FinalizeFsScript(); }
    } finalize;
    // written by the component stream and read back into another form
    TScriptForm form(nullptr);
    form.SetName(u"Form");
    // The form owns the script, which is why GetChildren passes it to the stream and why it needs
    // no delete.
    auto* script = new TfsScript(&form);
    script->SetName(u"Script1");
    script->SetText(u"var x: Integer;\r\nbegin\r\n  x := 1\r\nend.");
    script->SetSyntaxType(u"JScript");
    script->SetScriptID(u"form.script");
    TMemoryStream stream;
    WriteComponentToStream(&stream, &form);
    stream.SetPosition(0);
    // Starts empty. The stream creates the script by its class name, which is why the class had to
    // be registered first.
    TScriptForm copy(nullptr);
    ReadComponentFromStream(&stream, &copy);
    auto* read = dynamic_cast<TfsScript*>(copy.FindComponent(u"Script1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ToUtf8(read->Text()), ToUtf8(script->Text()));
    // Three line breaks make four lines, the last of them without a break of its own.
    EXPECT_EQ(read->Lines()->Count(), 4);
    EXPECT_EQ(read->SyntaxType(), u"JScript");
    EXPECT_EQ(read->ScriptID(), u"form.script");
    // the text form of a form file
    TMemoryStream text;
    ObjectTextToBinary(u"object Form: TScriptForm\n  object S: TfsScript\n    Lines.Strings = (\n      'begin'\n"
                       u"      'end.')\n  end\nend",
                       &text);
    text.SetPosition(0);
    TScriptForm fromText(nullptr);
    ReadComponentFromStream(&text, &fromText);
    auto* s = dynamic_cast<TfsScript*>(fromText.FindComponent(u"S"));
    ASSERT_NE(s, nullptr);
    // The lines are read as a list, and the text joined from them ends every line with a break,
    // including the last.
    EXPECT_EQ(ToUtf8(s->Text()), "begin\r\nend.\r\n");
    // The form text gives no syntax, so the script keeps its default.
    EXPECT_EQ(s->SyntaxType(), u"PascalScript");
}

} // namespace
