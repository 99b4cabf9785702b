// The data-aware combo box on a memory dataset: item values, protection, read-only, the drop-down width, the
// case-correcting auto-complete, and its styled frame.
#include <functional>
#include <utility>

#include "DataControlsFixture.h"
#include "FreeingAtFiring.h"
#include "StyledControls.h"
#include "controls/uQCLComboBox.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/TypInfo.h"
#include "controls/uQCLEdit.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/StdCtrls.h"
#include "FocusRoads.h"

namespace {

using DataCombo = DataControlsFixtureOf<ControlsFixture>;
using StyledCombo = DataControlsFixtureOf<StyledFixture>;

struct TComboClicks : TObject {
    Integer Count = 0;
    void Hit(TObject*) { ++Count; }
};

struct TKeys : TObject {
    String Seen;
    Integer Downs = 0;
    void Press(TObject*, Char& key) { Seen += key; }
    void Down(TObject*, Word&, TShiftState) { ++Downs; }
};

void SetAnswer(TDataSet& ds, const String& value) {
    ds.Edit();
    ds.FieldByName(u"Answer")->SetAsString(value);
    ds.Post();
}

} // namespace

TEST_F(DataCombo, ItemValuesMapTheFieldToTheSelection) {
    SetAnswer(ds, u"B");
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetStyle(csDropDownList);
    box->Items()->SetText(u"Alpha\nBeta\n");
    box->Values()->SetText(u"A\nB\n");
    EXPECT_EQ(box->DropDownCount(), 30);
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->GetComboText(), u"B");
    box->SetFocus();
    box->SetDroppedDown(true);
    box->PickItem(0);
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"A");
    ds.Post();

    SetAnswer(ds, u"C"); // no item carries it
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->GetComboText(), u"");

    // fewer values than items: an item beyond them stands for the empty value
    box->Items()->SetText(u"Alpha\nBeta\nGamma\n");
    box->SetItemIndex(2);
    EXPECT_EQ(box->GetComboText(), u"");
    // values set after binding: the field is read again
    SetAnswer(ds, u"G");
    box->Values()->SetText(u"A\nB\nG\n");
    EXPECT_EQ(box->ItemIndex(), 2);

    // SortItems reorders the captions with their value codes: each caption still writes its own code
    box->Items()->SetText(u"Čerešňa\nAvokádo\nBanán\n");
    box->SortItems();
    EXPECT_EQ(box->Items()->Strings(0), u"Avokádo");
    EXPECT_EQ(box->Items()->Strings(2), u"Čerešňa");
    EXPECT_EQ(box->Values()->Strings(0), u"B");
    EXPECT_EQ(box->Values()->Strings(2), u"A");
    // the field holds G, Banán's code: Banán stays selected
    EXPECT_EQ(box->ItemIndex(), 1);
    box->SetFocus();
    box->SetDroppedDown(true);
    box->PickItem(0);
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"B");
    ds.Cancel();
    // fewer codes than captions: a caption beyond them keeps standing for the empty value
    box->Values()->SetText(u"X\n");
    box->Items()->SetText(u"Zeta\nAlfa\n");
    box->SortItems();
    EXPECT_EQ(box->Values()->Count(), 2);
    EXPECT_EQ(box->Values()->Strings(0), u"");
    EXPECT_EQ(box->Values()->Strings(1), u"X");
}

TEST_F(DataCombo, LeavingABoundBoxWhileTheRecordIsEditedWritesItAndStillReportsTheExit) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    struct TDataComboExits : TObject {
        Integer Count = 0;
        void Hit(TObject*) { ++Count; }
    } exits;
    box->OnExit = TNotifyEvent(&exits, &TDataComboExits::Hit);
    box->SetFocus();
    box->SelectAll();
    Type(u"maybe");
    ASSERT_EQ(ds.State(), dsEdit);
    box->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 1);
    EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"maybe");
    ds.Post();
    box->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(exits.Count, 2);
}

TEST_F(DataCombo, ABoundBoxWritesOrRefusesWithTheFocusBackByEveryRoadOut) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    struct TRefuser : TObject {
        void Check(TField* AField) {
            if (AField->AsString() == u"bad") throw Exception(u"refused");
        }
    } refuser;
    ds.FieldByName(u"Answer")->OnValidate = TFieldNotifyEvent(&refuser, &TRefuser::Check);
    auto* other = Place<TEdit>(10, 50, 80, 20);
    auto* second = new TForm(Form);
    auto* elsewhere = new TEdit(second);
    elsewhere->SetParent(second);
    TFocusRoads focus(other, [&] { SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0); }, second, elsewhere);
    const auto errorOf = [&](const std::function<void()>& ALeave) { return focus.ErrorOf(ALeave); };
    const auto& roads = focus.Roads();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        for (const String typed : {u"maybe", u"bad"}) {
            Form->Show();
            box->SetFocus();
            box->SelectAll();
            Type(typed);
            ASSERT_EQ(ds.State(), dsEdit);
            if (typed == u"bad") {
                EXPECT_EQ(errorOf(road.Leave), u"refused");
                EXPECT_TRUE(box->Focused());
                EXPECT_EQ(Form->ActiveControl(), box);
            } else {
                road.Leave();
                EXPECT_EQ(GetFocus(), road.To->Handle());
                EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), typed);
            }
            ds.Cancel();
            second->Hide();
        }
    }
    ds.FieldByName(u"Answer")->OnValidate = TFieldNotifyEvent();
}

TEST_F(DataCombo, ADropDownShowsAnyTextAndTheListWidensToItsItems) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->Items()->SetText(u"x\ny\n");
    box->SetDataSource(&source);
    box->SetDataField(u"Name");
    EXPECT_EQ(box->Text(), u"Ada");
    EXPECT_EQ(box->ItemIndex(), -1);
    box->SetFocus();
    box->SetDroppedDown(true);
    EXPECT_EQ(box->Perform(CB_GETDROPPEDWIDTH, 0, 0), 120);
    box->SetDroppedDown(false);
    box->SetDroppedWidth(250);
    box->SetDroppedDown(true);
    EXPECT_EQ(box->Perform(CB_GETDROPPEDWIDTH, 0, 0), 250);
    EXPECT_EQ(box->ListPopup()->Width(), 250);
    EXPECT_TRUE(box->Focused()); // the list never takes the focus
    box->SetDroppedDown(false);
}

TEST_F(DataCombo, ReadOnlyAndProtectedBoxes) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetReadOnly(true);
    EXPECT_EQ(box->Color(), cl3DLight);
    EXPECT_FALSE(box->Enabled());
    EXPECT_FALSE(box->TabStop());
    box->SetReadOnly(false);
    EXPECT_TRUE(box->Enabled());

    box->SetStyle(csDropDownList);
    box->SetDataSource(&source);
    box->SetDataField(u"Amount");
    EXPECT_EQ(box->Style(), csDropDown);
    EXPECT_EQ(box->Text(), u"*****");
    EXPECT_EQ(box->OrigComboBoxStyle(), csDropDownList);
    box->CorrectDataProtectionAccessible();
    EXPECT_FALSE(box->Enabled());
    ds.Hidden.clear();
    box->CorrectDataProtectionAccessible();
    ds.Next();
    EXPECT_EQ(box->Style(), csDropDownList);
    // Edit operations on a list-only box end silently.
    Clipboard()->SetAsText(u"x");
    EXPECT_NO_THROW(box->Perform(WM_PASTE, 0, 0));
}

TEST_F(DataCombo, TheCaseIsCorrectedByTheListAndEveryKeyStaysDataAware) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->Items()->SetText(u"Zurich\nZug\nŽilina\n");
    box->SetCorrectCaseByList(true);
    box->SetAutoDropDown(true);
    TKeys keys;
    box->OnKeyPress = TKeyPressEvent(&keys, &TKeys::Press);
    box->SetDataSource(&source);
    box->SetDataField(u"Name");
    box->SetFocus();
    box->SelectAll();
    Type(u"zu");
    EXPECT_EQ(box->Text(), u"Zurich");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(box->SelLength(), 4);
    EXPECT_EQ(keys.Seen, u"zu");         // OnKeyPress is fired
    EXPECT_TRUE(box->DroppedDown());     // AutoDropDown works
    EXPECT_EQ(ds.State(), dsEdit);       // the data-aware handling ran
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Zurich");
    Type(u"g");
    EXPECT_EQ(box->Text(), u"Zug");
    // Escape closes the list first; cancelling the record brings the field's value back
    SendMessage(box->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(box->DroppedDown());
    SendMessage(box->Handle(), WM_CHAR, 27, 0);
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
    EXPECT_EQ(box->Text(), u"Ada");
    // Slovak letters complete too
    box->SelectAll();
    Type(u"ži");
    EXPECT_EQ(box->Text(), u"Žilina");
    box->SetDroppedDown(false);
    ds.Cancel();
    EXPECT_EQ(box->Text(), u"Ada");
    // A refused edit state swallows the key.
    ds.ReadOnlyDataSet = true;
    box->SelectAll();
    Type(u"q");
    EXPECT_EQ(box->Text(), u"Ada");
    ds.ReadOnlyDataSet = false;
}

TEST_F(StyledCombo, TheFrameTakesTheNamedEditColours) {
    Styles->Colors[u"zcl_EditBackFocused"] = 0x00E0FFFF;
    Styles->Colors[u"zcl_EditBackEnabled"] = 0x00F0F0F0;
    Styles->Colors[u"zcl_EditBackDisabled"] = 0x00C8C8C8;
    Styles->Colors[u"zcl_ControlBasicColorFull"] = 0x00C06000;
    Styles->Colors[u"zcl_EditFrameUnfocused"] = 0x00808080;
    Styles->Colors[u"zcl_EditFrameDisabled"] = 0x00A0A0A0;
    InitializeQCLComboBox();
    auto* box = Place<TQCLComboBox>(10, 10, 140, 24);
    box->SetStyle(csDropDownList);
    box->Items()->SetText(u"Bežný účet\nSporiaci účet\n");
    box->SetItemIndex(0);
    box->SetFocus();
    auto picture = ControlPicture(box);
    TRect nc = box->NonClientMargins();
    EXPECT_EQ(PixelOf(picture.get(), nc.Left + 2, nc.Top + box->ClientHeight() / 2), TColor(0x00E0FFFF));
    auto* plain = Place<TQCLComboBox>(10, 50, 140, 24);
    plain->SetReadOnly(true);
    auto disabled = ControlPicture(plain);
    EXPECT_EQ(PixelOf(disabled.get(), nc.Left + 2, nc.Top + plain->ClientHeight() / 2), TColor(0x00C8C8C8));
    box->SetDroppedDown(true);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "combo_form.png").string()));
    SaveControlPicture(box->ListPopup(), FromUtf8((ControlsFixture::TempDir() / "combo_list.png").string()));
    box->SetDroppedDown(false);
    FinalizeQCLComboBox();
}

namespace {
// Scroll-bar parts in colours of their own: arrows and thumb by state, the track apart.
constexpr TColor cPartNormal = 0x00606060, cPartHot = 0x0000C0C0, cPartPressed = 0x000000C0, cTrack = 0x00E0E0E0;
class TScrollBarStyle : public TBlockStyle {
public:
    using TBlockStyle::GetElementDetails;
    TThemedElementDetails GetElementDetails(TThemedScrollBar d) override { return {teScrollBar, 1, Integer(d)}; }
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* c, Integer dpi) override {
        if (d.Element != teScrollBar) return TBlockStyle::DrawElement(dc, d, r, c, dpi);
        const auto part = TThemedScrollBar(d.State);
        TColor color = cTrack;
        if (part == tsArrowBtnUpPressed || part == tsArrowBtnDownPressed || part == tsThumbBtnVertPressed)
            color = cPartPressed;
        else if (part == tsArrowBtnUpHot || part == tsArrowBtnDownHot || part == tsThumbBtnVertHot) color = cPartHot;
        else if (part == tsArrowBtnUpNormal || part == tsArrowBtnDownNormal || part == tsThumbBtnVertNormal)
            color = cPartNormal;
        FillRectColor(dc, r, color);
        return true;
    }
    TColor GetSystemColor(TColor color) override { return color == clWindowFrame ? TColor(0x00FF0000) : color; }
};
} // namespace

TEST_F(StyledCombo, TheDropDownListScrollsWithAStyledBarThatRepeatsWhileHeld) {
    TScrollBarStyle bars;
    TStyleManager::SetStyle(&bars);
    InitializeQCLComboBox();
    auto* box = Place<TQCLComboBox>(10, 10, 140, 24);
    for (Integer i = 0; i < 40; ++i) box->Items()->Add(u"Účet " + IntToStr(i));
    box->SetDropDownCount(8);
    box->SetDroppedDown(true);
    TComboListPopup* list = box->ListPopup();
    const HWND h = list->Handle();
    const Integer bar = GetSystemMetrics(SM_CXVSCROLL);
    // The bar takes the right side of the frame; the items keep the rest.
    EXPECT_EQ(list->NonClientMargins(), TRect(1, 1, 1 + bar, 1));
    EXPECT_EQ(list->ClientHeight(), 8 * list->ItemHeight());
    TRect w;
    GetWindowRect(h, w);
    auto screen = [&](Integer x, Integer y) { return LPARAM(((w.Top + y) << 16) | Word(w.Left + x)); };
    const Integer barX = w.Width() - 1 - bar / 2;
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, screen(barX, 40)), 7); // HTVSCROLL
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, screen(20, 40)), HTCLIENT);

    auto frame = [&](Integer x, Integer y) {
        SendMessage(h, WM_NCPAINT, 0, 0);
        return GetWindowSurface(h)->Canvas()->Pixel(x, y);
    };
    EXPECT_EQ(frame(0, 40), TColor(0x00FF0000));       // the frame in the style's window-frame colour
    EXPECT_EQ(frame(barX, 3), cPartNormal);              // up arrow
    EXPECT_EQ(frame(barX, 1 + bar + 2), cPartNormal);    // the thumb at the top
    EXPECT_EQ(frame(barX, w.Height() / 2), cTrack);
    list->Repaint();
    UpdateWindow(h);
    SendMessage(h, WM_NCPAINT, 0, 0);
    GetWindowSurface(h)->SaveToPNGFile(FromUtf8((ControlsFixture::TempDir() / "combo_list_bar.png").string()));

    // Holding the down arrow: one line at once, then after 300 ms one every 50 ms.
    constexpr Cardinal WM_NCLBUTTONDOWN = 0x00A1;
    const Integer downY = w.Height() - 3;
    SendMessage(h, WM_NCLBUTTONDOWN, 7, screen(barX, downY));
    EXPECT_EQ(list->TopIndex(), 1);
    EXPECT_EQ(frame(barX, downY), cPartPressed);
    ASSERT_EQ(GetCapture(), h);
    auto advance = [](UInt64 ms) {
        AdvanceMessageClock(ms);
        ProcessWindowMessages();
    };
    advance(250);
    EXPECT_EQ(list->TopIndex(), 1);
    advance(50);
    EXPECT_EQ(list->TopIndex(), 2);
    advance(50);
    advance(50);
    EXPECT_EQ(list->TopIndex(), 4);
    SendMessage(h, WM_LBUTTONUP, 0, LPARAM(((downY - 1) << 16) | Word(barX - 1)));
    advance(200);
    EXPECT_EQ(list->TopIndex(), 4);
    EXPECT_EQ(GetCapture(), HWND(0));
    EXPECT_TRUE(box->DroppedDown()); // the release on the bar does not close the list
    EXPECT_EQ(frame(barX, downY), cPartNormal);

    // A press on the track below the thumb pages down; the thumb follows the top row.
    const Integer pageY = w.Height() - bar - 4;
    SendMessage(h, WM_NCLBUTTONDOWN, 7, screen(barX, pageY));
    EXPECT_EQ(list->TopIndex(), 12);
    SendMessage(h, WM_LBUTTONUP, 0, 0);

    // Dragging the thumb to the bottom shows the last rows.
    Integer thumbY = -1;
    for (Integer y = 1 + bar; y < w.Height() - 1 - bar && thumbY < 0; ++y)
        if (frame(barX, y) == cPartNormal) thumbY = y;
    ASSERT_GT(thumbY, 0);
    SendMessage(h, WM_NCLBUTTONDOWN, 7, screen(barX, thumbY));
    EXPECT_EQ(frame(barX, thumbY), cPartPressed);
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, LPARAM(((thumbY + 500) << 16) | Word(barX - 1)));
    EXPECT_EQ(list->TopIndex(), 32);
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, LPARAM(((thumbY - 500) << 16) | Word(barX - 1)));
    EXPECT_EQ(list->TopIndex(), 0);
    SendMessage(h, WM_LBUTTONUP, 0, 0);

    // The wheel moves the list, and the bar with it.
    SendMessage(h, WM_MOUSEWHEEL, WPARAM(Word(-120)) << 16, 0);
    EXPECT_EQ(list->TopIndex(), 3);
    EXPECT_NE(frame(barX, 1 + bar + 2), cPartNormal);

    // A box going away while the arrow repeats leaves no timer behind.
    SendMessage(h, WM_NCLBUTTONDOWN, 7, screen(barX, 3));
    delete box;
    advance(400);
    TStyleManager::SetStyle(&Style);
    FinalizeQCLComboBox();
}

TEST_F(StyledCombo, TheSelectedItemIsWrittenInTheStylesItemColourOfTheBoxsState) {
    Style.FontColors[sfComboBoxItemNormal] = 0x00008000;
    Style.FontColors[sfComboBoxItemDisabled] = 0x00800000;
    InitializeQCLComboBox();
    auto* box = Place<TQCLComboBox>(10, 10, 160, 23);
    box->SetStyle(csDropDownList);
    box->Items()->SetText(u"Mesačne\nRočne\n");
    box->SetItemIndex(0);
    auto countOf = [](TBitmap* APic, TColor AColor) {
        Integer n = 0;
        for (Integer y = 0; y < APic->Height(); ++y)
            for (Integer x = 0; x < APic->Width() - 20; ++x)
                if (PixelOf(APic, x, y) == AColor) ++n;
        return n;
    };
    auto pic = ControlPicture(box);
    EXPECT_GT(countOf(pic.get(), TColor(0x00008000)), 3);
    EXPECT_EQ(countOf(pic.get(), TColor(0x00800000)), 0);
    box->SetEnabled(false);
    pic = ControlPicture(box);
    EXPECT_GT(countOf(pic.get(), TColor(0x00800000)), 3);
    EXPECT_EQ(countOf(pic.get(), TColor(0x00008000)), 0);
    FinalizeQCLComboBox();
}

// An owner-drawn box under a style draws its item through OnDrawItem as it is painted, as its copy is painted and
// as its list drops down: the handler frees the box or its form, and the painting goes no further.
TEST_F(StyledCombo, AnItemsDrawingHandlerMayFreeTheBoxOrItsFormWhileItPaints) {
    const std::pair<const char*, std::function<void(TQCLComboBox*)>> roads[] = {
        {"painted", [](TQCLComboBox* b) { b->Repaint(); }},
        {"its copy painted",
         [](TQCLComboBox* b) {
             TBitmap copy(b->Width(), b->Height());
             b->PaintTo(copy.Canvas()->Handle(), 0, 0);
         }},
        {"its list dropped down",
         [](TQCLComboBox* b) {
             b->SetDroppedDown(true);
             ProcessWindowMessages();
         }},
    };
    InitializeQCLComboBox();
    for (const auto& [road, paint] : roads)
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << road << (freesForm ? ", the form" : ", the box"));
            if (!Form) {
                Form = new TForm();
                Form->SetBounds(0, 0, 400, 300);
                Form->Show();
            }
            auto* box = Place<TQCLComboBox>(10, 10, 160, 23);
            box->SetStyle(csOwnerDrawFixed);
            box->Items()->SetText(u"Mesačne\nRočne\n");
            box->SetItemIndex(0);
            ProcessWindowMessages();
            TObject* victim = freesForm ? static_cast<TObject*>(Form) : box;
            TFreeingAtFiring<TObject> freer(&victim, 1);
            box->OnDrawItem = freer.Handler<TDrawItemEvent>();
            paint(box);
            EXPECT_EQ(victim, nullptr) << "the painting fired the handler " << freer.Fired << " times";
            if (victim) delete box;
            else if (freesForm) Form = nullptr;
        }
    FinalizeQCLComboBox();
}

TEST_F(DataCombo, ABoundBoxWritesNeitherItsTextNorItsSelectionAndTheEditKeepsItsAutoSize) {
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetName(u"Answers");
    box->Items()->SetText(u"yes\nN\n");
    PPropInfo text = GetPropInfo(box, u"Text"), index = GetPropInfo(box, u"ItemIndex"),
              values = GetPropInfo(box, u"Values");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(IsStoredProp(box, values));
    box->Values()->SetText(u"Y\nN\n");
    EXPECT_TRUE(IsStoredProp(box, values));
    box->SetItemIndex(1);
    EXPECT_TRUE(IsStoredProp(box, index));
    EXPECT_TRUE(IsStoredProp(box, text));
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    EXPECT_FALSE(IsStoredProp(box, index));
    EXPECT_FALSE(IsStoredProp(box, text));

    auto* edit = Place<TQCLEdit>(10, 40, 120, 23);
    PPropInfo autoSize = GetPropInfo(edit, u"AutoSize");
    ASSERT_NE(autoSize, nullptr);
    EXPECT_TRUE(IsDefaultPropValue(edit, autoSize));
    SetOrdProp(edit, autoSize, 0);
    EXPECT_FALSE(edit->AutoSize());
}

TEST_F(DataCombo, NothingTypedOrPickedReachesAFieldThatDataProtectionHides) {
    ds.Edit();
    ds.FieldByName(u"Name")->SetAsString(u"Tajné");
    ds.Post();
    ds.Hidden = {u"Name"};
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->Items()->SetText(u"Ada\nBob\n");
    box->SetDataSource(&source);
    box->SetDataField(u"Name");
    ASSERT_EQ(box->Text(), u"*****");
    box->SetFocus();
    box->SelectAll();
    Type(u"Bob");
    SendMessage(box->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    Clipboard()->SetAsText(u"vložené");
    box->Perform(WM_PASTE, 0, 0);
    box->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"Name")->AsString(), u"Tajné");
    EXPECT_EQ(box->Text(), u"*****");
    // the same kind of box on a field the user may see takes what is typed
    ds.Hidden.clear();
    box->SetDataField(u"Answer");
    box->SetFocus();
    box->SelectAll();
    Type(u"Bob");
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
}

namespace {
struct TValueChanges : TObject {
    Integer Count = 0;
    void Changed(TObject*) { ++Count; }
};

// Pixels that differ between two pictures of the same size.
Integer DifferingPixels(TBitmap& a, TBitmap& b) {
    Integer n = 0;
    for (Integer y = 0; y < a.Height(); ++y)
        for (Integer x = 0; x < a.Width(); ++x)
            if ((a.PixelValue(x, y) & 0xFFFFFF) != (b.PixelValue(x, y) & 0xFFFFFF)) ++n;
    return n;
}
} // namespace

TEST_F(DataCombo, TheFieldMovesTheSelectionAsTheUserDoesAndACopyShowsTheFieldsRecord) {
    // a change of the field selects through the box's own writer: OnValueChanged follows
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetStyle(csDropDownList);
    box->Items()->SetText(u"Alpha\nBeta\n");
    box->Values()->SetText(u"A\nB\n");
    TValueChanges changes;
    box->OnValueChanged = TNotifyEvent(&changes, &TValueChanges::Changed);
    SetAnswer(ds, u"A");
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    ASSERT_EQ(box->ItemIndex(), 0);
    changes.Count = 0;
    SetAnswer(ds, u"B");
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(changes.Count, 1);
    SetAnswer(ds, u"A");
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(changes.Count, 2);

    // a window made for a bound box has its edit part read-only until the link edits
    auto* edit = Place<TQCLComboBox>(10, 40, 120, 23);
    edit->SetDataSource(&source);
    edit->SetDataField(u"Name");
    edit->RecreateWnd();
    ASSERT_NE(edit->EditPart(), nullptr);
    EXPECT_TRUE(edit->EditPart()->ReadOnly());

    // painted as a copy, a box shows its field, not what it shows itself
    auto* list = Place<TQCLComboBox>(10, 70, 120, 23);
    list->SetStyle(csDropDownList);
    list->Items()->SetText(u"yes\nno\n");
    list->SetDataSource(&source);
    list->SetDataField(u"Answer");
    SetAnswer(ds, u"yes");
    ASSERT_EQ(list->ItemIndex(), 0);
    list->SetItemIndex(1); // shows "no"; the field still holds "yes"
    TBitmap copy(list->Width(), list->Height()), own(list->Width(), list->Height());
    list->PaintTo(copy.Canvas()->Handle(), 0, 0);
    list->SetItemIndex(0);
    list->PaintTo(own.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(DifferingPixels(copy, own), 0);
    SetAnswer(ds, u"no");
    list->PaintTo(own.Canvas()->Handle(), 0, 0);
    EXPECT_GT(DifferingPixels(copy, own), 0);

    // the copy of a box with an edit part shows the field in the edit part too
    auto* drop = Place<TQCLComboBox>(10, 100, 120, 23);
    drop->SetDataSource(&source);
    drop->SetDataField(u"Name");
    ASSERT_EQ(drop->Text(), u"Ada");
    TBitmap field(drop->Width(), drop->Height()), typed(drop->Width(), drop->Height());
    drop->PaintTo(field.Canvas()->Handle(), 0, 0);
    drop->SetText(u"Zuzana Vlčková"); // shown, not in the field
    drop->PaintTo(typed.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(DifferingPixels(field, typed), 0);
}

// The field changes under a bound list box, which selects the field's item through its own writer: the box's
// OnValueChanged of that may free it (a change that closes its form). Nothing of the box is touched afterwards.
TEST_F(DataCombo, ABoundListFreedByItsOnValueChangedAsItsFieldChangesIsLeftAlone) {
    SetAnswer(ds, u"yes");
    auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
    box->SetStyle(csDropDownList);
    box->Items()->SetText(u"yes\nno\n");
    box->SetDataSource(&source);
    box->SetDataField(u"Answer");
    ASSERT_EQ(box->ItemIndex(), 0);
    TFreeingAtFiring<TQCLComboBox> freer(&box, 1);
    box->OnValueChanged = freer.Handler<TNotifyEvent>();
    SetAnswer(ds, u"no");
    EXPECT_EQ(box, nullptr) << "the change fired the handler " << freer.Fired << " times";
    delete box;
}

TEST_F(StyledCombo, TheEditPartTakesTheStylesColoursOnlyWhileTheStyleLastsAndAFocusedItemShowsSelected) {
    Styles->Colors[u"zcl_EditBackEnabled"] = 0x00F0E0D0;
    InitializeQCLComboBox();
    auto* box = Place<TQCLComboBox>(10, 10, 140, 24);
    box->Items()->SetText(u"Bežný účet\nSporiaci účet\n");
    box->SetText(u"Bežný");
    TCustomEdit* edit = box->EditPart();
    ASSERT_NE(edit, nullptr);
    const TColor ownColor = edit->Color(), ownFont = edit->Font()->Color();
    auto styled = ControlPicture(box);
    const TRect nc = box->NonClientMargins();
    const Integer ex = nc.Left + edit->Left() + edit->Width() - 3, ey = nc.Top + edit->Top() + 2;
    EXPECT_EQ(PixelOf(styled.get(), ex, ey), TColor(0x00F0E0D0));
    // nothing of the style is written into the edit part
    EXPECT_EQ(edit->Color(), ownColor);
    EXPECT_EQ(edit->Font()->Color(), ownFont);
    TStyleManager::SetStyle(nullptr);
    auto plain = ControlPicture(box);
    EXPECT_EQ(PixelOf(plain.get(), ex, ey), ColorToRGB(box->Color()));
    TStyleManager::SetStyle(&Style);

    // a focused list-only box shows its item selected
    auto* list = Place<TQCLComboBox>(10, 50, 160, 23);
    list->SetStyle(csDropDownList);
    list->Items()->SetText(u"Mesačne\nRočne\n");
    list->SetItemIndex(0);
    auto highlighted = [&] {
        auto pic = ControlPicture(list);
        Integer n = 0;
        for (Integer y = 0; y < pic->Height(); ++y)
            for (Integer x = 0; x < pic->Width() - 20; ++x)
                if (PixelOf(pic.get(), x, y) == ColorToRGB(clHighlight)) ++n;
        return n;
    };
    EXPECT_EQ(highlighted(), 0);
    list->SetFocus();
    EXPECT_GT(highlighted(), 20);
    FinalizeQCLComboBox();
}

// Finalising more often than initialising leaves the unit as if it had never started.
TEST(ComboBoxUnit, ExtraFinalisationsDoNotCountAheadOfTheNextStart) {
    auto hooks = [] {
        const auto* list = TCustomStyleEngine::RegisteredHooks(&TQCLComboBox::StaticClassInfo());
        return list ? list->size() : size_t(0);
    };
    const size_t before = hooks();
    FinalizeQCLComboBox();
    FinalizeQCLComboBox();
    InitializeQCLComboBox();
    InitializeQCLComboBox();
    EXPECT_EQ(hooks(), before + 1);
    FinalizeQCLComboBox();
    EXPECT_EQ(hooks(), before + 1);
    FinalizeQCLComboBox();
    EXPECT_EQ(hooks(), before);
}

// A key the record refuses (the dataset cannot be edited) selects nothing: the box's own completion would pick
// the item the letter starts, showing a value the field never got. Accepted, the same key picks and writes it.
TEST_F(DataCombo, AKeyTheRecordRefusesSelectsNoItem) {
    struct Case {
        TComboBoxStyle Style;
        bool CorrectCase;
    } cases[] = {{csDropDownList, false}, {csDropDownList, true}, {csDropDown, false}, {csDropDown, true}};
    for (const Case& c : cases) {
        auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
        box->SetStyle(c.Style);
        box->Items()->SetText(u"Ano\nNie\n");
        box->SetCorrectCaseByList(c.CorrectCase);
        box->SetDataSource(&source);
        box->SetDataField(u"Answer");
        ds.Edit();
        ds.FieldByName(u"Answer")->SetAsString(u"Ano");
        ds.Post();
        TComboClicks clicks;
        box->OnClick = TNotifyEvent(&clicks, &TComboClicks::Hit);
        const std::string name = std::to_string(int(c.Style)) + (c.CorrectCase ? " correcting" : "");
        ASSERT_EQ(box->ItemIndex(), 0) << name;
        box->SetFocus();
        box->SelectAll();
        ds.ReadOnlyDataSet = true;
        Type(u"n");
        EXPECT_EQ(box->ItemIndex(), 0) << name;
        EXPECT_EQ(box->Text(), u"Ano") << name;
        EXPECT_EQ(clicks.Count, 0) << name;
        EXPECT_EQ(ds.State(), dsBrowse) << name;
        ds.ReadOnlyDataSet = false;
        box->SelectAll();
        Type(u"n");
        EXPECT_EQ(box->ItemIndex(), 1) << name;
        // (the plain completion of an editable box keeps the typed letter's case)
        const String written = ds.FieldByName(u"Answer")->AsString();
        EXPECT_TRUE(written == u"Nie" || written == u"nie") << name << " " << ToUtf8(written);
        ds.Cancel();
        delete box;
    }
}

// An arrow in a browsed record puts it into edit first and then moves the selection: the first Down is not
// spent on the edit state (which showed the field's value again over the move).
TEST_F(DataCombo, TheFirstArrowInABrowsedRecordMovesTheSelection) {
    for (TComboBoxStyle style : {csDropDownList, csDropDown}) {
        auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
        box->SetStyle(style);
        box->Items()->SetText(u"yes\nN\nother\n");
        box->SetDataSource(&source);
        box->SetDataField(u"Answer");
        TKeys keys;
        box->OnKeyDown = TKeyboardEvent(&keys, &TKeys::Down);
        box->SetFocus();
        ASSERT_EQ(ds.State(), dsBrowse);
        ASSERT_EQ(box->ItemIndex(), 0);
        SendMessage(box->Handle(), WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(box->ItemIndex(), 1) << int(style);
        EXPECT_EQ(ds.State(), dsEdit) << int(style);
        EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"N") << int(style);
        EXPECT_EQ(keys.Downs, 1) << int(style);
        // refused: the arrow is swallowed
        ds.Cancel();
        ds.ReadOnlyDataSet = true;
        SendMessage(box->Handle(), WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(box->ItemIndex(), 0) << int(style);
        EXPECT_EQ(ds.FieldByName(u"Answer")->AsString(), u"yes") << int(style);
        ds.ReadOnlyDataSet = false;
        delete box;
    }
}

// A bound box whose dataset's BeforeEdit frees it (a handler that removes its own box) as a key starts the edit:
// the key goes no further into the freed box.
TEST_F(DataCombo, ABoundBoxFreedByItsDataAsAKeyStartsTheEditTakesItNoFurther) {
    const struct {
        const char* Name;
        TComboBoxStyle Style;
        Word Key;
    } kCases[] = {{"Delete", csDropDown, VK_DELETE}, {"a letter in a list", csDropDownList, u'Q'}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        auto* box = Place<TQCLComboBox>(10, 10, 120, 23);
        box->SetStyle(c.Style);
        box->Items()->SetText(u"yes\nno\n");
        box->SetDataSource(&source);
        box->SetDataField(u"Answer");
        box->SetFocus();
        TFreeingAtFiring<TQCLComboBox> freer(&box, 1);
        ds.BeforeEdit = freer.Handler<TDataSetNotifyEvent>();
        SendMessage(box->Handle(), WM_KEYDOWN, c.Key, 0);
        ds.BeforeEdit = TDataSetNotifyEvent();
        EXPECT_EQ(box, nullptr) << "BeforeEdit fired " << freer.Fired << " times";
        if (ds.State() != dsBrowse) ds.Cancel();
        delete box;
    }
}
