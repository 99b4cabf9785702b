// The completion form on its own: the tree from a parsed script, the standard unit and the reserved words;
// the stored "FilterEx" switch; constructors of the engine; appending modules; choosing; the window's place
// and what a line shows.
#include <functional>
#include <utility>

#include "ScriptEditorFixture.h"
#include "controls/uQxListBox.h"
#include "persist/uParamsStream.h"
#include "scripting/uFsClasses.h"

namespace {

class CodeComplForm : public ScriptEditorFixture {
protected:
    TQxCodeComplForm* F() { return ed->CodeCompletionForm(); }
    void Parse(const String& AText, bool AAppend = false, const String& AModule = String()) {
        TStringList lines;
        lines.SetText(AText);
        F()->ParseSS(&lines, AAppend, AModule, true, false);
    }
    TSpParEntity* Find(TSpParEntity* AParent, const String& AName) {
        for (TSpParEntity* e : (AParent ? AParent : F()->Parser()->RootEntity())->KindPars())
            if (e->NameEnt() == AName) return e;
        return nullptr;
    }
    std::vector<String> Fill(const String& AFilter, const String& AParent = String(), Integer ALine = 1) {
        F()->CorrrectCompletion(AFilter, AParent, String(), ALine);
        std::vector<String> names;
        for (Integer i = 0; i < F()->ListBox()->Items()->Count(); ++i) names.push_back(F()->EntityAt(i)->NameEnt());
        return names;
    }
    // The list filled from a script and shown below the editor, its first line chosen.
    void ShowList(const String& AScript) {
        Parse(AScript);
        Fill(String());
        F()->SetPosition(ed, TPoint(10, 10));
        F()->Show();
        F()->ListBox()->SetItemIndex(0);
    }
    static bool Has(const std::vector<String>& ANames, const String& AName) {
        return std::find(ANames.begin(), ANames.end(), AName) != ANames.end();
    }
};

struct TChosen {
    TSpParEntity* Entity = nullptr;
    Integer Index = -1;
    void Chosen(TObject*, TSpParEntity* AEntity, Integer AIndex) {
        Entity = AEntity;
        Index = AIndex;
    }
};

} // namespace

TEST_F(CodeComplForm, TheTreeHoldsTheScriptTheEngineAndTheReservedWords) {
    Parse(u"var TabSheet, abacus: Integer;\r\nbegin\r\nend.");
    F()->ReadFromScript(script.get());
    F()->AddReserved();
    EXPECT_EQ(F()->ReservedWords()->Count(), 41);
    auto all = Fill(String());
    EXPECT_TRUE(Has(all, u"TabSheet"));
    EXPECT_TRUE(Has(all, u"IntToStr"));
    EXPECT_TRUE(Has(all, u"Result"));
    // The engine's constructors are listed as constructors, without their ": Constructor".
    TSpParEntity* list = Find(nullptr, u"TStringList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->StatementKind(), stClass);
    EXPECT_EQ(list->ModuleName(), u"-sys-");
    TSpParEntity* create = Find(Find(nullptr, u"TComponent"), u"Create");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->StatementKind(), stConstructor);
    EXPECT_EQ(create->Param(), u"constructor Create(AOwner: TComponent)");
    EXPECT_EQ(F()->LocParamForNameEnt(create), u"AOwner: TComponent");
    EXPECT_EQ(F()->LocParamForNameEnt(nullptr), u"");
    TSpParEntity* intToStr = F()->FindEntityByName(nullptr, u"IntToStr");
    ASSERT_NE(intToStr, nullptr);
    EXPECT_EQ(intToStr->StatementKind(), stFunction);
    EXPECT_EQ(intToStr->TypeEnt(), u"String");
    EXPECT_FALSE(F()->FindProcOrFunc(nullptr, u"IntToStr").empty());
    EXPECT_EQ(F()->FindProcOrFunc(nullptr, u"abacus"), u"");
    // A set type of the engine is an enumeration set with its values.
    TSpParEntity* flags = nullptr;
    for (TSpParEntity* e : F()->Parser()->RootEntity()->KindPars())
        if (e->NameEnt() == u"TReplaceFlags" && e->StatementKind() == stEnumSet) flags = e;
    ASSERT_NE(flags, nullptr);
    EXPECT_NE(flags->EnumPar().find(u"rfReplaceAll"), String::npos);
    // A chain of parent scripts cannot come back to itself: the script that would close it is refused, and the
    // chain is read as it stands.
    TfsScript looped;
    TfsScript child;
    child.SetParent(&looped);
    EXPECT_THROW(looped.SetParent(&child), Exception);
    F()->ClearEntities(String());
    F()->ReadFromScript(&child);
    looped.SetParent(nullptr);
    child.SetParent(nullptr);
    // A fresh parse without appending drops everything, the engine's symbols too.
    Parse(u"var other: Integer;");
    all = Fill(String());
    EXPECT_TRUE(Has(all, u"other"));
    EXPECT_FALSE(Has(all, u"IntToStr"));
}

TEST_F(CodeComplForm, TheStoredFilterExSwitchFindsTheFilterInsideNames) {
    Parse(u"var TabSheet, abacus: Integer;\r\nbegin\r\nend.");
    F()->ReadFromScript(script.get());
    auto names = Fill(u"ab");
    EXPECT_TRUE(Has(names, u"abacus"));
    EXPECT_FALSE(Has(names, u"TabSheet"));
    EXPECT_TRUE(F()->FindFromBegin());
    InitializeuParams();
    InitializeuParamsStream();
    IPtr<TScriptContext> context(new TScriptContext);
    F()->SetSiteContext(IPtr<IQxContext>(static_cast<IQxContext*>(context.get())));
    names = Fill(u"ab"); // a context without the property: from the beginning
    EXPECT_FALSE(Has(names, u"TabSheet"));
    context->Memory()->Stored.GetOrCreateParam(dtBoolean, u"FilterEx")->SetAsBoolean(true);
    names = Fill(u"ab");
    EXPECT_TRUE(Has(names, u"TabSheet"));
    EXPECT_FALSE(F()->FindFromBegin());
    names = Fill(u"str");
    EXPECT_TRUE(Has(names, u"IntToStr"));
    // the switch counts by the type it was stored with
    struct TStoredSwitch {
        TQxDataType Type;
        const char16_t* Value;
        bool Anywhere;
    } stored[] = {{dtInteger, u"1", true},    {dtInteger, u"0", false}, {dtString, u"True", true},
                  {dtString, u"A", true},     {dtString, u"N", false},  {dtString, u"false", false},
                  {dtFloat, u"2", true},      {dtFloat, u"0", false},   {dtBoolean, u"", false}};
    for (const TStoredSwitch& c : stored) {
        SCOPED_TRACE(String(c.Value).size() * 100 + int(c.Type));
        context->Memory()->Stored.Clear();
        TQxParameter* p = context->Memory()->Stored.GetOrCreateParam(c.Type, u"FilterEx");
        if (c.Type == dtInteger) p->SetAsInteger(c.Value[0] - u'0');
        else if (c.Type == dtFloat) p->SetAsFloat(c.Value[0] - u'0');
        else if (c.Type == dtBoolean) p->SetAsBoolean(false);
        else p->SetAsString(c.Value);
        names = Fill(u"ab");
        EXPECT_EQ(Has(names, u"TabSheet"), c.Anywhere);
        EXPECT_EQ(F()->FindFromBegin(), !c.Anywhere);
    }
    F()->SetSiteContext(nullptr);
}

// Parsing without a text is refused before anything of the tree goes.
TEST_F(CodeComplForm, ParsingNoTextLeavesTheTreeAsItWas) {
    Parse(u"var mine: Integer;");
    F()->AddReserved();
    const size_t before = F()->Parser()->RootEntity()->KindPars().size();
    EXPECT_THROW(F()->ParseSS(nullptr, false, String(), true, false), EAssertionFailed);
    EXPECT_THROW(F()->ParseSS(nullptr, true, String(), true, true), EAssertionFailed);
    EXPECT_EQ(F()->Parser()->RootEntity()->KindPars().size(), before);
    EXPECT_TRUE(Find(nullptr, u"mine"));
}

TEST_F(CodeComplForm, AppendedModulesAreReplacedOneByOne) {
    Parse(u"var mine: Integer;");
    Parse(u"unit Lib; interface procedure LibProc; implementation procedure LibProc; begin end; end.", true, u"Lib");
    Parse(u"unit Two; interface var twoVar: Integer; implementation end.", true, u"Two");
    auto names = Fill(String());
    EXPECT_TRUE(Has(names, u"mine"));
    EXPECT_TRUE(Has(names, u"LibProc"));
    EXPECT_TRUE(Has(names, u"twoVar"));
    Parse(u"unit Lib; interface procedure LibOther; implementation procedure LibOther; begin end; end.", true,
          u"Lib");
    names = Fill(String());
    EXPECT_FALSE(Has(names, u"LibProc"));
    EXPECT_TRUE(Has(names, u"LibOther"));
    EXPECT_TRUE(Has(names, u"twoVar"));
    F()->ClearEntities(u"Two");
    EXPECT_FALSE(Has(Fill(String()), u"twoVar"));
}

TEST_F(CodeComplForm, ChoosingReportsTheEntityAndItsIndex) {
    Parse(u"var alpha, beta: Integer;");
    TChosen chosen;
    F()->OnCompletion = TCompletionEvent(&chosen, &TChosen::Chosen);
    Fill(String());
    F()->SetPosition(ed, TPoint(10, 10));
    F()->Show();
    EXPECT_TRUE(F()->Visible());
    EXPECT_EQ(GetFocus(), ed->Handle()); // shown without taking the focus
    EXPECT_EQ(SendMessage(F()->Handle(), WM_MOUSEACTIVATE, 0, 0), 3);
    F()->ListBox()->SetItemIndex(1);
    Word tab = VK_TAB;
    F()->lbCompletionKeyDown(F()->ListBox(), tab, 0);
    EXPECT_FALSE(F()->Visible());
    ASSERT_NE(chosen.Entity, nullptr);
    EXPECT_EQ(chosen.Index, 1);
    EXPECT_EQ(chosen.Entity->NameEnt(), F()->EntityAt(1)->NameEnt());
    F()->Show();
    Word esc = VK_ESCAPE;
    chosen = TChosen();
    F()->lbCompletionKeyDown(F()->ListBox(), esc, 0);
    EXPECT_FALSE(F()->Visible());
    EXPECT_EQ(chosen.Entity, nullptr);
}

// The host may clear or refill the tree while the list is shown: lines whose entity went draw and choose nothing.
TEST_F(CodeComplForm, LinesOfEntitiesThatWentAreNeitherDrawnNorChosen) {
    TChosen chosen;
    F()->OnCompletion = TCompletionEvent(&chosen, &TChosen::Chosen);
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"cleared", [&] { F()->ClearEntities(String()); }},
        {"parsed anew", [&] { Parse(u"var alpha, gamma: Integer;"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Parse(u"var alpha, beta: Integer;");
        ASSERT_EQ(Fill(String()).size(), 2u);
        F()->SetPosition(ed, TPoint(10, 10));
        F()->Show();
        c.Change();
        F()->ListBox()->Repaint();
        ProcessWindowMessages();
        for (Integer i = 0; i < F()->ListBox()->Items()->Count(); ++i) {
            TSpParEntity* e = F()->EntityAt(i);
            if (!e) continue;
            const auto& top = F()->Parser()->RootEntity()->KindPars();
            EXPECT_NE(std::find(top.begin(), top.end(), e), top.end()) << "a line names an entity of the tree";
        }
        F()->ListBox()->SetItemIndex(1);
        chosen = TChosen();
        F()->DoCompletion();
        if (chosen.Entity) EXPECT_EQ(chosen.Entity, F()->EntityAt(1));
    }
}

TEST_F(CodeComplForm, TheWindowStaysOnTheScreen) {
    TQxCodeComplForm fresh(nullptr);
    EXPECT_EQ(fresh.ClientWidth(), 566);
    EXPECT_EQ(fresh.ClientHeight(), 166);
    const TPoint origin = form->ClientToScreen(TPoint(ed->Left(), ed->Top() + 18));
    F()->SetPosition(ed, TPoint(5, 6));
    EXPECT_EQ(F()->Left(), origin.X + 5);
    EXPECT_EQ(F()->Top(), origin.Y + 6);
    const Integer sw = Screen()->Width(), sh = Screen()->Height();
    F()->SetPosition(ed, TPoint(sw - origin.X - 100, sh - origin.Y - 100));
    EXPECT_EQ(F()->Left(), sw - 100 - 320);
    EXPECT_EQ(F()->Top(), sh - 100 - 256);
}

TEST_F(CodeComplForm, ALineShowsOtherModulesInGreyAndTheTypedPartInRed) {
    Parse(u"var abacus: Integer;");
    Parse(u"unit Lib; interface procedure LibAbc(a: Integer); implementation procedure LibAbc(a: Integer); begin end; end.",
          true, u"Lib");
    F()->ReadFromScript(script.get());
    auto colours = [&](const String& AFilter, const String& AName) {
        Fill(AFilter);
        Integer index = -1;
        for (Integer i = 0; i < F()->ListBox()->Items()->Count(); ++i)
            if (F()->EntityAt(i)->NameEnt() == AName) index = i;
        EXPECT_GE(index, 0) << ToUtf8(AName);
        TBitmap bmp;
        bmp.SetSize(1000, 16);
        F()->lbCompletionDrawItem(bmp.Canvas(), index, TRect(0, 0, 1000, 16), TOwnerDrawState{});
        bool red = false;
        Integer right = 0;
        for (Integer y = 0; y < 16; ++y)
            for (Integer x = 0; x < 1000; ++x) {
                const TColor c = bmp.Canvas()->Pixel(x, y);
                red = red || c == clRed;
                if (c != clWhite && c != F()->ListBox()->Color()) right = std::max(right, x);
            }
        // The text at the line's end is grey when it is the module: nothing there is darker than grey.
        Integer darkest = 255;
        for (Integer y = 0; y < 16; ++y)
            for (Integer x = std::max(0, right - 12); x <= right; ++x)
                darkest = std::min<Integer>(darkest, bmp.Canvas()->Pixel(x, y) & 0xFF);
        return std::make_pair(red, darkest >= 0x70);
    };
    F()->SetVisible(true);
    EXPECT_EQ(colours(u"Lib", u"LibAbc"), std::make_pair(true, true));
    EXPECT_EQ(colours(u"Int", u"IntToStr"), std::make_pair(true, false)); // the engine's: no module shown
    EXPECT_EQ(colours(String(), u"IntToStr"), std::make_pair(false, false));
    EXPECT_LE(F()->RequiredWidth(), 1000);
    F()->Hide();
}

namespace {
// Frees the editor's form (and with it the editor and its completion form) from whichever handler runs first.
struct TFormFreer : TObject {
    TForm*& Form;
    explicit TFormFreer(TForm*& AForm) : Form(AForm) {}
    // Forgotten first: the form's hiding as it goes calls this again.
    void Free() {
        delete std::exchange(Form, nullptr);
    }
    void Change(TObject*) { Free(); }
    void Status(TObject*, TSynStatusChanges) { Free(); }
    void Press(TObject*, Char&) { Free(); }
    void Fill(TQxCodeComplForm*) { Free(); }
    void Uses(TQxCodeComplForm*, const String&, TStrings*) { Free(); }
};
} // namespace

// A script's uses asked of the editor's host as the script is parsed, and the host's handler frees the editor
// (and the completion form, whose parser asks): the parse ends there, the other units unasked.
TEST_F(CodeComplForm, AUsesHandlerThatFreesTheEditorEndsTheParse) {
    TFormFreer freer(form);
    ed->OnGetUsesStreamEvent = TOnGetUsesStreamEvent(&freer, &TFormFreer::Uses);
    Parse(u"program X; uses First, Second;\r\nvar alpha: Integer;\r\nbegin\r\nend.");
    EXPECT_EQ(form, nullptr);
}

// A word chosen in the list (Enter on it, or a double click) whose handler frees the editor, and the
// completion form with it: the choice ends there.
TEST_F(CodeComplForm, AChoiceInTheListWhoseHandlerFreesTheEditorEndsThere) {
    enum TBy { byEnter, byDoubleClick, byDoubleClickPress, byDoubleClickList };
    const struct {
        const char* Name;
        TBy By;
    } cases[] = {
        {"Enter, the editor's change", byEnter},
        {"double click, the editor's change", byDoubleClick},
        {"double click, the form's key press", byDoubleClickPress},
        {"double click, the list's own double click", byDoubleClickList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!form) MakeEditorForm();
        ShowList(u"var alpha, beta: Integer;");
        TFormFreer freer(form);
        if (c.By == byDoubleClickPress) F()->OnKeyPress = TKeyPressEvent(&freer, &TFormFreer::Press);
        else if (c.By == byDoubleClickList) F()->ListBox()->OnDblClick = TNotifyEvent(&freer, &TFormFreer::Change);
        else {
            ed->OnChange = TNotifyEvent(&freer, &TFormFreer::Change);
            ed->OnStatusChange = TStatusChangeEvent(&freer, &TFormFreer::Status);
        }
        const HWND list = F()->ListBox()->Handle();
        if (c.By == byEnter) SendMessage(list, WM_KEYDOWN, VK_RETURN, 0);
        else {
            SendMessage(list, WM_LBUTTONDOWN, 0, LPARAM(5 | (5 << 16)));
            SendMessage(list, WM_LBUTTONUP, 0, LPARAM(5 | (5 << 16)));
            SendMessage(list, WM_LBUTTONDBLCLK, 0, LPARAM(5 | (5 << 16)));
            if (form) SendMessage(list, WM_LBUTTONUP, 0, LPARAM(5 | (5 << 16)));
        }
        ProcessWindowMessages();
        EXPECT_EQ(form, nullptr);
    }
}

// A handler that frees the editor, and the completion form with it, as the list is filled, shown, drawn, chosen
// from or hidden (the editor's fill, the form's showing, resizing or hiding): what ran it stops there.
TEST_F(CodeComplForm, AHandlerThatFreesTheEditorWhileTheListIsUsedEndsThere) {
    enum TBy {
        byFilling,
        byShowing,
        byFirstLine,
        byShownAgain,
        byWideLine,
        byListEnter,
        byEditorEnter,
        byHidingTheEditor
    };
    const struct {
        const char* Name;
        TBy By;
    } cases[] = {
        {"the list filled, the editor's fill", byFilling},
        {"the list shown, the form's showing", byShowing},
        {"the list filled, the list's change as its first line is chosen", byFirstLine},
        {"the list shown again, the list's change as its first line is chosen", byShownAgain},
        {"a line wider than the window drawn, the form's resizing", byWideLine},
        {"Enter in the list, the form's hiding", byListEnter},
        {"Enter in the editor, the form's hiding", byEditorEnter},
        {"the editor hidden, the form's hiding", byHidingTheEditor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!form) MakeEditorForm();
        TFormFreer freer(form);
        const TNotifyEvent frees(&freer, &TFormFreer::Change);
        if (c.By == byShownAgain) {
            ShowList(u"var alpha, beta: Integer;");
            F()->ListBox()->SetItemIndex(1);
            F()->Hide();
            F()->ListBox()->OnChange = frees;
            F()->Show();
        } else if (c.By == byFilling || c.By == byShowing || c.By == byFirstLine) {
            if (c.By == byFilling) ed->OnFilliSense = TOnFilliSense(&freer, &TFormFreer::Fill);
            else if (c.By == byShowing) F()->OnShow = frees;
            else F()->ListBox()->OnChange = frees;
            SetScript(u"var alpha, beta: Integer;");
            ed->DoCodeCompletion();
        } else {
            if (c.By == byWideLine) F()->OnResize = frees;
            ShowList(u"var alpha, beta, " + String(size_t(150), u'w') + u": Integer;");
            if (c.By != byWideLine) F()->OnHide = frees;
            if (c.By == byWideLine) F()->ListBox()->Repaint();
            else if (c.By == byListEnter) SendMessage(F()->ListBox()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
            else if (c.By == byEditorEnter) SendMessage(ed->Handle(), WM_KEYDOWN, VK_RETURN, 0);
            else ed->SetVisible(false);
        }
        ProcessWindowMessages();
        EXPECT_EQ(form, nullptr);
    }
}

namespace {
// Frees the editor's completion form alone: the editor lives on.
struct TComplFormFreer : TObject {
    TQxSynEdit* Editor = nullptr;
    void Free() { delete Editor->CodeCompletionForm(); }
    void Change(TObject*) { Free(); }
    void Fill(TQxCodeComplForm*) { Free(); }
};
} // namespace

// The completion list asked for, and a handler on the way frees the completion form but not the editor: the
// host's fill, or the list's change as its first line is chosen.
TEST_F(CodeComplForm, TheCompletionFormFreedAloneAsTheListIsFilledEndsIt) {
    for (bool byFill : {false, true}) {
        SCOPED_TRACE(byFill ? "the host's fill" : "the list's change");
        if (!ed->CodeCompletionForm()) {
            delete form;
            MakeEditorForm();
        }
        TComplFormFreer h;
        h.Editor = ed;
        if (byFill) ed->OnFilliSense = TOnFilliSense(&h, &TComplFormFreer::Fill);
        else F()->ListBox()->OnChange = TNotifyEvent(&h, &TComplFormFreer::Change);
        SetScript(u"var alpha, beta: Integer;");
        ed->DoCodeCompletion();
        EXPECT_EQ(ed->CodeCompletionForm(), nullptr);
    }
}

// The parameters' hint asked for (Ctrl+Shift+Space in a call) and the host's fill frees the editor.
TEST_F(CodeComplForm, AParamHintsFillThatFreesTheEditorEndsThere) {
    SetScript(u"procedure Foo(a, b: Integer);\nbegin\nend;\nbegin\n");
    Type(u"  Foo(1, ");
    TFormFreer freer(form);
    ed->OnFilliSense = TOnFilliSense(&freer, &TFormFreer::Fill);
    // the key's down only: the editor is gone before its up
    SetKeyboardShiftState((1u << ssCtrl) | (1u << ssShift));
    SendMessage(ed->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(form, nullptr);
    ResetQxLastParamHint();
}

// The list shown and a line moved to with the arrow keys in the editor; the list's change frees the form.
TEST_F(CodeComplForm, AnArrowKeyWhoseListChangeFreesTheEditorEndsThere) {
    for (Word k : {Word(VK_DOWN), Word(VK_NEXT), Word(VK_UP), Word(VK_PRIOR)}) {
        SCOPED_TRACE(k);
        if (!form) MakeEditorForm();
        ShowList(u"var alpha, beta, gamma: Integer;");
        F()->ListBox()->SetItemIndex(1);
        TFormFreer freer(form);
        F()->ListBox()->OnChange = TNotifyEvent(&freer, &TFormFreer::Change);
        SendMessage(ed->Handle(), WM_KEYDOWN, k, 0);
        ProcessWindowMessages();
        EXPECT_EQ(form, nullptr);
    }
}
