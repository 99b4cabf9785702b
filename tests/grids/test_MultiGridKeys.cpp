// The multi-grid's keys, mouse and editing: the in-place editor over the editor cell, typing written back into
// the record, Tab between cells and out of the grid, appending and cancelling records by the arrows, the lookup
// check of typed keys, F2, and a click moving the record.
#include "FreeingExit.h"
#include "PreviewedChars.h"
#include "MultiGridGridFixture.h"

#include <functional>

#include "grids/uQxMultiGridEditor.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include "FocusRoads.h"
#include "db/LaterFiring.h"

namespace multigrid_test {
namespace {

class MultiGridKeys : public MultiGrid {
protected:
    void SetUp() override {
        MultiGrid::SetUp();
        id = AddColumn(u"ID", 60);
        name = AddColumn(u"Name", 120);
        grid->HandleNeeded();
        grid->SetFocus();
    }
    void KeyToGrid(Word AKey, TShiftState AShift = 0) {
        SetKeyboardShiftState(AShift);
        SendMessage(grid->Handle(), WM_KEYDOWN, AKey, 0);
        SetKeyboardShiftState(0);
    }
    void KeyToEditor(Word AKey, TShiftState AShift = 0) {
        SetKeyboardShiftState(AShift);
        SendMessage(grid->InplaceEdit()->Handle(), WM_KEYDOWN, AKey, 0);
        SetKeyboardShiftState(0);
    }
    void TypeToEditor(const String& AText) {
        for (Char c : AText) SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, c, 0);
    }
    void WithoutAppend() {
        auto o = grid->Options();
        o.Exclude(TQxMultiGrid::goAllowAppend);
        grid->SetOptions(o);
    }
    Integer Id() { return ds->FieldByName(u"ID")->AsInteger(); }
    // A lookup column over the names, whose one entry names the first record's, and its values' handler that
    // refuses at one firing.
    struct TRefuser : TObject {
        int At = 1, Firings = 0;
        void Refuse(TQxMultiGridLookupColumn*) {
            if (++Firings == At) throw Exception(u"refused");
        }
    };
    TQxMultiGridLookupColumn* AddLookup(TRefuser& ARefuser) {
        auto* look = new TQxMultiGridLookupColumn(grid);
        look->SetName(u"colLook");
        look->SetFieldName(u"Name");
        look->SetOrder(3);
        look->SetWidth(90);
        look->Values()->Add(u"Alpha=Name1");
        grid->AddColumn(look);
        look->OnGetValues = TQxMultiGridLookupColumnEvent(&ARefuser, &TRefuser::Refuse);
        return look;
    }
    TQxMultiGridCustomColumn* id = nullptr;
    TQxMultiGridCustomColumn* name = nullptr;
};

// The window system takes the focus from the grid, whose OnExit frees it (a choice that closes its part of the
// form): the grid's kill-focus touches nothing of it afterwards.
TEST_F(MultiGridKeys, AGridFreedByItsOnExitIsLeftAlone) {
    TFreeingExit<TQxMultiGrid> freer(&grid);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 100, 23);
    grid->SetFocus();
    ASSERT_TRUE(grid->Focused());
    grid->OnExit = TNotifyEvent(&freer, &decltype(freer)::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(grid, nullptr);
    EXPECT_TRUE(edit->Focused());
}

// The same with the focus in the grid's editor: the editor's kill-focus touches nothing of it afterwards.
TEST_F(MultiGridKeys, AGridFreedByItsOnExitFromItsEditorIsLeftAlone) {
    TFreeingExit<TQxMultiGrid> freer(&grid);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 100, 23);
    grid->SetFocus();
    grid->SetEditMode(true);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    grid->InplaceEdit()->SetFocus();
    ASSERT_TRUE(grid->InplaceEdit()->Focused());
    grid->OnExit = TNotifyEvent(&freer, &decltype(freer)::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(grid, nullptr);
    EXPECT_TRUE(edit->Focused());
}

TEST_F(MultiGridKeys, TypedTextIsWrittenIntoTheRecord) {
    grid->SetEditMode(true);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_EQ(grid->SelectedColumn(), id);
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"1");
    KeyToEditor(VK_TAB);
    EXPECT_EQ(grid->SelectedColumn(), name);
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"Name1");
    grid->InplaceEdit()->SelectAll();
    TypeToEditor(u"Zuzana");
    KeyToEditor(VK_RETURN);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Zuzana");
}

// The editor hands the focus to the grid itself when it goes, and stays hidden: hiding it first let the form
// take the focus, and the grid's taking it back showed the editor again with the focus in it.
TEST_F(MultiGridKeys, TheEditorGoingLeavesTheFocusInTheGrid) {
    grid->SetEditMode(true);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    grid->InplaceEdit()->SetFocus();
    ASSERT_EQ(GetFocus(), grid->InplaceEdit()->Handle());
    ASSERT_TRUE(grid->InplaceEdit()->Hide());
    EXPECT_EQ(GetFocus(), grid->Handle());
    EXPECT_FALSE(IsWindowVisible(grid->InplaceEdit()->Handle()));
}

TEST_F(MultiGridKeys, LeavingFromTheEditorByAnyRoadWritesCancelsOrRefusesWithTheFocusBack) {
    WithoutAppend();
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goCancelOnExit);
    grid->SetOptions(o);
    struct TRefuser : TObject {
        void Check(TField* AField) {
            if (AField->AsString() == u"bad") throw Exception(u"refused");
        }
    } refuser;
    ds->FieldByName(u"Name")->OnValidate = TFieldNotifyEvent(&refuser, &TRefuser::Check);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 302, 80, 16);
    auto* second = new TForm(form);
    auto* elsewhere = new TEdit(second);
    elsewhere->SetParent(second);
    TFocusRoads focus(other, [&] { KeyToEditor(VK_TAB); }, second, elsewhere);
    const auto errorOf = [&](const std::function<void()>& ALeave) { return focus.ErrorOf(ALeave); };
    const auto& roads = focus.Roads();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        // the name column of the last record: Tab goes out of the grid from there
        const auto inName = [&] {
            form->Show();
            grid->SetFocus();
            grid->SetEditMode(true);
            grid->SetSelectedColumn(name);
            grid->UpdateEdit();
            ASSERT_EQ(GetFocus(), grid->InplaceEdit()->Handle());
        };
        ds->Last();
        inName();
        grid->InplaceEdit()->SelectAll();
        TypeToEditor(u"Zuzana");
        road.Leave();
        EXPECT_EQ(GetFocus(), road.To->Handle());
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Zuzana");
        ds->Cancel();
        // an untouched new record is cancelled
        ds->Append();
        inName();
        road.Leave();
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->RecordCount(), 60);
        // a refused value raises and the grid keeps the focus
        ds->Last();
        inName();
        grid->InplaceEdit()->SelectAll();
        TypeToEditor(u"bad");
        EXPECT_EQ(errorOf(road.Leave), u"refused");
        EXPECT_TRUE(grid->Focused() || GetFocus() == grid->InplaceEdit()->Handle());
        EXPECT_TRUE(form->ActiveControl() == grid || form->ActiveControl() == grid->InplaceEdit());
        EXPECT_NE(ds->State(), dsBrowse);
        ds->Cancel();
        second->Hide();
    }
    ds->FieldByName(u"Name")->OnValidate = TFieldNotifyEvent();
}

TEST_F(MultiGridKeys, TabMovesBetweenCellsAndLeavesTheGridAtItsEnds) {
    WithoutAppend();
    grid->SetEditMode(true);
    EXPECT_TRUE(grid->TabLeavesGrid(1u << ssShift)) << "Shift+Tab in the first cell of the first record";
    EXPECT_FALSE(grid->TabLeavesGrid(0));
    ds->Last();
    grid->SetSelectedColumn(name);
    EXPECT_TRUE(grid->TabLeavesGrid(0)) << "the last editable cell of the last record";
    grid->SetSelectedColumn(id);
    EXPECT_FALSE(grid->TabLeavesGrid(0));
    // Tab in the last cell of a record goes on to the first cell of the next one
    ds->First();
    grid->SetSelectedColumn(name);
    grid->SelectNextCell(true);
    EXPECT_EQ(Id(), 2);
}

TEST_F(MultiGridKeys, DownOnTheLastRecordAppendsOnlyWhenAllowed) {
    grid->SetEditMode(true);
    ds->Last();
    KeyToGrid(VK_DOWN);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid->SelectedColumn(), id) << "the editor is on the first editable cell";
    // Up on the inserted record that nothing changed cancels it
    KeyToGrid(VK_UP);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 60);

    WithoutAppend();
    ds->Last();
    KeyToGrid(VK_DOWN);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Id(), 60);
}

TEST_F(MultiGridKeys, LookupColumnAcceptsOnlyPrefixesOfItsPickList) {
    name->SetKind(ckLookup);
    name->PickList()->Add(u"Alpha");
    name->PickList()->Add(u"Beta");
    grid->SetEditMode(true);
    grid->SetSelectedColumn(name);
    grid->UpdateEdit();
    TQxInplaceEdit* ed = grid->InplaceEdit();
    ed->SetText(String());
    EXPECT_TRUE(grid->CanEditAcceptKey(u'b'));
    EXPECT_FALSE(grid->CanEditAcceptKey(u'C'));
    ed->SetText(u"Name1");
    ed->SelectAll();
    EXPECT_TRUE(grid->CanEditAcceptKey(u'C')) << "with the whole text selected";
}

TEST_F(MultiGridKeys, F2TogglesEditModeAndTheArrowsMove) {
    // an editable column has put the grid into edit mode already
    ASSERT_TRUE(grid->EditMode());
    KeyToGrid(VK_F2);
    EXPECT_FALSE(grid->EditMode());
    KeyToGrid(VK_F2);
    EXPECT_TRUE(grid->EditMode());
    KeyToGrid(VK_F2);
    KeyToGrid(VK_DOWN);
    EXPECT_EQ(Id(), 2);
    KeyToGrid(VK_END);
    EXPECT_EQ(Id(), 60);
    KeyToGrid(VK_HOME);
    EXPECT_EQ(Id(), 1);
}

TEST_F(MultiGridKeys, AClickMovesTheRecordAndKeepsTheEditorOnAnEditableColumn) {
    id->SetReadOnly(true);
    id->SetReadOnlyBackup();
    grid->SetEditMode(false);
    grid->SetEditMode(true);
    EXPECT_EQ(grid->SelectedColumn(), name);
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(3));
    const TPoint at(cells.Left + id->Left() + 5, cells.Top + 5);
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, LPARAM((at.Y << 16) | at.X));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, LPARAM((at.Y << 16) | at.X));
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(grid->SelectedColumn(), name) << "a read-only cell does not take the editor";
    // a click in the header row does not move the record
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, LPARAM((5 << 16) | 60));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, LPARAM((5 << 16) | 60));
    EXPECT_EQ(Id(), 4);
}

TEST_F(MultiGridKeys, TextTypedBeforeTabIsKept) {
    grid->SetEditMode(true);
    grid->SetSelectedColumn(name);
    grid->UpdateEdit();
    grid->InplaceEdit()->SelectAll();
    TypeToEditor(u"Eva");
    // Tab in the last cell goes on to the next record: the typed text is written first
    KeyToEditor(VK_TAB);
    EXPECT_EQ(Id(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Eva");
}

// An item only highlighted in the open pick list is taken by no record when the record changes under the
// list: a wheel turn over the editor, or another control moving the dataset, closes the list untaken. It was
// written into the record the grid had moved to.
TEST_F(MultiGridKeys, AnOpenPickListClosesUntakenWhenTheRecordMovesUnderIt) {
    name->SetKind(ckCombo);
    name->PickList()->Add(u"Alpha");
    name->PickList()->Add(u"Beta");
    const struct {
        const char* Road;
        std::function<void()> Move;
    } roads[] = {
        {"wheel", [&] {
             SetActiveWindow(form->Handle());
             SendMessage(grid->InplaceEdit()->Handle(), WM_MOUSEWHEEL, WPARAM(Word(-120)) << 16, 0);
         }},
        {"another control", [&] { ds->Next(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        ds->First();
        grid->SetEditMode(true);
        grid->SetSelectedColumn(name);
        grid->UpdateEdit();
        TQxInplaceEdit* editor = grid->InplaceEdit();
        KeyToEditor(VK_DOWN, 1u << ssAlt);
        ASSERT_TRUE(editor->IsDroppedDown());
        editor->PickListBox()->SetItemIndex(1);
        road.Move();
        EXPECT_EQ(Id(), 2);
        EXPECT_FALSE(editor->IsDroppedDown());
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name2");
        EXPECT_EQ(editor->Text(), u"Name2");
        ds->First();
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    }
}

// The editor's open pick list is a window of its own: the keys the editor sends on to it are shown to a form
// with KeyPreview first, once, and a key the form swallows does not reach the list.
TEST_F(MultiGridKeys, AFormWithKeyPreviewSeesTheKeysForTheOpenPickListFirst) {
    name->SetKind(ckCombo);
    name->PickList()->Add(u"Alpha");
    name->PickList()->Add(u"Beta");
    name->PickList()->Add(u"Gama");
    struct TKeys {
        std::string Seen;
        void FormPress(TObject*, Char& key) {
            Seen += "press " + ToUtf8(String(1, key)) + ";";
            if (key == u'x') key = 0;
        }
        void FormDown(TObject*, Word& key, TShiftState) {
            Seen += "down " + std::to_string(key) + ";";
            if (key == VK_UP) key = 0;
        }
    } keys;
    grid->SetEditMode(true);
    grid->SetSelectedColumn(name);
    grid->UpdateEdit();
    TQxInplaceEdit* editor = grid->InplaceEdit();
    KeyToEditor(VK_DOWN, 1u << ssAlt);
    ASSERT_TRUE(editor->IsDroppedDown());
    editor->PickListBox()->SetItemIndex(0);
    form->SetKeyPreview(true);
    form->OnKeyPress = TKeyPressEvent(&keys, &TKeys::FormPress);
    form->OnKeyDown = TKeyboardEvent(&keys, &TKeys::FormDown);
    KeyToEditor(VK_DOWN);
    EXPECT_EQ(editor->PickListBox()->ItemIndex(), 1);
    KeyToEditor(VK_UP);
    EXPECT_EQ(editor->PickListBox()->ItemIndex(), 1) << "the form swallowed Up";
    ASSERT_TRUE(editor->IsDroppedDown());
    SendMessage(editor->Handle(), WM_CHAR, u'x', 0);
    SendMessage(editor->Handle(), WM_CHAR, u'g', 0);
    EXPECT_EQ(editor->PickListBox()->ItemIndex(), 2);
    EXPECT_EQ(keys.Seen, "down 40;down 38;press x;press g;");
    EXPECT_EQ(static_cast<TQxPopupListbox*>(editor->PickListBox())->SearchText(), u"g");
    form->OnKeyPress = {};
    form->OnKeyDown = {};
}

// A previewing form whose handler frees the grid: the character typed into the grid opens no editor, and a key
// or a character for the editor's open pick list does not reach the list.
TEST_F(MultiGridKeys, AFormWithKeyPreviewMayFreeTheGrid) {
    struct TFreer {
        TQxMultiGrid** Victim;
        void Down(TObject*, Word&, TShiftState) { Free(); }
        void Press(TObject*, Char&) { Free(); }
        void Free() {
            delete *Victim;
            *Victim = nullptr;
        }
    } freer{&grid};
    form->SetKeyPreview(true);
    const char* ways[] = {"typed into the grid", "key down for the list", "typed for the list"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        if (!grid) {
            grid = new TQxMultiGrid(form);
            grid->SetParent(form);
            grid->SetBounds(0, 0, 400, 300);
            grid->SetDataSource(&source);
            id = AddColumn(u"ID", 60);
            name = AddColumn(u"Name", 120);
            grid->HandleNeeded();
            grid->SetFocus();
        }
        form->OnKeyDown = {};
        form->OnKeyPress = {};
        if (way == "typed into the grid") {
            grid->SetEditMode(false);
            form->OnKeyPress = TKeyPressEvent(&freer, &TFreer::Press);
            SendMessage(grid->Handle(), WM_CHAR, u'a', 0);
        } else {
            name->SetKind(ckCombo);
            name->PickList()->Add(u"Alpha");
            name->PickList()->Add(u"Beta");
            grid->SetEditMode(true);
            grid->SetSelectedColumn(name);
            grid->UpdateEdit();
            TQxInplaceEdit* editor = grid->InplaceEdit();
            KeyToEditor(VK_DOWN, 1u << ssAlt);
            ASSERT_TRUE(editor->IsDroppedDown());
            if (way == "key down for the list") {
                form->OnKeyDown = TKeyboardEvent(&freer, &TFreer::Down);
                SendMessage(editor->Handle(), WM_KEYDOWN, VK_DOWN, 0);
            } else {
                form->OnKeyPress = TKeyPressEvent(&freer, &TFreer::Press);
                SendMessage(editor->Handle(), WM_CHAR, u'b', 0);
            }
        }
        EXPECT_EQ(grid, nullptr);
    }
    form->OnKeyDown = {};
    form->OnKeyPress = {};
}

TEST_F(MultiGridKeys, LeavingForAnotherControlSuspendsTheEditAndComingBackResumesIt) {
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 302, 100, 16);
    grid->SetEditMode(true);
    grid->SetSelectedColumn(name);
    grid->UpdateEdit();
    grid->InplaceEdit()->SetFocus();
    grid->InplaceEdit()->SelectAll();
    TypeToEditor(u"Eva");
    other->SetFocus();
    EXPECT_FALSE(grid->InplaceEdit()->Visible()) << "the editor goes with the focus";
    EXPECT_TRUE(grid->SuspendedEditMode());
    grid->SetFocus();
    EXPECT_TRUE(grid->InplaceEdit()->Visible());
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"Eva") << "the typed text is still there";
}

// Counts who took the focus through the screen's active-control notice.
struct TActiveControlNotices {
    std::vector<TObject*> Senders;
    void Changed(TObject* Sender) { Senders.push_back(Sender); }
};

TEST_F(MultiGridKeys, InputMethodStateIsGivenBackWhenTheFocusLeaves) {
    const Word savedLanguage = SysLocalePrimaryLanguage();
    const HKL savedLayout = GetKeyboardLayout(0);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 302, 100, 16);
    constexpr HKL korean = 0x0412, english = 0x0409;
    for (Word language : {LANG_KOREAN, Word(0)}) {
        SCOPED_TRACE(language);
        SetSysLocalePrimaryLanguage(language);
        other->SetFocus();
        grid->SetEditMode(false);
        ActivateKeyboardLayout(korean, KLF_ACTIVATE);
        grid->SetImeName(u"Korean IME");
        grid->SetImeMode(imHanguel);
        // entering from outside keeps what it found and hands it to the editor
        grid->SetFocus();
        EXPECT_EQ(grid->OriginalImeName(), u"Korean IME");
        EXPECT_EQ(grid->OriginalKbLayout(), korean);
        EXPECT_TRUE(grid->NeedRestoreImeName());
        // the user switches the layout; leaving the grid gives the one found back
        ActivateKeyboardLayout(english, KLF_ACTIVATE);
        SetImeMode(grid->Handle(), imAlpha);
        other->SetFocus();
        EXPECT_EQ(GetKeyboardLayout(0), korean);
        EXPECT_EQ(GetImeMode(grid->Handle()), imHanguel);

        grid->SetFocus();
        grid->SetEditMode(true);
        grid->SetSelectedColumn(name);
        grid->UpdateEdit();
        TQxInplaceEdit* editor = grid->InplaceEdit();
        editor->SetFocus();
        EXPECT_EQ(editor->ImeName(), u"Korean IME");
        EXPECT_EQ(editor->ImeMode(), imHanguel);
        EXPECT_EQ(editor->OriginalKbLayout(), korean);
        EXPECT_TRUE(editor->NeedRestoreImeName());
        ActivateKeyboardLayout(english, KLF_ACTIVATE);
        SetImeMode(editor->Handle(), imAlpha);
        // the editor gives the state back only in Far-East locales
        other->SetFocus();
        EXPECT_EQ(GetKeyboardLayout(0), language == LANG_KOREAN ? korean : english);
        EXPECT_EQ(GetImeMode(editor->Handle()), language == LANG_KOREAN ? imHanguel : imAlpha);
    }
    SetSysLocalePrimaryLanguage(savedLanguage);
    ActivateKeyboardLayout(savedLayout, KLF_ACTIVATE);
}

TEST_F(MultiGridKeys, ComposingACharacterOpensTheEditor) {
    grid->SetEditMode(false);
    ASSERT_FALSE(grid->EditMode());
    SendMessage(grid->Handle(), 0x010D /* WM_IME_STARTCOMPOSITION */, 0, 0);
    EXPECT_TRUE(grid->EditMode());
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_TRUE(grid->InplaceEdit()->Visible());
}

// With KeyPreview the form sees a character typed into the grid before the grid opens its editor with it: the
// form may change it or swallow it (then no editor opens), and it sees it once, not again in the editor.
TEST_F(MultiGridKeys, AFormWithKeyPreviewSeesACharacterTypedIntoTheGridFirst) {
    id->SetReadOnly(true);
    id->SetReadOnlyBackup();
    grid->SetEditMode(false);
    TPreviewedChars keys;
    keys.Control = "grid";
    form->SetKeyPreview(true);
    form->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::FormKey);
    grid->OnKeyPress = TKeyPressEvent(&keys, &TPreviewedChars::ControlKey);
    SendMessage(grid->Handle(), WM_CHAR, u'x', 0);
    ProcessWindowMessages();
    EXPECT_EQ(keys.Seen, "form x;");
    EXPECT_FALSE(grid->EditMode()) << "a swallowed character opens no editor";
    keys.Seen.clear();
    SendMessage(grid->Handle(), WM_CHAR, u'a', 0);
    ProcessWindowMessages();
    EXPECT_EQ(keys.Seen, "form a;grid b;");
    ASSERT_TRUE(grid->EditMode());
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_EQ(grid->SelectedColumn(), name);
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"b");
    keys.Seen.clear();
    TypeToEditor(u"c");
    EXPECT_EQ(keys.Seen, "form c;grid c;");
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"bc");
    form->OnKeyPress = {};
    grid->OnKeyPress = {};
}

TEST_F(MultiGridKeys, EditorTakesTheFocusOnlyWhenTheFormTakesTheGrid) {
    grid->SetEditMode(true);
    grid->SetSelectedColumn(name);
    grid->UpdateEdit();
    TQxInplaceEdit* editor = grid->InplaceEdit();
    TActiveControlNotices notices;
    Screen()->OnActiveControlChange = TNotifyEvent(&notices, &TActiveControlNotices::Changed);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        notices.Senders.clear();
        grid->SetEnabled(enabled);
        SendMessage(editor->Handle(), WM_SETFOCUS, 0, 0);
        if (enabled) {
            ASSERT_EQ(notices.Senders.size(), 1u);
            EXPECT_EQ(notices.Senders[0], editor);
            EXPECT_EQ(form->ActiveControl(), editor);
        } else {
            EXPECT_TRUE(notices.Senders.empty()) << "a disabled grid's editor is not entered";
        }
    }
    Screen()->OnActiveControlChange = {};
    grid->SetEnabled(true);
}

TEST_F(MultiGridKeys, ScrollBarAndLeavingTheGrid) {
    SendMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Id(), 2);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Id(), 60);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Id(), 1);
    // leaving the grid drops an inserted record nothing was typed into
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goCancelOnExit);
    grid->SetOptions(o);
    ds->Insert();
    grid->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 60);
}

TEST_F(MultiGridKeys, AThumbLetGoMovesToWhereItWasLetGo) {
    struct TNotSequenced : TRxMemoryData {
        bool IsSequenced() const override { return false; }
    } plain;
    plain.FieldDefs()->Add(u"ID", ftInteger);
    plain.FieldDefs()->Add(u"Name", ftString, 20);
    plain.Open();
    for (Integer i = 1; i <= 50; ++i) plain.AppendRecord({i, u"N"});
    TDataSource other;
    other.SetDataSet(&plain);
    // the bar sends the position the thumb was let go at with SB_THUMBPOSITION
    const auto letGo = [&](Integer APos) {
        SendMessage(grid->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (WPARAM(APos) << 16), 0);
    };
    struct TCase { bool Sequenced; Integer From, Pos, Expected; } cases[] = {
        {true, 1, 30, 30}, {true, 30, 10, 10}, {true, 30, 1, 1}, {true, 10, 60, 60},
        {false, 1, 4, 50}, {false, 50, 0, 1}, {false, 1, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sequenced << " " << c.From << " -> " << c.Pos);
        grid->SetDataSource(c.Sequenced ? &source : &other);
        TDataSet* d = c.Sequenced ? static_cast<TDataSet*>(ds.get()) : &plain;
        d->First();
        d->MoveBy(c.From - 1);
        letGo(c.Pos);
        EXPECT_EQ(d->FieldByName(u"ID")->AsInteger(), c.Expected);
    }
    grid->SetDataSource(&source);
}

TEST_F(MultiGridKeys, HeaderHintsAndTheLineToggle) {
    name->SetHint(u"Meno klienta");
    TQxMultiGridCustomColumn* second = AddColumn(u"ID", 50);
    second->SetLine(1);
    ASSERT_TRUE(grid->HasSeveralLines());
    const TRect header = grid->GetCellsRect(0);
    auto move = [&](Integer x, Integer y) { SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, LPARAM((y << 16) | x)); };
    move(header.Left + name->Left() + 3, header.Top + name->Top() + 3);
    EXPECT_EQ(grid->Hint(), u"Meno klienta");
    move(header.Left + id->Left() + 3, header.Top + id->Top() + 3);
    EXPECT_EQ(grid->Hint(), u"ID") << "a column without a hint shows its caption";
    move(2, 5);
    EXPECT_NE(grid->Hint().find(u"Prepne zobrazenie riadku"), String::npos);
    // a press and release on the toggle switches the second line off and on
    const TRect toggle = grid->GapToggleRect();
    const LPARAM at = LPARAM(((toggle.Top + 2) << 16) | (toggle.Left + 2));
    const Integer before = grid->VisibleLine();
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, at);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_NE(grid->VisibleLine(), before);
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, at);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(grid->VisibleLine(), before);
}

TEST_F(MultiGridKeys, TheShownHintFollowsTheHeaderColumnAndGoesOverTheRows) {
    name->SetHint(u"Meno klienta");
    const TRect header = grid->GetCellsRect(0);
    auto move = [&](Integer x, Integer y) { SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, LPARAM((y << 16) | x)); };
    auto shown = [] {
        AdvanceMessageClock(cHintPause + 10);
        ProcessWindowMessages();
        TCustomControl* w = ShownHintWindow();
        return w ? w->Caption() : String(u"(none)");
    };
    move(header.Left + name->Left() + 3, header.Top + 3);
    EXPECT_EQ(shown(), u"Meno klienta");
    move(header.Left + id->Left() + 3, header.Top + 3);
    EXPECT_EQ(ShownHintWindow(), nullptr) << "the old column's hint goes at once";
    EXPECT_EQ(shown(), u"ID");
    const TRect row = grid->GetCellsRect(grid->DisplayRow(2));
    move(row.Left + 3, row.Top + 3);
    EXPECT_EQ(ShownHintWindow(), nullptr) << "no header hint over the rows";
    EXPECT_EQ(shown(), u"(none)");
    HintMouseControl(nullptr);
}

TEST_F(MultiGridKeys, MarkingAndCopyingKeysReachTheSelection) {
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    grid->SetEditMode(false);
    KeyToGrid(0x41, 1u << ssCtrl);
    EXPECT_EQ(grid->SelectedRowCount(), 60);
    // Ctrl with the numeric-pad 3 copies like Ctrl+C
    Clipboard()->SetAsText(String());
    KeyToGrid(0x63, 1u << ssCtrl);
    EXPECT_NE(Clipboard()->AsText().find(u"Name60"), String::npos);
    KeyToGrid(0x41, (1u << ssCtrl) | (1u << ssShift));
    EXPECT_EQ(grid->SelectedRowCount(), 0);
}

// A lookup column's handler refuses the loading of the editor that a press on its cell brings, as the press
// places it or as the grid then takes the focus: the editor is over that cell with the focus all the same, so
// the keys typed next work on it as on any other, and Escape cancels what they wrote.
TEST_F(MultiGridKeys, ALookupHandlerRefusingTheEditorsLoadingLeavesItOverTheCellWithTheFocus) {
    for (const int refuseAt : {1, 2}) {
        SCOPED_TRACE("refused at firing " + std::to_string(refuseAt));
        if (refuseAt > 1) TearDown(), SetUp();
        TRefuser refuser;
        refuser.At = refuseAt;
        TQxMultiGridLookupColumn* look = AddLookup(refuser);
        grid->SetFocus();
        ASSERT_TRUE(grid->EditMode());
        const TRect cells = grid->GetCellsRect(grid->DisplayRow(grid->RowIndex()));
        const TPoint at(cells.Left + look->Left() + 5, cells.Top + look->Top() + 5);
        EXPECT_THROW(SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((at.Y << 16) | at.X)), Exception);
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, LPARAM((at.Y << 16) | at.X));
        TQxInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(grid->EditMode());
        EXPECT_EQ(grid->SelectedColumn(), look);
        EXPECT_EQ(editor->Left(), cells.Left + look->Left());
        EXPECT_EQ(GetFocus(), editor->Handle());
        // a text the lookup has no entry for writes an empty value, which the editor shows; Escape cancels it
        TypeToEditor(u"a");
        KeyToEditor(VK_RETURN);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"");
        EXPECT_EQ(editor->Text(), u"");
        KeyToEditor(VK_ESCAPE);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

// Escape cancels the record, whose new values show the editor again among the columns' work: a lookup column's
// handler that refuses that editor's loading ends the key, and the grid has left the edit mode all the same, as
// the record is cancelled; the next key is the grid's, not an edit of the cell left.
TEST_F(MultiGridKeys, ALookupHandlerRefusingTheEditorAnEscapeShowsStillLeavesTheEditMode) {
    TRefuser refuser;
    refuser.At = 0; // armed once the cell is edited
    TQxMultiGridLookupColumn* look = AddLookup(refuser);
    grid->SetFocus();
    const TRect cells = grid->GetCellsRect(grid->DisplayRow(grid->RowIndex()));
    const TPoint at(cells.Left + look->Left() + 5, cells.Top + look->Top() + 5);
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((at.Y << 16) | at.X));
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, LPARAM((at.Y << 16) | at.X));
    ASSERT_EQ(grid->SelectedColumn(), look);
    TypeToEditor(u"a");
    KeyToEditor(VK_RETURN);
    ASSERT_EQ(ds->State(), dsEdit);
    refuser.At = refuser.Firings + 1;
    EXPECT_THROW(KeyToEditor(VK_ESCAPE), Exception);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    EXPECT_FALSE(grid->EditMode());
}

// A handler of the dataset that frees the grid's form at a later firing than the first, during the grid's own
// work: the grid goes no further in itself, and the dataset ends the move as it would.
TEST_F(MultiGridKeys, AGridWhoseDatasetsHandlerFreesItsFormAtALaterFiringGoesNoFurther) {
    struct Case {
        const char* name;
        TDataSetNotifyEvent TDataSet::*event;
        std::function<void()> firstFiring, work;
    };
    const Case cases[] = {
        // the thumb let go moves the dataset to its record number, and the grid follows with its selection
        {"the thumb let go", &TDataSet::AfterScroll, [&] { ds->Next(); },
         [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (WPARAM(30) << 16), 0); }},
        // leaving cancels an insert nothing was typed into
        {"leaving an untouched insert", &TDataSet::BeforeCancel,
         [&] {
             auto o = grid->Options();
             o.Include(TQxMultiGrid::goCancelOnExit);
             grid->SetOptions(o);
             ds->Insert();
             ds->Cancel();
             ds->Insert();
         },
         [&] { grid->Perform(CM_EXIT, 0, 0); }},
        // a Shift move marks the rows it passes once the dataset has moved
        {"a marking move down", &TDataSet::AfterScroll, [&] { ds->Next(); },
         [&] { KeyToGrid(VK_DOWN, 1 << ssShift); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!form) MakeForm();
        ds->First();
        EXPECT_TRUE(dbtests::FreedAtTheSecondFiring(ds.get(), c.event, form, c.firstFiring, c.work));
        form = nullptr;
        grid = nullptr;
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

// A handler of the dataset that frees the dataset (with the module that holds it) at a later firing than the first,
// while the grid moves it: the grid goes on over no dataset and reads nothing of the freed one.
TEST_F(MultiGridKeys, AGridWhoseDatasetIsFreedByItsHandlerAtALaterFiringGoesOnWithoutIt) {
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const TShiftState shift = 1 << ssShift, ctrl = 1 << ssCtrl;
    const Case cases[] = {
        {"down", [&] { KeyToGrid(VK_DOWN); }},
        {"up", [&] { KeyToGrid(VK_UP); }},
        {"page down", [&] { KeyToGrid(VK_NEXT); }},
        {"page up", [&] { KeyToGrid(VK_PRIOR); }},
        {"ctrl end", [&] { KeyToGrid(VK_END, ctrl); }},
        {"ctrl home", [&] { KeyToGrid(VK_HOME, ctrl); }},
        {"shift down", [&] { KeyToGrid(VK_DOWN, shift); }},
        {"shift page down", [&] { KeyToGrid(VK_NEXT, shift); }},
        {"ctrl shift page down", [&] { KeyToGrid(VK_NEXT, shift | ctrl); }},
        {"the thumb", [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (WPARAM(30) << 16), 0); }},
        {"a line down", [&] { SendMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!ds) MakeData();
        grid->SetDataSource(&source);
        auto o = grid->Options();
        o.Include(TQxMultiGrid::goMultiSelect);
        grid->SetOptions(o);
        ds->MoveBy(10);
        auto* module = new TComponent(nullptr);
        TRxMemoryData* data = ds.release();
        module->InsertComponent(data);
        dbtests::TLaterCloser closer;
        closer.Form = module;
        data->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
        data->Next();
        ASSERT_EQ(closer.Calls, 1);
        c.work();
        EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
    }
}

} // namespace
} // namespace multigrid_test
