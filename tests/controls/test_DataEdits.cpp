// The data-aware edit, the buttoned edit, the popup calendar and the edit key helpers, each bound to a field
// of a memory dataset: typing, Enter and Escape, read-only and protected fields, guarded clipboard work.
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "DataControlsFixture.h"
#include "FreeingAtFiring.h"
#include "StyledControls.h"
#include "controls/uEditFunc.h"
#include "controls/uNumEditFunc.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLComboEdit.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPopupWindow.h"
#include "controls/uQCLRadioGroup.h"
#include "controls/uQCLSpeedButton.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Menus.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Each data-aware control kind with a read-only setting, reached the same way, and a field of the dataset it
// shows that data protection leaves open.
struct TReadOnlyKind {
    const char* Name;
    const char16_t* Field;
    std::function<TWinControl*()> Place;
    std::function<void(TWinControl*, bool)> SetReadOnly;
    std::function<bool(TWinControl*)> ReadOnly;
    std::function<void(TWinControl*, TDataSource*)> SetSource;
    std::function<void(TWinControl*, const String&)> SetField;
};

struct DataEdits : DataControlsFixtureOf<ControlsFixture> {
    // the fixture's columns and first record, with no field protected
    void OpenProtectingNothing(TProtectedDataSet& AData) {
        AData.Hidden.clear();
        AData.Columns = ds.Columns;
        AData.Open();
        AData.AppendRecord({1, u"Ada", 10.5, true, 0, u"yes", VarFromDateTime(0)});
    }
    std::vector<TReadOnlyKind> ReadOnlyKinds() {
        const auto kind = [this]<class C>(const char* AName, const char16_t* AField, TRect ABounds,
                                          C*) -> TReadOnlyKind {
            return {AName, AField,
                    [this, ABounds]() -> TWinControl* {
                        return Place<C>(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
                    },
                    [](TWinControl* c, bool v) { static_cast<C*>(c)->SetReadOnly(v); },
                    [](TWinControl* c) { return static_cast<C*>(c)->ReadOnly(); },
                    [](TWinControl* c, TDataSource* s) { static_cast<C*>(c)->SetDataSource(s); },
                    [](TWinControl* c, const String& f) { static_cast<C*>(c)->SetDataField(f); }};
        };
        return {
            kind("edit", u"Name", TRect(10, 10, 160, 33), static_cast<TQCLEdit*>(nullptr)),
            kind("memo", u"Name", TRect(10, 10, 160, 70), static_cast<TQCLMemo*>(nullptr)),
            kind("combo box", u"Name", TRect(10, 10, 160, 33), static_cast<TQCLComboBox*>(nullptr)),
            kind("check box", u"Answer", TRect(10, 10, 160, 30), static_cast<TQCLCheckBox*>(nullptr)),
            kind("radio group", u"Name", TRect(10, 10, 210, 130), static_cast<TQCLRadioGroup*>(nullptr)),
        };
    }
};

// An edit with a popup calendar that hands the date over as its text.
class TDateEdit : public TQCLEdit {
public:
    using TQCLEdit::TQCLEdit;
    Integer Accepted = 0;

protected:
    TQCLPopupWindow* CreatePopup() override { return NewPopupCalendar(this); }
    bool CanApplyPopupValue() override { return true; }
    void ApplyPopupValue() override {
        ++Accepted;
        auto v = Supports<IQxPopupValue<TDate>>(GetPopup()->GetValue());
        SetText(FormatDateTime(u"yyyy-mm-dd", v->GetValue()));
    }
};

// A date edit whose close-up or accepting handler may free it, as a handler that removes its own edit does.
class TFreedByHandlerEdit : public TDateEdit {
public:
    using TDateEdit::TDateEdit;
    bool FreeInCloseUp = false, FreeInApply = false, Pending = false;

protected:
    void DoCloseUp() override {
        if (FreeInCloseUp) delete this;
    }
    void ApplyPopupValue() override {
        if (FreeInApply) delete this;
    }
    bool IsChangePending() override { return Pending; }
};

// Counts the dialog keys the form receives.
class TKeyForm : public TForm {
public:
    using TForm::TForm;
    std::vector<WPARAM> DialogKeys;
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_DIALOGKEY) DialogKeys.push_back(m.WParam);
        TForm::Dispatch(m);
    }
};

struct TExitCounter : TObject {
    Integer Exits = 0;
    void Exit(TObject*) { ++Exits; }
};

} // namespace

TEST_F(DataEdits, TheKeyHelpersCorrectTheCzechRowAndSeparatorsAndNormaliseTexts) {
    const String typed = u"é+ěščřžýáí";
    for (size_t i = 0; i < typed.size(); ++i) {
        Char k = typed[i];
        CFxNumEditKeyFunc::CorrectCzechCharAsNumber(k);
        EXPECT_EQ(k, Char(u'0' + i));
    }
    Char capital = u'É';
    CFxNumEditKeyFunc::CorrectCzechCharAsNumber(capital);
    EXPECT_EQ(capital, u'É');

    struct Case {
        Char Decimal, Thousand, Key, Expected;
    } cases[] = {{u',', u' ', u'.', u','}, {u',', u' ', u',', u','}, {u'.', u',', u',', u','},
                 {u'.', u',', u'.', u'.'}, {u',', u'.', u'.', u'.'}, {u',', u'.', u'a', u'a'}};
    for (const Case& c : cases) {
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.DecimalSeparator = c.Decimal;
        fs.ThousandSeparator = c.Thousand;
        Char k = c.Key;
        CFxNumEditKeyFunc::CorrectDecimalSeparator(k, fs);
        EXPECT_EQ(k, c.Expected);
    }
    EXPECT_EQ(ReplaceAllText(u"1.234.5", u".", u""), u"12345");
    EXPECT_EQ(ReplaceAllText(u"aaa", u"aa", u"b"), u"ba");
    EXPECT_EQ(ReplaceAllText(u"abc", u"b", u"bb"), u"abbc");
    EXPECT_EQ(ReplaceAllText(u"abc", u"", u"x"), u"abc");
    EXPECT_EQ(RemoveChar(u"a-b--c", u'-'), u"abc");

    // An unbound link changes no key, not even an invalid one.
    TQxFieldDataLink link;
    Char key = u'x';
    DataLinkKeyPress(nullptr, &link, key, false);
    EXPECT_EQ(key, u'x');
}

TEST_F(DataEdits, ABoundEditShowsEditsAndWritesItsField) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Name");
    EXPECT_EQ(edit->Text(), u"Ada");
    EXPECT_EQ(edit->MaxLength(), 20);
    EXPECT_EQ(edit->Field(), ds.FieldByName(u"Name"));
    EXPECT_EQ(edit->Perform(WM_GETDLGCODE, 0, 0), 133);

    edit->SetFocus();
    edit->SelectAll();
    Type(u"Žltý kôň 1+ěš");
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(edit->Text(), u"Žltý kôň 1+ěš");
    // Enter writes the record and goes to the form as a dialog key; Escape too, and is consumed.
    SendMessage(edit->Handle(), WM_CHAR, 13, 0);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Žltý kôň 1+ěš");
    ds.Post();
    SendMessage(edit->Handle(), WM_CHAR, 27, 0);
    EXPECT_EQ(edit->Text(), u"Žltý kôň 1+ěš");

    // Moving to another record shows its value; a string of 21 characters is cut by MaxLength.
    ds.Next();
    EXPECT_EQ(edit->Text(), u"Bob");
    edit->SelectAll();
    Type(u"123456789012345678901");
    EXPECT_EQ(edit->Text(), u"12345678901234567890");

    // Leaving the edit updates the record while the dataset edits.
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    other->SetFocus();
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"12345678901234567890");
    ds.Cancel();
}

TEST_F(DataEdits, EnterAndEscapeReachTheFormAndTheEditIsAMaskedEditOtherwise) {
    auto* form = new TKeyForm();
    form->SetBounds(0, 0, 200, 100);
    form->Show();
    auto* edit = new TQCLEdit(form);
    edit->SetParent(form);
    edit->SetFocus();
    EXPECT_EQ(edit->DataField(), u"");
    EXPECT_EQ(edit->DataSource(), nullptr);
    Type(u"abc");
    // as the keyboard gives them: down, the character, up; each reaches the form once
    for (Word key : {VK_RETURN, VK_ESCAPE}) {
        SendMessage(edit->Handle(), WM_KEYDOWN, key, 0);
        SendMessage(edit->Handle(), WM_CHAR, key, 0);
        SendMessage(edit->Handle(), WM_KEYUP, key, 0);
    }
    ProcessWindowMessages();
    EXPECT_EQ(form->DialogKeys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
    EXPECT_EQ(edit->Text(), u"abc");
    // Undo, cut and paste of an unbound edit work as the platform's.
    edit->SelectAll();
    edit->CutToClipboard();
    EXPECT_EQ(edit->Text(), u"");
    EXPECT_EQ(Clipboard()->AsText(), u"abc");
    edit->Undo();
    EXPECT_EQ(edit->Text(), u"abc");
    edit->SetSelStart(1);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), u"aabcbc");
    // A mask validates on leaving.
    edit->SetEditMask(u"00.00;1;_");
    edit->SetText(u"1.");
    edit->SetModified(true);
    EXPECT_THROW(edit->ValidateEdit(), EDBEditError);
    edit->SetText(u"12.34");
    edit->SetModified(true);
    EXPECT_NO_THROW(edit->ValidateEdit());
    delete form;
}

TEST_F(DataEdits, ReadOnlyAndProtectedFieldsGuardTheEdit) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    TExitCounter counter;
    edit->OnExit = TNotifyEvent(&counter, &TExitCounter::Exit);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Name");
    edit->SetReadOnly(true);
    edit->SetFocus();
    Type(u"x");
    Clipboard()->SetAsText(u"pasted");
    edit->PasteFromClipboard();
    edit->Perform(WM_CLEAR, 0, 0);
    EXPECT_EQ(edit->Text(), u"Ada");
    EXPECT_EQ(ds.State(), dsBrowse);
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    other->SetFocus();
    EXPECT_EQ(counter.Exits, 0); // leaving a read-only edit fires nothing

    // A protected field: the mask, and neither writable nor enabled until the protection lifts.
    auto* hidden = Place<TQCLEdit>(10, 70, 150, 23);
    hidden->SetDataSource(&source);
    hidden->SetDataField(u"Amount");
    EXPECT_EQ(hidden->Text(), u"*****");
    hidden->SetReadOnly(false);
    EXPECT_TRUE(hidden->ReadOnly());
    hidden->SetEnabled(true);
    EXPECT_FALSE(hidden->Enabled());
    ds.Hidden.clear();
    hidden->CorrectDataProtectionAccessible();
    EXPECT_FALSE(hidden->ReadOnly());
}

// A data-aware control made read-only stays so while its record is edited elsewhere, whichever came first: the
// binding or the read-only setting; made writable again it is writable, also when that was set while unbound;
// over a protected field it stays read-only when bound again.
TEST_F(DataEdits, AReadOnlyBoundEditStaysReadOnlyWhileItsRecordIsEdited) {
    TDataSource second;
    second.SetDataSet(&ds);
    for (const TReadOnlyKind& k : ReadOnlyKinds())
        for (const bool readOnlyFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.Name << (readOnlyFirst ? ", read-only before the binding"
                                                                        : ", read-only after the binding"));
            TField* field = ds.FieldByName(k.Field);
            const String value = field->AsString();
            TWinControl* control = k.Place();
            if (readOnlyFirst) k.SetReadOnly(control, true);
            k.SetSource(control, &source);
            k.SetField(control, k.Field);
            if (!readOnlyFirst) k.SetReadOnly(control, true);
            EXPECT_TRUE(k.ReadOnly(control));
            ds.Edit();
            EXPECT_TRUE(k.ReadOnly(control));
            if (control->CanFocus()) {
                control->SetFocus();
                Type(u"x");
            }
            ds.Post();
            EXPECT_EQ(field->AsString(), value);
            k.SetReadOnly(control, false);
            EXPECT_FALSE(k.ReadOnly(control)) << "made writable again while bound";
            // made read-only, unbound, made writable, bound again: the writable setting holds
            k.SetReadOnly(control, true);
            k.SetSource(control, nullptr);
            k.SetReadOnly(control, false);
            k.SetSource(control, &source);
            EXPECT_FALSE(k.ReadOnly(control)) << "made writable while unbound";
            ds.Edit();
            EXPECT_FALSE(k.ReadOnly(control)) << "made writable while unbound, its record edited";
            ds.Cancel();
            // a field its dataset protects keeps the control read-only, also bound to another source of it
            ds.Hidden = {k.Field};
            k.SetReadOnly(control, false);
            EXPECT_TRUE(k.ReadOnly(control)) << "its field protected";
            k.SetSource(control, &second);
            EXPECT_TRUE(k.ReadOnly(control)) << "its field protected, bound to another source";
            ds.Edit();
            EXPECT_TRUE(k.ReadOnly(control)) << "its field protected, its record edited";
            ds.Cancel();
            ds.Hidden = {u"Amount"};
            delete control;
        }
}

// A control switched to another field or source takes the protection of what it shows now: that of the field it
// showed before does not stay (an edit or memo took no typing in the open field), nor is the new one's missed.
// The program's own read-only setting holds through every switch.
TEST_F(DataEdits, AControlSwitchedToAnotherFieldOrSourceTakesTheProtectionOfTheNewOne) {
    TProtectedDataSet openData;
    OpenProtectingNothing(openData);
    TDataSource openSource;
    openSource.SetDataSet(&openData);
    for (const TReadOnlyKind& k : ReadOnlyKinds()) {
        SCOPED_TRACE(k.Name);
        TWinControl* control = k.Place();
        k.SetSource(control, &source);
        k.SetField(control, u"Amount");
        k.SetReadOnly(control, false);
        EXPECT_TRUE(k.ReadOnly(control)) << "its field protected";
        k.SetSource(control, &openSource);
        EXPECT_FALSE(k.ReadOnly(control)) << "bound to a dataset that protects nothing";
        k.SetSource(control, &source);
        EXPECT_TRUE(k.ReadOnly(control)) << "bound back";
        k.SetField(control, k.Field);
        EXPECT_FALSE(k.ReadOnly(control)) << "switched to an open field";
        ds.Edit();
        EXPECT_FALSE(k.ReadOnly(control)) << "switched to an open field, its record edited";
        ds.Cancel();
        k.SetField(control, u"Amount");
        EXPECT_TRUE(k.ReadOnly(control)) << "switched to a protected field";
        k.SetReadOnly(control, true);
        k.SetField(control, k.Field);
        EXPECT_TRUE(k.ReadOnly(control)) << "made read-only, switched to an open field";
        k.SetReadOnly(control, false);
        k.SetField(control, u"Amount");
        EXPECT_TRUE(k.ReadOnly(control)) << "made writable over an open field, switched to a protected one";
        delete control;
    }
    // what it meant: the edit and the memo took no typing in the open field
    const std::vector<TReadOnlyKind> kinds = ReadOnlyKinds();
    for (const TReadOnlyKind& k : {kinds[0], kinds[1]}) {
        SCOPED_TRACE(k.Name);
        TWinControl* control = k.Place();
        k.SetSource(control, &source);
        k.SetField(control, u"Amount");
        k.SetReadOnly(control, false);
        k.SetField(control, k.Field);
        control->SetFocus();
        Type(u"x");
        EXPECT_EQ(ds.State(), dsEdit);
        Form->FocusControl(nullptr);
        EXPECT_NE(ds.FieldByName(u"Name")->AsString().find(u'x'), String::npos);
        ds.Cancel();
        delete control;
    }
    openSource.SetDataSet(nullptr);
}

// A combo box, check box or radio group that a protected field disabled (read-only whatever its setting, once that
// was written) is enabled again when it shows an open field, or none: it stayed disabled, while it read writable,
// over a field the user may change. Its own read-only setting, or a program's disabling, stays.
TEST_F(DataEdits, AControlThatAProtectedFieldDisabledIsEnabledOverAnOpenOne) {
    TProtectedDataSet openData;
    OpenProtectingNothing(openData);
    TDataSource openSource;
    openSource.SetDataSet(&openData);
    const struct {
        const char* Name;
        std::function<void(const TReadOnlyKind&, TWinControl*)> Switch;
    } switches[] = {
        {"switched to an open field", [](const TReadOnlyKind& k, TWinControl* c) { k.SetField(c, k.Field); }},
        {"bound to a dataset that protects nothing",
         [&openSource](const TReadOnlyKind& k, TWinControl* c) { k.SetSource(c, &openSource); }},
        {"unbound", [](const TReadOnlyKind& k, TWinControl* c) { k.SetSource(c, nullptr); }},
    };
    const std::vector<TReadOnlyKind> kinds = ReadOnlyKinds();
    for (const TReadOnlyKind& k : {kinds[2], kinds[3], kinds[4]})
        for (const auto& s : switches)
            for (const bool readOnly : {false, true}) {
                SCOPED_TRACE(testing::Message() << k.Name << ", " << s.Name << (readOnly ? ", read-only" : ""));
                TWinControl* control = k.Place();
                k.SetSource(control, &source);
                k.SetField(control, u"Amount");
                k.SetReadOnly(control, readOnly);
                ASSERT_FALSE(control->Enabled());
                s.Switch(k, control);
                EXPECT_EQ(k.ReadOnly(control), readOnly);
                EXPECT_EQ(control->Enabled(), !readOnly);
                if (auto* combo = dynamic_cast<TQCLComboBox*>(control)) {
                    EXPECT_EQ(combo->Color(), readOnly ? cl3DLight : clWindow);
                    EXPECT_EQ(combo->TabStop(), !readOnly);
                }
                delete control;
            }
    // a control the program disabled over an open field stays so
    for (const TReadOnlyKind& k : {kinds[2], kinds[3], kinds[4]})
        for (const auto& s : switches) {
            SCOPED_TRACE(testing::Message() << k.Name << ", disabled by the program, " << s.Name);
            TWinControl* control = k.Place();
            k.SetSource(control, &source);
            k.SetField(control, u"ID");
            k.SetReadOnly(control, false);
            control->SetEnabled(false);
            s.Switch(k, control);
            EXPECT_FALSE(control->Enabled());
            delete control;
        }
    openSource.SetDataSet(nullptr);
}

// A field name the dataset refuses (it raises) leaves the link without the field shown before, and a field (or
// source) whose text raises as it is shown is the link's all the same: the former field's protection goes. It
// stayed, and the field found under that name later (the dataset opened again with it) took no typing.
TEST_F(DataEdits, ARefusedOrFailingSwitchTakesTheFormerFieldsProtectionOffTheLink) {
    struct TRaisingText : TObject {
        void Get(TField*, String&, bool) { throw Exception(u"no text"); }
    } raising;
    TProtectedDataSet openData;
    OpenProtectingNothing(openData);
    TDataSource openSource;
    openSource.SetDataSet(&openData);
    enum TRefusal { cUnknownName, cTextOfField, cTextOfSource };
    const struct {
        const char* Name;
        TRefusal Refusal;
    } refusals[] = {{"a name the dataset does not know", cUnknownName},
                    {"the open field's text raises as it is shown", cTextOfField},
                    {"the field's text raises as another source shows it", cTextOfSource}};
    for (const TReadOnlyKind& k : ReadOnlyKinds())
        for (const auto& r : refusals) {
            SCOPED_TRACE(testing::Message() << k.Name << ", " << r.Name);
            TWinControl* control = k.Place();
            k.SetSource(control, &source);
            k.SetField(control, r.Refusal == cTextOfSource ? String(k.Field) : String(u"Amount"));
            if (r.Refusal == cTextOfSource) ds.Hidden.insert(k.Field);
            k.SetReadOnly(control, false);
            ASSERT_TRUE(k.ReadOnly(control));
            TField* open = (r.Refusal == cTextOfSource ? openData : ds).FieldByName(k.Field);
            if (r.Refusal != cUnknownName) open->OnGetText = TFieldGetTextEvent(&raising, &TRaisingText::Get);
            if (r.Refusal == cUnknownName) EXPECT_ANY_THROW(k.SetField(control, u"Note"));
            else if (r.Refusal == cTextOfField) EXPECT_ANY_THROW(k.SetField(control, k.Field));
            else EXPECT_ANY_THROW(k.SetSource(control, &openSource));
            open->OnGetText = TFieldGetTextEvent();
            ds.Hidden.erase(k.Field);
            EXPECT_FALSE(k.ReadOnly(control));
            delete control;
        }
    openSource.SetDataSet(nullptr);
    // what it meant: the edit and the memo took no typing in the field found later
    const std::vector<TReadOnlyKind> kinds = ReadOnlyKinds();
    for (const TReadOnlyKind& k : {kinds[0], kinds[1]}) {
        SCOPED_TRACE(k.Name);
        const std::vector<TTestColumn> columns = ds.Columns;
        TWinControl* control = k.Place();
        k.SetSource(control, &source);
        k.SetField(control, u"Amount");
        k.SetReadOnly(control, false);
        EXPECT_ANY_THROW(k.SetField(control, u"Note"));
        ds.Close();
        ds.Columns.push_back({u"Note", ftString, 20});
        ds.Open();
        ds.AppendRecord({1, u"Ada", 10.5, true, 0, u"yes", VarFromDateTime(0), u"n"});
        control->SetFocus();
        Type(u"x");
        Form->FocusControl(nullptr);
        EXPECT_EQ(ds.State(), dsEdit);
        EXPECT_NE(ds.FieldByName(u"Note")->AsString().find(u'x'), String::npos);
        delete control;
        ds.Close();
        ds.Columns = columns;
        ds.Open();
    }
}

// The mask is never the field's value: typing, Delete and leaving do not write it back.
TEST_F(DataEdits, NothingTypedOverTheMaskReachesTheField) {
    auto* hidden = Place<TQCLEdit>(10, 10, 150, 23);
    hidden->SetDataSource(&source);
    hidden->SetDataField(u"Amount");
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    const String before = ds.FieldByName(u"Amount")->AsString();
    ASSERT_EQ(hidden->Text(), u"*****");
    hidden->SetFocus();
    hidden->SetSelStart(0);
    SendMessage(hidden->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    Type(u"7");
    other->SetFocus();
    EXPECT_EQ(hidden->Text(), u"*****");
    if (ds.State() == dsEdit) ds.Post();
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsString(), before);
}

TEST_F(DataEdits, AReadOnlyEditThatIsLeftNoLongerCountsItselfFocused) {
    ds.Hidden.clear();
    static_cast<TFloatField*>(ds.FieldByName(u"Amount"))->SetDisplayFormat(u"0.00");
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    TExitCounter counter;
    edit->OnExit = TNotifyEvent(&counter, &TExitCounter::Exit);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Amount");
    EXPECT_EQ(edit->Text(), u"10.50");
    edit->SetReadOnly(true);
    edit->SetFocus();
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    other->SetFocus();
    EXPECT_EQ(counter.Exits, 0);
    // made writable while another control has the focus: it shows the display text, not the edit text
    edit->SetReadOnly(false);
    ds.Next();
    ds.Prior();
    EXPECT_EQ(edit->Text(), u"10.50");
    EXPECT_EQ(ds.State(), dsBrowse);
    static_cast<TFloatField*>(ds.FieldByName(u"Amount"))->SetDisplayFormat(String());
}

TEST_F(DataEdits, AFailedPasteRestoresTheTextAndRaisesNothing) {
    ds.ReadOnlyDataSet = true; // the link cannot put the dataset into edit state
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Name");
    edit->SetFocus();
    Clipboard()->SetAsText(u"zzz");
    EXPECT_NO_THROW(edit->PasteFromClipboard());
    EXPECT_EQ(edit->Text(), u"Ada");
    Type(u"q");
    EXPECT_EQ(edit->Text(), u"Ada");

    // A dataset that raises while it enters edit state: the text comes back, all selected.
    ds.ReadOnlyDataSet = false;
    struct TRefuse : TObject {
        void BeforeEdit(TDataSet*) { throw EDatabaseError(u"locked"); }
    } refuse;
    ds.BeforeEdit = TDataSetNotifyEvent(&refuse, &TRefuse::BeforeEdit);
    edit->SelectAll();
    EXPECT_NO_THROW(edit->Perform(WM_CLEAR, 0, 0));
    EXPECT_EQ(edit->Text(), u"Ada");
    EXPECT_EQ(edit->SelLength(), 3);
    ds.BeforeEdit = TDataSetNotifyEvent();
}

TEST_F(DataEdits, ThePopupCalendarStepsDatesAndClosesOnADay) {
    SetFixedNow(EncodeDate(2026, 12, 13) + 0.5);
    TQCLPopupCalendar popup(Form);
    TMonthCalendar* cal = popup.Calendar();
    EXPECT_FALSE(popup.Ctl3D());
    EXPECT_FALSE(popup.ParentCtl3D());
    EXPECT_FALSE(popup.Visible());
    struct Case {
        TDateTime From;
        Word Key;
        TShiftState Shift;
        TDateTime Expected;
    } cases[] = {
        {EncodeDate(2024, 1, 31), VK_ADD, 1u << ssShift, EncodeDate(2024, 2, 29)},
        {EncodeDate(2023, 1, 31), VK_ADD, 1u << ssShift, EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 2, 29), VK_SUBTRACT, (1u << ssShift) | (1u << ssCtrl), EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 2, 29), VK_ADD, 0, EncodeDate(2024, 3, 1)},
        {EncodeDate(2024, 3, 1), VK_SUBTRACT, 0, EncodeDate(2024, 2, 29)},
        {0, VK_ADD, 0, EncodeDate(2026, 12, 14) + 0.5},
        {EncodeDate(2020, 5, 5), u'T', 0, EncodeDate(2026, 12, 13) + 0.5},
        // Ctrl alone goes to the calendar, which moves by a year for Page Down with Ctrl only
        {EncodeDate(2024, 2, 29), VK_NEXT, 1u << ssCtrl, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 2, 29), VK_RIGHT, 0, EncodeDate(2024, 3, 1)},
    };
    for (const Case& c : cases) {
        cal->SetDate(c.From);
        Word key = c.Key;
        popup.KeyDown(key, c.Shift);
        EXPECT_DOUBLE_EQ(cal->Date(), c.Expected) << c.Key;
    }
    Word key = VK_ADD;
    cal->SetDate(EncodeDate(2024, 1, 1));
    popup.KeyDown(key, 1u << ssCtrl); // not a step: the calendar gets it and ignores it
    EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 1, 1));

    EXPECT_DOUBLE_EQ(CFxMonthCalendar::DecMin(30.0 / 86400), 30.0 / 86400 + 1 - 1.0 / 1440);
    EXPECT_GT(CFxMonthCalendar::IncHour(23.5 / 24), 1.0);
    EXPECT_DOUBLE_EQ(CFxMonthCalendar::NvlDate(0, 7), 7);

    // Hit tests: a grey day of the next month, the title arrow, the week number column.
    cal->SetDate(EncodeDate(2026, 12, 13));
    TRect nextDay = cal->DayRect(EncodeDate(2027, 1, 2));
    ASSERT_FALSE(nextDay.IsEmpty());
    MCHITTESTINFO info;
    info.pt = CenterPoint(nextDay);
    cal->Perform(MCM_HITTEST, 0, LPARAM(&info));
    EXPECT_EQ(info.uHit, MCHT_CALENDARDATENEXT);
    EXPECT_EQ(info.st.wDay, 2);
    info.pt = CenterPoint(cal->DayRect(EncodeDate(2026, 11, 30)));
    EXPECT_EQ(cal->HitTest(info.pt).uHit, MCHT_CALENDARDATEPREV);
    EXPECT_EQ(cal->HitTest(TPoint(5, 10)).uHit, MCHT_TITLEBTNPREV);
    EXPECT_EQ(cal->HitTest(TPoint(3, nextDay.Top + 2)).uHit, MCHT_CALENDARWEEKNUM);

    struct TCloser : TObject {
        std::vector<bool> Calls;
        void CloseUp(bool accept) { Calls.push_back(accept); }
    } closer;
    popup.OnCloseUp = TCloseUpEvent(&closer, &TCloser::CloseUp);
    auto click = [&](TWinControl* c, TPoint p, TPoint up) {
        c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((p.Y << 16) | p.X));
        c->Perform(WM_LBUTTONUP, 0, LPARAM((up.Y << 16) | (up.X & 0xFFFF)));
    };
    click(cal, TPoint(5, 10), TPoint(5, 10)); // the arrow: a month back, still open
    EXPECT_TRUE(closer.Calls.empty());
    EXPECT_EQ(cal->ShownMonth(), 11);
    TRect day = cal->DayRect(EncodeDate(2026, 12, 2));
    click(cal, CenterPoint(day), CenterPoint(day)); // a grey day of the next month
    EXPECT_EQ(closer.Calls, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(std::floor(cal->Date()), EncodeDate(2026, 12, 2));
    // The popup itself: released inside accepts, outside cancels, the right button does nothing.
    click(&popup, TPoint(2, 2), TPoint(2, 2));
    click(&popup, TPoint(2, 2), TPoint(-5, 2));
    popup.Perform(WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(closer.Calls, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(popup.Perform(WM_MOUSEACTIVATE, 0, 0), LRESULT(MA_NOACTIVATE));
    EXPECT_THROW(popup.SetValue(IPtr<IInterface>(static_cast<IQxDisposable*>(nullptr))), EInvalidCast);
    SaveControlPicture(&popup, FromUtf8((ControlsFixture::TempDir() / "popup_calendar.png").string()));
    ClearFixedNow();
}

// What its edit does to the open calendar runs the popup's own handlers first: a key handed on reaches its
// OnKeyDown, a showing that fits it to its calendar its OnResize. A handler there that frees the popup (its form
// closed) ends the key or the showing: nothing reads the popup afterwards.
TEST_F(DataEdits, APopupCalendarFreedByItsHandlerWhileItsEditWorksItIsLeftAlone) {
    struct TFreer : TObject {
        void Free(TObject* ASender) { delete ASender; }
        void Key(TObject* ASender, Word&, TShiftState) { delete ASender; }
    } freer;
    struct Case {
        const char* What;
        Word Key; // 0: the popup is shown
    } cases[] = {{"the key T", u'T'}, {"the key +", VK_ADD}, {"a key for the calendar", VK_RIGHT}, {"shown", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto* popup = new TQCLPopupCalendar(Form);
        const TSurvival alive(popup);
        if (c.Key) {
            popup->OnKeyDown = TKeyboardEvent(&freer, &TFreer::Key);
            Word key = c.Key;
            popup->KeyDown(key, 0);
        } else {
            // sized otherwise than its calendar, as a resized popup is: the showing fits it again
            popup->SetBounds(0, 0, 50, 50);
            popup->OnResize = TNotifyEvent(&freer, &TFreer::Free);
            popup->Show(TPoint(10, 10));
        }
        EXPECT_FALSE(alive);
    }
}

TEST_F(DataEdits, TheButtonedEditLaysOutItsButtonAndDropsItsCalendar) {
    SetFixedNow(EncodeDate(2026, 12, 13));
    auto* edit = new TDateEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 150, 21);
    edit->Button()->SetImageWidth(16);
    edit->Button()->UpdateBounds();
    TRect g = edit->Button()->Glyph()->BoundsRect();
    EXPECT_EQ(g.Left, 150 - 20);
    EXPECT_EQ(g.Top, 0);
    EXPECT_EQ(g.Height(), 17);

    edit->SetFocus();
    // Alt+Down does nothing while the button is hidden.
    SetKeyboardShiftState(1u << ssAlt);
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(edit->IsDroppedDown());
    edit->Button()->SetVisible(true);
    EXPECT_EQ(edit->RightMargin(), 17);
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    SetKeyboardShiftState(0);
    ASSERT_TRUE(edit->IsDroppedDown());
    EXPECT_TRUE(edit->Focused()); // the popup never takes the focus
    // typing is blocked while it is open; the keys go to the calendar
    SendMessage(edit->Handle(), WM_KEYDOWN, VK_ADD, 0);
    SendMessage(edit->Handle(), WM_CHAR, 10, 0); // Ctrl+Enter accepts
    EXPECT_FALSE(edit->IsDroppedDown());
    EXPECT_EQ(edit->Accepted, 1);
    EXPECT_EQ(edit->Text(), u"2026-12-14");
    EXPECT_FALSE(edit->ReadOnly());

    // Escape closes without accepting; a click with OnButtonClick never opens the popup.
    edit->DropDown(true);
    ASSERT_TRUE(edit->IsDroppedDown());
    SendMessage(edit->Handle(), WM_CHAR, 27, 0);
    EXPECT_FALSE(edit->IsDroppedDown());
    EXPECT_EQ(edit->Accepted, 1);
    edit->DropDown(true);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "edit_dropped.png").string()));
    auto* other = Place<TQCLEdit>(10, 60, 100, 23);
    other->SetFocus(); // the focus went elsewhere: the popup closes and does not pull it back
    EXPECT_FALSE(edit->IsDroppedDown());
    EXPECT_TRUE(other->Focused());

    Integer clicks = 0;
    struct TClick : TObject {
        Integer* Count;
        void Click(TObject*) { ++*Count; }
    } handler;
    handler.Count = &clicks;
    edit->OnButtonClick = TNotifyEvent(&handler, &TClick::Click);
    edit->SetFocus();
    edit->Button()->Glyph()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
    edit->Button()->Glyph()->Perform(WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(edit->IsDroppedDown());

    // A read-only edit shows its button disabled.
    edit->SetReadOnly(true);
    EXPECT_FALSE(edit->Button()->Enabled());
    edit->SetReadOnly(false);
    EXPECT_TRUE(edit->Button()->Enabled());
    ClearFixedNow();
}

// The menu the edit's button drops down may live on another form or on none: freed, the button forgets it, and a
// press on the button drops nothing down. So too when the menu was also the edit's popup menu and the edit took
// another (which ends the edit's notices of the menu).
TEST_F(DataEdits, AButtonsDropDownMenuFreedElsewhereIsForgotten) {
    TForm elsewhere;
    using TMakeMenu = std::function<TPopupMenu*()>;
    const std::pair<const char*, TMakeMenu> owners[] = {
        {"the edit's form", [this] { return new TPopupMenu(Form); }},
        {"another form", [&elsewhere] { return new TPopupMenu(&elsewhere); }},
        {"none", [] { return new TPopupMenu(nullptr); }},
    };
    for (const auto& [owner, make] : owners)
        for (const bool alsoPopup : {false, true}) {
            SCOPED_TRACE(std::string(owner) + (alsoPopup ? ", also the edit's popup menu" : ""));
            auto* edit = Place<TQCLEdit>(10, 10, 150, 21);
            edit->Button()->SetVisible(true);
            TPopupMenu* old = make();
            TPopupMenu* menu = make();
            edit->Button()->SetDropDownMenu(old);
            edit->Button()->SetDropDownMenu(menu);
            if (alsoPopup) {
                edit->SetPopupMenu(menu);
                edit->SetPopupMenu(nullptr);
            }
            delete old;
            EXPECT_EQ(edit->Button()->DropDownMenu(), menu);
            delete menu;
            EXPECT_FALSE(edit->Button()->DropDownMenu());
            edit->Button()->Glyph()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
            edit->Button()->Glyph()->Perform(WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
            delete edit;
        }
}

// An open popup gets the keys first; what it leaves is still the edit's own (caret, Delete), without the
// OnKeyDown event. Each popup of the edit, also the first after the focus was elsewhere, gives the caret back.
TEST_F(DataEdits, WhileThePopupIsOpenTheEditKeepsItsCaretKeysAndTheCaretComesBack) {
    auto* edit = new TDateEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 150, 23);
    auto* other = Place<TQCLEdit>(10, 60, 100, 23);
    Integer keyEvents = 0;
    struct TKeys : TObject {
        Integer* Count;
        void KeyDown(TObject*, Word&, TShiftState) { ++*Count; }
    } keys;
    keys.Count = &keyEvents;
    edit->OnKeyDown = TKeyboardEvent(&keys, &TKeys::KeyDown);
    struct Case {
        Word Key;
        TShiftState Shift;
        const char16_t* Text;
        Integer SelStart, SelLength;
    } cases[] = {{VK_LEFT, 0, u"abcdef", 2, 0},
                 {VK_DELETE, 0, u"abcef", 3, 0},
                 {VK_HOME, 1u << ssShift, u"abcdef", 0, 3},
                 {VK_END, 0, u"abcdef", 6, 0}};
    for (const Case& c : cases) {
        edit->SetText(u"abcdef");
        edit->SetFocus();
        edit->SetSelStart(3);
        edit->SetSelLength(0);
        edit->DropDown(false);
        ASSERT_TRUE(edit->IsDroppedDown());
        SetKeyboardShiftState(c.Shift);
        SendMessage(edit->Handle(), WM_KEYDOWN, c.Key, 0);
        SetKeyboardShiftState(0);
        EXPECT_TRUE(edit->IsDroppedDown()) << c.Key;
        EXPECT_EQ(edit->Text(), String(c.Text)) << c.Key;
        EXPECT_EQ(edit->SelStart(), c.SelStart) << c.Key;
        EXPECT_EQ(edit->SelLength(), c.SelLength) << c.Key;
        edit->CloseUp(false);
        EXPECT_TRUE(CaretVisible()) << c.Key;
        // the next visit's first popup shows its caret again after it closes as well
        other->SetFocus();
    }
    EXPECT_EQ(keyEvents, 0);
}

// A handler run by the close-up (its own, or the one accepting the popup's value) may free the edit: the
// close-up then touches nothing of it.
TEST_F(DataEdits, AnEditFreedByAHandlerOfItsCloseUpIsLeftAlone) {
    struct Case {
        bool FreeInCloseUp, FreeInApply, DroppedDown;
    } cases[] = {{true, false, true}, {false, true, true}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.FreeInCloseUp) + std::to_string(c.FreeInApply) + std::to_string(c.DroppedDown));
        auto* edit = Place<TFreedByHandlerEdit>(10, 10, 150, 23);
        edit->SetFocus();
        if (c.DroppedDown) {
            edit->DropDown(false);
            ASSERT_TRUE(edit->IsDroppedDown());
        } else {
            edit->Pending = true;
        }
        edit->FreeInCloseUp = c.FreeInCloseUp;
        edit->FreeInApply = c.FreeInApply;
        const Integer before = Form->ControlCount();
        edit->CloseUp(true);
        EXPECT_EQ(Form->ControlCount(), before - 1);
    }
}

// The handler of the edit's enter may free it (a choice that closes its form): the enter then touches nothing
// of it, bound to a field or not, whether the focus comes by the program or by a click.
TEST_F(DataEdits, AnEditFreedByItsOnEnterIsLeftAlone) {
    struct TFreer : TObject {
        void Free(TObject* ASender) { delete ASender; }
    } freer;
    for (bool bound : {false, true}) {
        for (bool click : {false, true}) {
            SCOPED_TRACE(std::to_string(bound) + std::to_string(click));
            auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
            if (bound) {
                edit->SetDataSource(&source);
                edit->SetDataField(u"Name");
            }
            edit->OnEnter = TNotifyEvent(&freer, &TFreer::Free);
            const Integer before = Form->ControlCount();
            if (click) SendMessage(edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
            else edit->SetFocus();
            EXPECT_EQ(Form->ControlCount(), before - 1);
        }
    }
}

// The field's OnChange may free the edit that writes it (a change that closes its form): the edit's exit and
// the record's update then touch nothing of it, whether the edit is left (by the form or by the window system)
// or the record is posted; a second edit on the field shows the value written.
TEST_F(DataEdits, AnEditFreedByItsFieldsOnChangeIsLeftAlone) {
    struct TFreer : TObject {
        TQCLEdit* Victim = nullptr;
        void Free(TField*) {
            delete Victim;
            Victim = nullptr;
        }
    } freer;
    TField* name = ds.FieldByName(u"Name");
    name->OnChange = TFieldNotifyEvent(&freer, &TFreer::Free);
    auto* other = Place<TQCLEdit>(10, 60, 150, 23);
    auto* shown = Place<TQCLEdit>(10, 110, 150, 23);
    shown->SetDataSource(&source);
    shown->SetDataField(u"Name");
    enum { ByForm, BySystem, ByPost };
    for (int way : {ByForm, BySystem, ByPost}) {
        SCOPED_TRACE(way);
        auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
        edit->SetDataSource(&source);
        edit->SetDataField(u"Name");
        freer.Victim = edit;
        edit->SetFocus();
        edit->SelectAll();
        Type(u"Eve");
        ASSERT_EQ(ds.State(), dsEdit);
        if (way == ByPost) ds.Post();
        else if (way == BySystem) ::SetFocus(other->Handle());
        else other->SetFocus();
        EXPECT_EQ(freer.Victim, nullptr);
        EXPECT_EQ(name->AsString(), u"Eve");
        EXPECT_EQ(shown->Text(), u"Eve");
        if (way != ByPost) EXPECT_TRUE(other->Focused());
        if (ds.State() == dsEdit) ds.Cancel();
    }
    name->OnChange = {};
}

// The focus leaves an edit whose popup is open (typing blocked or not): the popup closes unaccepted and the
// edit is left as any writable edit, with its OnExit; the typing block is no read-only edit.
TEST_F(DataEdits, LeavingAnEditWithItsPopupOpenClosesItAndFiresOnExit) {
    auto* edit = Place<TDateEdit>(10, 10, 150, 23);
    auto* other = Place<TQCLEdit>(10, 60, 100, 23);
    TExitCounter counter;
    edit->OnExit = TNotifyEvent(&counter, &TExitCounter::Exit);
    Integer exits = 0;
    for (bool disableEdit : {false, true}) {
        edit->SetFocus();
        edit->DropDown(disableEdit);
        ASSERT_TRUE(edit->IsDroppedDown());
        SendMessage(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5));
        SendMessage(other->Handle(), WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
        EXPECT_TRUE(other->Focused()) << disableEdit;
        EXPECT_FALSE(edit->IsDroppedDown()) << disableEdit;
        EXPECT_FALSE(edit->ReadOnly()) << disableEdit;
        EXPECT_EQ(edit->Accepted, 0) << disableEdit;
        EXPECT_EQ(counter.Exits, ++exits) << disableEdit;
    }
}

// An exit refused by the mask keeps the focus where it is: the edit still counts itself focused, so its popup
// opens and nothing of the exit is reported.
TEST_F(DataEdits, AnExitRefusedByTheMaskLeavesTheEditFocused) {
    auto* edit = Place<TDateEdit>(10, 10, 150, 23);
    auto* other = Place<TQCLEdit>(10, 60, 100, 23);
    TExitCounter counter;
    edit->OnExit = TNotifyEvent(&counter, &TExitCounter::Exit);
    edit->SetEditMask(u"000;1;_");
    edit->SetFocus();
    Type(u"1");
    EXPECT_THROW(SendMessage(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((5 << 16) | 5)), Exception);
    SendMessage(other->Handle(), WM_LBUTTONUP, 0, LPARAM((5 << 16) | 5));
    EXPECT_TRUE(edit->Focused());
    EXPECT_TRUE(edit->EditFocused());
    EXPECT_EQ(counter.Exits, 0);
    edit->DropDown(true);
    EXPECT_TRUE(edit->IsDroppedDown());
    edit->CloseUp(false);
}

// Typing into a masked edit fills the mask's positions: it overwrites, takes the case of its place and steps over
// the literals, and the text never grows past the mask; the stored text follows the ";1"/";0" flag.
TEST_F(DataEdits, TypingFillsTheMasksPositionsAndNeverGrowsPastIt) {
    ds.FieldByName(u"Name")->SetEditMask(u">LLL;1;_");
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Name");
    edit->SetFocus();
    ProcessWindowMessages();
    edit->SetSelStart(0);
    Type(u"zz");
    EXPECT_EQ(edit->EditText(), u"ZZa");
    EXPECT_EQ(edit->SelStart(), 2);
    Type(u"bc"); // the last place takes one, the end none
    EXPECT_EQ(edit->EditText(), u"ZZB");
    other->SetFocus(); // complete: the user may leave
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"ZZB");
    ds.Cancel();

    // Keys: "\b" Backspace, "\x7f" Delete, "\x16" a paste of Clip; Text is what a field gets.
    struct Case {
        const char16_t* Mask;
        const char16_t* Start;
        Integer SelFrom, SelTo;
        const char16_t* Keys;
        const char16_t* Clip;
        const char16_t* EditText;
        const char16_t* Text;
        Integer Caret;
        bool Valid;
    } cases[] = {
        {u">LLL;1;_", u"", 0, 0, u"ada", u"", u"ADA", u"ADA", 3, true},
        {u"<LLL;1;_", u"", 0, 0, u"ADA", u"", u"ada", u"ada", 3, true},
        {u">L<>LL;1;_", u"", 0, 0, u"ada", u"", u"Ada", u"Ada", 3, true},
        {u"00/00;1;_", u"", 0, 0, u"1234", u"", u"12/34", u"12/34", 5, true},   // the date separator
        {u"00-00;1;_", u"", 0, 0, u"12-34", u"", u"12-34", u"12-34", 5, true},  // a literal typed steps over
        {u"00-00;0;_", u"", 0, 0, u"1234", u"", u"12-34", u"1234", 5, true},    // ";0": no literals stored
        {u"00-00;0;_", u"1234", 0, 0, u"", u"", u"12-34", u"1234", 0, true},   // and none expected
        {u"000;1;_", u"", 0, 0, u"1a2", u"", u"12_", u"12 ", 2, false},         // the letter beeps
        {u"LLL;1;_", u"Ada", 3, 3, u"x", u"", u"Ada", u"Ada", 3, true},         // full: nothing grows
        {u"00-00;1;_", u"12-34", 3, 3, u"\b", u"", u"1_-34", u"1 -34", 1, false},
        {u"00-00;1;_", u"12-34", 2, 2, u"\x7f", u"", u"12-_4", u"12- 4", 2, false},
        {u"LLLL;1;_", u"abcd", 1, 3, u"x", u"", u"ax_d", u"ax d", 2, false},
        {u"LLLL;1;_", u"abcd", 1, 3, u"\b", u"", u"a__d", u"a  d", 1, false},
        {u"LLLL;1;_", u"abcd", 1, 3, u"\x7f", u"", u"a__d", u"a  d", 1, false},
        {u"00-00;1;_", u"", 0, 0, u"\x16", u"12 x34", u"12-34", u"12-34", 5, true}, // refused ones are left out
        {u"99:99;1;0", u"", 0, 0, u"12", u"", u"12:00", u"12:00", 3, true},     // a blank "0" reads as typed
        {u"99:99;1; ", u"", 0, 0, u"1", u"", u"1 :  ", u"1 :  ", 1, true},
        {u"LLL;1;_", u"Lovelace", 0, 0, u"", u"", u"Lovelace", u"Lovelace", 0, true}, // shown whole, never cut
        {u"LLL;1;_", u"Lovelace", 0, 0, u"x", u"", u"xov", u"xov", 1, true},        // typing gives it the mask's shape
    };
    edit->SetDataSource(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(String(c.Mask) + u" " + c.Start + u" " + c.Keys));
        edit->SetEditMask(c.Mask);
        edit->SetText(c.Start);
        edit->SetFocus();
        ProcessWindowMessages();
        edit->Perform(EM_SETSEL, WPARAM(c.SelFrom), LPARAM(c.SelTo));
        Clipboard()->SetAsText(c.Clip);
        for (Char k : String(c.Keys)) {
            if (k == 0x7f) SendMessage(edit->Handle(), WM_KEYDOWN, VK_DELETE, 0);
            else SendMessage(edit->Handle(), WM_CHAR, k, 0);
        }
        EXPECT_EQ(edit->EditText(), c.EditText);
        EXPECT_EQ(edit->Text(), c.Text);
        EXPECT_EQ(edit->SelStart(), c.Caret);
        EXPECT_EQ(edit->SelLength(), 0);
        if (c.Valid) EXPECT_NO_THROW(edit->ValidateEdit());
        else EXPECT_THROW(edit->ValidateEdit(), EDBEditError);
        edit->SetModified(false);
        other->SetFocus();
    }
    // A limit shorter than the mask's text cuts no typed character: the text does not grow.
    edit->SetEditMask(u"00-00;1;_");
    edit->SetMaxLength(3);
    edit->SetText(u"12-34");
    edit->SetFocus();
    edit->SetSelStart(0);
    Type(u"9");
    EXPECT_EQ(edit->EditText(), u"92-34");
    edit->SetMaxLength(0);
    other->SetFocus();
    // Undo takes the last key back; the caret goes where the key was typed.
    edit->SetEditMask(u"000;1;_");
    edit->SetText(u"123");
    edit->SetFocus();
    edit->SetSelStart(1);
    Type(u"9");
    EXPECT_EQ(edit->EditText(), u"193");
    edit->Undo();
    EXPECT_EQ(edit->EditText(), u"123");
    EXPECT_EQ(edit->SelStart(), 1);
}

// A field's size counts what it stores: under ";0" the mask shows more, and typing fills every position.
TEST_F(DataEdits, ALimitBelowTheMasksLengthCutsNoPosition) {
    TField* answer = ds.FieldByName(u"Answer");
    ds.Edit();
    answer->SetAsString(u"");
    ds.Post();
    answer->SetEditMask(u"000-000-0000;0;_");
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Answer");
    edit->SetFocus();
    ProcessWindowMessages();
    Type(u"0123456789");
    EXPECT_EQ(edit->EditText(), u"012-345-6789");
    other->SetFocus();
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(answer->AsString(), u"0123456789");
}

// A text that comes without the mask's literals (through a form file the text is read before the mask) takes them
// when typed into, and none of its characters is lost; one that does not hold them is reported as it is.
TEST_F(DataEdits, AMaskedTextWithoutItsLiteralsLosesNoCharacter) {
    auto* other = Place<TQCLEdit>(10, 40, 150, 23);
    TQCLEdit written(nullptr);
    written.SetName(u"Phone");
    written.SetEditMask(u"00-00;0;_");
    written.SetText(u"1234");
    ASSERT_EQ(written.Text(), u"1234");
    TMemoryStream stream;
    WriteComponentToStream(&stream, &written);
    const std::string bytes(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    ASSERT_LT(bytes.find("\x04" "Text"), bytes.find("\x08" "EditMask"));
    // read in that order
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetText(written.Text());
    edit->SetEditMask(written.EditMask());
    EXPECT_EQ(edit->Text(), u"1234");
    edit->SetFocus();
    ProcessWindowMessages();
    edit->SetSelStart(0);
    Type(u"9");
    EXPECT_EQ(edit->EditText(), u"92-34");
    EXPECT_EQ(edit->Text(), u"9234");
    EXPECT_EQ(edit->SelStart(), 1);
    edit->SetModified(false);
    other->SetFocus();
    // as long as the mask, but a character where a literal goes: not in the mask's shape
    edit->SetText(u"12345");
    EXPECT_EQ(edit->Text(), u"12345");
}

// An OnChange that frees the edit (a change that closes its form) ends the undo, cut, clear or paste that fired
// it, masked or not.
TEST_F(DataEdits, AnEditFreedByItsOnChangeInUndoCutClearOrPasteIsLeftAlone) {
    for (const Cardinal msg : {Cardinal(WM_UNDO), Cardinal(WM_CUT), Cardinal(WM_CLEAR), Cardinal(WM_PASTE)}) {
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(std::to_string(msg) + (masked ? " masked" : ""));
            auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
            if (masked) edit->SetEditMask(u"00-00;1;_");
            edit->SetFocus();
            ProcessWindowMessages();
            Type(u"12");
            edit->Perform(EM_SETSEL, 0, 2);
            Clipboard()->SetAsText(u"34");
            TFreeingAtFiring<TQCLEdit> freer(&edit, 1);
            edit->OnChange = freer.Handler<TNotifyEvent>();
            SendMessage(edit->Handle(), msg, 0, 0);
            EXPECT_EQ(edit, nullptr);
            delete edit;
        }
    }
}

// A buttoned edit sized, or given a larger font, whose OnResize frees it: its button is not placed afterwards.
TEST_F(DataEdits, AButtonedEditFreedByItsOnResizeIsLeftAlone) {
    const struct {
        const char* Name;
        void (*Change)(TQCLEdit*);
    } kChanges[] = {
        {"sized", [](TQCLEdit* e) { e->SetBounds(10, 10, 200, 30); }},
        {"a larger font", [](TQCLEdit* e) { e->Font()->SetSize(20); }},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.Name);
        auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
        ProcessWindowMessages();
        TFreeingAtFiring<TQCLEdit> freer(&edit, 1);
        edit->OnResize = freer.Handler<TNotifyEvent>();
        c.Change(edit);
        EXPECT_EQ(edit, nullptr);
        delete edit;
    }
}

// An OnChange that raises on a key typed into a masked edit leaves the caret after that key, where the next one goes.
TEST_F(DataEdits, AMaskedKeyWhoseOnChangeRaisesLeavesTheCaretAfterIt) {
    struct TRaiser : TObject {
        bool Raise = true;
        void Change(TObject*) {
            if (Raise) throw Exception(u"refused");
        }
    } raiser;
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetEditMask(u"00-00;1;_");
    edit->SetFocus();
    ProcessWindowMessages();
    edit->OnChange = TNotifyEvent(&raiser, &TRaiser::Change);
    EXPECT_THROW(Type(u"1"), Exception);
    EXPECT_EQ(edit->EditText(), u"1_-__");
    EXPECT_EQ(edit->SelStart(), 1);
    raiser.Raise = false;
    Type(u"2");
    EXPECT_EQ(edit->EditText(), u"12-__");
    EXPECT_EQ(edit->SelStart(), 3);
}

TEST_F(DataEdits, AFocusedButtonedEditWithoutACustomStyleDoesNotFillItsButtonBlack) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    TImageList images(16, 16);
    TBitmap strip;
    strip.SetSize(16 * 6, 16);
    FillRectColor(strip.Canvas()->Handle(), TRect(0, 0, 96, 16), cNoButtonFill);
    for (Integer i = 0; i < 6; ++i) // six glyphs: a square in the middle, see-through around it
        FillRectColor(strip.Canvas()->Handle(), TRect(i * 16 + 4, 4, i * 16 + 12, 12), TColor(0x00804000));
    images.AddMasked(&strip, cNoButtonFill);
    edit->SetImages(&images);
    edit->Button()->SetImageIndex(0);
    edit->Button()->SetVisible(true);
    edit->Button()->SetEnabled(true);
    edit->SetFocus();
    ASSERT_TRUE(edit->EditFocused());
    EXPECT_EQ(edit->EditButtonFocusedColor(), cNoButtonFill);
    auto picture = ControlPicture(edit);
    TRect g = edit->Button()->Glyph()->BoundsRect();
    TRect nc = edit->NonClientMargins();
    TColor middle = PixelOf(picture.get(), nc.Left + g.Left + g.Width() / 2, nc.Top + g.Top + g.Height() / 2);
    EXPECT_EQ(middle, TColor(0x00804000));
    // around the glyph the edit shows through: no fill, where a black one used to be
    EXPECT_EQ(PixelOf(picture.get(), nc.Left + g.Left + 1, nc.Top + g.Top + 1), clWhite);
    EXPECT_EQ(PixelOf(picture.get(), nc.Left + g.Left + 2, nc.Top + g.Top + g.Height() / 2), clWhite);
    SaveControlPicture(edit, FromUtf8((ControlsFixture::TempDir() / "edit_button.png").string()));
    edit->SetImages(nullptr);
}

TEST_F(DataEdits, TheEditPaintsAroundItsButtonAndAsksItsColoursByState) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetColor(TColor(0x00E0F0FF));
    edit->Button()->SetImageWidth(16);
    edit->Button()->UpdateBounds();
    const TRect g = edit->Button()->Glyph()->BoundsRect();
    // Erases and paints the client area onto a marked bitmap: what the edit left alone keeps the mark.
    constexpr TColor cMark = 0x00123456;
    auto paint = [&] {
        TBitmap b;
        b.SetSize(edit->ClientWidth(), edit->ClientHeight());
        FillRectColor(b.Canvas()->Handle(), TRect(0, 0, b.Width(), b.Height()), cMark);
        edit->Perform(WM_ERASEBKGND, WPARAM(b.Canvas()->Handle()), 0);
        edit->Perform(WM_PAINT, WPARAM(b.Canvas()->Handle()), 0);
        return std::vector<TColor>{b.Canvas()->Pixel(g.Left + 4, g.Top + 8), b.Canvas()->Pixel(g.Left - 3, g.Top + 8),
                                   b.Canvas()->Pixel(g.Left + 4, g.Top + 1),
                                   b.Canvas()->Pixel(g.Left + g.Width() - 1, g.Top + 8)};
    };
    // Hidden button: the edit fills everything.
    EXPECT_EQ(paint(), (std::vector<TColor>{TColor(0x00E0F0FF), TColor(0x00E0F0FF), TColor(0x00E0F0FF),
                                           TColor(0x00E0F0FF)}));
    // Shown: the button's place stays the button's (from two pixels down; its last column is the edit's).
    edit->Button()->SetVisible(true);
    EXPECT_EQ(paint(), (std::vector<TColor>{cMark, TColor(0x00E0F0FF), TColor(0x00E0F0FF), TColor(0x00E0F0FF)}));
    // The glyph without images shows the edit's background itself.
    auto whole = ControlPicture(edit);
    const TRect enc = edit->NonClientMargins();
    EXPECT_EQ(PixelOf(whole.get(), enc.Left + g.Left + 4, enc.Top + g.Top + 8), TColor(0x00E0F0FF));
    SaveControlPicture(edit, FromUtf8((ControlsFixture::TempDir() / "edit_button_clip.png").string()));

    // A read-only edit asks the static colour question; a handler may answer other colours.
    struct TAsking : TObject {
        std::vector<Cardinal> Asked;
    } asking;
    class TAskingEdit : public TQCLEdit {
    public:
        using TQCLEdit::TQCLEdit;
        std::vector<Cardinal>* Asked = nullptr;
        void Dispatch(TMessage& m) override {
            if (m.Msg == CN_CTLCOLOREDIT || m.Msg == CN_CTLCOLORSTATIC) {
                Asked->push_back(m.Msg);
                TQCLEdit::Dispatch(m);
                SetBkColor(reinterpret_cast<HDC>(m.WParam), TColor(0x0000FF00));
                return;
            }
            TQCLEdit::Dispatch(m);
        }
    };
    auto* asked = new TAskingEdit(Form);
    asked->Asked = &asking.Asked;
    asked->SetParent(Form);
    asked->SetBounds(10, 50, 100, 23);
    asked->SetReadOnly(true);
    auto picture = ControlPicture(asked);
    const TRect nc = asked->NonClientMargins();
    EXPECT_EQ(PixelOf(picture.get(), nc.Left + 50, nc.Top + 2), TColor(0x0000FF00));
    ASSERT_FALSE(asking.Asked.empty());
    EXPECT_EQ(asking.Asked.front(), CN_CTLCOLORSTATIC);
    asked->SetReadOnly(false);
    asking.Asked.clear();
    picture = ControlPicture(asked);
    ASSERT_FALSE(asking.Asked.empty());
    EXPECT_EQ(asking.Asked.front(), CN_CTLCOLOREDIT);
}

namespace {
// A combo edit that drops the popup calendar.
class TDataEditsCalendarCombo : public TQCLCustComboEdit {
public:
    using TQCLCustComboEdit::TQCLCustComboEdit;

protected:
    TQCLPopupWindow* CreatePopup() override { return NewPopupCalendar(this); }
};
} // namespace

TEST_F(DataEdits, TheComboEditShowsItsButtonFromTheStartAndItsClickTogglesThePopup) {
    auto* combo = Place<TDataEditsCalendarCombo>(10, 10, 150, 21);
    EXPECT_TRUE(combo->Button()->Visible());
    EXPECT_TRUE(combo->Button()->Enabled());
    // the public DoButtonClick runs the whole click, whose default opens and closes the popup
    combo->Button()->Click();
    EXPECT_TRUE(combo->IsDroppedDown());
    combo->Button()->Click();
    EXPECT_FALSE(combo->IsDroppedDown());
    combo->DoButtonClick();
    EXPECT_TRUE(combo->IsDroppedDown());
    combo->CloseUp(false);
    Integer clicks = 0;
    struct TDataEditsComboClick : TObject {
        Integer* Count;
        void Click(TObject*) { ++*Count; }
    } handler;
    handler.Count = &clicks;
    combo->OnButtonClick = TNotifyEvent(&handler, &TDataEditsComboClick::Click);
    combo->DoButtonClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(combo->IsDroppedDown());
}

// A form with KeyPreview sees each key typed into a date combo edit with its calendar open once, also the
// keys the calendar gets, and the application's shortcuts are asked once; a key the form swallows leaves the
// calendar and the popup as they were. The calendar is a window outside the form.
TEST_F(DataEdits, AFormWithKeyPreviewSeesEachKeyForTheOpenCalendarOnce) {
    SetFixedNow(EncodeDate(2026, 12, 13) + 0.5);
    auto* combo = Place<TDataEditsCalendarCombo>(10, 10, 150, 21);
    auto* popup = dynamic_cast<TQCLPopupCalendar*>(combo->GetPopup());
    ASSERT_TRUE(popup);
    TMonthCalendar* cal = popup->Calendar();
    struct TLog : TObject {
        std::string Seen;
        Integer ShortCuts = 0;
        bool Swallow = false;
        void Down(TObject*, Word& key, TShiftState) {
            Seen += "down " + std::to_string(key) + ";";
            if (Swallow) key = 0;
        }
        void Press(TObject*, Char& key) {
            Seen += "press " + std::to_string(Integer(key)) + ";";
            if (Swallow) key = 0;
        }
        void ShortCut(Word, TShiftState, bool&) { ++ShortCuts; }
    } log;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = TKeyboardEvent(&log, &TLog::Down);
    Form->OnKeyPress = TKeyPressEvent(&log, &TLog::Press);
    TApplicationEvents events(Form);
    events.OnShortCut = TShortCutEvent(&log, &TLog::ShortCut);
    const TDateTime from = EncodeDate(2024, 2, 29);
    struct Case {
        Word Key;
        Char Typed; // the character the key types, 0 for none
        TDateTime Moved; // where the calendar goes when the form leaves the key
        bool Closes;
    } cases[] = {
        {VK_LEFT, 0, EncodeDate(2024, 2, 28), false},
        {VK_RIGHT, 0, EncodeDate(2024, 3, 1), false},
        {VK_DOWN, 0, EncodeDate(2024, 3, 7), false},
        {u'T', u't', EncodeDate(2026, 12, 13) + 0.5, false},
        {VK_RETURN, 13, EncodeDate(2024, 2, 29), true},
        {VK_ESCAPE, 27, EncodeDate(2024, 2, 29), true},
    };
    for (bool swallow : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(swallow) + " " + std::to_string(c.Key));
            combo->SetFocus();
            combo->DropDown(false);
            ASSERT_TRUE(combo->IsDroppedDown());
            cal->SetDate(from);
            log.Seen.clear();
            log.ShortCuts = 0;
            log.Swallow = swallow;
            SendMessage(combo->Handle(), WM_KEYDOWN, c.Key, 0);
            if (c.Typed) SendMessage(combo->Handle(), WM_CHAR, c.Typed, 0);
            log.Swallow = false;
            std::string expected = "down " + std::to_string(c.Key) + ";";
            if (c.Typed) expected += "press " + std::to_string(Integer(c.Typed)) + ";";
            EXPECT_EQ(log.Seen, expected);
            EXPECT_EQ(log.ShortCuts, 1);
            EXPECT_DOUBLE_EQ(cal->Date(), swallow ? from : c.Moved);
            EXPECT_EQ(combo->IsDroppedDown(), swallow || !c.Closes);
            combo->CloseUp(false);
        }
    }
    ClearFixedNow();
}

TEST_F(DataEdits, TheButtonFollowsABorderChangeAndTheClickRunsTheButtonsAction) {
    auto* edit = Place<TQCLEdit>(10, 10, 150, 21);
    edit->Button()->SetVisible(true);
    EXPECT_EQ(edit->Button()->Glyph()->Left(), 150 - 20);
    EXPECT_EQ(edit->Button()->Glyph()->Height(), 17);
    edit->SetBorderStyle(bsNone);
    EXPECT_EQ(edit->Button()->Glyph()->Left(), 150 - 19);
    EXPECT_EQ(edit->Button()->Glyph()->Height(), 19);
    // a bevel set at run time moves the button inside it
    edit->SetBevelKind(bkFlat);
    edit->SetBevelInner(bvNone);
    edit->SetBevelWidth(2);
    edit->SetBevelEdges(TBevelEdges{beRight, beBottom});
    EXPECT_EQ(edit->Button()->Glyph()->Left(), 150 - 19 - 2);
    EXPECT_EQ(edit->Button()->Glyph()->Height(), 19 - 2);
    edit->SetBevelKind(bkNone);
    EXPECT_EQ(edit->Button()->Glyph()->Left(), 150 - 19);

    // An action on the button runs with the edit as its target.
    TObject* target = nullptr;
    struct TDataEditsButtonAction : TObject {
        TObject** Target;
        void Execute(TObject* Sender) { *Target = static_cast<TBasicAction*>(Sender)->ActionComponent(); }
    } runner;
    runner.Target = &target;
    TAction action(Form);
    action.OnExecute = TNotifyEvent(&runner, &TDataEditsButtonAction::Execute);
    edit->Button()->Glyph()->SetAction(&action);
    edit->Button()->Glyph()->OnClick = TNotifyEvent();
    edit->Button()->Click();
    EXPECT_EQ(target, edit);
}

namespace {
using StyledEdits = DataControlsFixtureOf<StyledFixture>;
}

// What the screen shows of the button after the edit is disabled and enabled again: its fill follows the edit.
TEST_F(StyledEdits, TheButtonsFillOnTheScreenFollowsTheEditsState) {
    Styles->Colors[u"zcl_EditBackEnabled"] = 0x00F0E0D0;
    Styles->Colors[u"zcl_EditBackDisabled"] = 0x00A0A0A0;
    InitializeQCLEdit();
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    TImageList images(16, 16);
    TBitmap strip;
    strip.SetSize(16 * 6, 16);
    FillRectColor(strip.Canvas()->Handle(), TRect(0, 0, 96, 16), cNoButtonFill);
    for (Integer i = 0; i < 6; ++i)
        FillRectColor(strip.Canvas()->Handle(), TRect(i * 16 + 6, 6, i * 16 + 10, 10), TColor(0x00804000));
    images.AddMasked(&strip, cNoButtonFill);
    edit->SetImages(&images);
    edit->Button()->SetVisible(true);
    auto screen = [&] {
        UpdateWindow(Form->Handle());
        TBitmap* s = GetWindowSurface(Form->Handle());
        if (!s) return TColor(clNone);
        TRect w;
        GetWindowRect(Form->Handle(), w);
        const TPoint p = edit->Button()->Glyph()->ClientToScreen(TPoint(1, 1)) - w.TopLeft();
        return PixelOf(s, p.X, p.Y);
    };
    EXPECT_EQ(screen(), TColor(0x00F0E0D0));
    edit->SetEnabled(false);
    EXPECT_EQ(screen(), TColor(0x00A0A0A0));
    edit->SetEnabled(true);
    EXPECT_EQ(screen(), TColor(0x00F0E0D0));
    edit->SetImages(nullptr);
    FinalizeQCLEdit();
}

TEST_F(StyledEdits, TheFrameTakesTheNamedColourOfTheEditsState) {
    Styles->Colors[u"zcl_EditFocusFrame"] = 0x00D07000;
    Styles->Colors[u"zcl_EditFrameUnfocused"] = 0x00909090;
    Styles->Colors[u"zcl_EditFrameDisabled"] = 0x00C0C0C0;
    InitializeQCLEdit();
    auto* focused = Place<TQCLEdit>(10, 10, 150, 23);
    auto* plain = Place<TQCLEdit>(10, 40, 150, 23);
    auto* locked = Place<TQCLEdit>(10, 70, 150, 23);
    locked->SetReadOnly(true);
    focused->SetDataSource(&source);
    focused->SetDataField(u"Name");
    focused->SetFocus();
    EXPECT_EQ(PixelOf(ControlPicture(focused).get(), 1, 11), TColor(0x00D07000));
    EXPECT_EQ(PixelOf(ControlPicture(plain).get(), 1, 11), TColor(0x00909090));
    EXPECT_EQ(PixelOf(ControlPicture(locked).get(), 1, 11), TColor(0x00C0C0C0));
    focused->SetShowFrameOnFocus(false);
    EXPECT_EQ(PixelOf(ControlPicture(focused).get(), 1, 11), TColor(0x00909090));
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "styled_edits.png").string()));
    FinalizeQCLEdit();
}

// An edit bound to a field whose dataset's or field's handler frees it while it takes a key (a handler that
// removes its own edit), typed or pressed: the key goes no further.
TEST_F(DataEdits, AnEditFreedByItsDataWhileItTakesAKeyTakesItNoFurther) {
    struct TFreer : TObject {
        TQCLEdit* Edit = nullptr;
        void Free() {
            delete Edit;
            Edit = nullptr;
        }
        void BeforeEdit(TDataSet*) { Free(); }
        void Changed(TField*) { Free(); }
    };
    const struct {
        const char* name;
        Char key;
        bool inChange; // freed by the field's OnChange as the text is written (else by BeforeEdit)
        Cardinal msg = WM_CHAR;
        TShiftState shift = 0;
    } kCases[] = {{"a letter starts the edit", u'q', false},
                  {"Backspace starts the edit", Char(8), false},
                  {"Enter writes the text", Char(13), true},
                  {"Delete starts the edit", Char(VK_DELETE), false, WM_KEYDOWN},
                  {"Shift+Insert starts the edit", Char(VK_INSERT), false, WM_KEYDOWN, 1u << ssShift}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TFreer freer;
        auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
        edit->SetDataSource(&source);
        edit->SetDataField(u"Name");
        edit->SetFocus();
        freer.Edit = edit;
        if (c.inChange) {
            Type(u"z");
            ds.FieldByName(u"Name")->OnChange = TFieldNotifyEvent(&freer, &TFreer::Changed);
        } else {
            ds.BeforeEdit = TDataSetNotifyEvent(&freer, &TFreer::BeforeEdit);
        }
        SetKeyboardShiftState(c.shift);
        SendMessage(edit->Handle(), c.msg, c.key, 0);
        SetKeyboardShiftState(0);
        EXPECT_FALSE(freer.Edit) << "not freed";
        ds.BeforeEdit = TDataSetNotifyEvent();
        ds.FieldByName(u"Name")->OnChange = TFieldNotifyEvent();
        if (ds.State() != dsBrowse) ds.Cancel();
        delete freer.Edit;
    }
}

// The edit's alignment follows its field's: it empties its text before it takes the new alignment, and the OnChange
// of that emptying may free it (a change that closes its form). Nothing of the edit is touched afterwards.
TEST_F(DataEdits, AnEditFreedByItsOnChangeAsItTakesItsFieldsAlignmentIsLeftAlone) {
    const struct {
        const char* Name;
        std::function<void(TQCLEdit*)> Change;
    } kChanges[] = {
        {"the field aligned anew", [this](TQCLEdit*) { ds.FieldByName(u"Name")->SetAlignment(taRightJustify); }},
        {"bound to a field aligned otherwise", [](TQCLEdit* e) { e->SetDataField(u"ID"); }},
    };
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.Name);
        ds.FieldByName(u"Name")->SetAlignment(taLeftJustify);
        auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
        edit->SetDataSource(&source);
        edit->SetDataField(u"Name");
        ASSERT_EQ(edit->Text(), u"Ada");
        ASSERT_NE(edit->Alignment(), ds.FieldByName(u"ID")->Alignment());
        TFreeingAtFiring<TQCLEdit> freer(&edit, 1);
        edit->OnChange = freer.Handler<TNotifyEvent>();
        c.Change(edit);
        EXPECT_EQ(edit, nullptr) << "the change fired OnChange " << freer.Fired << " times";
        delete edit;
    }
    ds.FieldByName(u"Name")->SetAlignment(taLeftJustify);
}

namespace {
// A date edit that takes the popup's value when the popup is cancelled, as the roll combo does.
class TAcceptingDateEdit : public TDateEdit {
public:
    using TDateEdit::TDateEdit;

protected:
    bool AcceptOnPopupCancel() override { return true; }
};
} // namespace

// The focused edit's popup is open when a speed button's drop-down menu is asked for: the button first
// cancels the focused control's mode, which closes the popup and takes its value, and the edit's OnChange
// frees the button (or its menu) there. No menu drops down then.
TEST_F(DataEdits, ASpeedButtonsDropDownStopsWhenItsCancelModeFreesTheButtonOrItsMenu) {
    struct TFreeing : TObject {
        TComponent* Victim = nullptr;
        void Change(TObject*) { delete std::exchange(Victim, nullptr); }
    };
    for (const bool freeMenu : {false, true}) {
        SCOPED_TRACE(freeMenu ? "the menu freed" : "the button freed");
        auto* edit = Place<TAcceptingDateEdit>(10, 10, 150, 21);
        auto* button = Place<TQCLSpeedButton>(200, 10, 40, 23);
        auto* menu = new TPopupMenu(Form);
        menu->Items()->Add(new TMenuItem(menu));
        button->SetDropDownMenu(menu);
        edit->SetFocus();
        edit->DropDown(true);
        ASSERT_TRUE(edit->IsDroppedDown());
        TFreeing h;
        h.Victim = freeMenu ? static_cast<TComponent*>(menu) : button;
        edit->OnChange = TNotifyEvent(&h, &TFreeing::Change);
        EXPECT_FALSE(button->CheckBtnMenuDropDown());
        EXPECT_EQ(h.Victim, nullptr) << "the popup's value was not taken";
        edit->OnChange = {};
        delete edit;
        if (freeMenu) delete button;
    }
}

// The OnChange of that emptying frees the dataset instead, and the field with it (a change that closes the data
// module): the edit takes no alignment from the freed field and shows no field.
TEST_F(DataEdits, AnEditWhoseOnChangeFreesTheDatasetAsItTakesItsFieldsAlignmentTakesNothingFromIt) {
    auto* data = new TTestDataSet();
    data->Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}};
    data->Open();
    data->AppendRecord({1, u"Ada"});
    data->First();
    TDataSource src;
    src.SetDataSet(data);
    auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
    edit->SetDataSource(&src);
    edit->SetDataField(u"Name");
    ASSERT_EQ(edit->Text(), u"Ada");
    ASSERT_NE(edit->Alignment(), data->FieldByName(u"ID")->Alignment());
    TFreeingAtFiring<TTestDataSet> freer(&data, 1);
    edit->OnChange = freer.Handler<TNotifyEvent>();
    edit->SetDataField(u"ID");
    EXPECT_EQ(data, nullptr) << "the change fired OnChange " << freer.Fired << " times";
    EXPECT_EQ(edit->Text(), u"");
    EXPECT_EQ(edit->Alignment(), taLeftJustify);
    edit->OnChange = TNotifyEvent();
    delete data;
}

// The edit empties its text as it takes a field aligned otherwise. A handler that raises there (the edit's OnChange)
// or right after (the field's text) leaves nothing marked for the record: the emptied text was written over the
// field's value when the record was posted or the edit left.
TEST_F(DataEdits, AnEditWhoseShowingOfAFieldAlignedOtherwiseFailsWritesNothingOverIt) {
    struct TRaising : TObject {
        void Change(TObject*) { throw Exception(u"refused"); }
        void Get(TField*, String&, bool) { throw Exception(u"no text"); }
    } raising;
    const struct {
        const char* Name;
        const char16_t* Field;
        const char* Value; // of the last record
        std::function<void(TQCLEdit*)> Show;
    } roads[] = {
        {"switched to the field", u"Flag", "5", [](TQCLEdit* e) { e->SetDataField(u"Flag"); }},
        {"its field aligned anew", u"Name", "Bob",
         [this](TQCLEdit*) { ds.FieldByName(u"Name")->SetAlignment(taRightJustify); }},
    };
    for (const auto& r : roads)
        for (const bool onChange : {true, false})
            for (const bool focused : {false, true}) {
                SCOPED_TRACE(testing::Message() << r.Name << (onChange ? ", OnChange raises" : ", the text raises")
                                                << (focused ? ", focused" : ""));
                ds.FieldByName(u"Name")->SetAlignment(taLeftJustify);
                auto* edit = Place<TQCLEdit>(10, 10, 150, 23);
                edit->SetDataSource(&source);
                edit->SetDataField(u"Name");
                if (focused) edit->SetFocus();
                ds.Last();
                ds.Edit();
                TField* field = ds.FieldByName(r.Field);
                if (onChange) edit->OnChange = TNotifyEvent(&raising, &TRaising::Change);
                else field->OnGetText = TFieldGetTextEvent(&raising, &TRaising::Get);
                EXPECT_ANY_THROW(r.Show(edit));
                edit->OnChange = TNotifyEvent();
                field->OnGetText = TFieldGetTextEvent();
                Form->FocusControl(nullptr);
                if (ds.State() == dsEdit) ds.Post();
                EXPECT_EQ(ToUtf8(field->AsString()), r.Value);
                delete edit;
                ds.Last();
                ds.Edit();
                field->SetAsString(FromUtf8(r.Value));
                ds.Post();
            }
    ds.FieldByName(u"Name")->SetAlignment(taLeftJustify);
}
