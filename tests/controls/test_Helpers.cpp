// The control helpers: tabbed paths, pages that must be revealed, focus, the veil and look-ups.
#include <utility>

#include "ControlsFixture.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uHelperTWinControl.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"

namespace {

class TPageControl;

// A minimal page control and tab sheet of the framework's kind.
class TSheet : public TPanel, public IQCLTabSheet {
public:
    using TPanel::TPanel;
    // Set by AddSheet and not owned. GetPageControl returns it, so a sheet made without AddSheet
    // reports no page control.
    TPageControl* Pages = nullptr;
    TWinControl* GetParent() override { return dynamic_cast<TWinControl*>(Parent()); }
    using TPanel::SetParent;
    // The qualified call reaches TPanel's version. An unqualified one would pick this override
    // again and recurse without end.
    void SetParent(TWinControl* AParent) override { TPanel::SetParent(AParent); }
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override { return TWinControlHelper::TabbedParentPath(this); }
    bool IsOnVisiblePage() override { return TWinControlHelper::IsOnVisiblePage(this); }
    IQCLPageControl* GetPageControl() override;
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    // Reference counting is off: interface references neither prolong nor end the sheet's life,
    // which belongs to the component that owns it.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

class TPageControl : public TPanel, public IQCLPageControl {
public:
    using TPanel::TPanel;
    IQCLTabSheet* Active = nullptr;
    // While set, QxSetActivePage returns false and leaves Active as it was, which is how the test
    // makes revealing fail.
    bool Refuse = false;
    TWinControl* GetParent() override { return dynamic_cast<TWinControl*>(Parent()); }
    using TPanel::SetParent;
    void SetParent(TWinControl* AParent) override { TPanel::SetParent(AParent); }
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override { return TWinControlHelper::TabbedParentPath(this); }
    bool IsOnVisiblePage() override { return TWinControlHelper::IsOnVisiblePage(this); }
    // The switch that may fail: the caller must look at the result. SetActivePage below assigns
    // without asking Refuse.
    bool QxSetActivePage(IQCLTabSheet* APage) override {
        if (Refuse) return false;
        Active = APage;
        return true;
    }
    IQCLTabSheet* GetActivePage() override { return Active; }
    void SetActivePage(IQCLTabSheet* AValue) override { Active = AValue; }
    // The sheet is owned by the page control and parented to it as well. The first sheet added
    // becomes the active one and later ones leave Active alone, so a page control with two sheets
    // starts on the first.
    TSheet* AddSheet(const String& AName) {
        auto* sheet = new TSheet(this);
        sheet->SetName(AName);
        sheet->TPanel::SetParent(this);
        sheet->Pages = this;
        if (!Active) Active = sheet;
        return sheet;
    }
    // No interface is given out here, so FindInterface has to find page controls and the site form
    // by some other means than this call.
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

// Defined after both classes because the conversion from TPageControl* to its interface base needs
// the complete type.
IQCLPageControl* TSheet::GetPageControl() { return Pages; }

// The site form carries its marker.
class TSiteForm : public TForm, public IQxSiteFormMarker {
public:
    using TForm::TForm;
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

class Helpers : public ControlsFixture {};

} // namespace

TEST_F(Helpers, TabbedPathsVisiblePagesAndRevealing) {
    TSiteForm form;
    form.SetBounds(0, 0, 400, 300);
    auto* outer = new TPageControl(&form);
    outer->SetName(u"Pages");
    outer->TPanel::SetParent(&form);
    TSheet* first = outer->AddSheet(u"TabSheet1");
    TSheet* second = outer->AddSheet(u"TabSheet2");
    // The form owns the inner page control while the second sheet is its parent. The tabbed path
    // follows the parents, not the owners.
    auto* inner = new TPageControl(&form);
    inner->SetName(u"Inner");
    inner->TPanel::SetParent(second);
    inner->AddSheet(u"InnerA");
    TSheet* innerB = inner->AddSheet(u"InnerB");
    auto* edit = new TEdit(&form);
    edit->SetParent(innerB);

    // a page control directly on the site form starts the path; its sheets add theirs
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(outer), u"TSiteForm.Pages");
    // The path begins with the form's class name, not its component name, then adds the name of
    // each page control and sheet on the way down.
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(second), u"TSiteForm.Pages.TabSheet2");
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(innerB), u"TSiteForm.Pages.TabSheet2.Inner.InnerB");
    // The edit is neither a sheet nor a page control, so it adds nothing and has the same path as
    // the sheet it lies on.
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(edit), u"TSiteForm.Pages.TabSheet2.Inner.InnerB");
    // A form without the site marker gives no starting point, so the path is empty even though a
    // page control and a sheet are there.
    TForm plain;
    auto* lonely = new TPageControl(&plain);
    lonely->TPanel::SetParent(&plain);
    TSheet* lonelySheet = lonely->AddSheet(u"S");
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(lonely), u"");
    EXPECT_EQ(TWinControlHelper::TabbedParentPath(lonelySheet), u"");

    form.Show();
    EXPECT_TRUE(TWinControlHelper::IsOnVisiblePage(first));
    EXPECT_FALSE(TWinControlHelper::IsOnVisiblePage(edit)); // on the second sheet while the first is active

    // revealing activates the outer sheet first, then the inner one
    EXPECT_TRUE(TWinControlHelper::RevealControl(edit));
    // Both page controls stood on their first sheet, so both had to move: Pages from TabSheet1 to
    // TabSheet2, Inner from InnerA to InnerB.
    EXPECT_EQ(outer->Active, second);
    EXPECT_EQ(inner->Active, innerB);
    EXPECT_TRUE(TWinControlHelper::IsOnVisiblePage(edit));
    TWinControlHelper::ShowAndFocus(edit);
    EXPECT_TRUE(edit->Focused());
    outer->Active = first;
    // Inner already has InnerB active at this point, yet its refusal still makes the whole reveal
    // fail. A helper that skipped page controls already on the right sheet would break this.
    inner->Refuse = true;
    EXPECT_FALSE(TWinControlHelper::RevealControl(edit)); // a page control refuses

    EXPECT_TRUE(TWinControlHelper::ContainsControl(&form, edit));
    EXPECT_FALSE(TWinControlHelper::ContainsControl(&form, nullptr));
    // Containment is strict: a control does not contain itself.
    EXPECT_FALSE(TWinControlHelper::ContainsControl(edit, edit));
    // The search goes up the parents and stops at the nearest match, so it gives the inner page
    // control and not the outer one. A null start gives null.
    EXPECT_EQ(TControlHelper::FindInterface<IQCLPageControl>(edit), inner);
    EXPECT_EQ(TControlHelper::FindInterface<IQxSiteFormMarker>(edit), static_cast<IQxSiteFormMarker*>(&form));
    EXPECT_EQ(TControlHelper::FindInterface<IQCLPageControl>(nullptr), nullptr);
}

TEST_F(Helpers, TheVeilAndHandlesForRecreation) {
    TForm form;
    form.SetBounds(0, 0, 300, 200);
    TWinControlHelper::UnblurDialog(&form); // nothing to remove
    // Veils stack: each call adds another child under the same name, so two covers need two
    // removals.
    TWinControlHelper::CoverWithBlur(&form, clWhite, 180);
    TWinControlHelper::CoverWithBlur(&form, clWhite, 180);
    Integer veils = 0;
    // The comparison is evaluated first and its bool is added as 0 or 1.
    for (Integer i = 0; i < form.ControlCount(); ++i) veils += form.Controls(i)->Name() == u"_blurer";
    EXPECT_EQ(veils, 2);
    EXPECT_EQ(form.Controls(0)->BoundsRect(), form.ClientRect());
    TWinControlHelper::UnblurDialog(&form); // only the first
    EXPECT_EQ(form.ControlCount(), 1);
    TWinControlHelper::UnblurDialog(&form);
    EXPECT_EQ(form.ControlCount(), 0);
    EXPECT_THROW(TWinControlHelper::BlurDialog(&form, nullptr), EAssertionFailed);

    // The edit lives on the stack and has the form as its owner. It must be declared after the
    // form, so that it is destroyed first and leaves the owner's list before the form frees what
    // it owns.
    TEdit edit(&form);
    edit.SetParent(&form);
    TWinControlHelper::DestroyHandleForRecreate(&edit); // no handle: nothing visible
    EXPECT_FALSE(edit.HandleAllocated());
    edit.HandleNeeded();
    TWinControlHelper::DestroyHandleForRecreate(&edit);
    EXPECT_FALSE(edit.HandleAllocated());
    // The recreating mark may be set only during the call. The helper does not make the new window
    // itself; HandleNeeded below does.
    EXPECT_FALSE(edit.ControlState().Contains(csRecreating));
    edit.HandleNeeded();
    EXPECT_TRUE(edit.HandleAllocated());
}

// The window's going for a re-making reaches the control's own handler, which frees the form and the control
// with it: the control's state is not touched afterwards.
TEST_F(Helpers, AControlFreedAsItsWindowGoesForARemakingIsNotUsedAfter) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    form->Show();
    // Without a window no WM_DESTROY would arrive, and the test would prove nothing.
    ASSERT_TRUE(edit->HandleAllocated());
    // The edit is held by value and the form by reference, so the handler can clear the test's own
    // pointer. The exchange nulls it before the destructor runs, so a further WM_DESTROY during
    // the deletion cannot delete twice. The delete comes last because it frees the edit too.
    edit->SetWindowProc([edit, &form](TMessage& m) {
        edit->WndProc(m);
        if (m.Msg == WM_DESTROY && form) delete std::exchange(form, nullptr);
    });
    TWinControlHelper::DestroyHandleForRecreate(edit);
    EXPECT_EQ(form, nullptr) << "nothing freed the form";
    // Does nothing when the handler has freed the form, and avoids a leak when it has not.
    delete form;
}

TEST_F(Helpers, ActionsDecideCaptionStoringAndEnabled) {
    TForm form;
    TButton button(&form);
    button.SetParent(&form);
    button.SetCaption(u"Own");
    EXPECT_TRUE(TControlHelper::IsCaptionStoredByAction(&button)); // no action link
    TAction action;
    action.SetCaption(u"From action");
    button.SetAction(&action);
    // Once linked, the caption comes from the action, so it need not be stored with the button.
    EXPECT_FALSE(TControlHelper::IsCaptionStoredByAction(&button));
    EXPECT_TRUE(TControlActionLinkHelper::DoIsCaptionLinked(button.ActionLink()));
    // The action is declared after the button and so destroyed before it; the link is dropped
    // while both still exist.
    button.SetAction(nullptr);

    // a control follows the action's Enabled, unless it is disabled and defaults are checked
    // (a control without an action link, so that only the helper moves it)
    TButton other(&form);
    action.SetEnabled(false);
    TControlHelper::QxActionChange(&other, &action, false);
    EXPECT_FALSE(other.Enabled());
    action.SetEnabled(true);
    // With defaults checked, a control that is already disabled keeps that state: the action is
    // enabled, yet the control stays disabled. The next call passes false and the action's value
    // is taken over.
    TControlHelper::QxActionChange(&other, &action, true);
    EXPECT_FALSE(other.Enabled());
    TControlHelper::QxActionChange(&other, &action, false);
    EXPECT_TRUE(other.Enabled());
    // a sender that is no custom action changes nothing
    action.SetEnabled(false);
    TControlHelper::QxActionChange(&other, &form, false);
    EXPECT_TRUE(other.Enabled());

    button.SetWordWrap(true);
    EXPECT_TRUE(TButtonControlHelper::GetWordWrap(&button));
    button.SetDragMode(dmAutomatic);
    EXPECT_EQ(TWinControlHelper::GetDragMode(&button), dmAutomatic);
}

// White at 180 of 255 over a red form: the form shows through.
TEST_F(Helpers, TheVeilIsTranslucent) {
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 100, 80);
    form.SetColor(clRed);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 40, 20);
    edit->SetColor(clBlue);
    TWinControlHelper::CoverWithBlur(&form, clWhite, 180);
    // The veil was added after the edit, so it is the last child.
    auto* veil = dynamic_cast<TCustomForm*>(form.Controls(form.ControlCount() - 1));
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(veil->StyleElements(), TStyleElements());
    TBitmap b(100, 80);
    form.PaintTo(b.Canvas()->Handle(), 0, 0);
    // The picture is written only when the environment variable names a folder.
    if (const char* dir = std::getenv("KB_PICTURES")) b.SaveToPNGFile(FromUtf8(dir) + u"/veil.png");
    // Pixels are read as ARGB: shift 16 is red, 8 green and 0 blue. White at 180 over red gives
    // 180 + 75 = 255 for red and 180 + 0 for green and blue; a difference of 1 is allowed for
    // rounding.
    auto channel = [&](Integer x, Integer y, Integer shift) { return Integer((b.PixelValue(x, y) >> shift) & 0xFF); };
    // Red under the veil: red stays, green and blue become 180.
    EXPECT_NEAR(channel(80, 60, 16), 255, 1);
    EXPECT_NEAR(channel(80, 60, 8), 180, 1);
    EXPECT_NEAR(channel(80, 60, 0), 180, 1);
    // The edit under the veil shows through too: blue with red and green at 180.
    EXPECT_NEAR(channel(30, 20, 0), 255, 1);
    EXPECT_NEAR(channel(30, 20, 16), 180, 1);
    TWinControlHelper::UnblurDialog(&form);
    form.PaintTo(b.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(b.PixelValue(80, 60) & 0xFFFFFF, 0xFF0000u);
}

namespace {
// Takes no message, so the hook itself changes nothing; paints are counted in the form's window
// procedure.
bool PassingHook(TControl*, TMessage&) { return false; }
struct TOtherStyle : TCustomStyleServices {};
} // namespace

TEST_F(Helpers, ScrollBarsShownSetAndRepaintedUnderAStyle) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    Integer framePaints = 0;
    form.SetWindowProc([&](TMessage& m) {
        if (m.Msg == WM_NCPAINT && m.LParam == 0) ++framePaints;
        form.WndProc(m);
    });
    form.HandleNeeded();
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 99;
    info.nPage = 10;
    info.nPos = 95; // beyond the last page: held at 90
    // The highest position is nMax - nPage + 1 = 99 - 10 + 1 = 90, and the call returns the
    // position really held, not the one asked for.
    EXPECT_EQ(TWinControlHelper::SetScrollInfoStyled(form.Handle(), sbVertical, info, true), 90);
    EXPECT_TRUE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_HSCROLL);
    SCROLLINFO got;
    got.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(form.Handle(), SB_VERT, got));
    EXPECT_EQ(got.nMin, 0);
    EXPECT_EQ(got.nMax, 99);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 90);
    EXPECT_EQ(framePaints, 0); // no custom style
    // Under a custom style the frame is painted again for the styled bars.
    TOtherStyle style;
    SetStyleEngineHook(&PassingHook);
    TStyleManager::SetStyle(&style);
    info.fMask = SIF_POS;
    info.nPos = 4;
    // Only the position is passed, so the bar's existing range applies. The last argument decides
    // whether the bar is shown: with false the position is still set but the style bit stays off.
    EXPECT_EQ(TWinControlHelper::SetScrollInfoStyled(form.Handle(), sbHorizontal, info, false), 4); // range 0-100
    EXPECT_FALSE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(framePaints, 1);
    // The style is a local object and the hook is global, so both must be reset before the test
    // ends.
    TStyleManager::SetStyle(nullptr);
    SetStyleEngineHook(nullptr);
    EXPECT_EQ(TWinControlHelper::SetScrollInfoStyled(form.Handle(), sbVertical, info, false), 4);
    // The first call had shown this bar; false now takes it away, while the position is still
    // accepted.
    EXPECT_FALSE(GetWindowLong(form.Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(framePaints, 1);
}
