// The library's toolbar under a custom style: the hot button follows the mouse, a drop-down button shows as
// dropped down while its menu is open, and a multi action's items drop down with their shortcuts (picture).
#include <filesystem>

#include "StyledControls.h"
#include "controls/uQCLCustComboButton.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQCLSplitter.h"
#include "controls/uQCLHighlightColors.h"
#include "controls/uQCLToolBar.h"
#include "platform/vcl/Menus.h"

namespace {

constexpr TColor cBarBack = 0x00F4EEE8, cHotFace = 0x00A0E0FF, cDroppedFace = 0x00E0A060;

// The block style with tool-bar elements of their own colours.
class TToolBarStyle : public TBlockStyle {
public:
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* clip, Integer dpi) override {
        if (d.Element != teToolBar) return TBlockStyle::DrawElement(dc, d, r, clip, dpi);
        TColor c = cBarBack;
        switch (d.State) {
        case ttbButtonHot: case ttbSplitButtonHot: case ttbSplitButtonDropDownHot: c = cHotFace; break;
        case ttbButtonPressed: case ttbSplitButtonPressed: case ttbSplitButtonDropDownPressed: c = cDroppedFace; break;
        case ttbSeparatorNormal: FillRectColor(dc, TRect(r.Left + r.Width() / 2, r.Top + 3, r.Left + r.Width() / 2 + 1, r.Bottom - 3), 0x00A0A0A0); return true;
        default: break;
        }
        FillRectColor(dc, r, c);
        return true;
    }
};

class ToolBars : public StyledFixture {
protected:
    void SetUp() override {
        StyledFixture::SetUp();
        TStyleManager::SetStyle(&fStyle);
        InitializeQCLAction();
        InitializeQCLToolBar();
        Form = new TForm();
        Form->SetBounds(0, 0, 360, 200);
        Form->SetColor(clWhite);
        Form->Show();
        Bar = new TQCLToolBar(Form);
        Bar->SetParent(Form);
        Bar->SetShowCaptions(true);
        Bar->SetList(true);
        Bar->SetButtonHeight(26);
        Bar->SetHeight(30);
        List = new TActionList(Form);
    }
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        delete Form;
        FinalizeQCLToolBar();
        TStyleManager::SetStyle(&Style);
        StyledFixture::TearDown();
    }
    TToolButton* AddButton(const String& ACaption, TToolButtonStyle AStyle, Integer ALeft) {
        auto* b = new TToolButton(Form);
        b->SetLeft(ALeft);
        b->SetParent(Bar);
        b->SetCaption(ACaption);
        b->SetStyle(AStyle);
        return b;
    }
    static LPARAM At(TControl* c, Integer dx = 5) { return LPARAM(((c->Top() + 5) << 16) | (c->Left() + dx)); }
    TQCLToolBarStyleHook* Hook() { return Hook_; }
    TToolBarStyle fStyle;
    TForm* Form = nullptr;
    TQCLToolBar* Bar = nullptr;
    TActionList* List = nullptr;
    TQCLToolBarStyleHook* Hook_ = nullptr;
};

} // namespace

TEST_F(ToolBars, TheHotButtonFollowsTheMouseAndASeparatorClearsIt) {
    TToolButton* open = AddButton(u"Otvoriť", tbsButton, 0);
    TToolButton* line = AddButton(u"", tbsSeparator, 100);
    TToolButton* save = AddButton(u"Uložiť", tbsButton, 200);
    save->SetEnabled(false);
    std::unique_ptr<TBitmap> pic;
    SendMessage(Bar->Handle(), WM_MOUSEMOVE, 0, At(open));
    pic = ControlPicture(Bar);
    EXPECT_EQ(PixelOf(pic.get(), open->Left() + 2, open->Top() + 2), cHotFace);
    SendMessage(Bar->Handle(), WM_MOUSEMOVE, 0, At(line, 2));
    pic = ControlPicture(Bar);
    EXPECT_EQ(PixelOf(pic.get(), open->Left() + 2, open->Top() + 2), cBarBack);
    // A disabled button never becomes hot.
    SendMessage(Bar->Handle(), WM_MOUSEMOVE, 0, At(save));
    pic = ControlPicture(Bar);
    EXPECT_NE(PixelOf(pic.get(), save->Left() + 2, save->Top() + 2), cHotFace);
}

TEST_F(ToolBars, AMultiActionDropsDownItsItemsWithShortcutsAndTheButtonShowsDroppedDown) {
    auto* print = new TQCLMultiAction(Form);
    print->SetActionList(List);
    print->SetCaption(u"Tlač");
    print->SetShortCut(TextToShortCut(u"Ctrl+P"));
    print->SetShortCutCtrlNumber(true);
    print->Items()->Add(u"Tlač dokladu");
    print->Items()->Add(u"Ukážka");
    print->Items()->Add(u"Export\\PDF");
    print->Items()->Add(u"Export\\CSV");
    print->SetSubItemsDelimiter(u"\\");
    std::vector<Integer> ran;
    struct Run : TObject {
        std::vector<Integer>* Ran;
        void Item(TObject*, Integer i) { Ran->push_back(i); }
    } run;
    run.Ran = &ran;
    print->OnExecuteItem = TComboButtonOnClickEvent(&run, &Run::Item);

    // The button's menu: the multi action's sub-menu, as a menu shows it.
    auto* menu = new TQCLPopupMenu(Form);
    TMenuItem* source = print->CreateMenuItem();
    while (source->Count() > 0) {
        TMenuItem* m = source->Items(0);
        source->Remove(m);
        menu->Items()->Add(m);
    }
    std::vector<String> shortcuts;
    for (Integer i = 0; i < menu->Items()->Count(); ++i)
        if (menu->Items()->Items(i)->Visible()) shortcuts.push_back(ShortCutToText(menu->Items()->Items(i)->ShortCut()));
    EXPECT_EQ(shortcuts, (std::vector<String>{u"Ctrl+1", u"Ctrl+2", u"", u"", u"Shift+Ctrl+P"}));

    AddButton(u"Nový", tbsButton, 0);
    TToolButton* b = AddButton(u"Tlač", tbsDropDown, 100);
    b->SetAction(print);
    b->SetDropdownMenu(menu);
    EXPECT_EQ(b->Caption(), u"Tlač");

    bool shown = false;
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint& at) {
        shown = true;
        EXPECT_EQ(at, b->ClientToScreen(TPoint(0, b->Height())));
        std::unique_ptr<TBitmap> bar = ControlPicture(Bar);
        EXPECT_EQ(PixelOf(bar.get(), b->Left() + 3, b->Top() + 3), cDroppedFace);
        // The picture: the form with the open menu below the button.
        auto* popup = static_cast<TQCLCustPopupMenu*>(m)->PopupMenu();
        ASSERT_NE(popup, nullptr);
        std::unique_ptr<TBitmap> form = ControlPicture(Form);
        std::unique_ptr<TBitmap> list = ControlPicture(popup);
        const TPoint origin = Form->ClientToScreen(TPoint(0, 0)) - Form->ClientRect().TopLeft();
        const TPoint formAt = Form->BoundsRect().TopLeft();
        BitBlt(form->Canvas()->Handle(), popup->Left() - formAt.X, popup->Top() - formAt.Y, list->Width(), list->Height(),
               list->Canvas()->Handle(), 0, 0, SRCCOPY);
        (void)origin;
        form->SaveToPNGFile(FromUtf8((TempDir() / "toolbar_multi_action.png").string()));
        // The second item runs its own index.
        popup->Perform(WM_KEYDOWN, VK_DOWN, 0);
        popup->Perform(WM_KEYDOWN, VK_DOWN, 0);
        popup->Perform(WM_KEYDOWN, VK_RETURN, 0);
    });
    SendMessage(Bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(b, b->Width() - 5));
    SendMessage(Bar->Handle(), WM_LBUTTONUP, 0, At(b, b->Width() - 5));
    ProcessMessages();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ran, std::vector<Integer>{1});
    std::unique_ptr<TBitmap> after = ControlPicture(Bar);
    EXPECT_NE(PixelOf(after.get(), b->Left() + 3, b->Top() + 3), cDroppedFace);
    // A plain click on the main part executes the first item.
    SendMessage(Bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(b));
    SendMessage(Bar->Handle(), WM_LBUTTONUP, 0, At(b));
    ProcessMessages();
    EXPECT_EQ(ran, (std::vector<Integer>{1, 0}));
    EXPECT_TRUE(std::filesystem::exists(TempDir() / "toolbar_multi_action.png"));
}

TEST_F(ToolBars, TheSplitterPaintsItsLineInTheNamedColoursAndThickerUnderTheMouse) {
    Styles->Colors[u"zcl_SplitterBackColor"] = 0x00EEEEEE;
    Styles->Colors[u"zcl_SplitterLineColor"] = 0x00888888;
    Styles->Colors[u"zcl_SplitterLineColorOver"] = 0x00FF0000;
    Styles->Colors[u"zcl_SplitterPaperBackColor"] = 0x00FFFFFF;
    Styles->Colors[u"zcl_SplitterPaperLineColorOver"] = 0x000000FF;
    auto* left = new TPanel(Form);
    left->SetParent(Form);
    left->SetAlign(alLeft);
    left->SetWidth(100);
    auto* s = new TQCLSplitter(Form);
    EXPECT_EQ(s->Width(), 5);
    EXPECT_EQ(s->Height(), 5);
    s->SetLeft(100);
    s->SetParent(Form);
    s->SetAlign(alLeft);
    s->SetWidth(9);
    s->SetSplitterColor(TQCLCustSplitter::scDivider);
    auto line = [&](Integer x) {
        std::unique_ptr<TBitmap> pic = ControlPicture(Form);
        const TRect frame = Form->NonClientMargins();
        return PixelOf(pic.get(), frame.Left + s->Left() + x, frame.Top + s->Top() + 50);
    };
    EXPECT_EQ(line(4), TColor(0x00888888));
    EXPECT_EQ(line(3), TColor(0x00EEEEEE));
    s->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(line(3), TColor(0x00FF0000));
    s->SetResizeStyle(rsNone);
    EXPECT_EQ(line(3), TColor(0x00EEEEEE));
    EXPECT_EQ(line(4), TColor(0x00FF0000));
    s->Perform(CM_MOUSELEAVE, 0, 0);
    // Paper uses the "over" colour also away from the mouse; scColor only the control's colour.
    s->SetSplitterColor(TQCLCustSplitter::scPaper);
    EXPECT_EQ(line(4), TColor(0x000000FF));
    s->SetSplitterColor(TQCLCustSplitter::scColor);
    s->SetColor(0x00123456);
    EXPECT_EQ(line(4), TColor(0x00123456));
    EXPECT_EQ(line(1), TColor(0x00123456));
    // Dragging resizes the control it is aligned against, not below MinSize.
    ASSERT_EQ(s->FindResizeControl(), left);
    ASSERT_EQ(Form->ControlAtPos(TPoint(s->Left() + 2, 50), false), s);
    SendMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 2)));
    SendMessage(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 42)));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, LPARAM((50 << 16) | (s->Left() + 42)));
    EXPECT_EQ(left->Width(), 140);
    SendMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 2)));
    SendMessage(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((50 << 16) | 2));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, LPARAM((50 << 16) | 2));
    EXPECT_EQ(left->Width(), 30);
}

TEST_F(ToolBars, HighlightColoursComeFromTheStyleManagerAndSignalsDefaultToWhite) {
    Styles->Colors[u"zcl_ActiveEditedComponentBackgroundColor"] = 0x00ABCDEF;
    Styles->Colors[u"zcl_GridGroupingColor"] = 0x00010203;
    Styles->Colors[u"zcl_GridDynamicGroupingColor"] = 0x00040506;
    Styles->Colors[u"zcl_SignalColor_Green"] = 0x0000FF00;
    Styles->Colors[u"zcl_SignalColor_Yellow"] = 0x0000FFFF;
    Styles->Colors[u"zcl_SignalColor_Red"] = 0x000000FF;
    EXPECT_EQ(CFxHighlightColors::Highlight(), TColor(0x00ABCDEF));
    EXPECT_EQ(CFxHighlightColors::GroupingColor(), TColor(0x00010203));
    EXPECT_EQ(CFxHighlightColors::GridDynamicGroupingColor(), TColor(0x00040506));
    const std::pair<Integer, TColor> signals[] = {{0, 0x0000FF00}, {1, 0x0000FFFF}, {2, 0x000000FF},
                                                  {-1, 0x00FFFFFF}, {3, 0x00FFFFFF}};
    for (auto [kind, color] : signals) EXPECT_EQ(CFxHighlightColors::SCMSuppliersColors(kind), color) << kind;
    // With the style services on, Validation is the style's highlight, asked of no style manager.
    EXPECT_EQ(CFxHighlightColors::Validation(), fStyle.GetSystemColor(clHighlight));
    SetStyleContext(nullptr);
    EXPECT_EQ(CFxHighlightColors::Validation(), fStyle.GetSystemColor(clHighlight));
    EXPECT_THROW(CFxHighlightColors::Highlight(), Exception);
    EXPECT_EQ(CFxHighlightColors::SCMSuppliersColors(7), TColor(0x00FFFFFF));
    SetStyleContext(GetTopAppContext());
}

TEST_F(ToolBars, AStyledComboButtonDrawsItsArrowOnlyWithADropDownPart) {
    InitializeQCLComboButton();
    auto* b = new TQCLComboButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 60, 120, 25);
    b->Items()->Add(u"Jedna");
    const Integer x = b->Width() - (b->PopupWidth() - 1) / 2 - 1, y = b->Height() / 2 + 1 - 3;
    std::unique_ptr<TBitmap> one = ControlPicture(b);
    const TColor face = PixelOf(one.get(), x, y);
    b->Items()->Add(u"Dve");
    std::unique_ptr<TBitmap> two = ControlPicture(b);
    EXPECT_NE(PixelOf(two.get(), x, y), face);
    EXPECT_EQ(PixelOf(two.get(), x - 10, y), face);
    delete b;
    FinalizeQCLComboButton();
}
