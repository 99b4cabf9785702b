// The data-aware check box and radio group on a memory dataset: value mapping, the guard against writing back
// what was just read, protection, read-only, and the painted faces.
#include "DataControlsFixture.h"
#include "StyledControls.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLPanel.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ActnList.h"
#include "controls/uQCLRadioButton.h"
#include "controls/uQCLRadioGroup.h"
#include "FreeingAtFiring.h"
#include "ListIndexErrors.h"
#include "platform/vcl/RadioButton.h"
#include "styles/uQCLRadioButtonStyleHook.h"

namespace {

struct DataChecks : DataControlsFixtureOf<ControlsFixture> {
    // a group of two buttons bound to the Answer field ("yes" and "N")
    TQCLRadioGroup* PlaceAnswerGroup() {
        auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
        group->Items()->SetText(u"Ano\nNie\n");
        group->Values()->SetText(u"yes\nN\n");
        group->SetDataSource(&source);
        group->SetDataField(u"Answer");
        return group;
    }
};

struct TCount : TObject {
    Integer Count = 0;
    void Hit(TObject*) { ++Count; }
};

} // namespace

TEST_F(DataChecks, TheCheckBoxMapsFieldValuesToItsStates) {
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    box->SetDataSource(&source);
    box->SetDataField(u"Active");
    EXPECT_EQ(box->State(), cbChecked);
    ds.Next(); // a null Boolean: grayed; a click writes True at once
    EXPECT_EQ(box->State(), cbGrayed);
    box->SetFocus();
    box->Click();
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(ds.FieldByName(u"Active")->AsBoolean());
    ds.Post();

    struct Case {
        String Field, Checked, Unchecked;
        Integer Record;
        TCheckBoxState Expected;
    } cases[] = {
        {u"Flag", u"True", u"False", 1, cbUnchecked},  {u"Flag", u"True", u"False", 2, cbChecked},
        {u"Flag", u"Y;1", u"N;0", 1, cbUnchecked},     {u"Answer", u"Yes;Y", u"No;N", 1, cbChecked},
        {u"Answer", u"Yes;Y", u"No;N", 2, cbUnchecked}, {u"Answer", u"A", u"B", 1, cbGrayed},
    };
    for (const Case& c : cases) {
        ds.First();
        ds.MoveBy(c.Record - 1);
        box->SetValueChecked(c.Checked);
        box->SetValueUnchecked(c.Unchecked);
        box->SetDataField(c.Field);
        EXPECT_EQ(box->State(), c.Expected) << ToUtf8(c.Field) << " " << c.Record;
    }
    ds.Edit();
    ds.FieldByName(u"Flag")->SetAsInteger(7);
    box->SetValueChecked(u"Y;1");
    box->SetValueUnchecked(u"N;0");
    box->SetDataField(u"Flag");
    EXPECT_EQ(box->State(), cbGrayed);
    ds.Cancel();

    // Unchecking a string field writes the first entry of ValueUnchecked; Escape brings the field back.
    ds.First();
    box->SetValueChecked(u"Yes;Y");
    box->SetValueUnchecked(u"No;N");
    box->SetDataField(u"Answer");
    ASSERT_EQ(box->State(), cbChecked);
    box->Click();
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"No");
    ds.Cancel();
    EXPECT_EQ(box->State(), cbChecked);
    SendMessage(box->Handle(), WM_CHAR, 32, 0);
    EXPECT_EQ(ds.State(), dsEdit);
    SendMessage(box->Handle(), WM_CHAR, 27, 0);
    EXPECT_EQ(box->State(), cbChecked);
    ds.Cancel();
}

TEST_F(DataChecks, AnIntegerFieldReadAsZeroOrNotIsWrittenAsZeroOrOne) {
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    box->SetDataSource(&source);
    box->SetDataField(u"Flag");
    ASSERT_EQ(box->State(), cbUnchecked); // 0
    box->SetFocus();
    box->Click();
    EXPECT_EQ(box->State(), cbChecked);
    EXPECT_EQ(ds.FieldByName(u"Flag")->AsInteger(), 1);
    box->Click();
    EXPECT_EQ(ds.FieldByName(u"Flag")->AsInteger(), 0);
    ds.Post();
    // value lists of its own: the integer is written through the first entry's text
    box->SetValueChecked(u"1;Y");
    box->SetValueUnchecked(u"0;N");
    box->Click();
    EXPECT_EQ(ds.FieldByName(u"Flag")->AsInteger(), 1);
    ds.Cancel();
}

TEST_F(DataChecks, AClickOnAProtectedBoxChangesNeitherTheFieldNorTheBox) {
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    box->SetDataSource(&source);
    box->SetDataField(u"Amount");
    ASSERT_EQ(box->State(), cbGrayed);
    box->SetFocus();
    box->Click();
    SendMessage(box->Handle(), WM_CHAR, 32, 0);
    EXPECT_EQ(box->State(), cbGrayed);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsFloat(), 10.5);
}

// A link handed no protection (its dataset opened only after the binding) lets a program's Checked through while
// the record is edited: the hidden value stays, the update writes nothing over it.
TEST_F(DataChecks, AProgramsCheckOnAProtectedFieldWritesNothing) {
    ds.Close();
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    box->SetDataSource(&source);
    box->SetDataField(u"Amount");
    ds.Open();
    ASSERT_EQ(box->State(), cbGrayed);
    ds.Edit();
    box->SetChecked(true);
    box->SetChecked(false);
    ds.Post();
    EXPECT_FALSE(ds.FieldByName(u"Amount")->IsNull());
    EXPECT_EQ(ds.FieldByName(u"Amount")->AsFloat(), 10.5);
}

TEST_F(DataChecks, ADataChangeThatMovesTheStateWritesNothingBack) {
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    TCount clicks;
    box->OnClick = TNotifyEvent(&clicks, &TCount::Hit);
    box->SetDataSource(&source);
    box->SetDataField(u"Active");
    ds.Edit(); // editing: a click would write at once
    ds.FieldByName(u"Active")->SetAsBoolean(false);
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_GE(clicks.Count, 1); // the platform fired its click
    EXPECT_FALSE(box->DataLink()->IsModified());
    ds.Cancel();
}

TEST_F(DataChecks, ProtectionAndReadOnlyDisableTheCheckBox) {
    auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
    box->SetEnabled(false);
    box->SetReadOnly(true);
    EXPECT_FALSE(box->Enabled());
    box->SetReadOnly(false);
    EXPECT_TRUE(box->Enabled()); // even though Enabled had been set False earlier
    box->SetDataSource(&source);
    box->SetDataField(u"Amount");
    EXPECT_EQ(box->State(), cbGrayed);
    box->CorrectDataProtectionAccessible();
    EXPECT_FALSE(box->Enabled());
    EXPECT_TRUE(box->ReadOnly());
    ds.Hidden.clear();
    box->CorrectDataProtectionAccessible();
    EXPECT_TRUE(box->Enabled());
    EXPECT_FALSE(box->ReadOnly());
}

TEST_F(DataChecks, TheRadioGroupMapsItemValues) {
    auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
    TCount changes;
    group->OnChange = TNotifyEvent(&changes, &TCount::Hit);
    group->Items()->SetText(u"A\nB\nC\n");
    group->Values()->SetText(u"X\n\nZ\n");
    EXPECT_EQ(group->GetItemValue(0), u"X");
    EXPECT_EQ(group->GetItemValue(1), u"B");
    EXPECT_EQ(group->GetItemValue(2), u"Z");
    EXPECT_EQ(group->GetItemValue(3), u"");
    EXPECT_TRUE(group->SetValue(u"B"));
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(group->SetValue(u"B"));
    EXPECT_EQ(changes.Count, 1);
    EXPECT_TRUE(group->SetValue(u"nothing"));
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(group->Value(), u""); // unbound: the selection's value

    // Two items with the same value: the first. Disabling the selected item clears the selection first.
    group->Items()->SetText(u"P\nQ\n");
    group->Values()->SetText(u"same\nsame\n");
    EXPECT_TRUE(group->SetValue(u"same"));
    EXPECT_EQ(group->ItemIndex(), 0);
    group->SetItemEnabled(0, false);
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_FALSE(group->GetItemEnabled(0));
}

TEST_F(DataChecks, TheRadioGroupWritesACaptionOnlyOfItsOwn) {
    TActionList list(Form);
    TAction action(Form);
    action.SetActionList(&list);
    action.SetCaption(u"Z akcie");
    auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
    group->SetName(u"Typ");
    PPropInfo caption = GetPropInfo(group, u"Caption");
    ASSERT_NE(caption, nullptr);
    const std::pair<const char16_t*, bool> cases[] = {{u"", false}, {u"TYP", false}, {u"Typ účtu", true}};
    for (auto [text, stored] : cases) {
        group->SetCaption(text);
        EXPECT_EQ(IsStoredProp(group, caption), stored) << ToUtf8(String(text));
    }
    group->SetAction(&action);
    EXPECT_EQ(group->Caption(), u"Z akcie");
    EXPECT_FALSE(IsStoredProp(group, caption));
    group->SetAction(nullptr);
}

TEST_F(DataChecks, AnUnboundGroupReadsAMissingValueAsTheCaption) {
    auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
    group->Items()->SetText(u"One\nTwo\nThree\n");
    group->Values()->SetText(u"1\n");
    group->SetItemIndex(2);
    EXPECT_EQ(group->Value(), u"Three"); // indexing the short value list failed here
    group->SetItemIndex(0);
    EXPECT_EQ(group->Value(), u"1");
}

TEST_F(DataChecks, ABoundGroupWritesAClickAtOnce) {
    auto* group = PlaceAnswerGroup();
    EXPECT_EQ(group->ItemIndex(), 0);
    group->Buttons(1)->SetFocus();
    group->Buttons(1)->Click();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"N");
    ds.Post();
    ds.Next();
    EXPECT_EQ(group->Value(), u"N");
    // A null field gives the empty value and clears the selection.
    ds.Edit();
    ds.FieldByName(u"Answer")->Clear();
    EXPECT_EQ(group->ItemIndex(), -1);
    ds.Cancel();
    // A read-only dataset: the click is refused.
    ds.ReadOnlyDataSet = true;
    ds.First();
    group->Buttons(0)->Click();
    EXPECT_EQ(group->ItemIndex(), 1);
    ds.ReadOnlyDataSet = false;
    // Protected: "*****" matches nothing; disabled once the rule is applied.
    group->SetDataField(u"Amount");
    EXPECT_EQ(group->ItemIndex(), -1);
    group->CorrectDataProtectionAccessible();
    EXPECT_FALSE(group->Enabled());
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "radio_group.png").string()));
}

// A group's buttons pass their keys to the group first: its key handling (the data link's) runs, and what it
// swallows does not reach the button.
TEST_F(DataChecks, KeysOnAGroupsButtonGoToTheGroupFirst) {
    struct TKeys : TObject {
        String Seen;
        Char Swallow = 0;
        Word SwallowDown = 0;
        void Press(TObject*, Char& key) {
            Seen += key;
            if (key == Swallow) key = 0;
        }
        void Down(TObject*, Word& key, TShiftState) {
            if (key == SwallowDown) key = 0;
        }
    } groupKeys, buttonKeys;
    auto* group = PlaceAnswerGroup();
    group->OnKeyPress = TKeyPressEvent(&groupKeys, &TKeys::Press);
    group->OnKeyDown = TKeyboardEvent(&groupKeys, &TKeys::Down);
    group->Buttons(0)->OnKeyPress = TKeyPressEvent(&buttonKeys, &TKeys::Press);
    ASSERT_EQ(group->ItemIndex(), 0);
    group->Buttons(0)->SetFocus();
    ASSERT_EQ(GetFocus(), group->Buttons(0)->Handle());

    Type(u" "); // Space starts editing
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
    group->SetItemIndex(1); // browsing: the selection is not written
    ASSERT_EQ(ds.FieldByName(u"Answer")->AsString(), u"yes");
    Type(u"\x1b"); // Escape takes it back from the record
    EXPECT_EQ(group->ItemIndex(), 0);
    Type(u"a");
    EXPECT_EQ(groupKeys.Seen, u" \x1b" u"a");
    EXPECT_EQ(buttonKeys.Seen, u" \x1b" u"a");

    // Swallowed by the group: the button neither hears the character nor moves the selection.
    const Integer before = group->ItemIndex();
    ASSERT_EQ(before, 0);
    group->Buttons(0)->SetFocus();
    groupKeys.Swallow = u'q';
    Type(u"q");
    EXPECT_EQ(groupKeys.Seen, u" \x1b" u"aq");
    EXPECT_EQ(buttonKeys.Seen, u" \x1b" u"a");
    groupKeys.SwallowDown = VK_DOWN;
    SendMessage(GetFocus(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(group->ItemIndex(), before);
    EXPECT_EQ(GetFocus(), group->Buttons(0)->Handle());
    groupKeys.SwallowDown = 0;
    SendMessage(GetFocus(), WM_KEYDOWN, VK_DOWN, 0); // not swallowed: the arrow moves on
    EXPECT_NE(group->ItemIndex(), before);
    ds.Cancel();
}

TEST_F(DataChecks, LeavingABoundGroupWhileTheRecordIsEditedWritesItAndStillReportsTheExit) {
    auto* group = PlaceAnswerGroup();
    TCount exits;
    group->OnExit = TNotifyEvent(&exits, &TCount::Hit);
    group->Buttons(1)->SetFocus();
    group->Buttons(1)->Click();
    ASSERT_EQ(ds.State(), dsEdit);
    group->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 1);
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"N");
    ds.Post();
    // not editing: the plain exit
    group->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 2);
}

TEST_F(DataChecks, LeavingABoundCheckBoxWhileTheRecordIsEditedWritesItAndStillReportsTheExit) {
    auto* box = Place<TQCLCheckBox>(10, 10, 120, 20);
    box->SetDataSource(&source);
    box->SetDataField(u"Active");
    TCount exits;
    box->OnExit = TNotifyEvent(&exits, &TCount::Hit);
    ASSERT_TRUE(box->Checked());
    ds.Edit();
    box->SetState(cbUnchecked);
    box->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 1);
    EXPECT_FALSE(ds.FieldByName(u"Active")->AsBoolean());
    ds.Post();
    box->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 2);
}

TEST_F(DataChecks, APictureOfABoundCheckBoxShowsTheFieldsState) {
    auto* bound = Place<TQCLCheckBox>(10, 10, 120, 20);
    bound->SetCaption(u"Aktívny");
    bound->SetDataSource(&source);
    bound->SetDataField(u"Active");
    ASSERT_TRUE(bound->Checked());
    auto* checked = Place<TQCLCheckBox>(10, 40, 120, 20);
    checked->SetCaption(u"Aktívny");
    checked->SetChecked(true);
    auto* unchecked = Place<TQCLCheckBox>(10, 70, 120, 20);
    unchecked->SetCaption(u"Aktívny");
    // the control's own state moves away from the field without a data change
    bound->SetState(cbUnchecked);
    auto same = [](TBitmap* A, TBitmap* B) {
        for (Integer y = 0; y < A->Height(); ++y)
            for (Integer x = 0; x < A->Width(); ++x)
                if (PixelOf(A, x, y) != PixelOf(B, x, y)) return false;
        return true;
    };
    auto boundPic = ControlPicture(bound), checkedPic = ControlPicture(checked), uncheckedPic = ControlPicture(unchecked);
    ASSERT_FALSE(same(checkedPic.get(), uncheckedPic.get()));
    EXPECT_TRUE(same(boundPic.get(), checkedPic.get()));
}

TEST_F(DataChecks, ABoundCheckBoxWritesNoStateAndACaptionOnlyOfItsOwn) {
    auto* box = Place<TQCLCheckBox>(10, 10, 120, 20);
    box->SetName(u"Aktivny");
    PPropInfo checked = GetPropInfo(box, u"Checked"), state = GetPropInfo(box, u"State"),
              caption = GetPropInfo(box, u"Caption");
    box->SetChecked(true);
    EXPECT_TRUE(IsStoredProp(box, checked));
    EXPECT_TRUE(IsStoredProp(box, state));
    box->SetCaption(u"aktivny"); // the name, in another case
    EXPECT_FALSE(IsStoredProp(box, caption));
    box->SetCaption(u"Aktívny");
    EXPECT_TRUE(IsStoredProp(box, caption));
    box->SetDataSource(&source);
    box->SetDataField(u"Active");
    EXPECT_FALSE(IsStoredProp(box, checked));
    EXPECT_FALSE(IsStoredProp(box, state));
    EXPECT_TRUE(IsStoredProp(box, caption));
}

namespace {
using StyledRadioButtons = DataControlsFixtureOf<StyledFixture>;
using StyledChecks = DataControlsFixtureOf<StyledFixture>;

Integer CountOf(TBitmap* b, const TRect& r, TColor c) {
    Integer n = 0;
    for (Integer y = std::max(0, r.Top); y < r.Bottom; ++y)
        for (Integer x = std::max(0, r.Left); x < r.Right; ++x)
            if (PixelOf(b, x, y) == c) ++n;
    return n;
}
} // namespace

TEST_F(StyledChecks, ATransparentCheckBoxShowsWhatItsParentPaints) {
    // Under the system style (the platform paints the box), a white wizard panel keeps the face colour as its
    // Color.
    TStyleManager::SetStyle(nullptr);
    const TColor wizardWhite = Styles->Colors[u"zcl_PanelColorWizardWhite"];
    auto* panel = Place<TQCLPanel>(10, 40, 200, 60);
    panel->SetPanelColor(pcWizardWhite);
    ASSERT_NE(panel->Color(), wizardWhite);
    struct Case {
        bool Transparent;
        TWinControl* Parent;
        TColor Seen;
    } cases[] = {{true, panel, wizardWhite}, {false, panel, panel->Color()}, {true, Form, Form->Color()}};
    for (const Case& c : cases) {
        auto* box = Place<TQCLCheckBox>(10, 10, 150, 20);
        box->SetParent(c.Parent);
        box->SetCaption(u"Ok");
        box->SetTransparent(c.Transparent);
        auto picture = ControlPicture(box);
        EXPECT_EQ(PixelOf(picture.get(), 140, 10), ColorToRGB(c.Seen)) << int(&c - cases);
        delete box;
    }
}

TEST_F(StyledRadioButtons, RadioButtonsTakeTheStylesColoursEmphasisUnderlineAndFocusFrame) {
    Styles->Colors[u"zcl_StyleFontColor"] = 0x00008000;
    Styles->Colors[u"zcl_GlyphFaceEnabled"] = 0x00800000;
    InitializeQCLRadioButton();
    TCustomStyleEngine::RegisterStyleHook<TRadioButton, TQCLCustRadioButtonStyleHook>();
    auto* plain = Place<TRadioButton>(10, 10, 160, 24);
    plain->SetCaption(u"&Mesačne");
    auto* checked = Place<TRadioButton>(10, 40, 160, 24);
    checked->SetCaption(u"&Ročne");
    checked->SetChecked(true);
    auto* disabled = Place<TRadioButton>(10, 70, 160, 24);
    disabled->SetCaption(u"Nikdy");
    disabled->SetEnabled(false);
    TBitmap canvasOwner(1, 1);
    auto captionOf = [&](TRadioButton* b) {
        TRect r = QCLRadioButtonCaptionRect(b, canvasOwner.Canvas());
        r.Offset(b->Left(), b->Top());
        return r;
    };
    auto picture = ControlPicture(Form);
    const TRect nc = Form->NonClientMargins();
    auto onForm = [&](TRect r) {
        r.Offset(nc.Left, nc.Top);
        return r;
    };
    // the enabled captions in the style's font colour, the disabled one in the glyph face colour
    EXPECT_GT(CountOf(picture.get(), onForm(captionOf(plain)), TColor(0x00008000)), 10);
    EXPECT_GT(CountOf(picture.get(), onForm(captionOf(disabled)), TColor(0x00800000)), 5);
    EXPECT_EQ(CountOf(picture.get(), onForm(captionOf(disabled)), TColor(0x00008000)), 0);
    // a checked button's caption is emphasised: more of it is inked than of the same plain caption
    // a checked button's caption is emphasised (a blended copy a pixel to the right): the caption's picture
    // differs from the same caption unchecked
    checked->SetChecked(false);
    auto before = ControlPicture(Form);
    checked->SetChecked(true);
    auto after = ControlPicture(Form);
    const TRect cap = onForm(captionOf(checked));
    Integer differ = 0;
    for (Integer y = cap.Top; y < cap.Bottom; ++y)
        for (Integer x = cap.Left; x < cap.Right + 1; ++x)
            if (PixelOf(before.get(), x, y) != PixelOf(after.get(), x, y)) ++differ;
    EXPECT_GT(differ, 5);
    // the focused button gets its focus frame around the caption
    plain->SetFocus();
    auto focused = ControlPicture(Form);
    TRect frame = onForm(captionOf(plain));
    frame.Inflate(2, 1);
    Integer changed = 0;
    for (Integer x = frame.Left; x < frame.Right; ++x)
        if (PixelOf(focused.get(), x, frame.Top) != PixelOf(picture.get(), x, frame.Top)) ++changed;
    EXPECT_GT(changed, 3);
    TCustomStyleEngine::UnRegisterStyleHook<TRadioButton, TQCLCustRadioButtonStyleHook>();
    FinalizeQCLRadioButton();
}

TEST_F(StyledRadioButtons, ACheckBoxCaptionTakesItsOwnColourOrTheNamedOneWithTheAcceleratorUnderlined) {
    Styles->Colors[u"zcl_StyleFontColor"] = 0x00008000;
    InitializeQCLCheckBox();
    auto* own = Place<TQCLCheckBox>(10, 10, 160, 24);
    own->SetCaption(u"Vlastná");
    own->Font()->SetColor(TColor(0x000000C0));
    auto* plain = Place<TQCLCheckBox>(10, 40, 160, 24);
    plain->SetCaption(u"Účty");
    plain->SetChecked(true);
    auto* accel = Place<TQCLCheckBox>(10, 70, 160, 24);
    accel->SetCaption(u"&Účty");
    accel->SetChecked(true);
    auto ownPic = ControlPicture(own), plainPic = ControlPicture(plain), accelPic = ControlPicture(accel);
    const TRect text(17, 0, 160, 24);
    EXPECT_GT(CountOf(ownPic.get(), text, TColor(0x000000C0)), 3);
    EXPECT_EQ(CountOf(ownPic.get(), text, TColor(0x00008000)), 0);
    // the checked captions are the same letters: the underline adds ink to the accelerator's one
    EXPECT_GT(CountOf(plainPic.get(), text, TColor(0x00008000)), 3);
    EXPECT_GE(CountOf(accelPic.get(), text, TColor(0x00008000)), CountOf(plainPic.get(), text, TColor(0x00008000)) + 4);
    FinalizeQCLCheckBox();
}

namespace {
// The block style that remembers the check-box glyph it last drew.
class TGlyphStateStyle : public TBlockStyle {
public:
    Integer LastCheckGlyph = -1;
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* clip, Integer dpi) override {
        if (d.Element == teButton && d.State >= tbCheckBoxUncheckedNormal && d.State <= tbCheckBoxMixedDisabled)
            LastCheckGlyph = d.State;
        return TBlockStyle::DrawElement(dc, d, r, clip, dpi);
    }
};
} // namespace

TEST_F(StyledChecks, TheCheckBoxGlyphShowsPressedWhileTheButtonOrTheSpaceIsDown) {
    TGlyphStateStyle style;
    TStyleManager::SetStyle(&style);
    InitializeQCLCheckBox();
    auto* box = Place<TQCLCheckBox>(10, 10, 160, 24);
    box->SetCaption(u"Aktívny");
    box->SetFocus();
    auto glyphAfter = [&](Cardinal msg, WPARAM w) {
        box->Perform(msg, w, LPARAM((10 << 16) | 5));
        ControlPicture(box);
        return style.LastCheckGlyph;
    };
    const struct {
        Cardinal Msg;
        WPARAM W;
        Integer Glyph; // the click checks the box on the button's release, the space key on its press
    } steps[] = {{WM_LBUTTONDOWN, MK_LBUTTON, tbCheckBoxUncheckedPressed},
                 {WM_LBUTTONUP, 0, tbCheckBoxCheckedNormal},
                 {WM_KEYDOWN, VK_SPACE, tbCheckBoxUncheckedPressed},
                 {WM_KEYUP, VK_SPACE, tbCheckBoxUncheckedNormal}};
    for (const auto& s : steps) EXPECT_EQ(glyphAfter(s.Msg, s.W), s.Glyph) << s.Msg;
    TStyleManager::SetStyle(&Style);
    FinalizeQCLCheckBox();
}

// New values or items of a bound group select the item that now carries the field's value (the value itself is
// unchanged, so no OnChange).
TEST_F(DataChecks, ABoundGroupGivenNewValuesSelectsTheFieldsItem) {
    auto* group = PlaceAnswerGroup();
    ASSERT_EQ(group->ItemIndex(), 0);
    TCount changes;
    group->OnChange = TNotifyEvent(&changes, &TCount::Hit);
    TStringList values;
    values.SetText(u"N\nyes\n");
    group->SetValues(&values);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(group->Value(), u"yes");
    TStringList items;
    items.SetText(u"Nie\nyes\n");
    TStringList none;
    group->SetValues(&none);
    group->SetItems(&items);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(changes.Count, 0);
    EXPECT_EQ(ds.State(), dsBrowse);
}

// An action's Enabled reaches the box as the platform's rule has it: while checking defaults (a form being
// loaded) only a box still enabled follows the action, so a box the form disabled stays disabled.
TEST_F(DataChecks, TheActionsEnabledReachesTheBoxByTheDefaultsRule) {
    struct TLinkedBox : TQCLCheckBox {
        using TQCLCheckBox::TQCLCheckBox;
        void Change(TObject* AAction, bool ACheckDefaults) { ActionChange(AAction, ACheckDefaults); }
    };
    auto* list = new TActionList(Form);
    auto* action = new TAction(Form);
    action->SetActionList(list);
    auto* box = new TLinkedBox(Form);
    box->SetParent(Form);
    box->SetAction(action);
    box->SetEnabled(false);
    box->Change(action, true);
    EXPECT_FALSE(box->Enabled());
    box->Change(action, false);
    EXPECT_TRUE(box->Enabled());
    action->SetEnabled(false);
    EXPECT_FALSE(box->Enabled());
    action->SetEnabled(true);
    box->Change(action, true);
    EXPECT_TRUE(box->Enabled());
}

// A bound group whose dataset's BeforeEdit frees it (a handler that removes its own group) as a click on a button
// starts the edit: the click goes no further into the freed group.
TEST_F(DataChecks, ABoundGroupFreedByItsDataAsAClickStartsTheEditTakesItNoFurther) {
    auto* group = PlaceAnswerGroup();
    ASSERT_EQ(group->ItemIndex(), 0);
    TFreeingAtFiring<TQCLRadioGroup> freer(&group, 1);
    ds.BeforeEdit = freer.Handler<TDataSetNotifyEvent>();
    group->Buttons(1)->Click();
    ds.BeforeEdit = TDataSetNotifyEvent();
    EXPECT_EQ(group, nullptr) << "BeforeEdit fired " << freer.Fired << " times";
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"yes");
    if (ds.State() != dsBrowse) ds.Cancel();
    delete group;
}

// A group freed by a handler in the middle of a click (its OnChange, or the bound field's OnChange as the click
// writes the record), of a cleared selection or of leaving it: what was under way goes no further into the freed
// group (no OnClick, no OnExit, nothing read of its link; the sanitizer sees every touch).
TEST_F(DataChecks, AGroupFreedByAHandlerMidClickTakesItNoFurther) {
    enum TFreedBy : uint8_t { byChange, byFieldChange, byClick, byKeyDown };
    struct TCase {
        const char* Name;
        bool Bound;
        TFreedBy By;
        std::function<void(TQCLRadioGroup*)> Run;
        Integer At = 1; // the firing that frees
    };
    const auto click = [](TQCLRadioGroup* g) { g->Buttons(1)->Click(); };
    const TCase cases[] = {
        {"unbound click, OnChange", false, byChange, click},
        {"bound click, OnChange", true, byChange, click},
        {"bound click, the field's OnChange", true, byFieldChange, click},
        {"unbound ItemIndex, OnChange", false, byChange, [](TQCLRadioGroup* g) { g->SetItemIndex(1); }},
        {"selected item disabled, OnClick", false, byClick, [](TQCLRadioGroup* g) { g->SetItemEnabled(0, false); }},
        {"bound selected item disabled, OnClick", true, byClick,
         [](TQCLRadioGroup* g) { g->SetItemEnabled(0, false); }},
        {"leaving with a value to write, the field's OnChange", true, byFieldChange,
         [this](TQCLRadioGroup* g) {
             ds.Edit();
             // a value taken and not yet written (a refused write leaves it so): leaving writes it
             ASSERT_TRUE(g->SetValue(u"N"));
             g->DataLink()->Modified();
             g->Perform(CM_EXIT, 0, 0);
         }},
        // the group hears its buttons' keys first
        {"Escape on a button puts the field's value back, OnChange", true, byChange,
         [this](TQCLRadioGroup* g) {
             ds.Edit();
             ASSERT_TRUE(g->SetValue(u"N"));
             g->Buttons(1)->Perform(WM_CHAR, 27, 0);
         },
         2},
        {"a key down on a button, the group's OnKeyDown", false, byKeyDown,
         [](TQCLRadioGroup* g) { g->Buttons(0)->Perform(WM_KEYDOWN, 'A', 0); }},
        // new lists read the value anew: an unbound group's is empty
        {"new items, OnChange", false, byChange,
         [](TQCLRadioGroup* g) {
             TStringList items;
             items.SetText(u"X\nY\n");
             g->SetItems(&items);
         }},
        {"new values, OnChange", false, byChange,
         [](TQCLRadioGroup* g) {
             TStringList values;
             values.SetText(u"x\ny\n");
             g->SetValues(&values);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQCLRadioGroup* group = nullptr;
        if (c.Bound) {
            group = PlaceAnswerGroup();
        } else {
            group = Place<TQCLRadioGroup>(10, 10, 200, 120);
            group->Items()->SetText(u"Ano\nNie\n");
            group->SetItemIndex(0);
        }
        ASSERT_EQ(group->ItemIndex(), 0);
        TCount heard;
        TFreeingAtFiring<TQCLRadioGroup> freer(&group, c.At);
        TField* answer = ds.FieldByName(u"Answer");
        switch (c.By) {
        case byChange: group->OnChange = freer.Handler<TNotifyEvent>(); break;
        case byFieldChange: answer->OnChange = freer.Handler<TFieldNotifyEvent>(); break;
        case byClick: group->OnClick = freer.Handler<TNotifyEvent>(); break;
        case byKeyDown: group->OnKeyDown = freer.Handler<TKeyboardEvent>(); break;
        }
        if (c.By != byClick) group->OnClick = TNotifyEvent(&heard, &TCount::Hit);
        group->OnExit = TNotifyEvent(&heard, &TCount::Hit);
        c.Run(group);
        answer->OnChange = TFieldNotifyEvent();
        EXPECT_EQ(group, nullptr) << "the freeing handler fired " << freer.Fired << " times";
        EXPECT_EQ(heard.Count, 0);
        if (ds.State() != dsBrowse) ds.Cancel();
        ds.First();
        delete group;
    }
}

// The selected item disabled, the cleared selection's OnClick refilling the items: the buttons are made anew,
// and the item is disabled on the new button, not on the freed one.
TEST_F(DataChecks, ASelectedItemDisabledWhileItsOnClickRefillsTheItems) {
    struct TRefill : TObject {
        TQCLRadioGroup* Group = nullptr;
        void Click(TObject*) { Group->Items()->SetText(u"X\nY\nZ\n"); }
    } refill;
    auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
    group->Items()->SetText(u"A\nB\n");
    group->SetItemIndex(0);
    refill.Group = group;
    group->OnClick = TNotifyEvent(&refill, &TRefill::Click);
    group->SetItemEnabled(0, false);
    EXPECT_EQ(group->ButtonCount(), 3);
    EXPECT_FALSE(group->GetItemEnabled(0));
    EXPECT_TRUE(group->GetItemEnabled(1));
    group->OnClick = TNotifyEvent();
}

// An index of no item raises the list's index error, as every list does, and changes nothing.
TEST_F(DataChecks, AGroupAskedForAnItemItDoesNotHaveRaisesTheListIndexError) {
    auto* group = Place<TQCLRadioGroup>(10, 10, 200, 120);
    group->Items()->SetText(u"A\nB\nC\n");
    group->SetItemIndex(1);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"GetItemEnabled(3)", [&] { (void)group->GetItemEnabled(3); }},
        {"SetItemEnabled(-1, false)", [&] { group->SetItemEnabled(-1, false); }},
        {"SetItemEnabled(3, false)", [&] { group->SetItemEnabled(3, false); }},
        {"SetItemFocus(5)", [&] { group->SetItemFocus(5); }},
        {"Buttons(-1)", [&] { (void)group->Buttons(-1); }},
    };
    ExpectListIndexErrors(calls, [&] {
        EXPECT_EQ(group->ItemIndex(), 1);
        for (Integer i = 0; i < group->ButtonCount(); ++i) EXPECT_TRUE(group->GetItemEnabled(i));
    });
}
