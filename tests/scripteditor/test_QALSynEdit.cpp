// The data-aware code editor on a memory dataset: a text field and a text memo shown and written back as they
// are typed, a BLOB read and written as UTF-16 without a byte-order mark, "*****" and no editing for a field
// that data protection hides, a read-only dataset that takes no typing, and the data source's removal.
#include <functional>

#include "controls/ControlsFixture.h"
#include "controls/DataControlsFixture.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/StdCtrls.h"
#include "scripteditor/uQALSynEdit.h"

namespace {

TBytes Utf16(const String& s) {
    TBytes b(s.size() * 2);
    if (!s.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

class QALSynEdit : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQALSynEdit();
        ds.Hidden = {u"Secret"};
        ds.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 40}, {u"Note", ftMemo}, {u"Script", ftBlob},
                      {u"Secret", ftMemo}};
        ds.Open();
        ds.AppendRecord({1, u"Ada", u"first\r\nsecond", Null(), u"hidden"});
        ds.AppendRecord({2, u"Bob", u"other", Null(), u"x"});
        ds.First();
        WriteBlob(u"Script", Utf16(u"begin\r\n  ShowMessage('čaj');\r\nend."));
        source.SetDataSet(&ds);
        form = new TForm();
        form->SetBounds(0, 0, 400, 300);
        form->Show();
        ed = new TQALSynEdit(form);
        ed->SetParent(form);
        ed->SetBounds(4, 4, 380, 200);
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        ds.Close();
        FinalizeQALSynEdit();
        ControlsFixture::TearDown();
    }
    void WriteBlob(const String& AField, const TBytes& ABytes) {
        ds.Edit();
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(AField), bmWrite));
        if (!ABytes.empty()) s->WriteBuffer(ABytes.data(), Int64(ABytes.size()));
        s.reset();
        ds.Post();
    }
    TBytes ReadBlob(const String& AField) {
        std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(AField), bmRead));
        TBytes b(size_t(s->Size()));
        if (!b.empty()) s->ReadBuffer(b.data(), Int64(b.size()));
        return b;
    }
    void Bind(const String& AField) {
        ed->SetDataSource(&source);
        ed->SetDataField(AField);
    }
    void Type(const String& AText) {
        for (Char c : AText) SendMessage(ed->Handle(), WM_CHAR, c, 0);
    }
    TProtectedDataSet ds;
    TDataSource source;
    TForm* form = nullptr;
    TQALSynEdit* ed = nullptr;
};

} // namespace

TEST_F(QALSynEdit, TextFieldsShowTheirTextAndTypingGoesIntoTheField) {
    struct Case {
        const char16_t* field;
        const char16_t* shown;
        const char16_t* typed;
    } cases[] = {
        {u"Name", u"Ada", u"XAda"},
        {u"Note", u"first\r\nsecond", u"Xfirst\r\nsecond"},
    };
    for (const Case& c : cases) {
        Bind(c.field);
        EXPECT_EQ(ed->Text(), c.shown) << ToUtf8(c.field);
        EXPECT_EQ(ed->Field(), ds.FieldByName(c.field));
        ed->SetFocus();
        ed->SetCaretXY(BufferCoord(1, 1));
        Type(u"X");
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_EQ(ed->Text(), c.typed) << "the typed character stays";
        EXPECT_EQ(ds.FieldByName(c.field)->AsString(), c.typed) << "written at once";
        form->FocusControl(nullptr);
        ds.Post();
        EXPECT_EQ(ds.FieldByName(c.field)->AsString(), c.typed);
    }
    // The next record is shown when the dataset moves.
    ds.Next();
    EXPECT_EQ(ed->Text(), u"other");
}

TEST_F(QALSynEdit, ABlobRoundTripsUtf16WithoutAByteOrderMark) {
    Bind(u"Script");
    ASSERT_EQ(ed->LineCount(), 3);
    EXPECT_EQ(ed->Lines()->Strings(1), u"  ShowMessage('čaj');");
    EXPECT_FALSE(ed->Modified());
    EXPECT_FALSE(ed->CanUndo());
    ed->SetFocus();
    ed->SetCaretXY(BufferCoord(1, 3));
    Type(u"//");
    ed->Lines()->SetWriteBOM(true);
    Type(u" "); // written into the field at once, without a mark
    EXPECT_TRUE(ed->Lines()->WriteBOM()); // the lines' own setting came back
    form->FocusControl(nullptr);
    ds.Post();
    const TBytes stored = ReadBlob(u"Script");
    EXPECT_EQ(stored, Utf16(u"begin\r\n  ShowMessage('čaj');\r\n// end.\r\n"));
    ASSERT_GE(stored.size(), 2u);
    EXPECT_FALSE(stored[0] == 0xFF && stored[1] == 0xFE);
    // Reloaded from the field: the same lines.
    ds.Next();
    ds.First();
    EXPECT_EQ(ed->Lines()->Strings(2), u"// end.");
}

TEST_F(QALSynEdit, ProtectedFieldsShowStarsAndTakeNoTyping) {
    Bind(u"Secret");
    EXPECT_EQ(ed->Text(), u"*****");
    ed->SetFocus();
    Type(u"abc");
    EXPECT_EQ(ed->Text(), u"*****");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"Secret")->AsString(), u"hidden");
    ed->SetReadOnly(false); // still read-only: the field is not accessible
    Type(u"abc");
    EXPECT_EQ(ed->Text(), u"*****");
}

// The protection of one field does not stay with the editor: the next, accessible field takes typing, and a
// read-only state the program gave survives both.
TEST_F(QALSynEdit, TheProtectionOfOneFieldDoesNotCarryOverToTheNext) {
    Bind(u"Secret");
    ASSERT_EQ(ed->Text(), u"*****");
    ed->SetDataField(u"Name");
    EXPECT_EQ(ed->Text(), u"Ada");
    EXPECT_FALSE(ed->ReadOnly());
    ed->SetFocus();
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"X");
    EXPECT_EQ(ed->Text(), u"XAda");
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"XAda");
    form->FocusControl(nullptr);
    ds.Post();
    // read-only by the program: stays so across a protected field and back
    ed->SetReadOnly(true);
    ed->SetDataField(u"Secret");
    ed->SetDataField(u"Note");
    EXPECT_TRUE(ed->ReadOnly());
    ed->SetFocus();
    Type(u"Y");
    EXPECT_EQ(ed->Text(), u"first\r\nsecond");
}

// A read-only setting made while the editor is unbound holds once it is bound: made read-only before the binding
// it reads back read-only; made writable while unbound after a read-only spell, it takes typing again.
TEST_F(QALSynEdit, AReadOnlySettingMadeWhileUnboundHoldsOnceBound) {
    ed->SetReadOnly(true);
    Bind(u"Name");
    EXPECT_TRUE(ed->ReadOnly());
    ed->SetFocus();
    Type(u"Z");
    EXPECT_EQ(ed->Text(), u"Ada");
    EXPECT_EQ(ds.State(), dsBrowse);
    // made read-only while bound (as well), unbound, made writable, bound again
    ed->SetReadOnly(true);
    ed->SetDataSource(nullptr);
    ed->SetReadOnly(false);
    Bind(u"Name");
    EXPECT_FALSE(ed->ReadOnly());
    ed->SetFocus();
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"Q");
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"QAda");
    ds.Cancel();
}

// A blob of an odd number of bytes is no whole UTF-16 text: it is shown as far as it goes, and no edit writes
// it back without its last byte.
TEST_F(QALSynEdit, ABlobOfAnOddLengthIsShownButNeverWrittenBackCut) {
    TBytes odd = Utf16(u"begin end.");
    odd.push_back(0x41);
    WriteBlob(u"Script", odd);
    Bind(u"Script");
    EXPECT_EQ(ed->Text(), u"begin end.");
    ed->SetFocus();
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"X");
    EXPECT_EQ(ed->Text(), u"begin end.");
    form->FocusControl(nullptr);
    if (ds.State() != dsBrowse) ds.Post();
    EXPECT_EQ(ReadBlob(u"Script"), odd);
    // an even blob on the next record is editable again
    ds.Next();
    WriteBlob(u"Script", Utf16(u"x"));
    EXPECT_EQ(ed->Text(), u"x");
    ed->SetFocus();
    ed->SetCaretXY(BufferCoord(1, 1));
    Type(u"Y");
    form->FocusControl(nullptr);
    ds.Post();
    EXPECT_EQ(ReadBlob(u"Script"), Utf16(u"Yx\r\n"));
}

TEST_F(QALSynEdit, AReadOnlyDataSetTakesNoTypingAndCancelRestoresTheField) {
    Bind(u"Name");
    ds.ReadOnlyDataSet = true;
    ed->SetFocus();
    Type(u"Z");
    EXPECT_EQ(ed->Text(), u"Ada"); // nothing that the field could not take
    ds.ReadOnlyDataSet = false;
    ed->SetReadOnly(true);
    EXPECT_TRUE(ed->ReadOnly());
    Type(u"Z");
    EXPECT_EQ(ed->Text(), u"Ada");
    ed->SetReadOnly(false);
    Type(u"Q");
    EXPECT_EQ(ed->Text(), u"QAda");
    ds.Cancel();
    EXPECT_EQ(ed->Text(), u"Ada");
}

// A BLOB loaded while the record is edited (Esc, or the program writing the field) leaves nothing behind that
// would keep the next load from showing: the cancelled text is not shown, nor written back by the next key.
TEST_F(QALSynEdit, CancellingAfterABlobWasLoadedInEditShowsTheFieldAgain) {
    Bind(u"Script");
    const TBytes stored = ReadBlob(u"Script");
    const struct {
        const char* Name;
        std::function<void()> Load;
    } cases[] = {
        {"Esc after typing", [&] { ed->SetFocus(); Type(u"ab"); Type(String(1, Char(27))); }},
        {"the program writes the field", [&] {
             ds.Edit();
             std::unique_ptr<TStream> s(ds.CreateBlobStream(ds.FieldByName(u"Script"), bmWrite));
             const TBytes b = Utf16(u"loaded");
             s->WriteBuffer(b.data(), Int64(b.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Load();
        ASSERT_EQ(ds.State(), dsEdit);
        ASSERT_NE(ed->Text(), u"begin\r\n  ShowMessage('čaj');\r\nend.");
        ds.Cancel();
        EXPECT_EQ(ed->Text(), u"begin\r\n  ShowMessage('čaj');\r\nend.");
        EXPECT_EQ(ReadBlob(u"Script"), stored);
    }
}

TEST_F(QALSynEdit, InterfaceAndTheSourcesRemoval) {
    EXPECT_FALSE(ed->IsDataLinkBound());
    EXPECT_EQ(ed->DataField(), u"");
    Bind(u"Name");
    IQxDataLinkControl* link = nullptr;
    ASSERT_EQ(ed->QueryInterface(IQxDataLinkControl::IID, reinterpret_cast<void**>(&link)), S_OK);
    ASSERT_EQ(link, static_cast<IQxDataLinkControl*>(ed));
    EXPECT_TRUE(link->IsDataLinkBound());
    link->SetDataLinkEnabled(false);
    EXPECT_FALSE(link->GetDataLinkEnabled());
    ds.Next();
    EXPECT_EQ(ed->Text(), u"Ada"); // a switched-off link tells nothing
    link->SetDataLinkEnabled(true);
    EXPECT_EQ(ed->Text(), u"Bob");
    auto* other = new TDataSource();
    other->SetDataSet(&ds);
    ed->SetDataSource(other);
    delete other;
    EXPECT_EQ(ed->DataSource(), nullptr);
    EXPECT_EQ(ed->DataLink()->DataSource(), nullptr);
}

namespace {
// Takes every drag over it and counts the drops it heard.
struct TDropTaker {
    Integer Drops = 0;
    void Over(TObject*, TObject*, Integer, Integer, TDragState, bool& accept) { accept = true; }
    void Dropped(TObject*, TObject*, Integer, Integer) { ++Drops; }
};

// A list below the editor, whose drops onto the editor the taker accepts and counts.
TListBox* ListBelow(TForm* AForm, TQALSynEdit* AEditor, TDropTaker& ATaker) {
    auto* list = new TListBox(AForm);
    list->SetParent(AForm);
    list->SetBounds(4, 210, 100, 60);
    AEditor->OnDragOver = TDragOverEvent(&ATaker, &TDropTaker::Over);
    AEditor->OnDragDrop = TDragDropEvent(&ATaker, &TDropTaker::Dropped);
    return list;
}

// The list dragged onto the editor with the mouse.
void DragOnto(TListBox* AList, TQALSynEdit* AEditor) {
    const TPoint from = AList->ClientToScreen(TPoint(5, 5)), to = AEditor->ClientToScreen(TPoint(40, 20));
    SetCursorPos(from.X, from.Y);
    AList->BeginDrag(true);
    SendMessage(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((to.Y << 16) | to.X));
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, LPARAM((to.Y << 16) | to.X));
}
} // namespace

TEST_F(QALSynEdit, ADropPutsTheBoundRecordIntoEditUnlessTheEditorTakesNothing) {
    TDropTaker taker;
    TListBox* list = ListBelow(form, ed, taker);
    struct Case {
        const char* What;
        const char16_t* Field; // nullptr: unbound
        bool ReadOnlyEditor;
        bool ReadOnlyDataSet;
        TDataSetState After;
    } cases[] = {
        {"bound", u"Name", false, false, dsEdit},
        {"a memo", u"Note", false, false, dsEdit},
        {"unbound", nullptr, false, false, dsBrowse},
        {"a read-only editor", u"Name", true, false, dsBrowse},
        {"a read-only dataset", u"Name", false, true, dsBrowse},
        {"a protected field", u"Secret", false, false, dsBrowse},
    };
    Integer drops = 0;
    for (const Case& c : cases) {
        ds.Cancel();
        ed->SetDataSource(nullptr);
        if (c.Field) Bind(c.Field);
        ed->SetReadOnly(c.ReadOnlyEditor);
        ds.ReadOnlyDataSet = c.ReadOnlyDataSet;
        DragOnto(list, ed);
        EXPECT_EQ(DragControl(), nullptr) << c.What;
        EXPECT_EQ(taker.Drops, ++drops) << c.What << ": the editor's own OnDragDrop follows";
        EXPECT_EQ(ds.State(), c.After) << c.What;
        ds.ReadOnlyDataSet = false;
        ed->SetReadOnly(false);
    }
}

// The record a drop puts into edit tells the data source, whose handler may close the form with the editor: the
// drop ends there, and the freed editor takes nothing.
TEST_F(QALSynEdit, ADropWhoseRecordsEditFreesTheFormEndsWithIt) {
    struct TFreer {
        TForm** Form = nullptr;
        void Changed(TObject*) {
            TForm* f = *Form;
            *Form = nullptr;
            delete f;
        }
    };
    TDropTaker taker;
    TListBox* list = ListBelow(form, ed, taker);
    Bind(u"Name");
    TFreer freer{&form};
    source.OnStateChange = TNotifyEvent(&freer, &TFreer::Changed);
    DragOnto(list, ed);
    source.OnStateChange = TNotifyEvent();
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(DragControl(), nullptr);
    EXPECT_EQ(taker.Drops, 0) << "the freed editor's OnDragDrop ran";
}

TEST_F(QALSynEdit, TheUsualEditorsNamesAreReadFromAFormFileAndWrittenBack) {
    TMemoryStream stream;
    ObjectTextToBinary(u"object Ed: TQALSynEdit\n  Width = 300\n  Height = 120\n"
                       u"  Options = [eoAutoIndent, eoDragDropEditing, eoDropFiles, eoEnhanceEndKey, eoGroupUndo,\n"
                       u"    eoScrollPastEol, eoShowScrollHint, eoSmartTabDelete, eoSmartTabs, eoTabsToSpaces,\n"
                       u"    eoAltSetsColumnMode, eoAutoSizeMaxScrollWidth, eoDisableScrollArrows, eoEnhanceHomeKey,\n"
                       u"    eoHalfPageScroll, eoHideShowScrollbars, eoKeepCaretX, eoNoCaret, eoNoSelection,\n"
                       u"    eoRightMouseMovesCursor, eoScrollByOneLess, eoScrollHintFollows, eoScrollPastEof,\n"
                       u"    eoShowSpecialChars, eoSpecialLineDefaultFg, eoTabIndent, eoTrimTrailingSpaces]\n"
                       u"  MaxScrollWidth = 200\n  ScrollHintColor = clYellow\n  ScrollHintFormat = shfTopToBottom\n"
                       u"  SelectionMode = smColumn\n  WordWrapGlyph.MaskColor = clFuchsia\n"
                       u"  WordWrapGlyph.Visible = False\n"
                       u"  Keystrokes = <\n    item\n      Command = ecUp\n      ShortCut = 38\n    end\n"
                       u"    item\n      Command = ecCommentBlock\n      ShortCut = 16575\n    end\n"
                       u"    item\n      Command = ecLineEnd\n      ShortCut = 16459\n      ShortCut2 = 16453\n    end\n"
                       u"    item\n      Command = 1001\n      ShortCut = 112\n    end>\n"
                       u"end\n",
                       &stream);
    auto check = [](TQALSynEdit* e, const char* where) {
        EXPECT_EQ(e->Options().Bits(), (1u << (eoTrimTrailingSpaces + 1)) - 1) << where << ": every option";
        EXPECT_EQ(e->MaxScrollWidth(), 200) << where;
        EXPECT_EQ(e->ScrollHintColor(), clYellow) << where;
        EXPECT_EQ(e->ScrollHintFormat(), shfTopToBottom) << where;
        EXPECT_EQ(e->SelectionMode(), smColumn) << where;
        EXPECT_EQ(e->ActiveSelectionMode(), smColumn) << where;
        EXPECT_EQ(e->WordWrapGlyph()->MaskColor(), clFuchsia) << where;
        EXPECT_FALSE(e->WordWrapGlyph()->Visible()) << where;
        TSynEditKeyStrokes* k = e->Keystrokes();
        ASSERT_EQ(k->Count(), 4) << where;
        EXPECT_EQ(k->Items(0).Command, ecUp);
        EXPECT_EQ(k->Items(0).Key, VK_UP);
        EXPECT_EQ(ToUtf8(k->Items(1).CommandName), "ecCommentBlock") << where << ": an unknown command is kept";
        EXPECT_EQ(k->Items(2).ShortCut2, 16453);
        EXPECT_EQ(k->Items(3).Command, ecUserFirst);
        EXPECT_EQ(k->FindKeyCode(VK_UP, 0), ecUp);
        EXPECT_EQ(k->FindKeyCode(VK_DOWN, 0), ecNone) << where << ": the table replaced the default one";
    };
    stream.SetPosition(0);
    TQALSynEdit read;
    ReadComponentFromStream(&stream, &read);
    check(&read, "read");
    TMemoryStream written;
    WriteComponentToStream(&written, &read);
    written.SetPosition(0);
    TQALSynEdit again;
    ReadComponentFromStream(&written, &again);
    check(&again, "written back");
    // at their defaults none of them is written
    TQALSynEdit plain;
    TMemoryStream plainStream;
    WriteComponentToStream(&plainStream, &plain);
    // property names stand in the stream as plain bytes
    const std::string t(static_cast<const char*>(plainStream.Memory()), size_t(plainStream.Size()));
    for (const char* name : {"Keystrokes", "MaxScrollWidth", "ScrollHint", "SelectionMode", "WordWrapGlyph"})
        EXPECT_EQ(t.find(name), std::string::npos) << name;
}

TEST_F(QALSynEdit, CopyingLeavesTheRecordAsItIs) {
    Bind(u"Name");
    ed->SetFocus();
    ed->SelectAll();
    ed->ExecuteCommand(ecCopy, 0, nullptr);
    EXPECT_EQ(ds.State(), dsBrowse);
    Type(u"Q");
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Q");
}

namespace {
// A dataset that hands out no blob streams: the platform's own answer, nil.
class TNoBlobStreamDataSet : public TProtectedDataSet {
public:
    using TProtectedDataSet::TProtectedDataSet;
    TStream* CreateBlobStream(TField* AField, TBlobStreamMode AMode) override {
        return TDataSet::CreateBlobStream(AField, AMode);
    }
};
} // namespace

// Without a stream the blob reads as empty, as the field's own reads take it, and writing it is refused with the
// field's own access error.
TEST_F(QALSynEdit, ABlobWithoutAStreamShowsEmptyAndItsWritingIsRefused) {
    TNoBlobStreamDataSet bare;
    bare.Columns = {{u"ID", ftInteger}, {u"Script", ftBlob}};
    bare.Open();
    bare.Append(); // the blob is left alone: the dataset has no stream to write it through
    bare.FieldByName(u"ID")->SetAsInteger(1);
    bare.Post();
    bare.First();
    TDataSource bareSource;
    bareSource.SetDataSet(&bare);
    ed->SetDataSource(&bareSource);
    ed->SetDataField(u"Script");
    EXPECT_EQ(ed->Text(), u"");
    std::string refused;
    try {
        bare.Edit();
        ed->Lines()->SetText(u"begin end."); // written into the field at once
        ed->DataLink()->Modified();
        bare.Post();
    } catch (const EDatabaseError& e) {
        refused = ToUtf8(e.Message());
    }
    EXPECT_EQ(refused, "Cannot access field 'Script' as type Blob");
    if (bare.State() != dsBrowse) bare.Cancel();
    ed->SetDataSource(nullptr);
}
