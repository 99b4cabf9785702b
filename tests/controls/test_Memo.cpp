// The memo: the platform's lines, wrapping, keys and scrolling, and the library's memo bound to a text and a
// BLOB field of a memory dataset (loading on demand, protected text, Ctrl+A, guarded clipboard work), and its
// frame under a custom style.
#include <functional>

#include "DataControlsFixture.h"
#include "StyledControls.h"
#include "controls/uQCLMemo.h"
#include "controls/uQxMemo.h"
#include "platform/rtl/Clipbrd.h"
#include "FocusRoads.h"
#include "FreeingAtFiring.h"

namespace {

// Drives memos with window messages and checks the shown text, the dataset's state and the field's
// value against each other. SetUp fills a two-record dataset, links it to a data source and shows
// a form; a test then places a memo, focuses it and sends characters or keys. The dataset, source
// and form are shared with the helpers, and the form owns the placed memos, so a test may leave
// them to TearDown. The base class is a parameter, so the same data serves the plain and the
// styled fixture.
template <class Base> class MemoFixtureOf : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // The columns must stand before Open. Name is a plain text field, Note and Amount are
        // BLOBs, so a test picks the memo's way of loading by the field name alone.
        ds.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}, {u"Note", ftMemo}, {u"Amount", ftMemo}};
        ds.Open();
        ds.AppendRecord({1, u"Ada", u"first line\r\nsecond line", u"hidden text"});
        ds.AppendRecord({2, u"Bob", u"other", u"x"});
        // Appending leaves the dataset on the last record; the tests count on starting at Ada,
        // with Bob one Next away.
        ds.First();
        source.SetDataSet(&ds);
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
        InitializeQCLMemo();
    }
    // Undoes SetUp backwards: the form goes first and takes its memos along while the source and
    // dataset they are bound to still exist.
    void TearDown() override {
        FinalizeQCLMemo();
        delete Form;
        source.SetDataSet(nullptr);
        ds.Close();
        Base::TearDown();
    }
    // Places a memo owned by the form; an empty field name leaves it unbound, so its text is
    // whatever the test sets.
    TQCLMemo* PlaceMemo(const String& AField, bool AAutoDisplay = true) {
        auto* m = new TQCLMemo(Form);
        m->SetParent(Form);
        m->SetBounds(10, 10, 200, 120);
        // Set before the binding, so that the first showing of the field already follows it: text
        // or caption.
        m->SetAutoDisplay(AAutoDisplay);
        if (!AField.empty()) {
            m->SetDataSource(&source);
            m->SetDataField(AField);
        }
        return m;
    }
    // Sends characters to whichever window has the focus, so the memo must be focused first. No
    // key-down goes along: Enter is sent as character 13, Delete needs Key.
    static void Type(const String& text) {
        for (Char ch : text) SendMessage(GetFocus(), WM_CHAR, ch, 0);
    }
    // The key message carries no shift state, so it is put into the keyboard state around the send
    // and cleared again. The control is not touched after the send, because a handler may have
    // freed it by then.
    static void Key(TWinControl* c, Word key, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(c->Handle(), WM_KEYDOWN, key, 0);
        SetKeyboardShiftState(0);
    }
    TProtectedDataSet ds;
    TDataSource source;
    TForm* Form = nullptr;
};

using Memo = MemoFixtureOf<ControlsFixture>;
using StyledMemo = MemoFixtureOf<StyledFixture>;

// Collects, in order, the characters that get as far as OnKeyPress; a character swallowed earlier
// is missing from Keys.
struct TKeyLog : TObject {
    String Keys;
    void Press(TObject*, Char& key) { Keys += key; }
};

// Makes the library's paste fail in its after-paste step and counts the failures reported, so a
// test can see what is put back.
class TFailingPasteMemo : public TQCLMemo {
public:
    using TQCLMemo::TQCLMemo;
    Integer Failed = 0;

protected:
    void DoAfterPaste() override { throw Exception(u"no room"); }
    void DoEditActionFailed() override { ++Failed; }
};

} // namespace

TEST_F(Memo, LinesAreAViewOfTheTextWithCRLFBreaks) {
    TMemo m(Form);
    m.SetParent(Form);
    m.Lines()->Add(u"one");
    m.Lines()->Add(u"two");
    EXPECT_EQ(m.Text(), u"one\r\ntwo\r\n");
    EXPECT_EQ(m.Lines()->Count(), 2);
    m.Lines()->Insert(1, u"middle");
    m.Lines()->SetStrings(0, u"first");
    m.Lines()->Delete(2);
    EXPECT_EQ(m.Text(), u"first\r\nmiddle\r\n");
    // A lone line feed and a lone carriage return both count as a break and are stored as CRLF.
    // The last line had no break and gets none.
    m.Lines()->SetText(u"a\nb\rc");
    EXPECT_EQ(m.Text(), u"a\r\nb\r\nc");
    EXPECT_EQ(m.Lines()->Strings(2), u"c");
    // Three lines have the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_THROW(m.Lines()->Strings(3), Exception);
}

// The lines a memo shows after each change are those of its text laid out anew, whichever way it changed: a key
// mends only the lines around it.
TEST_F(Memo, TheShownLinesAfterEveryChangeAreThoseOfTheTextLaidOutAnew) {
    // Both memos get the same bounds below, since their wrapping can be compared only at equal
    // width.
    TMemo m(Form), fresh(Form);
    for (TMemo* each : {&m, &fresh}) {
        each->SetParent(Form);
        each->SetBounds(0, 0, 120, 200);
    }
    m.SetFocus();
    const auto type = [&](const String& keys) {
        for (Char c : keys) SendMessage(m.Handle(), WM_CHAR, c, 0);
    };
    // One change to the memo, with a name for the failure trace. The steps build on each other:
    // each starts from the text the one before left, so their order and the caret positions in
    // them belong together.
    struct Step {
        const char* What;
        std::function<void()> Do;
    };
    const Step steps[] = {
        {"typing", [&] { type(u"alpha beta gamma delta epsilon zeta eta theta"); }},
        {"a break in the middle", [&] {
             // Position 11 lies behind "alpha beta " (6 + 5 characters), so the break goes in
             // front of "gamma".
             m.SetSelStart(11);
             type(u"\r");
         }},
        {"a long word at the start", [&] {
             m.SetSelStart(0);
             type(u"Supercalifragilistic ");
         }},
        {"backspace over the break", [&] {
             // The long word and its space added 21 characters, the text before the break has 11
             // and the break 2: 34 is the start of "gamma". The first backspace takes the whole
             // break, the second the space before it.
             m.SetSelStart(34);
             type(u"\b\b");
         }},
        {"delete", [&] {
             m.SetSelStart(3);
             Key(&m, VK_DELETE);
             Key(&m, VK_DELETE);
         }},
        {"a selection replaced", [&] {
             // Replaces 35 characters by one, so several shown lines collapse at once.
             m.Perform(EM_SETSEL, 5, 40);
             type(u"x");
         }},
        {"a paste", [&] {
             // A paste with a break of its own, which changes the number of lines even where
             // nothing wraps.
             Clipboard()->SetAsText(u"one two\r\nthree four five six seven");
             m.SetSelStart(2);
             m.PasteFromClipboard();
         }},
        {"undo", [&] { m.Undo(); }},
        {"undo again", [&] { m.Undo(); }},
        {"a text from outside", [&] { m.SetText(u"iiii iiii iiii iiii iiii iiii iiii iiii"); }},
        {"typing after it", [&] {
             m.SetSelStart(5);
             type(u"WWWW ");
         }},
        {"the lines' own writer", [&] { m.Lines()->Add(u"added line"); }},
        {"typing at the end", [&] {
             m.SetSelStart(Integer(m.Text().size()));
             type(u" and more words");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        // The second memo gets the whole text at once, so its lines owe nothing to the earlier
        // steps and serve as the expected result.
        fresh.SetText(m.Text());
        const auto& shown = m.ShownLines();
        const auto& expected = fresh.ShownLines();
        // Asserted, not just expected, because the loop below indexes both lists by the size of
        // the first.
        ASSERT_EQ(shown.size(), expected.size()) << ToUtf8(m.Text());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].Start, expected[i].Start) << i;
            EXPECT_EQ(shown[i].Length, expected[i].Length) << i;
            EXPECT_EQ(shown[i].Next, expected[i].Next) << i;
        }
        // The position behind the last character is included, as the caret can stand there too.
        for (Integer pos = 0; pos <= Integer(m.Text().size()); ++pos) EXPECT_EQ(m.LineOfChar(pos), fresh.LineOfChar(pos)) << pos;
    }
}

// An OnChange that frees the memo (a change that closes its form) ends the undo, cut, clear or paste that fired
// it, in the platform's memo and in the library's.
TEST_F(Memo, AMemoFreedByItsOnChangeInUndoCutClearOrPasteIsLeftAlone) {
    // Undo is asked for by both of its messages, the general one and the edit control's own.
    for (const Cardinal msg : {Cardinal(WM_UNDO), Cardinal(EM_UNDO), Cardinal(WM_CUT), Cardinal(WM_CLEAR), Cardinal(WM_PASTE)}) {
        for (const bool library : {false, true}) {
            SCOPED_TRACE(std::to_string(msg) + (library ? " library" : ""));
            TCustomMemo* m = library ? static_cast<TCustomMemo*>(new TQCLMemo(Form)) : new TMemo(Form);
            m->SetParent(Form);
            m->SetBounds(10, 10, 200, 120);
            m->SetFocus();
            // Typing gives undo something to take back. The text becomes "ab", a two-character
            // break and "cd", six characters in all.
            for (Char c : String(u"ab\rcd")) SendMessage(m->Handle(), WM_CHAR, c, 0);
            // Characters 1 to 3 are selected, "b" and the whole break, so that cut and clear have
            // something to remove and fire a change.
            m->Perform(EM_SETSEL, 1, 4);
            Clipboard()->SetAsText(u"pasted");
            TFreeingAtFiring<TCustomMemo> freer(&m, 1);
            // Attached after the typing, so that the change events of the typed characters do not
            // free the memo before the message under test.
            m->OnChange = freer.Handler<TNotifyEvent>();
            SendMessage(m->Handle(), msg, 0, 0);
            EXPECT_EQ(m, nullptr);
            // Does nothing when the handler has freed the memo and cleared the pointer; otherwise
            // it clears the form for the next round.
            delete m;
        }
    }
}

// The record moves under a bound memo, which shows the next record's text, a BLOB loaded in full or the mask of a
// field its protection hides: the memo's OnChange of that text may free it (a change that closes its form).
// Nothing of the memo is touched afterwards.
TEST_F(Memo, ABoundMemoFreedByItsOnChangeAsTheRecordMovesIsLeftAlone) {
    const struct {
        const char* Name;
        const char16_t* Field;
        bool Hidden;
    } kCases[] = {
        {"a text field", u"Name", false},
        {"a BLOB shown in full", u"Note", false},
        {"a text field its protection hides", u"Name", true},
        {"a BLOB its protection hides", u"Note", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Each round starts with Amount alone hidden, as the round before may have added its own
        // field.
        ds.Hidden = {u"Amount"};
        ds.First();
        TQCLMemo* m = PlaceMemo(c.Field);
        ASSERT_TRUE(m->MemoLoaded());
        // Hidden only after the memo has loaded the real text, so the move to the next record is
        // what brings the mask and with it the change event.
        if (c.Hidden) ds.Hidden.insert(c.Field);
        TFreeingAtFiring<TQCLMemo> freer(&m, 1);
        m->OnChange = freer.Handler<TNotifyEvent>();
        ds.Next();
        EXPECT_EQ(m, nullptr) << "the move fired OnChange " << freer.Fired << " times";
        delete m;
    }
    // Gives the dataset back the protection the rounds started from.
    ds.Hidden = {u"Amount"};
}

TEST_F(Memo, WordWrapBreaksAtSpacesWithinTheWidthAndTheCaretMovesByShownLines) {
    TMemo m(Form);
    m.SetParent(Form);
    m.SetBounds(0, 0, 90, 200);
    m.SetText(u"alpha beta gamma delta epsilon");
    // Ninety pixels are too narrow for the five words, and the text holds no break, so each
    // further line comes from wrapping alone.
    const auto& wrapped = m.ShownLines();
    ASSERT_GT(wrapped.size(), 2u);
    // A space at a wrap stays at the end of the upper line; no shown line begins with one.
    for (const TMemoLine& l : wrapped) EXPECT_NE(m.Text()[size_t(l.Start)], u' ');
    m.SetWordWrap(false);
    EXPECT_EQ(m.ShownLines().size(), 1u);
    EXPECT_EQ(m.Perform(EM_GETLINECOUNT, 0, 0), 1);

    m.SetWordWrap(true);
    m.SetText(u"ab\r\ncdef\r\ngh");
    m.SetFocus();
    m.SelectAll();
    // Ctrl+Home also drops the selection made just before, so the moves below start from a plain
    // caret at 0.
    Key(&m, VK_HOME, 1u << ssCtrl);
    Key(&m, VK_DOWN);
    // The caret position is column, then line, both from 0.
    EXPECT_EQ(m.CaretPosition(), TPoint(0, 1));
    Key(&m, VK_END);
    // "ab" and its break take 0 to 3 and "cdef" 4 to 7, so the end of that line is 8, in front of
    // its break.
    EXPECT_EQ(m.CaretPos(), 8);
    Key(&m, VK_RIGHT); // over the line break at once
    EXPECT_EQ(m.CaretPosition(), TPoint(0, 2));
    // At column 0 one backspace removes both characters of the break, so no half of it stays in
    // the text.
    SendMessage(m.Handle(), WM_CHAR, u'\b', 0);
    EXPECT_EQ(m.Text(), u"ab\r\ncdefgh");
    SendMessage(m.Handle(), WM_CHAR, 13, 0);
    EXPECT_EQ(m.Text(), u"ab\r\ncdef\r\ngh");
    // From the start of "gh" up to the start of "cdef": the selection takes in the break between
    // them.
    Key(&m, VK_UP, 1u << ssShift);
    EXPECT_EQ(m.SelText(), u"cdef\r\n");
}

TEST_F(Memo, PastedLinesStayAndTheCaretLineScrollsIntoView) {
    TMemo m(Form);
    m.SetParent(Form);
    m.SetScrollBars(ssVertical);
    // Room for about three lines, so the six pasted below cannot all be seen.
    m.SetBounds(0, 0, 150, 3 * m.LineHeight() + 4);
    m.SetFocus();
    Clipboard()->SetAsText(u"1\n2\n3\n4\n5\n6");
    m.PasteFromClipboard();
    EXPECT_EQ(m.Text(), u"1\r\n2\r\n3\r\n4\r\n5\r\n6");
    EXPECT_EQ(m.CaretPosition().Y, 5);
    EXPECT_GE(m.TopLine(), 5 - m.VisibleLineCount() + 1);
    SCROLLINFO si;
    // The mask has to be set before the call, as it tells which values to fill in.
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m.Handle(), SB_VERT, si));
    EXPECT_EQ(si.nPos, m.TopLine());
    SendMessage(m.Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(m.TopLine(), 0);
    // Without WantReturns Enter is no line break.
    m.SetWantReturns(false);
    const String before = m.Text();
    SendMessage(m.Handle(), WM_CHAR, 13, 0);
    EXPECT_EQ(m.Text(), before);
}

TEST_F(Memo, ABoundTextFieldIsShownEditedAndWrittenBackOnExit) {
    TQCLMemo* m = PlaceMemo(u"Name");
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    // Somewhere for the focus to go; leaving the memo is what writes its text to the field.
    other->SetBounds(10, 200, 80, 20);
    EXPECT_EQ(m->Text(), u"Ada");
    EXPECT_TRUE(m->MemoLoaded());
    m->SetFocus();
    m->SelectAll();
    Type(u"Eve");
    EXPECT_EQ(ds.State(), dsEdit);
    other->SetFocus();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Eve");
    // The move leaves the edited record behind, and the memo must follow to the next one.
    ds.Next();
    EXPECT_EQ(m->Text(), u"Bob");
}

// A memo whose exit is refused by the field (every road out) keeps the focus and still counts itself focused:
// no OnExit, the record stays in edit with the typed text, and a later exit writes it.
TEST_F(Memo, AnExitRefusedByTheFieldKeepsTheMemoFocusedByEveryRoadOut) {
    TQCLMemo* m = PlaceMemo(u"Name");
    // Refuses the value "bad" in the field's validation and counts the exits, so a refused exit
    // can be told from a finished one.
    struct TRefuser : TObject {
        Integer Exits = 0;
        void Check(TField* AField) {
            if (AField->AsString() == u"bad") throw Exception(u"refused");
        }
        void Exit(TObject*) { ++Exits; }
    } refuser;
    ds.FieldByName(u"Name")->OnValidate = TFieldNotifyEvent(&refuser, &TRefuser::Check);
    m->OnExit = TNotifyEvent(&refuser, &TRefuser::Exit);
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 200, 80, 20);
    // A second form, owned by the first, for the ways out that leave the whole window and not just
    // the memo.
    auto* second = new TForm(Form);
    auto* elsewhere = new TEdit(second);
    elsewhere->SetParent(second);
    TFocusRoads focus(other, [&] { SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0); }, second, elsewhere);
    // The exits expected so far: unchanged after a refusal, one more after each exit that
    // succeeds.
    Integer exits = 0;
    for (const auto& road : focus.Roads()) {
        SCOPED_TRACE(road.Name);
        // The road before may have left the other form in front, so this one is brought back
        // before the memo is focused.
        Form->Show();
        m->SetFocus();
        m->SelectAll();
        Type(u"bad");
        ASSERT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(focus.ErrorOf(road.Leave), u"refused");
        EXPECT_TRUE(m->Focused());
        EXPECT_TRUE(m->MemoFocused());
        EXPECT_FALSE(m->ReadOnly());
        EXPECT_EQ(refuser.Exits, exits);
        EXPECT_EQ(ds.State(), dsEdit);
        m->SelectAll();
        Type(u"good");
        // The same road again, now with a value the field accepts.
        road.Leave();
        EXPECT_EQ(GetFocus(), road.To->Handle());
        EXPECT_FALSE(m->MemoFocused());
        EXPECT_EQ(refuser.Exits, ++exits);
        EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"good");
        // Drops the accepted text, so that the next road starts from a record in browse state.
        ds.Cancel();
        second->Hide();
    }
    // The handler's object is local to this test while the dataset lives on to TearDown.
    ds.FieldByName(u"Name")->OnValidate = TFieldNotifyEvent();
}

// Delete in a bound memo of a browsed record puts the record into edit first, then deletes: the record change
// of the start of editing does not bring the deleted character back.
TEST_F(Memo, DeleteInABrowsedRecordDeletesAndEditsTheRecord) {
    // A caret or selection and the text expected after Delete. In "Ada", a caret at 0 gives "da"
    // and one character selected at 1 gives "Aa"; six characters of the note take away "first ".
    struct Case {
        const char16_t* Field;
        Integer SelStart, SelLength;
        const char16_t* Text;
    } cases[] = {{u"Name", 0, 0, u"da"}, {u"Name", 1, 1, u"Aa"}, {u"Note", 0, 6, u"line\r\nsecond line"}};
    for (const Case& c : cases) {
        TQCLMemo* m = PlaceMemo(c.Field);
        Integer keyEvents = 0;
        struct TKeys : TObject {
            Integer* Count;
            void KeyDown(TObject*, Word&, TShiftState) { ++*Count; }
        } keys;
        keys.Count = &keyEvents;
        m->OnKeyDown = TKeyboardEvent(&keys, &TKeys::KeyDown);
        m->SetFocus();
        ASSERT_EQ(ds.State(), dsBrowse);
        m->SetSelStart(c.SelStart);
        m->SetSelLength(c.SelLength);
        Key(m, VK_DELETE);
        EXPECT_EQ(m->Text(), String(c.Text)) << ToUtf8(c.Field);
        EXPECT_EQ(ds.State(), dsEdit);
        // One key press is one event: the detour through the start of editing must not send the
        // key through the handler twice.
        EXPECT_EQ(keyEvents, 1);
        // Returns the record to browse with its old text, which the next case asserts before its
        // own Delete.
        ds.Cancel();
        delete m;
    }
}

TEST_F(Memo, ABlobWithoutAutoDisplayShowsItsLabelIgnoresKeysAndLoadsOnEnter) {
    TQCLMemo* m = PlaceMemo(u"Note", false);
    EXPECT_EQ(m->Text(), u"(Note)");
    EXPECT_FALSE(m->MemoLoaded());
    m->SetFocus();
    Type(u"xy");
    EXPECT_EQ(m->Text(), u"(Note)");
    EXPECT_EQ(ds.State(), dsBrowse);
    // Enter is used up by the loading: the text below equals the field, with no extra break in it.
    SendMessage(m->Handle(), WM_CHAR, 13, 0);
    EXPECT_TRUE(m->MemoLoaded());
    EXPECT_EQ(m->Text(), u"first line\r\nsecond line");
    EXPECT_EQ(m->Lines()->Count(), 2);
    // Loaded, typing edits the record.
    Key(m, VK_END, 1u << ssCtrl);
    Type(u"!");
    EXPECT_EQ(ds.State(), dsEdit);
    // Post takes the memo's text along although the focus has not left it.
    ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Note")->AsString(), u"first line\r\nsecond line!");
    // A record change unloads it again; a double click loads.
    ds.Next();
    EXPECT_EQ(m->Text(), u"(Note)");
    SendMessage(m->Handle(), WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(m->Text(), u"other");
    // AutoDisplay switched on loads at once.
    ds.First();
    m->SetAutoDisplay(true);
    EXPECT_EQ(m->Text(), u"first line\r\nsecond line!");
}

TEST_F(Memo, AProtectedFieldShowsTheMaskAndIsNotLoaded) {
    TQCLMemo* full = PlaceMemo(u"Amount");
    // Protection comes before the choice of caption or text: without AutoDisplay the mask stands
    // where "(Note)" would.
    TQCLMemo* label = PlaceMemo(u"Amount", false);
    EXPECT_EQ(full->Text(), u"*****");
    EXPECT_EQ(full->Lines()->Count(), 1);
    EXPECT_EQ(label->Text(), u"*****");
    EXPECT_FALSE(full->MemoLoaded());
    // Nothing typed or pasted over the mask (or a caption) reaches the field.
    Clipboard()->SetAsText(u"overwritten");
    for (TQCLMemo* m : {full, label}) {
        // Moving the focus also makes the memo before it exit, so its write-back is tried too.
        m->SetFocus();
        Type(u"ab");
        m->PasteFromClipboard();
        m->PasteFromClipboard();
        EXPECT_EQ(m->Text(), u"*****");
    }
    TQCLMemo* note = PlaceMemo(u"Note", false);
    note->SetFocus();
    note->PasteFromClipboard();
    note->PasteFromClipboard();
    EXPECT_EQ(note->Text(), u"(Note)");
    full->SetFocus();
    // If anything did start an edit, posting it brings out a wrongly written value before the
    // fields are compared.
    if (ds.State() == dsEdit) ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsString(), u"hidden text");
    EXPECT_EQ(ds.FieldByName(u"Note")->AsString(), u"first line\r\nsecond line");
}

// Delete, typing and leaving over a caption or the mask, as a person does it: the shown text stays, the memo stays
// not loaded and the field keeps its value.
TEST_F(Memo, DeleteAndTypingOverACaptionOrTheMaskNeverReachTheField) {
    struct Case {
        const char16_t* Field;
        bool AutoDisplay;
        const char16_t* Shown;
    } cases[] = {{u"Name", true, u"*****"}, {u"Amount", true, u"*****"}, {u"Amount", false, u"*****"},
                 {u"Note", false, u"(Note)"}};
    // Amount is hidden from the start; with Name added, a plain text field is tried under the mask
    // as well as a BLOB.
    ds.Hidden.insert(u"Name");
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 200, 80, 20);
    for (const Case& c : cases) {
        // Read from the field, since the memo shows only the caption or mask.
        const String before = ds.FieldByName(c.Field)->AsString();
        TQCLMemo* m = PlaceMemo(c.Field, c.AutoDisplay);
        ASSERT_EQ(m->Text(), String(c.Shown)) << ToUtf8(c.Field);
        m->SetFocus();
        // The caret goes to the front, where Delete would have a character to remove.
        Key(m, VK_HOME, 1u << ssCtrl);
        Key(m, VK_DELETE);
        EXPECT_EQ(m->Text(), String(c.Shown)) << ToUtf8(c.Field);
        EXPECT_FALSE(m->MemoLoaded()) << ToUtf8(c.Field);
        Type(u"xy");
        Key(m, VK_DELETE);
        EXPECT_EQ(m->Text(), String(c.Shown)) << ToUtf8(c.Field);
        // Leaving is the moment a memo writes back, so the shown caption or mask must not be taken
        // for a value here.
        other->SetFocus();
        if (ds.State() == dsEdit) ds.Post();
        EXPECT_EQ(ds.FieldByName(c.Field)->AsString(), before) << ToUtf8(c.Field);
        delete m;
    }
}

TEST_F(Memo, CtrlASelectsAllAndEscapeNeverReachesTheKeyPressEvent) {
    TQCLMemo* m = PlaceMemo(String());
    m->SetText(u"some text\r\nmore");
    m->SetFocus();
    Key(m, VK_HOME, 1u << ssCtrl);
    // With Shift held too it is another key combination and selects nothing.
    Key(m, u'A', (1u << ssCtrl) | (1u << ssShift));
    EXPECT_EQ(m->SelLength(), 0);
    Key(m, u'A', 1u << ssCtrl);
    EXPECT_EQ(m->SelText(), m->Text());

    TKeyLog log;
    m->OnKeyPress = TKeyPressEvent(&log, &TKeyLog::Press);
    SendMessage(m->Handle(), WM_CHAR, 27, 0);
    SendMessage(m->Handle(), WM_CHAR, u'z', 0);
    EXPECT_EQ(log.Keys, u"z");
    // The "z" replaced the text Ctrl+A had selected, which also shows that Escape left text and
    // selection alone.
    EXPECT_EQ(m->Text(), u"z");
}

TEST_F(Memo, GuardedClipboardWorkDropsOnReadOnlyAndRestoresAfterAFailure) {
    Clipboard()->SetAsText(u"pasted\nlines");
    TQCLMemo* ro = PlaceMemo(String());
    ro->SetText(u"kept");
    ro->SetReadOnly(true);
    ro->SelectAll();
    ro->PasteFromClipboard();
    ro->CutToClipboard();
    ro->Undo();
    EXPECT_EQ(ro->Text(), u"kept");

    // Bound, so that the failing paste has a record behind it. The error must not get out of
    // PasteFromClipboard: it is counted, and text and selection come back.
    auto* failing = new TFailingPasteMemo(Form);
    failing->SetParent(Form);
    failing->SetDataSource(&source);
    failing->SetDataField(u"Note");
    failing->SetFocus();
    failing->SelectAll();
    failing->PasteFromClipboard();
    EXPECT_EQ(failing->Failed, 1);
    EXPECT_EQ(failing->Text(), u"first line\r\nsecond line");
    // The selection made before the paste is restored as well: all 23 characters.
    EXPECT_EQ(failing->SelLength(), Integer(failing->Text().size()));

    // A bound paste puts the record into edit first.
    ds.Cancel();
    TQCLMemo* m = PlaceMemo(u"Note");
    m->SetFocus();
    m->SelectAll();
    m->PasteFromClipboard();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(m->Text(), u"pasted\r\nlines");
}

TEST_F(StyledMemo, TheFrameTakesTheNamedColourAndAMemoWithoutBorderHasNone) {
    // Two colours unlike each other and unlike the usual background, so one pixel tells which
    // frame was painted.
    Styles->Colors[u"zcl_EditFrameUnfocused"] = 0x000000FF;
    Styles->Colors[u"zcl_EditFocusFrame"] = 0x0000FF00;
    TQCLMemo* m = PlaceMemo(u"Name");
    m->SetText(u"framed");
    std::unique_ptr<TBitmap> pic = ControlPicture(m);
    // The middle of the top edge, one pixel in, lies on the frame and away from its corners.
    EXPECT_EQ(PixelOf(pic.get(), m->Width() / 2, 1), TColor(0x000000FF));
    m->SetFocus();
    // A picture is a copy of one moment, so it is taken again after each change of focus or
    // border.
    pic = ControlPicture(m);
    EXPECT_EQ(PixelOf(pic.get(), m->Width() / 2, 1), TColor(0x0000FF00));
    m->SetBorderStyle(bsNone);
    pic = ControlPicture(m);
    EXPECT_NE(PixelOf(pic.get(), m->Width() / 2, 1), TColor(0x0000FF00));
    EXPECT_NE(PixelOf(pic.get(), m->Width() / 2, 1), TColor(0x000000FF));
}

namespace {
// Dark pixels in an area of a picture: text shows there.
Integer InkOf(TBitmap* APic, const TRect& AArea) {
    Integer n = 0;
    for (Integer y = AArea.Top; y < AArea.Bottom; ++y)
        for (Integer x = AArea.Left; x < AArea.Right; ++x) {
            const TColor c = PixelOf(APic, x, y);
            // The three channels together must stay under 384, half of the largest sum 765: black
            // text counts, a white background does not.
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128) ++n;
        }
    return n;
}
} // namespace

// A picture of the form (its controls painted as copies) shows an unbound memo's own text.
TEST_F(Memo, ItsTextShowsPlainAndReadOnly) {
    TQCLMemo* m = PlaceMemo(u"");
    m->SetText(u"- first error\r\n- second error");
    std::unique_ptr<TBitmap> pic = ControlPicture(m);
    // The area leaves out the outer edges and a strip on the right, so that a frame or scroll bar
    // is not taken for text; more than 20 pixels rules out a stray dot.
    EXPECT_GT(InkOf(pic.get(), TRect(4, 4, m->Width() - 20, 40)), 20);
    m->SetReadOnly(true);
    // Read-only may take another way of painting, so the text is looked for again.
    pic = ControlPicture(m);
    EXPECT_GT(InkOf(pic.get(), TRect(4, 4, m->Width() - 20, 40)), 20);
}

TEST_F(StyledMemo, ItsTextShowsPlainAndReadOnly) {
    TQCLMemo* m = PlaceMemo(u"");
    m->SetText(u"- first error\r\n- second error");
    std::unique_ptr<TBitmap> pic = ControlPicture(m);
    EXPECT_GT(InkOf(pic.get(), TRect(4, 4, m->Width() - 20, 40)), 20);
    m->SetReadOnly(true);
    pic = ControlPicture(m);
    EXPECT_GT(InkOf(pic.get(), TRect(4, 4, m->Width() - 20, 40)), 20);
}

// A bound memo's picture is a copy of its field's text.
TEST_F(Memo, APictureOfABoundMemoShowsItsField) {
    TQCLMemo* m = PlaceMemo(u"Note");
    std::unique_ptr<TBitmap> pic = ControlPicture(m);
    EXPECT_GT(InkOf(pic.get(), TRect(4, 4, m->Width() - 20, 40)), 20);
}

TEST(MemoHooks, TheFrameworkMemoUnitRegistersTheMemoHookForItsClassCounted) {
    // Runs without a fixture, since a fixture that had set up a memo unit could blur the count
    // that starts from nothing here.
    ASSERT_EQ(TCustomStyleEngine::RegisteredHooks(&TQxMemo::StaticClassInfo()), nullptr);
    InitializeQxMemo();
    InitializeQxMemo();
    const auto* hooks = TCustomStyleEngine::RegisteredHooks(&TQxMemo::StaticClassInfo());
    ASSERT_NE(hooks, nullptr);
    ASSERT_EQ(hooks->size(), 1u);
    FinalizeQxMemo();
    // The first of two releases leaves the hook in place; the second takes it away.
    EXPECT_NE(TCustomStyleEngine::RegisteredHooks(&TQxMemo::StaticClassInfo()), nullptr);
    FinalizeQxMemo();
    // Asked for anew, because the list found earlier may be gone with the last hook.
    hooks = TCustomStyleEngine::RegisteredHooks(&TQxMemo::StaticClassInfo());
    EXPECT_TRUE(hooks == nullptr || hooks->empty());
}

// A bound memo whose dataset's BeforeEdit frees it (a handler that removes its own memo) as Delete or Shift+Insert
// starts the edit: the key goes no further into the freed memo.
TEST_F(Memo, ABoundMemoFreedByItsDataAsAKeyStartsTheEditTakesItNoFurther) {
    const struct {
        const char* Name;
        Word Key;
        TShiftState Shift;
    } kCases[] = {{"Delete", VK_DELETE, 0}, {"Shift+Insert", VK_INSERT, 1u << ssShift}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        TQCLMemo* m = PlaceMemo(u"Note");
        m->SetFocus();
        // Only a loaded memo lets the key through to the start of the edit, so this has to hold
        // for the round to mean anything.
        ASSERT_TRUE(m->MemoLoaded());
        TFreeingAtFiring<TQCLMemo> freer(&m, 1);
        ds.BeforeEdit = freer.Handler<TDataSetNotifyEvent>();
        Key(m, c.Key, c.Shift);
        // The handler belongs to this round's local object and must be off the dataset before that
        // goes.
        ds.BeforeEdit = TDataSetNotifyEvent();
        EXPECT_EQ(m, nullptr) << "BeforeEdit fired " << freer.Fired << " times";
        // BeforeEdit runs ahead of the change of state, so the edit may open even though the memo
        // is gone; the next round needs a browsed record.
        if (ds.State() != dsBrowse) ds.Cancel();
        delete m;
    }
}
