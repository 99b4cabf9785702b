/*
 * Drives TQCLPopupMenu through its popup without a user: a hook set by SetPopupMenuHook is called
 * while the menu is shown, and inside it the tests send key and mouse messages straight to the bar
 * and inspect its entries, position and pixels. A choice made in the hook is only remembered; the
 * exit event fires once the popup ends, and the chosen item's OnClick runs after that. So clicks
 * are checked after Popup returns, not in the hook. Other tests stream menus out and back to check
 * how their look and items are stored, or free items or the whole menu while it is shown. Hook,
 * style and monitors are global state that the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageListFixture.h"
#include "controls/uControlsStartup.h"
#include "controls/uQCLPopupMenu.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"

namespace {

// Holds one ownerless menu per test, made afresh in SetUp, and records what its items' handlers
// were told. A test may free the menu early, as TearDown's reset accepts an empty pointer.
class QCLPopupMenu : public ImageListFixture, public TObject {
protected:
    void SetUp() override {
        ImageListFixture::SetUp();
        fMenu = std::make_unique<TQCLPopupMenu>(nullptr);
        fMenu->SetName(u"Menu1");
    }
    // The hook refers to locals of the test that set it, and the style may be a local of the test
    // too, so both globals are cleared. The monitors go back to one 1920 by 1080 screen, since
    // later tests compute positions from it. The menu goes before the base fixture is torn down.
    void TearDown() override {
        SetPopupMenuHook(nullptr);
        TStyleManager::SetStyle(nullptr);
        Screen()->SetMonitors({TMonitor{0, TRect(0, 0, 1920, 1080), TRect(0, 0, 1920, 1040), true, 96}});
        fMenu.reset();
        ImageListFixture::TearDown();
    }
    // The menu owns the item, whatever its parent; without a parent the item goes to the top
    // level. Clicked is also attached to separators and sub-menu openers, so a test that counts
    // clicks replaces OnClick where opening a sub-menu would be recorded.
    TMenuItem* Add(const String& caption, TMenuItem* parent = nullptr) {
        auto* item = new TMenuItem(fMenu.get());
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent(this, &QCLPopupMenu::Clicked);
        (parent ? parent : fMenu->Items())->Add(item);
        return item;
    }
    // Runs Body while the popup is shown.
    void Show(std::function<void(TQCLCustActionPopupMenuEx*)> body, Integer x = 100, Integer y = 100) {
        // Proves that the hook ran. Without it a popup that never opened would skip all of the
        // body's checks and still pass.
        bool shown = false;
        // The lambda refers to this call's locals and stays installed after Show returns, so a
        // later popup needs a hook of its own first.
        SetPopupMenuHook([&](TPopupMenu* m, const TPoint&) {
            shown = true;
            auto* bar = static_cast<TQCLCustPopupMenu*>(m)->PopupMenu();
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(static_cast<TQCLCustPopupMenu*>(m)->MenuActive());
            body(bar);
        });
        fMenu->Popup(x, y);
        EXPECT_TRUE(shown);
        // Reads the menu after the popup, so the body must not free it; tests that do so install
        // their own hook.
        EXPECT_FALSE(fMenu->MenuActive());
    }
    // Perform delivers the message at once, so its effect can be checked on the next statement.
    static void Key(TQCLCustActionPopupMenuEx* bar, Word key) { bar->Perform(WM_KEYDOWN, key, 0); }
    // The pixels of a rectangle of the painted popup.
    static std::vector<TColor> Area(TBitmap* b, const TRect& r) {
        std::vector<TColor> px;
        // Goes row by row and leaves out Right and Bottom, so the results for two equal rectangles
        // can be compared element by element.
        for (Integer y = r.Top; y < r.Bottom; ++y)
            for (Integer x = r.Left; x < r.Right; ++x) px.push_back(b->Canvas()->Pixel(x, y));
        return px;
    }
    // How many colours a rectangle of the painted popup holds: 1 where nothing but the background is.
    static size_t Colours(TBitmap* b, const TRect& r) {
        std::vector<TColor> px = Area(b, r);
        // std::unique drops only neighbouring duplicates, so equal colours must be brought
        // together first: A, B, A becomes A, A, B and counts as 2.
        std::sort(px.begin(), px.end());
        return size_t(std::unique(px.begin(), px.end()) - px.begin());
    }

public:
    void Clicked(TObject* sender) { fClicked.push_back(static_cast<TMenuItem*>(sender)); }
    // Checks the order as well as the count: no command may have run when the exit event fires. A
    // test that shows the menu again with this handler attached has to clear fClicked first.
    void Exited(TObject*) {
        ++fExits;
        EXPECT_TRUE(fClicked.empty());
    }
    // Adds one more item on each call, so a repeated call would show both in fFills and as an
    // extra entry in the sub-menu.
    void FillSub(TObject* sender) {
        auto* item = static_cast<TMenuItem*>(sender);
        ++fFills;
        auto* added = new TMenuItem(fMenu.get());
        added->SetCaption(u"Pridané");
        added->OnClick = TNotifyEvent(this, &QCLPopupMenu::Clicked);
        item->Add(added);
    }

protected:
    std::unique_ptr<TQCLPopupMenu> fMenu;
    std::vector<TMenuItem*> fClicked;
    Integer fExits = 0;
    Integer fFills = 0;
};

TEST_F(QCLPopupMenu, ChosenItemRunsAfterTheMenuCloses) {
    TMenuItem* first = Add(u"Otvoriť");
    TMenuItem* second = Add(u"Uložiť");
    fMenu->OnExitMenu = TNotifyEvent(this, &QCLPopupMenu::Exited);
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        ASSERT_EQ(bar->EntryCount(), 2);
        // items without an action get one that fires their OnClick
        auto* action = dynamic_cast<TMenuAction*>(bar->Entry(0).Action);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->MenuItem(), first);
        EXPECT_EQ(action->ActionList(), fMenu->ActionManager());
        // a second popup while one is shown does nothing
        fMenu->Popup(5, 5);
        // Nothing is selected at first, so the first Down goes to entry 0 and the second to entry
        // 1.
        Key(bar, VK_DOWN);
        Key(bar, VK_DOWN);
        EXPECT_EQ(bar->Selected(), 1);
        Key(bar, VK_RETURN);
        // Return has only noted the choice; the item's OnClick waits until the popup has closed.
        EXPECT_TRUE(fClicked.empty());
    });
    // One exit for one popup: the nested Popup call above was ignored and fired none of its own.
    EXPECT_EQ(fExits, 1);
    ASSERT_EQ(fClicked.size(), 1u);
    EXPECT_EQ(fClicked[0], second);
    // The actions made for the items last only as long as the popup; none is left in the manager.
    EXPECT_EQ(fMenu->ActionManager()->ActionCount(), 0);

    // Escape chooses nothing
    fClicked.clear();
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        Key(bar, VK_DOWN);
        Key(bar, VK_ESCAPE);
    });
    EXPECT_TRUE(fClicked.empty());

    // the action of an item runs its OnClick with the item as sender
    TMenuAction direct(nullptr, first);
    EXPECT_TRUE(direct.Execute());
    ASSERT_EQ(fClicked.size(), 1u);
    EXPECT_EQ(fClicked[0], first);
}

// Columns are filled from top to bottom: 100 / 22 gives 4 rows, so ten items make columns of 4, 4
// and 2.
TEST_F(QCLPopupMenu, BreaksIntoColumnsAtTheMonitorsHeight) {
    // a monitor of 100 pixels: four items of 22 fit a column
    Screen()->SetMonitors({TMonitor{0, TRect(0, 0, 800, 100), TRect(0, 0, 800, 100), true, 96}});
    for (Integer i = 0; i < 10; ++i) Add(u"Položka " + IntToStr(i));
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        // The width depends on the measured captions, so it is read from the bar and the expected
        // positions are multiples of it.
        const Integer w = bar->Entry(0).Bounds.Width();
        // Index 9, for example, is in column 9 / 4 = 2 and row 9 % 4 = 1, which gives Left 2 * w
        // and Top 22.
        struct Case {
            Integer Index, Left, Top;
        } cases[] = {{0, 0, 0}, {3, 0, 66}, {4, w, 0}, {7, w, 66}, {8, 2 * w, 0}, {9, 2 * w, 22}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Index);
            EXPECT_EQ(bar->Entry(c.Index).Bounds.Left, c.Left);
            EXPECT_EQ(bar->Entry(c.Index).Bounds.Top, c.Top);
        }
        EXPECT_EQ(bar->Width(), 3 * w);
        // Four rows of 22, not the monitor's whole 100 pixels.
        EXPECT_EQ(bar->Height(), 88);
        // Left and Right move between the columns
        Key(bar, VK_DOWN);
        Key(bar, VK_DOWN);
        EXPECT_EQ(bar->Selected(), 1);
        // Right keeps the row and adds a column of 4: 1 becomes 5, then 9. From 9 there is no
        // further column, so the selection stays; Left takes 4 away again.
        Key(bar, VK_RIGHT);
        EXPECT_EQ(bar->Selected(), 5);
        Key(bar, VK_RIGHT);
        EXPECT_EQ(bar->Selected(), 9);
        Key(bar, VK_RIGHT);
        EXPECT_EQ(bar->Selected(), 9);
        Key(bar, VK_LEFT);
        EXPECT_EQ(bar->Selected(), 5);
        const auto file = TempDir() / "popup_menu_columns.png";
        SaveControlPicture(bar, FromUtf8(file.string()));
        // the picture: each column's entries carry their captions, the last column's empty rows nothing
        std::unique_ptr<TBitmap> shot = ControlPicture(bar);
        for (Integer i : {0, 3, 4, 8, 9}) {
            SCOPED_TRACE(i);
            EXPECT_GT(Colours(shot.get(), bar->Entry(i).Bounds), 1u);
        }
        // The last column's two items end at 44 and the bar at 88. The rectangle stays two pixels
        // inside the free part, so no neighbouring pixels are counted.
        const TRect empty(2 * w + 2, 46, 3 * w - 2, 86);
        EXPECT_EQ(Colours(shot.get(), empty), 1u);
    }, 10, 0);
}

TEST_F(QCLPopupMenu, StaysOnTheMonitor) {
    Add(u"Jedna");
    Add(u"Dva");
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        // moved back by one pixel more than the overflow
        EXPECT_EQ(bar->Left(), 1920 - bar->Width() - 1);
        // The limit is the monitor's full height of 1080, not its work area, which ends at 1040.
        EXPECT_EQ(bar->Top(), 1080 - bar->Height() - 1);
    }, 1910, 1075);
    // On the left and top the position is simply raised to 0, without the extra pixel.
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        EXPECT_EQ(bar->Left(), 0);
        EXPECT_EQ(bar->Top(), 0);
    }, -50, -20);
}

TEST_F(QCLPopupMenu, SubMenuIsFilledWhenFirstOpened) {
    Add(u"Prvá");
    TMenuItem* parent = Add(u"Ďalšie");
    Add(u"Stará", parent);
    // Replaces Clicked, so opening the sub-menu fills it and records no click.
    parent->OnClick = TNotifyEvent(this, &QCLPopupMenu::FillSub);
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        Key(bar, VK_DOWN);
        Key(bar, VK_DOWN);
        EXPECT_EQ(bar->Selected(), 1);
        Key(bar, VK_RIGHT);
        EXPECT_EQ(fFills, 1);
        TQCLCustActionPopupMenuEx* sub = bar->SubMenu();
        ASSERT_NE(sub, nullptr);
        // The old item and the one just added: the handler runs before the sub-menu's entries are
        // made.
        ASSERT_EQ(sub->EntryCount(), 2);
        EXPECT_EQ(sub->Entry(1).Tag->Caption(), u"Pridané");
        // beside the parent's item, overlapping it by six pixels
        EXPECT_EQ(sub->Left(), bar->Left() + bar->Entry(1).Bounds.Right - 6);
        EXPECT_EQ(sub->Top(), bar->Top() + bar->Entry(1).Bounds.Top);
        // Left closes the sub-menu and the next Right opens it again, this time without calling
        // the handler, so fFills stays 1.
        Key(bar, VK_LEFT);
        EXPECT_EQ(bar->SubMenu(), nullptr);
        Key(bar, VK_RIGHT);
        EXPECT_EQ(fFills, 1);
        // Keys sent to the parent bar act on its open sub-menu. One Down is enough to reach the
        // added item at entry 1, because entry 0 is already selected after Right.
        Key(bar, VK_DOWN);
        Key(bar, VK_RETURN);
    });
    ASSERT_EQ(fClicked.size(), 1u);
    EXPECT_EQ(fClicked[0]->Caption(), u"Pridané");
}

TEST_F(QCLPopupMenu, SubMenuOpensLeftWithoutRoomOnTheRight) {
    TMenuItem* parent = Add(u"Ďalšie s dlhým názvom");
    Add(u"Podpoložka s dlhým názvom", parent);
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        bar->ExpandEntry(0);
        ASSERT_NE(bar->SubMenu(), nullptr);
        // The sub-menu's right edge lies three pixels inside the bar's left edge. The check is
        // relative to the bar, so it also holds if the bar itself was moved back onto the monitor.
        EXPECT_EQ(bar->SubMenu()->Left(), bar->Left() - bar->SubMenu()->Width() + 3);
    }, 1920 - 150, 10);
}

TEST_F(QCLPopupMenu, RadioCaptionsAndThemedGlyphs) {
    TCustomStyleServices style;
    TStyleManager::SetStyle(&style);
    TMenuItem* plain = Add(u"Obyčajná");
    // The trailing " .." marks a radio item: it is cut from the caption and the action gets group
    // index 255, while the plain item keeps 0.
    TMenuItem* radio = Add(u"Voľba ..");
    plain->SetChecked(true);
    radio->SetChecked(true);
    TAction hinted(nullptr);
    hinted.SetCaption(u"S obrázkom");
    hinted.SetImageIndex(0);
    // The parts after the tildes name image lists: the first is used for the normal entry, the
    // second for the selected one, both with the action's ImageIndex.
    hinted.SetHint(u"Tip~MessageBoxTypeImagesSmall~ToolbarImages");
    TMenuItem* withHint = Add(u"S obrázkom");
    withHint->SetAction(&hinted);
    TCustomImageList* system = fImages->GetImageList(u"PopupMenuImages");
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        EXPECT_EQ(bar->Entry(1).Caption, u"&Voľba");
        EXPECT_EQ(bar->Entry(1).Action->Caption(), u"Voľba");
        EXPECT_EQ(bar->Entry(1).Action->GroupIndex(), 255);
        EXPECT_EQ(bar->Entry(0).Action->GroupIndex(), 0);
        // the item is made 25 pixels wider under the custom style
        TQxThemedMenuItem themed(bar);
        TQCLMenuItemControl plainControl(bar);
        EXPECT_EQ(themed.CalcBounds(bar->MeasureCanvas(), bar->Entry(0)).cx,
                  plainControl.CalcBounds(bar->MeasureCanvas(), bar->Entry(0)).cx + 25);

        // Builds the expected picture from the painted one: copies it, wipes the 20 by 20 glyph
        // area with the background colour, draws the list's image there and compares just that
        // area. It also changes the bar's selection, -1 meaning none.
        auto glyphAt = [&](Integer entry, TCustomImageList* list, Integer index, bool selected) {
            bar->SetSelected(selected ? entry : -1);
            std::unique_ptr<TBitmap> shot = ControlPicture(bar);
            const TRect r = bar->Entry(entry).Bounds;
            // Only Left and Top are used. The glyph is centred in the row's height with the same
            // margin on its left: a 22 pixel row gives (22 - 20) / 2 = 1, so it starts at Left + 3
            // and Top + 1.
            const TRect glyph(r.Left + 2 + (r.Height() - 20) / 2, r.Top + (r.Height() - 20) / 2, 0, 0);
            TBitmap expected(bar->Width(), bar->Height());
            expected.Canvas()->CopyRect(TRect(0, 0, bar->Width(), bar->Height()), shot->Canvas(),
                                        TRect(0, 0, bar->Width(), bar->Height()));
            const TRect area(glyph.Left, glyph.Top, glyph.Left + 20, glyph.Top + 20);
            expected.Canvas()->Brush()->SetColor(selected ? clHighlight : clMenu);
            expected.Canvas()->FillRect(area);
            list->Draw(expected.Canvas(), glyph.Left, glyph.Top, index, true);
            return Area(shot.get(), area) == Area(&expected, area);
        };
        EXPECT_TRUE(glyphAt(0, system, 4, false));
        EXPECT_TRUE(glyphAt(0, system, 6, true));
        EXPECT_TRUE(glyphAt(1, system, 8, false));
        EXPECT_TRUE(glyphAt(1, system, 10, true));
        // Shows that the comparison can fail: the radio item's glyph is not the check mark's.
        EXPECT_FALSE(glyphAt(1, system, 4, false));
        EXPECT_TRUE(glyphAt(2, fImages->GetImageList(u"MessageBoxTypeImagesSmall"), 0, false));
        EXPECT_TRUE(glyphAt(2, fImages->GetImageList(u"ToolbarImages"), 0, true));
        // The two lists' first images differ, so the checks above do tell which list was used.
        EXPECT_FALSE(glyphAt(2, fImages->GetImageList(u"ToolbarImages"), 0, false));
        bar->SetSelected(1);
        const auto file = TempDir() / "popup_menu_themed.png";
        SaveControlPicture(bar, FromUtf8(file.string()));
        // the selected entry is painted highlighted to its right end, the others alike in the menu's colour
        std::unique_ptr<TBitmap> shot = ControlPicture(bar);
        auto rightEnd = [&](Integer entry) {
            const TRect r = bar->Entry(entry).Bounds;
            return shot->Canvas()->Pixel(r.Right - 3, (r.Top + r.Bottom) / 2);
        };
        EXPECT_EQ(rightEnd(0), rightEnd(2));
        EXPECT_NE(rightEnd(1), rightEnd(0));
    });
}

TEST_F(QCLPopupMenu, LinesAndHotKeysAreRethought) {
    Add(u"-");
    Add(u"Kopírovať");
    Add(u"-");
    Add(u"-");
    Add(u"&Koniec");
    Add(u"Kontrola");
    Add(u"-");
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        // Lines at the start and the end are hidden, and of two adjacent lines only the first
        // stays. Hidden items keep their entries, so the indexes still match the order of adding.
        const bool visible[] = {false, true, true, false, true, true, false};
        for (Integer i = 0; i < 7; ++i) EXPECT_EQ(bar->Entry(i).Visible, visible[i]) << i;
        // The hot key K is written out in a later item and is reserved first, so this caption
        // takes its next letter, o. Kontrola then finds K and o taken and gets n.
        EXPECT_EQ(bar->Entry(1).Caption, u"K&opírovať");
        EXPECT_EQ(bar->Entry(4).Caption, u"&Koniec");
        EXPECT_EQ(bar->Entry(5).Caption, u"Ko&ntrola");
        // a hot key chooses its item
        Key(bar, Word('N'));
    });
    ASSERT_EQ(fClicked.size(), 1u);
    EXPECT_EQ(fClicked[0]->Caption(), u"Kontrola");
}

TEST_F(QCLPopupMenu, KeyMenuCommandIsSwallowed) {
    Add(u"Jedna");
    Show([&](TQCLCustActionPopupMenuEx* bar) {
        EXPECT_EQ(bar->Perform(WM_SYSCOMMAND, 0xF100, 0), 0);
        // Windows uses the low four bits of a WM_SYSCOMMAND value itself, so 0xF10F has to be
        // treated as 0xF100.
        EXPECT_EQ(bar->Perform(WM_SYSCOMMAND, 0xF10F, 0), 0);
        // The position is packed with y in the high word and x in the low one, here (5, 5), inside
        // the first entry. The button's release alone chooses the item.
        EXPECT_EQ(bar->Perform(WM_LBUTTONUP, 0, (5 << 16) | 5), 0);
    });
    ASSERT_EQ(fClicked.size(), 1u);
}

TEST_F(QCLPopupMenu, ExitEventFiresAfterTheLoop) {
    Add(u"Jedna");
    SetPopupMenuHook([&](TPopupMenu*, const TPoint&) {
        // Set only while the menu is shown, so the handler must be looked up when the popup ends,
        // not when it opens.
        fMenu->OnExitMenu = TNotifyEvent(this, &QCLPopupMenu::Exited);
    });
    fMenu->Popup(1, 1);
    EXPECT_EQ(fExits, 1);
}

TEST_F(QCLPopupMenu, FreedWhileShown) {
    Add(u"Jedna");
    fMenu->OnExitMenu = TNotifyEvent(this, &QCLPopupMenu::Exited);
    // fMenu is emptied inside the hook while Popup is still running on the object, so the call
    // goes through a plain pointer that must not be used afterwards.
    TQCLPopupMenu* menu = fMenu.get();
    SetPopupMenuHook([&](TPopupMenu*, const TPoint&) {
        Key(menu->PopupMenu(), VK_DOWN);
        Key(menu->PopupMenu(), VK_RETURN);
        fMenu.reset();
    });
    menu->Popup(1, 1);
    // With the menu gone, Popup returns without firing the exit event or running the command
    // chosen before.
    EXPECT_EQ(fExits, 0);
    EXPECT_TRUE(fClicked.empty());
}

// A command chosen in the shown bar runs after the exit handler; a handler that frees the menu takes the
// command's item with it, so nothing runs.
TEST_F(QCLPopupMenu, AnExitHandlerThatFreesTheMenuRunsNoChosenCommand) {
    Add(u"Jedna");
    Add(u"Dve");
    struct TFreer : TObject {
        // Points to the fixture's own unique_ptr, so the reset in Exit leaves fMenu empty instead
        // of holding a freed menu.
        std::unique_ptr<TQCLPopupMenu>* Menu;
        Integer Exits = 0;
        void Exit(TObject*) {
            ++Exits;
            Menu->reset();
        }
    } freer;
    freer.Menu = &fMenu;
    fMenu->OnExitMenu = TNotifyEvent(&freer, &TFreer::Exit);
    TQCLPopupMenu* menu = fMenu.get();
    SetPopupMenuHook([&](TPopupMenu*, const TPoint&) {
        Key(menu->PopupMenu(), VK_DOWN);
        Key(menu->PopupMenu(), VK_DOWN);
        Key(menu->PopupMenu(), VK_RETURN);
    });
    menu->Popup(1, 1);
    EXPECT_EQ(freer.Exits, 1);
    EXPECT_EQ(fMenu, nullptr);
    EXPECT_TRUE(fClicked.empty());
}

// The menus' own look taken from another menu stays this menu's own: it does not go with the other menu.
TEST_F(QCLPopupMenu, TheOwnLookOfAnotherMenuOutlivesThatMenu) {
    Add(u"Jeden");
    auto other = std::make_unique<TQCLPopupMenu>(nullptr);
    TActionBarStyle* theirs = other->Style();
    fMenu->SetStyle(theirs);
    // The menu answers with a look of the corrected popup class; the next steps show that it does
    // not depend on the menu it was taken from.
    EXPECT_NE(dynamic_cast<TQxCorrectedPopupStyle*>(fMenu->Style()), nullptr);
    other.reset();
    // Showing the menu after the other one is gone uses the look, which would be a dangling
    // pointer if it had been shared.
    Show([](TQCLCustActionPopupMenuEx*) {});
    // and it is still the own look: not written to a form file
    TMemoryStream stream;
    WriteComponentToStream(&stream, fMenu.get());
    const std::string bytes(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    EXPECT_EQ(bytes.find("StyleName"), std::string::npos);
}

// A look registered by another name.
struct TNamedLook : TPlatformDefaultStyleActionBars {
    // This name is what a form file stores and what the reader searches the registered looks for.
    String GetStyleName() const override { return u"Iný vzhľad"; }
};

TEST_F(QCLPopupMenu, TheChosenLookComesBackFromAFormFile) {
    TNamedLook named;
    RegisterActionBarStyle(&named);
    TActionBarStyle* platformDefault = ActionBarStyles().front();
    struct Case {
        bool KeepOwn;          // the menu's own look, as made
        TActionBarStyle* Set;  // otherwise this one (nullptr: none)
        // The menu's own look and the platform default are left out of the file, so the reader
        // keeps its own look for both. Having no look at all is written, and comes back as the
        // platform default.
        bool Written;
        TActionBarStyle* Read; // nullptr: the reader keeps its own look
    } cases[] = {{true, nullptr, false, nullptr},
                 {false, platformDefault, false, nullptr},
                 {false, &named, true, &named},
                 {false, nullptr, true, platformDefault}};
    for (const Case& c : cases) {
        // The row's index, printed with a failure to tell which case it was.
        const int at = int(&c - cases);
        TQCLPopupMenu menu(nullptr);
        menu.SetName(u"Menu2");
        if (!c.KeepOwn) menu.SetStyle(c.Set);
        TMemoryStream stream;
        WriteComponentToStream(&stream, &menu);
        const std::string bytes(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
        EXPECT_EQ(bytes.find("StyleName") != std::string::npos, c.Written) << at;
        // Writing leaves the position at the end, so it must be set back before reading.
        stream.SetPosition(0);
        TQCLPopupMenu copy(nullptr);
        ReadComponentFromStream(&stream, &copy);
        if (c.Read) EXPECT_EQ(copy.Style(), c.Read) << at;
        else EXPECT_NE(dynamic_cast<TQxCorrectedPopupStyle*>(copy.Style()), nullptr) << at;
    }
    // A name that is no longer registered is refused.
    TQCLPopupMenu menu(nullptr);
    menu.SetName(u"Menu3");
    menu.SetStyle(&named);
    TMemoryStream stream;
    WriteComponentToStream(&stream, &menu);
    // Done after writing, so the stream names a look that can no longer be found. It also removes
    // the pointer to a local from the global list.
    UnRegisterActionBarStyle(&named);
    stream.SetPosition(0);
    TQCLPopupMenu copy(nullptr);
    try {
        ReadComponentFromStream(&stream, &copy);
        // Reached only if reading did not throw, which must fail the test.
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"A style named Iný vzhľad has not been registered");
    }
}

} // namespace

// A form file that holds the component library's popup menu reads back once the library has started: the
// menu's class is known by its name.
TEST_F(QCLPopupMenu, AFormHoldingThePopupMenuReadsBack) {
    RegisterControlsClasses();
    RegisterClass<TForm>();
    TForm form;
    form.SetName(u"Form1");
    // The form owns the menu, so it is written with the form and FindComponent can find it in the
    // copy.
    auto* menu = new TQCLPopupMenu(&form);
    menu->SetName(u"Menu1");
    // the items are the form's, as a form file makes them
    auto* item = new TMenuItem(&form);
    item->SetName(u"Item1");
    item->SetCaption(u"Otvoriť");
    menu->Items()->Add(item);
    TBytesStream stream;
    WriteComponentToStream(&stream, &form);
    stream.SetPosition(0);
    TForm copy;
    ReadComponentFromStream(&stream, &copy);
    auto* read = dynamic_cast<TQCLPopupMenu*>(copy.FindComponent(u"Menu1"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Items()->Count(), 1);
    EXPECT_EQ(read->Items()->Items(0)->Caption(), u"Otvoriť");
}

namespace {

// A handler that runs what a test gives it.
struct TRunHandler {
    std::function<void()> Run;
    // Hit and Look fit the two event types used below; both ignore their arguments and leave the
    // control they are offered as it is.
    void Hit(TObject*) { Run(); }
    void Look(TQCLCustActionPopupMenuEx*, std::unique_ptr<TQCLMenuItemControl>&) { Run(); }
};

} // namespace

// A handler run while the bar is shown frees items the bar shows (a sub-menu's item that rebuilds the menu as its
// sub-menu opens frees a sibling; a look handler asked as the sub-menu's bar is made frees the item that opens
// it, with the sub-menu's items): their entries are disabled, and choosing or painting them reads nothing freed.
TEST_F(QCLPopupMenu, EntriesOfItemsAHandlerFreedWhileShownChooseNothing) {
    struct TCase {
        const char* Frees;
        const char* Way;
    };
    const TCase cases[] = {{"sibling", "Return"}, {"sibling", "click"}, {"sibling", "letter"}, {"sibling", "paint"},
                           {"opener", "Return"},  {"opener", "click"},  {"opener", "letter"},  {"opener", "paint"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Frees) + " " + c.Way);
        // A new menu for each case, since the case before has freed some of its items.
        fMenu = std::make_unique<TQCLPopupMenu>(nullptr);
        fClicked.clear();
        TMenuItem* sibling = Add(u"Prvá");
        TMenuItem* opener = Add(u"Ďalšie");
        Add(u"Stará", opener);
        const std::string frees = c.Frees, way = c.Way;
        TRunHandler handler;
        if (frees == "sibling") {
            handler.Run = [&] { delete sibling; };
            opener->OnClick = TNotifyEvent(&handler, &TRunHandler::Hit);
        } else {
            // Opening the sub-menu would otherwise record the opener in fClicked, which must stay
            // empty.
            opener->OnClick = TNotifyEvent();
            handler.Run = [&] {
                // asked for the shown bar first, then for the sub-menu's
                if (fMenu->PopupMenu() && fMenu->PopupMenu()->SubMenu() == nullptr && opener) {
                    // The pointer is cleared right after, so a further call of the handler does
                    // not delete the item twice.
                    delete opener;
                    opener = nullptr;
                }
            };
        }
        Show([&](TQCLCustActionPopupMenuEx* bar) {
            // Attached only once the bar is shown, so the handler first runs for work done after
            // that, such as opening the sub-menu.
            if (frees == "opener") fMenu->OnGetControlClass = TGetControlClassEvent(&handler, &TRunHandler::Look);
            Key(bar, VK_DOWN);
            Key(bar, VK_DOWN);
            // Opens the opener's sub-menu, which runs the handler and frees the items while the
            // bar still has their entries.
            Key(bar, VK_RIGHT);
            TQCLCustActionPopupMenuEx* shown = bar;
            if (frees == "sibling") {
                // Closes the sub-menu so that the following keys act on the bar itself; clearing
                // the selection lets Down start from the top.
                Key(bar, VK_LEFT);
                bar->SetSelected(-1);
            } else {
                ASSERT_NE(bar->SubMenu(), nullptr);
                shown = bar->SubMenu();
                shown->SetSelected(-1);
            }
            // Entry 0 belongs to a freed item in both cases: the sibling in the bar, or the
            // opener's child in the sub-menu. The entry itself stays, with its bounds.
            const TQCLPopupEntry& freed = shown->Entry(0);
            EXPECT_FALSE(freed.Enabled());
            if (way == "Return") {
                Key(shown, VK_DOWN);
                Key(shown, VK_RETURN);
            } else if (way == "click") {
                // A point two pixels inside the entry's corner, packed with y in the high word; an
                // entry at (0, 0) gives (2 << 16) | 2.
                shown->Perform(WM_LBUTTONUP, 0, LPARAM(((freed.Bounds.Top + 2) << 16) | (freed.Bounds.Left + 2)));
            } else if (way == "letter") {
                // The first letters of the freed items' captions, Prvá and Stará.
                Key(shown, frees == "sibling" ? u'P' : u'S');
            } else {
                TBitmap b(shown->Width(), shown->Height());
                shown->PaintTo(b.Canvas()->Handle(), 0, 0);
            }
        });
        EXPECT_TRUE(fClicked.empty());
    }
}
