// The component library's panel: colour kinds under the styles, the form file's colour choices, the text
// colour it gives labels, the overlap of bands through its border, and the bottom button bar's layout.
#include <utility>

#include "FreeingAtFiring.h"
#include "FreeingBehind.h"
#include "StyledControls.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLControlBox.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLToolBar.h"
#include "gridbase/uVclComCtrls.h"
#include "platform/rtl/ComponentStream.h"
#include "styles/uSeStyleTables.h"

namespace {

// A button whose optimal width the test decides.
class TSizedButton : public TQCLButton {
public:
    TSizedButton(TComponent* AOwner, Integer AOptimal) : TQCLButton(AOwner), fOptimal(AOptimal) {}
    Integer GetOptimalWidth() override { return fOptimal; }

private:
    Integer fOptimal;
};

class Panel : public StyledFixture {
protected:
    void SetUp() override {
        StyledFixture::SetUp();
        RegisterQCLPanel();
        Form = new TForm();
        Form->SetBounds(0, 0, 500, 300);
        Form->SetColor(0x00F8F0E8);
    }
    void TearDown() override {
        delete Form;
        StyledFixture::TearDown();
    }
    TQCLPanel* NewPanel(TWinControl* parent) {
        auto* p = new TQCLPanel(Form);
        p->SetParent(parent);
        return p;
    }
    // A panel read back from a component stream of the given text form.
    std::unique_ptr<TQCLPanel> Read(const String& text, bool designing) {
        TMemoryStream stream;
        ObjectTextToBinary(text, &stream);
        stream.SetPosition(0);
        auto panel = std::make_unique<TQCLPanel>();
        if (designing) panel->SetComponentState(csDesigning, true);
        try {
            ReadComponentFromStream(&stream, panel.get());
        } catch (const Exception& e) {
            ADD_FAILURE() << ToUtf8(e.Message());
        }
        return panel;
    }
    TForm* Form = nullptr;
};

} // namespace

TEST_F(Panel, ColourKindsUnderTheStyles) {
    TQCLPanel* p = NewPanel(Form);
    p->SetColor(0x00445566);
    struct Case {
        TQCLPanelColor Kind;
        bool Bottom;
        TColor Custom, System;
    } cases[] = {
        {pcDefault, false, 0x00E0E0E0, clBtnFace},
        {pcDefault, true, 0x00D0D0F0, clBtnFace},
        {pcFormTitleBackground, false, 0x00D0D0F0, clBtnFace},
        {pcCustom, false, 0x00445566, 0x00445566},
        {pcCustomStrict, false, 0x00445566, 0x00445566},
        {pcWizardWhite, false, 0x00FEFEFE, 0x00FEFEFE},
        {pcTabSheetGray, false, 0x00B0B0B0, 0x00B0B0B0},
        {pcTransparent, false, 0x00F8F0E8, 0x00F8F0E8},
        // a bottom bar takes the bar's colour whatever its kind
        {pcCustom, true, 0x00D0D0F0, clBtnFace},
        {pcWizardWhite, true, 0x00D0D0F0, clBtnFace},
        {pcTabSheetGray, true, 0x00D0D0F0, clBtnFace},
        {pcTransparent, true, 0x00D0D0F0, clBtnFace},
    };
    for (const Case& c : cases) {
        p->SetPanelColor(c.Kind);
        p->SetBottomInModalDialog(c.Bottom);
        TStyleManager::SetStyle(&Style);
        EXPECT_EQ(p->GetBackgroundColor(), c.Custom) << int(c.Kind);
        TStyleManager::SetStyle(nullptr);
        EXPECT_EQ(p->GetBackgroundColor(), c.System) << int(c.Kind);
    }
    // A named colour of the style manager, and a transparent panel inside a panel takes the outer one's.
    p->SetBottomInModalDialog(false);
    p->SetPanelColor(pcStyleDefined);
    p->SetColorStyleDefName(u"zcl_Custom");
    EXPECT_EQ(p->GetBackgroundColor(), TColor(0x00123456));
    Styles->Colors[u"zcl_Custom"] = 0x00654321;
    p->Perform(QM_STYLECHANGED, 0, 0);
    EXPECT_EQ(p->GetBackgroundColor(), TColor(0x00654321));
    TQCLPanel* inner = NewPanel(p);
    inner->SetPanelColor(pcTransparent);
    EXPECT_EQ(inner->GetBackgroundColor(), TColor(0x00654321));

    // Painted: the background colour fills the panel.
    delete inner;
    TStyleManager::SetStyle(&Style);
    p->SetBounds(0, 0, 100, 50);
    p->SetPanelColor(pcWizardWhite);
    EXPECT_EQ(PixelOf(ControlPicture(p).get(), 50, 5), TColor(0x00FEFEFE));
}

TEST_F(Panel, FormFileColoursAndLabelColours) {
    auto white = Read(u"object P: TQCLPanel\n  Color = clWindow\nend\n", false);
    EXPECT_EQ(white->PanelColor(), pcWizardWhite);
    auto designed = Read(u"object P: TQCLPanel\n  Color = clWindow\nend\n", true);
    EXPECT_EQ(designed->PanelColor(), pcDefault);
    auto grey = Read(u"object P: TQCLPanel\n  Color = clAppWorkSpace\nend\n", false);
    EXPECT_EQ(grey->PanelColor(), pcTabSheetGray);
    auto transparent = Read(u"object P: TQCLPanel\n  PanelColor = pcCustom\nend\n", false);
    EXPECT_EQ(transparent->PanelColor(), pcTransparent);
    auto custom = Read(u"object P: TQCLPanel\n  Color = clRed\n  PanelColor = pcCustom\nend\n", false);
    EXPECT_EQ(custom->PanelColor(), pcCustom);

    // Labels on a tab-sheet grey panel take its text colour; no other kind gives one.
    TColor c = 0;
    for (TQCLPanelColor kind : {pcDefault, pcCustom, pcWizardWhite, pcStyleDefined, pcTransparent,
                                pcFormTitleBackground, pcCustomStrict}) {
        white->SetPanelColor(kind);
        EXPECT_FALSE(white->GetLabelFontColor(c)) << int(kind);
    }
    grey->SetParent(Form);
    ASSERT_TRUE(grey->GetLabelFontColor(c));
    EXPECT_EQ(c, TColor(0x00303030)); // the custom style's text colour
    TQCLLabel label(Form);
    label.SetParent(grey.get());
    EXPECT_EQ(label.Font()->Color(), TColor(0x00303030));
    label.SetParent(Form);
}

// A panel read before the user interface has its style manager keeps the colour's name and takes the
// colour with the next style change; a panel made single-buffered writes neither buffering setting, and one
// that takes its parent's reads back so.
TEST_F(Panel, StyleColourNameWithoutTheManagerAndBufferingThroughAFormFile) {
    SetStyleContext(nullptr);
    auto named = Read(u"object P: TQCLPanel\n  PanelColor = pcStyleDefined\n  ColorStyleDefName = 'zcl_Custom'\nend\n",
                      false);
    EXPECT_EQ(named->ColorStyleDefName(), u"zcl_Custom");
    SetStyleContext(GetTopAppContext());
    named->Perform(QM_STYLECHANGED, 0, 0);
    EXPECT_EQ(named->GetBackgroundColor(), TColor(0x00123456));

    // the panel written and read into a new one
    auto again = [](TQCLPanel* APanel, std::string& AWritten) {
        TMemoryStream binary;
        WriteComponentToStream(&binary, APanel);
        AWritten.assign(static_cast<const char*>(binary.Memory()), size_t(binary.Size()));
        binary.SetPosition(0);
        auto read = std::make_unique<TQCLPanel>();
        ReadComponentFromStream(&binary, read.get());
        return read;
    };
    TQCLPanel* fresh = NewPanel(Form);
    fresh->SetName(u"P");
    EXPECT_FALSE(fresh->DoubleBuffered());
    std::string bytes;
    again(fresh, bytes);
    EXPECT_EQ(bytes.find("DoubleBuffered"), std::string::npos);
    fresh->SetParentDoubleBuffered(true);
    EXPECT_TRUE(again(fresh, bytes)->ParentDoubleBuffered());
    fresh->SetDoubleBuffered(true);
    auto doubled = again(fresh, bytes);
    EXPECT_TRUE(doubled->DoubleBuffered());
    EXPECT_FALSE(doubled->ParentDoubleBuffered());
}

TEST_F(Panel, ABottomButtonBarLaysOutFromTheRight) {
    Form->SetClientSize(400, 250);
    TQCLPanel* bar = NewPanel(Form);
    bar->SetBounds(0, 200, 400, 50);
    bar->SetAlign(alBottom);
    auto* b1 = new TSizedButton(Form, 50);
    auto* b2 = new TSizedButton(Form, 90);
    auto* b3 = new TSizedButton(Form, 75);
    auto* hidden = new TSizedButton(Form, 75);
    Integer left = 0;
    for (TQCLButton* b : {b1, b2, b3, hidden}) {
        b->SetParent(bar);
        b->SetBounds(left += 10, 5, 60, 20);
    }
    hidden->SetBounds(35, 7, 60, 20);
    hidden->Hide();
    bar->SetBevelKind(bkFlat);
    bar->SetBottomInModalDialog(true);
    EXPECT_EQ(bar->GetOptimalWidth(), 60 * 3 + 3 * 6 + 42); // before any layout: the widths as they are
    bar->BottomInModalDialogAdjust();
    EXPECT_EQ(bar->Height(), 33);
    EXPECT_EQ(bar->PanelColor(), pcFormTitleBackground);
    EXPECT_EQ(bar->BevelKind(), bkNone);
    EXPECT_EQ(b1->BoundsRect(), TRect(142, 4, 217, 29));
    EXPECT_EQ(b2->BoundsRect(), TRect(223, 4, 313, 29));
    EXPECT_EQ(b3->BoundsRect(), TRect(319, 4, 394, 29));
    EXPECT_EQ(hidden->BoundsRect(), TRect(35, 7, 110, 32)); // sized like the others, takes no room, stays
    EXPECT_EQ(bar->GetOptimalWidth(), 300);

    // Resized at run time the bar lays out again; while designed it does not.
    Form->Show();
    Form->SetClientSize(500, 250);
    EXPECT_EQ(bar->Width(), 500);
    EXPECT_EQ(b3->Left(), 419);
    b1->SetCaption(u"Pomoc");
    b2->SetCaption(u"Uložiť a zavrieť");
    b2->SetDefault(true);
    b3->SetCaption(u"Zrušiť");
    b3->SetPaintStyle(bpsLinkStyle);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "panel.png").string()));
    bar->SetComponentState(csDesigning, true);
    Form->SetClientSize(450, 250);
    EXPECT_EQ(b3->Left(), 419);
}

// The caption follows the reading order: a right-to-left panel of a right-to-left locale puts a
// left-aligned caption at its right edge; elsewhere the alignment stands.
TEST_F(Panel, TheCaptionFollowsTheRightToLeftAlignment) {
    TQCLPanel* p = NewPanel(Form);
    p->SetBounds(0, 0, 200, 30);
    p->SetCaption(u"IIII");
    p->SetAlignment(taLeftJustify);
    p->SetBiDiMode(bdRightToLeft);
    struct Case {
        bool MiddleEast;
        bool InkLeft, InkRight;
    } cases[] = {{true, false, true}, {false, true, false}};
    for (const Case& c : cases) {
        SetSysLocaleMiddleEast(c.MiddleEast);
        auto picture = ControlPicture(p);
        const TColor back = PixelOf(picture.get(), 100, 2);
        auto inkIn = [&](Integer from, Integer to) {
            for (Integer y = 0; y < 30; ++y)
                for (Integer x = from; x < to; ++x)
                    if (PixelOf(picture.get(), x, y) != back) return true;
            return false;
        };
        EXPECT_EQ(inkIn(0, 60), c.InkLeft) << c.MiddleEast;
        EXPECT_EQ(inkIn(140, 200), c.InkRight) << c.MiddleEast;
    }
    SetSysLocaleMiddleEast(false);
}

TEST_F(Panel, BandsPassThroughItsBorder) {
    TQCLPanel* p = NewPanel(Form);
    p->SetBounds(10, 10, 200, 100);
    p->SetBorderStyle(bsSingle);
    p->SetPaintBorder(true);
    p->SetPanelColor(pcWizardWhite);
    auto* producer = new TQCLPanel(Form);
    producer->SetParent(p);
    producer->SetBounds(0, 0, 80, 20);
    Form->Show();
    TRect inner = p->GetContentArea();
    EXPECT_EQ(inner, TRect(2, 2, 198, 98)); // the client edge is 2 pixels
    TPoint o = p->ClientOrigin();
    TRect band(o.X, o.Y, o.X + 80, o.Y + 20);
    IQCLOverlappedControl* receiver = p;
    ASSERT_TRUE(receiver->AddOverlap(producer->Handle(), band, odLeft, clRed));
    EXPECT_EQ(band, TRect(o.X - 2, o.Y, o.X, o.Y + 20)); // the strip of the border beside it
    HDC dc = GetWindowDC(p->Handle());
    EXPECT_EQ(GetPixel(dc, 1, 10), clRed);
    ReleaseDC(p->Handle(), dc);
    TRect over(o.X, o.Y, o.X + 80, o.Y + 20);
    EXPECT_FALSE(receiver->AddOverlap(producer->Handle(), over, odRight, clRed)); // over the content
    receiver->RemoveOverlap(producer->Handle(), odLeft);
    dc = GetWindowDC(p->Handle());
    EXPECT_EQ(GetPixel(dc, 1, 10), TColor(0x00FEFEFE));
    ReleaseDC(p->Handle(), dc);
}

namespace {

// The block style with its controls see-through: the parent is painted behind them, as the module's style does.
class TSeeThroughBlockStyle : public TBlockStyle {
public:
    bool HasTransparentParts(const TThemedElementDetails&) override { return true; }
    void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails*, bool, const TRect*) override {
        PaintParentBackground(control, dc);
    }
};

} // namespace

// A see-through panel or tool bar painted over its parent: a handler run as the parent is painted behind it (a
// splitter under it draws itself) frees the form with it. The painting stops there; it went on into the freed
// control.
TEST_F(Panel, ASeeThroughPanelOrBarWhoseParentsBackgroundFreesTheFormStopsPainting) {
    InitializeQCLToolBar();
    TSeeThroughBlockStyle style;
    TStyleManager::SetStyle(&style);
    for (const bool bar : {false, true}) {
        SCOPED_TRACE(bar ? "tool bar" : "panel");
        PaintOverABackgroundThatFreesTheForm([bar](TForm* form) -> TWinControl* {
            if (bar) return new TQCLToolBar(form);
            auto* panel = new TQCLPanel(form);
            panel->SetPanelColor(pcTransparent);
            return panel;
        });
    }
    TStyleManager::SetStyle(&Style);
    FinalizeQCLToolBar();
}

// A panel's Ctl3D changed: its inner panel follows it and makes its window anew, and the inner panel's showing in
// the new window frees the form; the outer panel must not make its own window anew afterwards.
TEST_F(Panel, AFormFreedAsAnInnerPanelFollowsTheCtl3DIsNotUsedAfter) {
    TQCLPanel* outer = NewPanel(Form);
    outer->SetBounds(0, 0, 300, 200);
    TQCLPanel* inner = NewPanel(outer);
    inner->SetBounds(10, 10, 100, 100);
    Form->Show();
    ASSERT_TRUE(inner->HandleAllocated());
    inner->SetWindowProc([inner, this](TMessage& m) {
        inner->WndProc(m);
        if (m.Msg == CM_SHOWINGCHANGED && Form) delete std::exchange(Form, nullptr);
    });
    outer->SetCtl3D(!outer->Ctl3D());
    EXPECT_EQ(Form, nullptr) << "nothing freed the form";
}

// An auto-sized panel loaded, or a control box given a new layout, realigns its children, whose limits asked for
// may free the panel or the form: the panel touches nothing of itself afterwards.
TEST_F(Panel, ARealignWhoseChildFreesThePanelOrTheFormEndsThere) {
    const struct {
        const char* Name;
        bool Box; // a control box given a new layout, else an auto-sized panel loaded
        bool FreesForm;
    } cases[] = {{"loaded, the panel", false, false},
                 {"loaded, the form", false, true},
                 {"layout, the box", true, false},
                 {"layout, the form", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!Form) Form = new TForm();
        TQCLPanel* panel = c.Box ? new TQCLControlBox(Form) : new TQCLPanel(Form);
        panel->SetParent(Form);
        panel->SetBounds(0, 0, 200, 100);
        if (!c.Box) panel->SetAutoSize(true);
        auto* child = new TQCLButton(Form);
        child->SetParent(panel);
        child->SetBounds(5, 5, 60, 25);
        Form->Show();
        TComponent* victim = c.FreesForm ? static_cast<TComponent*>(Form) : panel;
        TFreeingAtFiring<TComponent> freer(&victim, 1);
        child->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>();
        if (c.Box) static_cast<TQCLControlBox*>(panel)->SetLayoutDistance(12);
        else panel->Loaded();
        EXPECT_EQ(victim, nullptr);
        if (c.FreesForm) Form = nullptr;
    }
}
