// The library's toolbar under a custom style: the hot button follows the mouse, a drop-down button shows as
// dropped down while its menu is open, and a multi action's items drop down with their shortcuts (picture).
#include <filesystem>
#include <functional>
#include <set>

#include "StyledControls.h"
#include "controls/uQCLCustComboButton.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQCLSplitter.h"
#include "platform/rtl/TypInfo.h"
#include "controls/uQCLHighlightColors.h"
#include "controls/uQCLToolBar.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace {

// The three faces differ from one another, so a single pixel tells whether a button was drawn at
// rest, hot or pressed.
constexpr TColor cBarBack = 0x00F4EEE8, cHotFace = 0x00A0E0FF, cDroppedFace = 0x00E0A060;

// The block style with tool-bar elements of their own colours.
class TToolBarStyle : public TBlockStyle {
public:
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect* clip, Integer dpi) override {
        // Everything that is not a tool-bar element keeps the look of the block style.
        if (d.Element != teToolBar) return TBlockStyle::DrawElement(dc, d, r, clip, dpi);
        TColor c = cBarBack;
        switch (d.State) {
        case ttbButtonHot: case ttbSplitButtonHot: case ttbSplitButtonDropDownHot: c = cHotFace; break;
        case ttbButtonPressed: case ttbSplitButtonPressed: case ttbSplitButtonDropDownPressed: c = cDroppedFace; break;
        // Draws only a line one pixel wide in the middle, three pixels short of the top and
        // bottom, and returns before the fill below, so the rest of the separator keeps the bar's
        // own background.
        case ttbSeparatorNormal: FillRectColor(dc, TRect(r.Left + r.Width() / 2, r.Top + 3, r.Left + r.Width() / 2 + 1, r.Bottom - 3), 0x00A0A0A0); return true;
        // States not named above, the normal and disabled ones among them, are painted like the
        // bar itself.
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
        // Replaces the style the base fixture works with, so it must follow the base SetUp.
        // TearDown puts the base's style back, as fStyle dies with this fixture.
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
        // The hook a test installs refers to that test's local variables, which no longer exist
        // here, so it is removed before anything else happens.
        SetPopupMenuHook(nullptr);
        delete Form;
        FinalizeQCLToolBar();
        TStyleManager::SetStyle(&Style);
        StyledFixture::TearDown();
    }
    TToolButton* AddButton(const String& ACaption, TToolButtonStyle AStyle, Integer ALeft) {
        auto* b = new TToolButton(Form);
        // The position is set before the parent, so the bar finds the button already in its place
        // when it takes it in. The tests pass rising values such as 0, 100 and 200 to keep the
        // order.
        b->SetLeft(ALeft);
        b->SetParent(Bar);
        b->SetCaption(ACaption);
        b->SetStyle(AStyle);
        return b;
    }
    // Gives a mouse position in the bar's coordinates, five pixels below the control's top and dx
    // from its left. A larger dx reaches the drop-down part or clears the image.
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
    // The mouse stays on the bar but over a part that cannot be hot, so the old hot button has to
    // be given up and not merely replaced by another.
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
    // An event needs an object with a matching method. This one notes the index of each item that
    // runs, so the order of the calls can be checked too.
    struct Run : TObject {
        std::vector<Integer>* Ran;
        void Item(TObject*, Integer i) { Ran->push_back(i); }
    } run;
    run.Ran = &ran;
    print->OnExecuteItem = TComboButtonOnClickEvent(&run, &Run::Item);

    // The button's menu: the multi action's sub-menu, as a menu shows it.
    auto* menu = new TQCLPopupMenu(Form);
    TMenuItem* source = print->CreateMenuItem();
    // Removing an item lowers the count and moves the next one to index 0, so the loop ends when
    // all have moved. Each item leaves its old parent before it joins the new one.
    while (source->Count() > 0) {
        TMenuItem* m = source->Items(0);
        source->Remove(m);
        menu->Items()->Add(m);
    }
    std::vector<String> shortcuts;
    for (Integer i = 0; i < menu->Items()->Count(); ++i)
        if (menu->Items()->Items(i)->Visible()) shortcuts.push_back(ShortCutToText(menu->Items()->Items(i)->ShortCut()));
    // The two items without a delimiter get Ctrl and their number. The last entry has the action's
    // own Ctrl+P with Shift added, and the two entries between carry no shortcut.
    EXPECT_EQ(shortcuts, (std::vector<String>{u"Ctrl+1", u"Ctrl+2", u"", u"", u"Shift+Ctrl+P"}));

    AddButton(u"Nový", tbsButton, 0);
    TToolButton* b = AddButton(u"Tlač", tbsDropDown, 100);
    b->SetAction(print);
    b->SetDropdownMenu(menu);
    EXPECT_EQ(b->Caption(), u"Tlač");

    bool shown = false;
    // The hook is called while the menu is open, the only time when the button's dropped-down face
    // can be seen. It also drives the menu, since the test body waits in the click until it
    // returns.
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint& at) {
        shown = true;
        // The menu opens at the lower left corner of the button, in screen coordinates.
        EXPECT_EQ(at, b->ClientToScreen(TPoint(0, b->Height())));
        std::unique_ptr<TBitmap> bar = ControlPicture(Bar);
        EXPECT_EQ(PixelOf(bar.get(), b->Left() + 3, b->Top() + 3), cDroppedFace);
        // The picture: the form with the open menu below the button.
        auto* popup = static_cast<TQCLCustPopupMenu*>(m)->PopupMenu();
        // A failed ASSERT leaves only this lambda, not the test. The check of the items that ran
        // then fails as well, since no key was sent.
        ASSERT_NE(popup, nullptr);
        std::unique_ptr<TBitmap> form = ControlPicture(Form);
        std::unique_ptr<TBitmap> list = ControlPicture(popup);
        const TPoint origin = Form->ClientToScreen(TPoint(0, 0)) - Form->ClientRect().TopLeft();
        const TPoint formAt = Form->BoundsRect().TopLeft();
        // The menu is a window of its own and not part of the form's picture. Both positions are
        // on the screen, so their difference is the menu's place in the picture, measured from the
        // form's outer corner.
        BitBlt(form->Canvas()->Handle(), popup->Left() - formAt.X, popup->Top() - formAt.Y, list->Width(), list->Height(),
               list->Canvas()->Handle(), 0, 0, SRCCOPY);
        (void)origin;
        form->SaveToPNGFile(FromUtf8((TempDir() / "toolbar_multi_action.png").string()));
        // The second item runs its own index.
        popup->Perform(WM_KEYDOWN, VK_DOWN, 0);
        // The first Down reaches the first entry and this one the second, so Return runs the item
        // with index 1.
        popup->Perform(WM_KEYDOWN, VK_DOWN, 0);
        popup->Perform(WM_KEYDOWN, VK_RETURN, 0);
    });
    // Five pixels from the right edge is inside the drop-down part; the default offset used
    // further below hits the main part instead.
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
    // Left is set to the panel's width before the alignment, so the splitter docks to the right of
    // the panel and not in front of it.
    s->SetLeft(100);
    s->SetParent(Form);
    s->SetAlign(alLeft);
    // With a width of 9 the middle column is 4. The thin line covers column 4 alone, and the
    // thicker one also reaches column 3.
    s->SetWidth(9);
    s->SetSplitterColor(TQCLCustSplitter::scDivider);
    // Reads column x of the splitter, 50 pixels down. The picture includes the form's frame while
    // Left and Top count from the client area, so the frame's margins are added.
    auto line = [&](Integer x) {
        std::unique_ptr<TBitmap> pic = ControlPicture(Form);
        const TRect frame = Form->NonClientMargins();
        return PixelOf(pic.get(), frame.Left + s->Left() + x, frame.Top + s->Top() + 50);
    };
    EXPECT_EQ(line(4), TColor(0x00888888));
    EXPECT_EQ(line(3), TColor(0x00EEEEEE));
    s->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(line(3), TColor(0x00FF0000));
    // A splitter that cannot resize stays thin under the mouse, yet its line still takes the
    // "over" colour.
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
    // in the designer a dotted frame marks it
    s->SetComponentState(csDesigning, true);
    {
        std::unique_ptr<TBitmap> pic = ControlPicture(Form);
        const TRect frame = Form->NonClientMargins();
        // A set makes the test independent of where the dots begin: twenty pixels down the left
        // edge must show exactly the control's colour and the colour of the dots.
        std::set<TColor> edge;
        for (Integer y = 40; y < 60; ++y) edge.insert(PixelOf(pic.get(), frame.Left + s->Left(), frame.Top + s->Top() + y));
        EXPECT_EQ(edge, (std::set<TColor>{TColor(0x00123456), TColor(0xFFD8CE)}));
    }
    s->SetComponentState(csDesigning, false);
    // Dragging resizes the control it is aligned against, not below MinSize.
    ASSERT_EQ(s->FindResizeControl(), left);
    // The drag below is sent to the form in the form's coordinates, so it works only if the form
    // finds the splitter at the point of the press.
    ASSERT_EQ(Form->ControlAtPos(TPoint(s->Left() + 2, 50), false), s);
    SendMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 2)));
    SendMessage(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 42)));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, LPARAM((50 << 16) | (s->Left() + 42)));
    // The mouse went from Left + 2 to Left + 42, so the panel grows by 40, from 100 to 140.
    EXPECT_EQ(left->Width(), 140);
    SendMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((50 << 16) | (s->Left() + 2)));
    SendMessage(Form->Handle(), WM_MOUSEMOVE, MK_LBUTTON, LPARAM((50 << 16) | 2));
    SendMessage(Form->Handle(), WM_LBUTTONUP, 0, LPARAM((50 << 16) | 2));
    // The splitter now starts at 140, so moving from 142 to 2 asks for a width of 0. The panel
    // stops at 30, the splitter's minimum.
    EXPECT_EQ(left->Width(), 30);
}

TEST_F(ToolBars, TheCaptionIsStoredOnlyWhenItIsNeitherTheNameNorEmpty) {
    PPropInfo caption = GetPropInfo(Bar, u"Caption");
    ASSERT_NE(caption, nullptr);
    struct TCase {
        const char16_t* Name;
        const char16_t* Caption;
        // The comparison with the name ignores case: TBMAIN counts as tbMain and is not stored.
        bool Stored;
    } cases[] = {{u"tbMain", u"", false}, {u"tbMain", u"TBMAIN", false}, {u"tbMain", u"Nástroje", true}};
    for (const TCase& c : cases) {
        Bar->SetName(c.Name);
        // The caption is set after the name, because naming a control may change a caption that
        // equals its old name.
        Bar->SetCaption(c.Caption);
        EXPECT_EQ(IsStoredProp(Bar, caption), c.Stored) << ToUtf8(c.Caption);
    }
}

TEST_F(ToolBars, TheSplitterStoresOnlyWhatDiffersFromItsRunTimeDefaults) {
    TQCLSplitter s(nullptr);
    // A property is written only when it counts as stored and also differs from its default, so
    // both are asked. EXPECT_NE does not stop the test, hence the null check in the result.
    auto stored = [&](const char16_t* AName) {
        PPropInfo prop = GetPropInfo(&s, AName);
        EXPECT_NE(prop, nullptr) << ToUtf8(AName);
        return prop && IsStoredProp(&s, prop) && !IsDefaultPropValue(&s, prop);
    };
    for (const char16_t* name : {u"Width", u"Height", u"Color", u"ParentColor", u"AutoSnap", u"MinSize",
                                 u"SplitterColor"})
        EXPECT_FALSE(stored(name)) << ToUtf8(name);
    // one side that differs is stored alone
    s.SetWidth(8);
    EXPECT_TRUE(stored(u"Width"));
    EXPECT_FALSE(stored(u"Height"));
    s.SetColor(clWhite);
    EXPECT_TRUE(stored(u"Color"));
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
    // Kinds 0, 1 and 2 have named colours. The values just outside on both sides, -1 and 3, give
    // white.
    const std::pair<Integer, TColor> signals[] = {{0, 0x0000FF00}, {1, 0x0000FFFF}, {2, 0x000000FF},
                                                  {-1, 0x00FFFFFF}, {3, 0x00FFFFFF}};
    for (auto [kind, color] : signals) EXPECT_EQ(CFxHighlightColors::SCMSuppliersColors(kind), color) << kind;
    // With the style services on, Validation is the style's highlight, asked of no style manager.
    EXPECT_EQ(CFxHighlightColors::Validation(), fStyle.GetSystemColor(clHighlight));
    // Without a style context Highlight throws, whereas Validation still gets its colour from the
    // active style. The context is global, so it is set again at the end for the tests that
    // follow.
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
    // The point lies in the middle of the drop-down part, where the arrow is drawn. For a height
    // of 25, y is 12 + 1 - 3 = 10.
    const Integer x = b->Width() - (b->PopupWidth() - 1) / 2 - 1, y = b->Height() / 2 + 1 - 3;
    std::unique_ptr<TBitmap> one = ControlPicture(b);
    // With one item there is no arrow, so this pixel gives the plain face to compare with after
    // the second item is added.
    const TColor face = PixelOf(one.get(), x, y);
    b->Items()->Add(u"Dve");
    std::unique_ptr<TBitmap> two = ControlPicture(b);
    EXPECT_NE(PixelOf(two.get(), x, y), face);
    EXPECT_EQ(PixelOf(two.get(), x - 10, y), face);
    // The form owns the button and would free it only in TearDown, so it is deleted here, before
    // the class support is finalized.
    delete b;
    FinalizeQCLComboButton();
}

TEST_F(ToolBars, AnOnScreenRepaintPaintsTheStyledButtonsWithTheBarsSharedImages) {
    auto* images = new TImageList(8, 8);
    auto solid = [](TColor c) {
        auto b = std::make_unique<TBitmap>(8, 8);
        FillRectColor(b->Canvas()->Handle(), TRect(0, 0, 8, 8), c);
        return b;
    };
    images->Add(solid(0x000000FF).get());
    Bar->SetImages(images);
    TToolButton* open = AddButton(u"", tbsButton, 0);
    open->SetImageIndex(0);
    TToolButton* save = AddButton(u"", tbsButton, 40);
    // The list has one image so far and index 1 lies past its end. The button must be painted
    // without an image until one is added.
    save->SetImageIndex(1);
    SendMessage(Bar->Handle(), WM_MOUSEMOVE, 0, At(open, 20));
    // What the screen shows after the bar's own repaint, not a picture made for printing.
    auto screen = [&](TToolButton* b, Integer dx, Integer dy) {
        Bar->Invalidate();
        UpdateWindow(Form->Handle());
        TBitmap* s = GetWindowSurface(Form->Handle());
        EXPECT_NE(s, nullptr);
        if (!s) return TColor(clNone);
        TRect w;
        GetWindowRect(Form->Handle(), w);
        const TPoint p = b->ClientToScreen(TPoint(dx, dy)) - w.TopLeft();
        return PixelOf(s, p.X, p.Y);
    };
    // The point (1, 1) lies outside the image and shows the button's face, while (5, 5) lies
    // inside it.
    EXPECT_EQ(screen(open, 1, 1), cHotFace);
    EXPECT_EQ(screen(open, 5, 5), TColor(0x000000FF));
    EXPECT_EQ(screen(save, 1, 1), cBarBack);
    if (TBitmap* s = GetWindowSurface(Form->Handle()))
        s->SaveToPNGFile(FromUtf8((TempDir() / "toolbar_on_screen.png").string()));
    // An image added to the bar's list later is drawn too: the hook shares the list, it copied nothing.
    images->Add(solid(0x0000FF00).get());
    EXPECT_EQ(screen(save, 5, 5), TColor(0x0000FF00));
    // A list destroyed under the bar is no longer drawn from.
    delete images;
    // The bar drops its pointer when the list is destroyed. The point that showed the image then
    // shows the button's face again, still hot for the first button.
    EXPECT_EQ(Bar->Images(), nullptr);
    EXPECT_EQ(screen(open, 5, 5), cHotFace);
    EXPECT_EQ(screen(save, 5, 5), cBarBack);
}

TEST_F(ToolBars, TheOwnerDrawnComboButtonDrawsItsTwoPartsInTheirOwnStates) {
    // A class no hook is registered for: the button's window draws its own face.
    auto* b = new TQCLCustComboButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 60, 120, 25);
    b->SetCaption(u"Tlač");
    b->Items()->Add(u"Jedna");
    Integer clicked = -1;
    struct Click : TObject {
        Integer* To;
        void Run(TObject*, Integer i) { *To = i; }
    } click;
    click.To = &clicked;
    b->OnClick = TComboButtonOnClickEvent(&click, &Click::Run);
    // Both points lie only three pixels below the top, above the caption and the arrow, so they
    // show the face of each part.
    const Integer partX = b->Width() - 10, mainX = 10, y = 3;
    auto at = [&](Integer x) { return LPARAM((10 << 16) | x); };
    struct Case {
        const char* Name;
        std::function<void()> Set;
        TColor Main, Part;
    };
    // The cases build on one another: each starts from the state the one before it left, so their
    // order matters. The focus gained by the press, for example, still shapes the looks that
    // follow.
    const Case cases[] = {
        {"one item: no drop-down part", [] {}, cFaceNormal, cFaceNormal},
        {"two items: the part is its own button", [&] { b->Items()->Add(u"Dve"); }, cFaceNormal, cFaceNormal},
        {"the mouse over the part", [&] {
             b->Perform(CM_MOUSEENTER, 0, 0);
             SendMessage(b->Handle(), WM_MOUSEMOVE, 0, at(partX));
         }, cFaceNormal, cFaceHot},
        {"the mouse over the main part", [&] { SendMessage(b->Handle(), WM_MOUSEMOVE, 0, at(mainX)); }, cFaceHot, cFaceNormal},
        // The press focuses the button: the part takes the focused look.
        {"pressed on the main part", [&] { SendMessage(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at(mainX)); }, cFacePressed, cFaceDefaulted},
        {"released, the mouse gone, a default button", [&] {
             // A release inside the main part completes the click, which fires OnClick with index
             // 0, the value checked after the loop.
             SendMessage(b->Handle(), WM_LBUTTONUP, 0, at(mainX));
             b->Perform(CM_MOUSELEAVE, 0, 0);
             b->SetDefault(true);
         }, cFaceDefaulted, cFaceDefaulted},
        {"forced menu: no face of its own for the part", [&] {
             b->SetDefault(false);
             // With the menu forced the button keeps its drop-down part even when a single item is
             // left.
             b->SetForcedMenu(true);
             // The button is no longer the default one but still has the focus, so its face stays
             // the defaulted one.
             b->Items()->Delete(1);
         }, cFaceDefaulted, cFaceDefaulted},
        {"disabled", [&] { b->SetEnabled(false); }, cFaceDisabled, cFaceDisabled},
    };
    for (const Case& c : cases) {
        c.Set();
        std::unique_ptr<TBitmap> pic = ControlPicture(b);
        EXPECT_EQ(PixelOf(pic.get(), mainX, y), c.Main) << c.Name;
        EXPECT_EQ(PixelOf(pic.get(), partX, y), c.Part) << c.Name;
        // The arrow in the font colour, and the line between the parts under a custom style.
        const bool arrow = b->HasDropDown();
        // The comparison gives a bool matched against HasDropDown, so the check works both ways:
        // the arrow must be there with a drop-down part and absent without one.
        EXPECT_EQ(PixelOf(pic.get(), b->Width() - 10, b->Height() / 2 + 1 - 3) == cElementText, arrow) << c.Name;
        // (a focused part's focus rectangle lies over the line here)
        const Integer lineX = b->Width() - b->PopupWidth() - (b->Enabled() && !b->ForcedMenu() ? 0 : 1);
        if (!b->Focused()) {
            EXPECT_EQ(PixelOf(pic.get(), lineX, b->Height() / 2) == cElementText, arrow) << c.Name;
        }
        if (std::string(c.Name) == "the mouse over the part")
            pic->SaveToPNGFile(FromUtf8((TempDir() / "combo_button_owner_drawn.png").string()));
    }
    // The variable began at -1, so 0 proves that the click arrived and named the first item.
    EXPECT_EQ(clicked, 0);
    // The flat system look draws no elements: the plain face and the caption, never an empty button.
    b->SetEnabled(true);
    TStyleManager::SetStyle(nullptr);
    std::unique_ptr<TBitmap> plain = ControlPicture(b);
    plain->SaveToPNGFile(FromUtf8((TempDir() / "combo_button_plain.png").string()));
    bool text = false;
    // The search leaves out four pixels at each edge and the whole drop-down part, so a border or
    // the arrow cannot pass for the caption.
    for (Integer x = 4; x < b->Width() - b->PopupWidth() - 4 && !text; ++x)
        for (Integer yy = 4; yy < b->Height() - 4 && !text; ++yy) {
                const TColor p = ColorToRGB(PixelOf(plain.get(), x, yy));
                // A pixel counts as text when its three channels add up to less than 200: black
                // gives 0 and white 765.
                text = (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 200;
            }
    EXPECT_TRUE(text);
    // The fixture's style is put back so that the form is destroyed under the style it was created
    // with.
    TStyleManager::SetStyle(&fStyle);
}
