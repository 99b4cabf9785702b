// Pins carry a site's menu and panels into a container and take them back.
#include <gtest/gtest.h>

#include "composite/uQxContainers.h"
#include "composite/uQxMainMenu.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A pin that records its activations.
class TRecordingPin : public TQxCustomContainerPin {
public:
    // The log is only borrowed, so it must outlive the pin; the tests declare it before the list
    // that frees the pins.
    TRecordingPin(std::vector<String>* ALog, String AName) : fLog(ALog), fName(std::move(AName)) {}
    ~TRecordingPin() override {
        // Called here rather than left to the base destructor: once this body ends, fName is gone
        // and a virtual call no longer reaches this class's ActiveChanged. Deleting an active pin
        // "a" therefore logs "off a" before "free a".
        ResetOnDestroy();
        fLog->push_back(u"free " + fName);
    }

protected:
    void ActiveChanged(bool AActive) override { fLog->push_back((AActive ? u"on " : u"off ") + fName); }

private:
    std::vector<String>* fLog;
    String fName;
};

TEST(ContainerPins, ListActivatesInOrderDeletesFromTheEndAndResetsByItsAutoDelete) {
    std::vector<String> log;
    {
        // With false, Reset switches the pins off but keeps them in the list; the second block
        // passes true to see them freed as well.
        TQxContainerPinList list(false);
        auto* a = new TRecordingPin(&log, u"a");
        auto* b = new TRecordingPin(&log, u"b");
        auto* c = new TRecordingPin(&log, u"c");
        EXPECT_EQ(list.Add(a), 0);
        list.Add(b);
        list.Add(c);
        list.SetActive(true);
        // Repeating the same state must not notify the pins again: the log still holds three
        // entries, not six.
        list.SetActive(true);
        EXPECT_EQ(log, (std::vector<String>{u"on a", u"on b", u"on c"}));
        log.clear();
        // Deleting one pin switches it off, frees it and closes the gap, so b moves from index 1
        // to 0 and c from 2 to 1. The pins that stay get no notification.
        list.Delete(0);
        EXPECT_EQ(log, (std::vector<String>{u"off a", u"free a"}));
        EXPECT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetPin(0), b);
        EXPECT_EQ(list.GetPin(1), c);
        log.clear();
        list.Reset();
        EXPECT_EQ(log, (std::vector<String>{u"off b", u"off c"}));
        EXPECT_EQ(list.GetCount(), 2);
        log.clear();
        // Reset has already switched both pins off, so only the "free" entries appear, the last
        // pin first.
        list.DeleteAll();
        EXPECT_EQ(log, (std::vector<String>{u"free c", u"free b"}));
    }
    log.clear();
    {
        TQxContainerPinList list(true);
        list.Add(new TRecordingPin(&log, u"a"));
        list.Add(new TRecordingPin(&log, u"b"));
        list.SetActive(true);
        log.clear();
        // Two separate passes: every pin is switched off from front to back, and only then are
        // they freed from back to front. No pin is freed while another is still active.
        list.Reset();
        EXPECT_EQ(log, (std::vector<String>{u"off a", u"off b", u"free b", u"free a"}));
        EXPECT_EQ(list.GetCount(), 0);
    }
}

// Two forms with the nesting SiteForm > SitePanel > Toolbar > Inner > Button on one side and Host
// > HostPanel on the other. The raw pointers own nothing; each control belongs to the form passed
// to its constructor, so it can be moved under the other form's panel without changing owner.
struct TSiteParts {
    std::unique_ptr<TForm> SiteForm = std::make_unique<TForm>();
    std::unique_ptr<TForm> Host = std::make_unique<TForm>();
    TPanel* SitePanel;
    TPanel* Toolbar;
    TPanel* Inner;
    TButton* Button;
    TPanel* HostPanel;
    TSiteParts() {
        SitePanel = new TPanel(SiteForm.get());
        SitePanel->SetParent(SiteForm.get());
        Toolbar = new TPanel(SiteForm.get());
        Toolbar->SetParent(SitePanel);
        Inner = new TPanel(SiteForm.get());
        Inner->SetParent(Toolbar);
        Button = new TButton(SiteForm.get());
        Button->SetParent(Inner);
        HostPanel = new TPanel(Host.get());
        HostPanel->SetParent(Host.get());
    }
};

TEST(ContainerPins, AControlGoesIntoTheHostAndBackWithItsParentsHandlesReleased) {
    TSiteParts parts;
    TQxControlContainerPin pin(parts.HostPanel);
    pin.SetControl(parts.Toolbar);
    pin.SetActive(true);
    EXPECT_EQ(parts.Toolbar->Parent(), parts.HostPanel);
    // Button lies two levels below the pinned Toolbar, so nested controls count as contained.
    // HostPanel does not, although it is now Toolbar's parent.
    EXPECT_TRUE(pin.ContainsObject(parts.Button));
    EXPECT_TRUE(pin.ContainsControl(parts.Inner));
    EXPECT_FALSE(pin.ContainsControl(parts.HostPanel));

    // Both handles are created while Toolbar sits in the host, so the checks after the move back
    // show them released rather than never made.
    parts.SitePanel->HandleNeeded();
    parts.Inner->HandleNeeded();
    pin.SetActive(false);
    EXPECT_EQ(parts.Toolbar->Parent(), parts.SitePanel);
    EXPECT_FALSE(parts.SitePanel->HandleAllocated());
    EXPECT_FALSE(parts.Inner->HandleAllocated());

    // A control that had no parent is only taken out of the host.
    auto* loose = new TPanel(parts.SiteForm.get());
    pin.SetControl(loose);
    pin.SetActive(true);
    EXPECT_EQ(loose->Parent(), parts.HostPanel);
    // Reset both deactivates the pin and drops its control, whereas SetActive(false) above kept
    // the pin ready for another SetControl.
    pin.Reset();
    EXPECT_EQ(loose->Parent(), nullptr);
    EXPECT_EQ(pin.Control(), nullptr);
}

TEST(ContainerPins, AControlDestroyedWhilePinnedIsForgotten) {
    TSiteParts parts;
    // Held by pointer so that the pin can be destroyed last, after its control and the whole site
    // form have gone.
    auto pin = std::make_unique<TQxControlContainerPin>(parts.HostPanel);
    pin->SetControl(parts.Toolbar);
    pin->SetActive(true);
    // Deleted while active: the pin must drop its pointer and its active state at once, since
    // there is nothing left to move back. parts.Toolbar itself dangles from here on.
    delete parts.Toolbar;
    EXPECT_EQ(pin->Control(), nullptr);
    EXPECT_FALSE(pin->Active());
    parts.SiteForm.reset();
    pin.reset();
}

TEST(ContainerPins, AMenuIsMergedAndUnmergedAndFoundByItsItems) {
    TForm host;
    auto* main = new TQxMainMenu(&host);
    auto* file = new TMenuItem(&host);
    file->SetName(u"mFile");
    file->SetCaption(u"File");
    main->Items()->Add(file);
    TForm site;
    auto* menu = new TMainMenu(&site);
    auto* agenda = new TMenuItem(&site);
    agenda->SetName(u"mAgenda");
    agenda->SetCaption(u"Agenda");
    menu->Items()->Add(agenda);
    auto* sub = new TMenuItem(&site);
    sub->SetName(u"mSub");
    agenda->Add(sub);

    TQxMenuContainerPin pin(main);
    pin.SetMenu(menu);
    EXPECT_TRUE(pin.ContainsObject(sub));
    // The menu's root item counts as part of the menu too, not only the items added under it.
    EXPECT_TRUE(pin.ContainsObject(menu->Items()));
    EXPECT_FALSE(pin.ContainsControl(nullptr));
    EXPECT_FALSE(pin.ContainsObject(file));
    pin.SetActive(true);
    EXPECT_EQ(main->Items()->Count(), 2);
    EXPECT_TRUE(TQxMainMenu::MenuItemByName(u"mAgenda", main->Items()));
    // Taking the menu away from an active pin undoes the merge first: the host goes from two items
    // back to its own one.
    pin.SetMenu(nullptr);
    EXPECT_FALSE(pin.Active());
    EXPECT_EQ(main->Items()->Count(), 1);
    EXPECT_EQ(main->MenuMerger()->MergeCount(), 0);
}

// Two sites merged into one host: the one that goes takes its own items, the other keeps its own.
TEST(ContainerPins, FreeingTheFirstOfTwoMergedSitesTakesOnlyItsOwnItems) {
    TForm host;
    auto* main = new TQxMainMenu(&host);
    auto* file = new TMenuItem(&host);
    file->SetName(u"mFile");
    file->SetCaption(u"File");
    main->Items()->Add(file);
    // The menu and its items are owned by ASite, so destroying the form frees them all. The nested
    // item lets the test search below the top level as well.
    auto siteMenu = [](TForm* ASite, const String& AName, const String& ASubName) {
        auto* menu = new TMainMenu(ASite);
        auto* item = new TMenuItem(ASite);
        item->SetName(AName);
        item->SetCaption(AName);
        menu->Items()->Add(item);
        auto* sub = new TMenuItem(ASite);
        sub->SetName(ASubName);
        sub->SetCaption(ASubName);
        item->Add(sub);
        return menu;
    };
    auto first = std::make_unique<TForm>();
    TForm second;
    TMainMenu* firstMenu = siteMenu(first.get(), u"mFirst", u"mFirstSub");
    TMainMenu* secondMenu = siteMenu(&second, u"mSecond", u"mSecondSub");
    auto firstPin = std::make_unique<TQxMenuContainerPin>(main);
    TQxMenuContainerPin secondPin(main);
    firstPin->SetMenu(firstMenu);
    secondPin.SetMenu(secondMenu);
    firstPin->SetActive(true);
    secondPin.SetActive(true);
    // One item of the host plus one from each site; the later counts of 2 and 1 are steps down
    // from here.
    ASSERT_EQ(main->Items()->Count(), 3);

    // The pin is still active when destroyed, so its destructor has to unmerge while the first
    // site's menu still exists; the form follows only afterwards.
    firstPin.reset();
    first.reset();
    EXPECT_FALSE(TQxMainMenu::MenuItemByName(u"mFirst", main->Items()));
    EXPECT_FALSE(TQxMainMenu::MenuItemByName(u"mFirstSub", main->Items()));
    EXPECT_TRUE(TQxMainMenu::MenuItemByName(u"mSecond", main->Items()));
    EXPECT_TRUE(TQxMainMenu::MenuItemByName(u"mSecondSub", main->Items()));
    EXPECT_EQ(main->Items()->Count(), 2);
    EXPECT_EQ(main->MenuMerger()->MergeCount(), 1);

    secondPin.SetActive(false);
    EXPECT_EQ(main->Items()->Count(), 1);
    // The same item object must remain, not an equal copy, with its caption untouched by the two
    // merges.
    EXPECT_EQ(main->Items()->Items(0), file);
    EXPECT_EQ(file->Caption(), u"File");
    EXPECT_EQ(main->MenuMerger()->MergeCount(), 0);
}

// The site's menu destroyed first (its form goes before the container): its own merge is undone all the same.
TEST(ContainerPins, AMergedMenuDestroyedUnderTheFirstPinTakesOnlyItsOwnItems) {
    TForm host;
    auto* main = new TQxMainMenu(&host);
    auto first = std::make_unique<TForm>();
    TForm second;
    auto* firstMenu = new TMainMenu(first.get());
    auto* a = new TMenuItem(first.get());
    a->SetName(u"mFirst");
    firstMenu->Items()->Add(a);
    auto* secondMenu = new TMainMenu(&second);
    auto* b = new TMenuItem(&second);
    b->SetName(u"mSecond");
    secondMenu->Items()->Add(b);
    TQxMenuContainerPin firstPin(main);
    TQxMenuContainerPin secondPin(main);
    firstPin.SetMenu(firstMenu);
    secondPin.SetMenu(secondMenu);
    firstPin.SetActive(true);
    secondPin.SetActive(true);
    // No call goes to firstPin here: it has to notice the menu's destruction by itself and turn
    // inactive, while secondPin's merge stays counted.
    first.reset();
    EXPECT_FALSE(firstPin.Active());
    EXPECT_FALSE(TQxMainMenu::MenuItemByName(u"mFirst", main->Items()));
    EXPECT_TRUE(TQxMainMenu::MenuItemByName(u"mSecond", main->Items()));
    EXPECT_EQ(main->MenuMerger()->MergeCount(), 1);
}

} // namespace
