// The script editor: completion from the script's own symbols and the standard unit, the timer after ".",
// choosing a name in place of the word, parameter hints, incremental search, bracket highlight, undo, and the
// picture of the editor with its completion list open.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>

using namespace std::literals;

#include "ScriptEditorFixture.h"
#include "composite/uQxLabel.h"
#include "controls/uQxEdit.h"
#include "controls/uQxListBox.h"
#include "controls/uQxPanel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Imaging.h"
#include "platform/vcl/SizeConstraints.h"

namespace {
using ScriptEditor = ScriptEditorFixture;
constexpr TShiftState kCtrl = 1u << ssCtrl;

const char16_t* const cScript =
    u"type\r\n"
    u"  TBase = class\r\n"
    u"    procedure Reset;\r\n"
    u"  end;\r\n"
    u"  TFoo = class(TBase)\r\n"
    u"    function Count(AFrom: Integer; ATo: Integer): Integer;\r\n"
    u"  end;\r\n"
    u"var\r\n"
    u"  abacus: Integer;\r\n"
    u"  x: TFoo;\r\n"
    u"\r\n"
    u"procedure Foo(a: Integer; b: string; c: Boolean);\r\n"
    u"var\r\n"
    u"  inner: Integer;\r\n"
    u"begin\r\n"
    u"end;\r\n"
    u"\r\n"
    u"begin\r\n";
} // namespace

TEST_F(ScriptEditor, CtrlSpaceListsTheScriptsOwnSymbolsAndTheStandardUnit) {
    SetScript(cScript);
    Type(u"  ab");
    EXPECT_FALSE(ed->CompletionShowing()); // no timer without CodeCompletion
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    EXPECT_EQ(ed->LineText(), u"  ab"); // Ctrl+Space typed no blank
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(Listed(u"abacus"));
    EXPECT_FALSE(Listed(u"inner")); // a local of another routine
    // The list follows the typing; the window never took the focus.
    EXPECT_EQ(GetFocus(), ed->Handle());
    Type(u"a");
    EXPECT_TRUE(Listed(u"abacus"));
    Key(VK_RETURN, 0, 13);
    EXPECT_FALSE(ed->CompletionShowing());
    EXPECT_EQ(ed->LineText(), u"  abacus");
    // The standard unit: IntToStr chosen inside IntT|oXyz replaces the whole word.
    Type(u" := IntToXyz");
    ed->SetCaretXY(BufferCoord(Integer(u"  abacus := IntT"sv.size()) + 1, ed->CaretY()));
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    ASSERT_TRUE(Listed(u"IntToStr"));
    EXPECT_FALSE(Listed(u"abacus"));
    auto names = ListNames();
    const auto it = std::find(names.begin(), names.end(), u"IntToStr");
    ed->CodeCompletionForm()->ListBox()->SetItemIndex(Integer(it - names.begin()));
    Key(VK_RETURN, 0, 13);
    EXPECT_EQ(ed->LineText(), u"  abacus := IntToStr");
    EXPECT_EQ(ed->CaretX(), Integer(u"  abacus := IntToStr"sv.size()) + 1);
}

TEST_F(ScriptEditor, APeriodOpensTheMembersOfTheVariablesClassAfterTheDelay) {
    ed->SetCodeCompletion(true);
    SetScript(cScript);
    Type(u"  x.");
    EXPECT_FALSE(ed->CompletionShowing());
    Advance(499);
    EXPECT_FALSE(ed->CompletionShowing());
    Advance(2);
    ASSERT_TRUE(ed->CompletionShowing());
    EXPECT_EQ(ed->CompletionParent(), u"x");
    const auto names = ListNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], u"Count"); // the class's own member before the ancestor's
    EXPECT_TRUE(Listed(u"Reset"));
    // Keys while the list is open: Up on the first item closes it; Esc closes and is no text.
    Key(VK_UP);
    EXPECT_FALSE(ed->CompletionShowing());
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    Key(VK_DOWN);
    EXPECT_EQ(ed->CodeCompletionForm()->ListBox()->ItemIndex(), 1);
    Key(VK_ESCAPE, 0, 27);
    EXPECT_FALSE(ed->CompletionShowing());
    EXPECT_EQ(ed->LineText(), u"  x.");
    // A digit before the caret closes the list.
    CtrlSpace();
    Type(u"1");
    EXPECT_FALSE(ed->CompletionShowing());
    // A click in the editor closes it too.
    Key(VK_BACK, 0, 8);
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    SendMessage(ed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((10 << 16) | 60));
    SendMessage(ed->Handle(), WM_LBUTTONUP, 0, LPARAM((10 << 16) | 60));
    EXPECT_FALSE(ed->CompletionShowing());
}

// A click in the open list chooses a line without taking the focus from the editor (no OnExit: the bound
// editor would write and reload its field), and a double click inserts it with the typing going on there.
TEST_F(ScriptEditor, ClicksInTheListLeaveTheFocusInTheEditor) {
    struct TCounts {
        int Exits = 0, Enters = 0;
        void Exit(TObject*) { ++Exits; }
        void Enter(TObject*) { ++Enters; }
    } counts;
    ed->OnExit = TNotifyEvent(&counts, &TCounts::Exit);
    ed->OnEnter = TNotifyEvent(&counts, &TCounts::Enter);
    SetScript(u"var\r\n  abacus: Integer;\r\n  abbey: Integer;\r\nbegin\r\n");
    Type(u"ab");
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    TQxListBox* list = ed->CodeCompletionForm()->ListBox();
    ASSERT_GE(list->Items()->Count(), 2);
    const Integer second = ed->CodeCompletionForm()->EntityAt(1) ? 1 : 0;
    const String name = ed->CodeCompletionForm()->EntityAt(second)->NameEnt();
    const LPARAM at = LPARAM(((list->ItemHeight() * second + 2) << 16) | 5);
    SendMessage(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(list->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(list->ItemIndex(), second);
    EXPECT_EQ(GetFocus(), ed->Handle());
    SendMessage(list->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessage(list->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(ed->CompletionShowing());
    EXPECT_EQ(ed->LineText(), name);
    EXPECT_EQ(GetFocus(), ed->Handle());
    SendMessage(GetFocus(), WM_CHAR, u';', 0);
    EXPECT_EQ(ed->LineText(), name + u";");
    EXPECT_EQ(counts.Exits, 0);
    EXPECT_EQ(counts.Enters, 0);
}

// The delay runs out after the user went to another control: no list opens, and the focus is not taken back
// (the next keys typed for that control went into the script).
TEST_F(ScriptEditor, TheDelayEndingAfterTheFocusLeftOpensNothing) {
    auto* other = new TQxEdit(form);
    other->SetParent(form);
    other->SetBounds(8, 320, 200, 24);
    ed->SetCodeCompletion(true);
    SetScript(cScript);
    Type(u"  ab");
    other->SetFocus();
    Advance(ed->ISenceDelay() + 1);
    EXPECT_FALSE(ed->CompletionShowing());
    EXPECT_EQ(GetFocus(), other->Handle());
    SendMessage(GetFocus(), WM_CHAR, u'Q', 0);
    EXPECT_EQ(ed->LineText(), u"  ab");
    EXPECT_EQ(other->Text(), u"Q");
    // back in the editor the delay opens the list again
    ed->SetFocus();
    Type(u"a");
    Advance(ed->ISenceDelay() + 1);
    EXPECT_TRUE(ed->CompletionShowing());
}

TEST_F(ScriptEditor, WithCompletionOffNothingOpensButSearchWorks) {
    ed->SetCompletionEnabled(false);
    ed->SetCodeCompletion(true);
    SetScript(u"var abacus: Integer;\r\nbegin\r\n");
    Type(u"ab.");
    Advance(1000);
    CtrlSpace();
    EXPECT_FALSE(ed->CompletionShowing());
    EXPECT_EQ(ed->ISenceTimer(), nullptr);
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(ed->LineText(), u"ab."); // the space of Ctrl+Space is still swallowed
    Type(u"Foo(");
    Key(VK_SPACE, kCtrl | (1u << ssShift));
    EXPECT_FALSE(ed->ParamProposal()->Active());
    ed->SetCaretXY(BufferCoord(1, 1));
    Key('E', kCtrl);
    Type(u"aba");
    EXPECT_EQ(ed->SelText(), u"aba");
}

TEST_F(ScriptEditor, ParameterHintsMarkTheParameterUnderTheCaret) {
    SetScript(cScript);
    Type(u"  Foo(1, ");
    Key(VK_SPACE, kCtrl | (1u << ssShift));
    TQxSynCompletionProposal* prop = ed->ParamProposal();
    ASSERT_TRUE(prop->Active());
    ASSERT_EQ(prop->ItemList()->Count(), 1);
    EXPECT_EQ(prop->ItemList()->Strings(0), u"(a:Integer; b:string; c:Boolean)");
    EXPECT_EQ(prop->Form()->CurrentIndex, 1);
    EXPECT_EQ(QxLastParamHintName(), u"FOO");
    Type(u"'s', ");
    EXPECT_EQ(prop->Form()->CurrentIndex, 2);
    // A nested call is skipped: the hint names Foo, not IntToStr.
    Key(VK_ESCAPE, 0, 27);
    Key(VK_END, kCtrl);
    Type(u"\n  Foo(IntToStr(3), ");
    Key(VK_SPACE, kCtrl | (1u << ssShift));
    ASSERT_TRUE(prop->Active());
    EXPECT_EQ(QxLastParamHintName(), u"FOO");
    EXPECT_EQ(prop->Form()->CurrentIndex, 1);
    // The standard unit's routines have hints too, after the trigger's delay.
    Key(VK_ESCAPE, 0, 27);
    Type(u"\n  IntToStr(");
    EXPECT_FALSE(prop->Active());
    Advance(prop->TimerInterval() + 1);
    ASSERT_TRUE(prop->Active());
    EXPECT_EQ(QxLastParamHintName(), u"INTTOSTR");
    EXPECT_FALSE(prop->ItemList()->Strings(0).empty());
}

// The remembered hint is one per process: the same routine on the same line of a second editor still fills that
// editor's own tree, or its hint would stay empty.
TEST_F(ScriptEditor, ASecondEditorHintsTheSameCallOnTheSameLine) {
    auto* second = new TQxSynEdit(form);
    second->SetParent(form);
    second->SetBounds(8, 312, 600, 90);
    second->SetCompletionEnabled(true);
    second->OnFilliSense = ed->OnFilliSense; // the host parses the same script
    SetScript(cScript);
    second->Lines()->Assign(ed->Lines());
    second->SetCaretXY(ed->CaretXY());
    Type(u"  Foo(1, ");
    Key(VK_SPACE, kCtrl | (1u << ssShift));
    ASSERT_EQ(ed->ParamProposal()->ItemList()->Count(), 1);
    Key(VK_ESCAPE, 0, 27);
    EXPECT_EQ(fills, 1);
    second->SetFocus();
    for (Char c : String(u"  Foo(1, ")) SendMessage(second->Handle(), WM_CHAR, c, 0);
    SetKeyboardShiftState(kCtrl | (1u << ssShift));
    SendMessage(second->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessage(second->Handle(), WM_KEYUP, VK_SPACE, 0);
    SetKeyboardShiftState(0);
    EXPECT_EQ(second->CaretY(), ed->CaretY());
    EXPECT_EQ(fills, 2);
    ASSERT_EQ(second->ParamProposal()->ItemList()->Count(), 1);
    EXPECT_EQ(second->ParamProposal()->ItemList()->Strings(0), u"(a:Integer; b:string; c:Boolean)");
    delete second;
}

TEST_F(ScriptEditor, IncrementalSearchKeepsTheLongestTextFound) {
    ed->SetText(u"one ab two\r\nthree abc ABd\r\n");
    ed->SetCaretXY(BufferCoord(1, 1));
    Key('E', kCtrl);
    ASSERT_TRUE(ed->IncrementalSearching());
    ASSERT_EQ(ed->SearchPanel()->Parent(), form);
    EXPECT_EQ(ed->SearchPanel()->Height(), 27);
    EXPECT_EQ(ed->SearchPanel()->lblFind->Caption(), u"Vyhľadať:");
    Type(u"ab");
    EXPECT_EQ(ed->SelText(), u"ab");
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(5, 1));
    Type(u"x"); // no "abx": the text stays "ab" and so does the selection
    EXPECT_EQ(ed->SearchText(), u"ab");
    EXPECT_EQ(ed->SearchPanel()->edSearchEdit->Text(), u"ab");
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(5, 1));
    Type(u"c");
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(7, 2));
    Key(VK_BACK, 0, 8);
    EXPECT_EQ(ed->SearchText(), u"ab");
    Key(0x72); // F3: the next one, case-insensitive
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(11, 2));
    EXPECT_EQ(ed->Text(), u"one ab two\r\nthree abc ABd"); // nothing typed into the text
    Key(VK_ESCAPE, 0, 27);
    EXPECT_FALSE(ed->IncrementalSearching());
    EXPECT_EQ(ed->SearchPanel()->Parent(), nullptr);
    EXPECT_EQ(ed->SearchPanel()->Height(), 0);
    // Ctrl+F3 goes on with the remembered text and shows the panel again.
    ed->SetCaretXY(BufferCoord(1, 1));
    Key(0x72, kCtrl);
    EXPECT_TRUE(ed->IncrementalSearching());
    EXPECT_EQ(ed->SearchPanel()->Parent(), form);
    EXPECT_EQ(ed->BlockBegin(), BufferCoord(5, 1));
    Key(VK_LEFT);
    EXPECT_FALSE(ed->IncrementalSearching());
}

// The panel stands on the editor's parent; an editor moved elsewhere while searching outlives the old parent
// and with it the panel, and the next search has a panel again.
TEST_F(ScriptEditor, SearchingGoesOnWhenThePanelWentWithAFormerParent) {
    auto* site = new TQxPanel(form);
    site->SetParent(form);
    site->SetBounds(0, 0, 620, 400);
    ed->SetParent(site);
    ed->SetText(u"one ab two\r\n");
    ed->SetCaretXY(BufferCoord(1, 1));
    ed->SetFocus();
    Key('E', kCtrl);
    ASSERT_EQ(ed->SearchPanel()->Parent(), site);
    ed->SetParent(form);
    delete site;
    EXPECT_EQ(ed->SearchPanel(), nullptr);
    Key(VK_ESCAPE, 0, 27);
    Key('E', kCtrl);
    EXPECT_TRUE(ed->IncrementalSearching());
    ASSERT_NE(ed->SearchPanel(), nullptr);
    EXPECT_EQ(ed->SearchPanel()->Parent(), form);
    Type(u"ab");
    EXPECT_EQ(ed->SearchText(), u"ab");
    EXPECT_EQ(ed->SelText(), u"ab");
    EXPECT_EQ(ed->SearchPanel()->edSearchEdit->Text(), u"ab");
    Key(VK_ESCAPE, 0, 27);
    EXPECT_FALSE(ed->IncrementalSearching());
}

TEST_F(ScriptEditor, CtrlSpaceDuringASearchSwallowsOnlyItsOwnCharacter) {
    ed->SetText(u"one two");
    ed->SetCaretXY(BufferCoord(1, 1));
    Key('E', kCtrl);
    ASSERT_TRUE(ed->IncrementalSearching());
    Key(VK_SPACE, kCtrl, u' ');
    Key(VK_LEFT); // ends the search without a character
    ASSERT_FALSE(ed->IncrementalSearching());
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"x");
    EXPECT_EQ(ed->Text(), u"xone two");
}

namespace {
// Frees the fixture's editor from its status change, as a user's handler may.
struct TFreesOnStatus : TObject {
    TQxSynEdit** Editor = nullptr;
    void Status(TObject*, TSynStatusChanges) {
        TQxSynEdit* e = *Editor;
        *Editor = nullptr;
        delete e;
    }
};
} // namespace

// A name chosen from the list or a text searched for, whose status handler frees the editor as the caret or the
// selection moves: what ran it stops there.
TEST_F(ScriptEditor, AChoiceOrSearchWhoseStatusHandlerFreesTheEditorStopsThere) {
    const struct {
        const char* name;
        std::function<void()> prepare;
        Word key;
        Char ch;
    } cases[] = {
        {"a name chosen from the list with Enter",
         [this] {
             SetScript(u"var\r\n  abacus: Integer;\r\nbegin\r\n");
             Type(u"  ab");
             CtrlSpace();
             ASSERT_TRUE(ed->CompletionShowing());
         },
         VK_RETURN, 13},
        {"a character typed into an incremental search",
         [this] {
             ed->SetText(u"one ab two\r\nthree abc ABd\r\n");
             ed->SetCaretXY(BufferCoord(1, 1));
             Key('E', kCtrl);
             ASSERT_TRUE(ed->IncrementalSearching());
         },
         'A', u'a'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!ed) {
            // the one before freed the fixture's editor; searching needs no completion
            ed = new TQxSynEdit(form);
            ed->SetParent(form);
            ed->SetBounds(8, 8, 600, 300);
            ed->SetHighlighter(hl);
            ed->SetFocus();
        }
        c.prepare();
        TFreesOnStatus h;
        h.Editor = &ed;
        ed->OnStatusChange = TStatusChangeEvent(&h, &TFreesOnStatus::Status);
        const HWND w = ed->Handle();
        SendMessage(w, WM_KEYDOWN, c.key, 0);
        if (ed) SendMessage(w, WM_CHAR, c.ch, 0);
        if (ed) SendMessage(w, WM_KEYUP, c.key, 0);
        EXPECT_EQ(ed, nullptr);
    }
}

TEST_F(ScriptEditor, TypingUndoAndRedo) {
    Type(u"begin\n  x := 1;\nend;");
    EXPECT_EQ(ed->Text(), u"begin\r\n  x := 1;\r\n  end;"); // the new line keeps the indent
    Key('Z', kCtrl); // the typed word
    EXPECT_EQ(ed->Text(), u"begin\r\n  x := 1;\r\n  ");
    Key('Z', kCtrl); // the break
    EXPECT_EQ(ed->Text(), u"begin\r\n  x := 1;");
    Key('Z', kCtrl);
    EXPECT_EQ(ed->Text(), u"begin\r\n");
    Key('Z', kCtrl | (1u << ssShift));
    EXPECT_EQ(ed->Text(), u"begin\r\n  x := 1;");
}

TEST_F(ScriptEditor, BracketsAreHighlightedOutsideStrings) {
    ed->SetText(u"  Foo(IntToStr(3), ')');");
    auto bracketPixels = [&] {
        auto pic = ControlPicture(ed);
        Integer n = 0;
        const TColor bg = TColor(GetSysColor(Integer(clActiveCaption & 0xFF)));
        for (Integer y = 0; y < pic->Height(); ++y)
            for (Integer x = 0; x < pic->Width(); ++x) n += pic->Canvas()->Pixel(x, y) == bg;
        return n;
    };
    ed->SetCaretXY(BufferCoord(6, 1)); // before "("
    const Integer both = bracketPixels();
    EXPECT_GT(both, 0);
    ed->SetCaretXY(BufferCoord(21, 1)); // inside the string, after "("... no: on ")" of the string
    EXPECT_EQ(bracketPixels(), 0);
    ed->SetCaretXY(BufferCoord(3, 1));
    EXPECT_EQ(bracketPixels(), 0);
    ed->SetBracketHighlight(false);
    ed->SetCaretXY(BufferCoord(6, 1));
    EXPECT_EQ(bracketPixels(), 0);
}

TEST_F(ScriptEditor, PictureWithTheCompletionListOpen) {
    ed->Gutter()->SetShowLineNumbers(true);
    SetScript(cScript);
    Type(u"  x.Co");
    CtrlSpace();
    ASSERT_TRUE(ed->CompletionShowing());
    TQxCodeComplForm* f = ed->CodeCompletionForm();
    // The list is drawn in the editor's window picture where the form stands over it.
    TBitmap shot;
    shot.SetSize(form->Width(), form->Height() + 40);
    FillRectColor(shot.Canvas()->Handle(), TRect(0, 0, shot.Width(), shot.Height()), clWhite);
    form->PaintTo(shot.Canvas()->Handle(), 0, 0);
    auto list = ControlPicture(f);
    const TPoint at = form->ScreenToClient(TPoint(f->Left(), f->Top()));
    BitBlt(shot.Canvas()->Handle(), at.X, at.Y, list->Width(), list->Height(), list->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (const char* dir = std::getenv("KB_PICTURES")) shot.SaveToPNGFile(FromUtf8(dir) + u"/script_editor.png");
    // The typed part of the name is red.
    bool red = false;
    for (Integer y = 0; y < list->Height(); ++y)
        for (Integer x = 0; x < list->Width(); ++x) red = red || list->Canvas()->Pixel(x, y) == clRed;
    EXPECT_TRUE(red);
    EXPECT_GE(f->RequiredWidth(), 100);
    EXPECT_LE(f->Width(), 1000);
}

namespace {
// Handlers that a form file would bind by name.
struct TDragHandlers {
    std::vector<std::string> Heard;
    void StartDrag(TObject*, TDragObject*&) { Heard.push_back("OnStartDrag"); }
    void DragOver(TObject*, TObject*, Integer, Integer, TDragState, bool& accept) {
        Heard.push_back("OnDragOver");
        accept = true;
    }
    void DragDrop(TObject*, TObject*, Integer, Integer) { Heard.push_back("OnDragDrop"); }
    void EndDrag(TObject*, TObject* target, Integer, Integer) { Heard.push_back(target ? "OnEndDrag" : "OnEndDrag nil"); }
    void Entered(TObject*) { Heard.push_back("OnEnter"); }
    void Moved(TObject*, TShiftState, Integer x, Integer y) { Heard.push_back("OnMouseMove " + std::to_string(x) + "," + std::to_string(y)); }
};
template <class E> TMethod MethodOf(E AEvent) {
    TMethod m;
    m.Data = AEvent.Data();
    m.Event = AEvent;
    return m;
}
} // namespace

TEST_F(ScriptEditor, TheDragEventsArePublishedAndFireWhenBoundByName) {
    for (const char16_t* name : {u"OnDragDrop", u"OnDragOver", u"OnEndDock", u"OnStartDock", u"OnEndDrag",
                                 u"OnStartDrag", u"OnEnter", u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp",
                                 u"OnMouseDown", u"OnMouseUp", u"OnMouseMove", u"OnLoadData"})
        EXPECT_NE(GetPropInfo(ed, name), nullptr) << ToUtf8(name);
    TDragHandlers h;
    SetMethodProp(ed, FindPropInfo(ed, u"OnStartDrag"), MethodOf(TStartDragEvent(&h, &TDragHandlers::StartDrag)));
    SetMethodProp(ed, FindPropInfo(ed, u"OnDragOver"), MethodOf(TDragOverEvent(&h, &TDragHandlers::DragOver)));
    SetMethodProp(ed, FindPropInfo(ed, u"OnDragDrop"), MethodOf(TDragDropEvent(&h, &TDragHandlers::DragDrop)));
    SetMethodProp(ed, FindPropInfo(ed, u"OnEndDrag"), MethodOf(TEndDragEvent(&h, &TDragHandlers::EndDrag)));
    // a handler of another kind is refused
    EXPECT_THROW(SetMethodProp(ed, FindPropInfo(ed, u"OnDragDrop"), MethodOf(TNotifyEvent(&h, &TDragHandlers::Entered))),
                 EPropertyConvertError);
    SetMethodProp(ed, FindPropInfo(ed, u"OnEndDock"), MethodOf(TEndDragEvent(&h, &TDragHandlers::EndDrag)));
    EXPECT_EQ(GetMethodProp(ed, FindPropInfo(ed, u"OnEndDock")).Data, &h);

    // the editor dragged onto itself
    const TPoint from = ed->ClientToScreen(TPoint(100, 30)), to = ed->ClientToScreen(TPoint(200, 60));
    SetCursorPos(from.X, from.Y);
    ed->BeginDrag(false);
    SendMessage(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((to.Y << 16) | to.X));
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, LPARAM((to.Y << 16) | to.X));
    EXPECT_EQ(h.Heard, (std::vector<std::string>{"OnStartDrag", "OnDragOver", "OnDragOver", "OnDragOver", "OnDragDrop",
                                                 "OnEndDrag"}));
    // and taken off again by name
    SetMethodProp(ed, FindPropInfo(ed, u"OnDragOver"), TMethod());
    h.Heard.clear();
    SetCursorPos(from.X, from.Y);
    ed->BeginDrag(true);
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, LPARAM((to.Y << 16) | to.X));
    EXPECT_EQ(h.Heard, (std::vector<std::string>{"OnStartDrag", "OnEndDrag nil"}));
    // the mouse moving over the editor, heard by a handler bound by name
    h.Heard.clear();
    SetMethodProp(ed, FindPropInfo(ed, u"OnMouseMove"), MethodOf(TMouseMoveEvent(&h, &TDragHandlers::Moved)));
    SendMessage(ed->Handle(), WM_MOUSEMOVE, 0, LPARAM((30 << 16) | 40));
    EXPECT_EQ(h.Heard, (std::vector<std::string>{"OnMouseMove 40,30"}));
}

namespace {
// A script editor read from a form file's text (and its text made from a written one).
std::unique_ptr<TQxSynEdit> ReadEditor(const String& AText) {
    TMemoryStream stream;
    ObjectTextToBinary(AText, &stream);
    stream.SetPosition(0);
    auto editor = std::make_unique<TQxSynEdit>();
    ReadComponentFromStream(&stream, editor.get());
    return editor;
}
std::unique_ptr<TQxSynEdit> WrittenAndReadAgain(TQxSynEdit* AEditor) {
    TMemoryStream stream;
    WriteComponentToStream(&stream, AEditor);
    stream.SetPosition(0);
    auto editor = std::make_unique<TQxSynEdit>();
    ReadComponentFromStream(&stream, editor.get());
    return editor;
}
struct TDropHeard {
    std::vector<String> heard;
    void Dropped(TObject*, Integer X, Integer Y, TStrings* files) {
        heard.push_back(IntToStr(X) + u"," + IntToStr(Y));
        for (Integer i = 0; i < files->Count(); ++i) heard.push_back(files->Strings(i));
    }
    void Mark(TObject*, TSynEditMark*&) {}
    void Help(TObject*, const String&) {}
    void Cursor(TObject*, const TBufferCoord&, Integer&) {}
};
} // namespace

TEST_F(ScriptEditor, TheFramesHintsAndLimitsAreReadFromAFormFileAndWrittenBack) {
    auto read = ReadEditor(u"object Ed: TQxSynEdit\n  Left = 4\n  Top = 4\n  Width = 50\n  Height = 80\n"
                           u"  Constraints.MinWidth = 100\n  Constraints.MaxHeight = 60\n  Ctl3D = False\n"
                           u"  ParentCtl3D = False\n  ParentShowHint = False\n  ShowHint = True\n"
                           u"  Options = [eoAutoIndent, eoDropFiles]\n  BookMarkOptions.EnableKeys = False\n"
                           u"  BookMarkOptions.Xoffset = 20\n  InsertCaret = ctHalfBlock\n"
                           u"  SelectedColor.Background = clRed\n  ActiveLineColor = clInfoBk\n"
                           u"  RightEdgeColor = clGray\n  Gutter.Color = clWindow\nend\n");
    EXPECT_EQ(read->Width(), 100);
    EXPECT_EQ(read->Height(), 60);
    read->SetWidth(20);
    EXPECT_EQ(read->Width(), 100) << "the limits hold after reading";
    EXPECT_FALSE(read->Ctl3D());
    EXPECT_FALSE(read->ParentCtl3D());
    EXPECT_TRUE(read->ShowHint());
    EXPECT_FALSE(read->ParentShowHint());
    EXPECT_TRUE(read->Options().Contains(eoDropFiles));
    auto again = WrittenAndReadAgain(read.get());
    EXPECT_EQ(again->Constraints()->MinWidth(), 100);
    EXPECT_EQ(again->Constraints()->MaxHeight(), 60);
    EXPECT_FALSE(again->Ctl3D());
    EXPECT_FALSE(again->ParentCtl3D());
    EXPECT_TRUE(again->ShowHint());
    EXPECT_FALSE(again->ParentShowHint());
    EXPECT_TRUE(again->Options().Contains(eoDropFiles));
    EXPECT_FALSE(again->BookMarkOptions()->EnableKeys());
    EXPECT_EQ(again->BookMarkOptions()->Xoffset(), 20);
    EXPECT_EQ(again->InsertCaret(), ctHalfBlock);
    EXPECT_EQ(again->OverwriteCaret(), ctBlock);
    EXPECT_EQ(again->SelectedColor()->Background(), clRed);
    EXPECT_EQ(again->ActiveLineColor(), clInfoBk);
    EXPECT_EQ(again->RightEdgeColor(), clGray);
    EXPECT_EQ(again->Gutter()->Color(), clWindow);
    // at their defaults the parent's values are used and nothing of them is stored
    TQxSynEdit plain;
    for (const char16_t* name : {u"Ctl3D", u"ParentCtl3D", u"ParentShowHint", u"ShowHint"})
        EXPECT_FALSE(IsStoredProp(&plain, FindPropInfo(&plain, name)) && !IsDefaultPropValue(&plain, FindPropInfo(&plain, name)))
            << ToUtf8(name);
    // the events are published and bound by name
    TDropHeard h;
    SetMethodProp(&plain, FindPropInfo(&plain, u"OnPlaceBookmark"), MethodOf(TPlaceMarkEvent(&h, &TDropHeard::Mark)));
    SetMethodProp(&plain, FindPropInfo(&plain, u"OnClearBookmark"), MethodOf(TPlaceMarkEvent(&h, &TDropHeard::Mark)));
    SetMethodProp(&plain, FindPropInfo(&plain, u"OnContextHelp"), MethodOf(TContextHelpEvent(&h, &TDropHeard::Help)));
    SetMethodProp(&plain, FindPropInfo(&plain, u"OnMouseCursor"), MethodOf(TMouseCursorEvent(&h, &TDropHeard::Cursor)));
    SetMethodProp(&plain, FindPropInfo(&plain, u"OnDropFiles"), MethodOf(TDropFilesEvent(&h, &TDropHeard::Dropped)));
    EXPECT_TRUE(plain.OnPlaceBookmark && plain.OnClearBookmark && plain.OnContextHelp && plain.OnMouseCursor &&
                plain.OnDropFiles);
    for (const char16_t* name : {u"OnGutterPaint", u"OnClick", u"OnDblClick", u"BookMarkOptions"})
        EXPECT_NE(GetPropInfo(&plain, name), nullptr) << ToUtf8(name);
}

TEST_F(ScriptEditor, TheFrameAndHintsFollowTheParentUntilSetHere) {
    auto* panel = new TQxPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 320, 300, 90);
    panel->SetCtl3D(false);
    panel->SetShowHint(true);
    auto* child = new TQxSynEdit(form);
    child->SetParent(panel);
    child->SetBounds(4, 4, 200, 60);
    EXPECT_FALSE(child->Ctl3D());
    EXPECT_TRUE(child->ShowHint());
    // a flat frame is one line, not the sunken edge
    EXPECT_TRUE(GetWindowLong(child->Handle(), GWL_STYLE) & WS_BORDER);
    EXPECT_FALSE(GetWindowLong(child->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLong(ed->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    panel->SetShowHint(false);
    EXPECT_FALSE(child->ShowHint());
    // set on the editor itself, its own value holds
    child->SetShowHint(true);
    EXPECT_FALSE(child->ParentShowHint());
    panel->SetShowHint(false);
    EXPECT_TRUE(child->ShowHint());
    child->SetCtl3D(true);
    EXPECT_FALSE(child->ParentCtl3D());
    EXPECT_TRUE(GetWindowLong(child->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    child->SetParentShowHint(true);
    EXPECT_FALSE(child->ShowHint());
}

TEST_F(ScriptEditor, FilesDroppedFromAnotherProgramReachOnDropFiles) {
    TDropHeard h;
    SetMethodProp(ed, FindPropInfo(ed, u"OnDropFiles"), MethodOf(TDropFilesEvent(&h, &TDropHeard::Dropped)));
    const std::vector<String> files{u"/home/účtovník/výpis 1.sta", u"/tmp/b.pas"};
    // without the option the editor takes no drops, and nothing else on the form does
    EXPECT_FALSE(DropFilesAt(ed->ClientToScreen(TPoint(50, 40)), files));
    ed->SetOptions(ed->Options() + TSynEditorOptions{eoDropFiles});
    EXPECT_TRUE(DropFilesAt(ed->ClientToScreen(TPoint(50, 40)), files));
    EXPECT_TRUE(h.heard.empty()) << "posted, heard in the loop";
    ProcessWindowMessages();
    EXPECT_EQ(h.heard, (std::vector<String>{u"50,40", files[0], files[1]}));
    EXPECT_FALSE(DropFilesAt(form->ClientToScreen(TPoint(620, 400)), files)) << "beside the editor";
    // a drop the editor was told about but has no handler for is read and let go
    h.heard.clear();
    ed->OnDropFiles = TDropFilesEvent();
    EXPECT_TRUE(DropFilesAt(ed->ClientToScreen(TPoint(10, 10)), files));
    ProcessWindowMessages();
    EXPECT_TRUE(h.heard.empty());
    // switched off again
    ed->SetOptions(ed->Options() - TSynEditorOptions{eoDropFiles});
    EXPECT_FALSE(DropFilesAt(ed->ClientToScreen(TPoint(50, 40)), files));
}
