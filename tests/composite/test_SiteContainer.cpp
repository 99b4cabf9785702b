// The site container: linking, showing, focusing, closing and parking a site in a kept roll.
#include "SiteDoubles.h"

#include "composite/uQxMainMenu.h"

using namespace sitetest;

namespace {

// A container whose pins put the site's tool panel on a host panel.
class TTestContainer : public TQxCustomSiteContainer {
public:
    explicit TTestContainer(TLog& ALog) : Log(ALog) {
        Host = std::make_unique<TForm>();
        HostPanel = new TPanel(Host.get());
        HostPanel->SetParent(Host.get());
        fPanel = new TQxControlContainerPin(HostPanel);
        SetPins({fPanel});
    }
    TLog& Log;
    std::unique_ptr<TForm> Host;
    TPanel* HostPanel;
    bool Frozen = false;
    TWinControl* Focused = nullptr;

    TMenuItem* MenuItemByName(const String&) override { return nullptr; }
    void PostCloseSiteMessage() override {}
    void PostNotify(Integer) override {}
    bool GetFrozen() override { return Frozen; }
    void Freeze(const String&, const TNotifyEvent&) override {}
    void UnFreeze() override {}

protected:
    void AddComponent(Integer AType, TComponent* AComponent) override {
        if (AType == 1) fPanel->SetControl(static_cast<TControl*>(AComponent));
    }
    TWinControl* GetFocusedControl() override { return Focused; }

private:
    TQxControlContainerPin* fPanel;
};

class SiteContainer : public ::testing::Test {
protected:
    TLog Log;
    TFakeSite* Site = new TFakeSite(Log);
    IPtr<IQxSite> SiteRef = AsSite(Site);
    TTestContainer* Container = QxNew<TTestContainer>(Log);
    IPtr<IQxSiteContainer> ContainerRef = IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(Container));
    void Link() {
        Site->SetContainer(ContainerRef);
        Log.clear();
    }
    void TearDown() override {
        Site->Container = nullptr;
        ContainerRef = nullptr;
    }
};

TEST_F(SiteContainer, LinksShowsFocusesAndUnlinksInOrder) {
    EXPECT_EQ(Container->GetCaption(), u"Prázdny");
    EXPECT_EQ(Container->GetStatus(), 0);
    Site->SetContainer(ContainerRef);
    EXPECT_EQ(Log, (TLog{u"site: SetContainer", u"site: SetContainer", u"site: EnumComponents", u"site: AfterContainerLink"}));
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_EQ(Container->GetCaption(), u"Zoznam firiem");
    Log.clear();

    Container->SetFocused(true);
    EXPECT_EQ(Log, (TLog{u"site: Show", u"site: Activate"}));
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Container->HostPanel);
    EXPECT_EQ(Container->GetStatus(), (1 << scActive) | (1 << scVisible) | (1 << scFocused));
    Log.clear();

    // Hiding a focused container first deactivates the site, then hides it.
    Container->Focused = Site->Parts.Edit;
    Container->SetVisible(false);
    EXPECT_EQ(Log, (TLog{u"site: Deactivate", u"site: Hide"}));
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Log.clear();

    Container->SetSite(nullptr);
    EXPECT_EQ(Log, (TLog{u"site: BeforeContainerUnlink", u"site: SetContainer nil"}));
    EXPECT_EQ(Container->GetActiveControl(), nullptr);
    Log.clear();
    // The same site again does nothing.
    Container->SetSite(nullptr);
    EXPECT_TRUE(Log.empty());
}

TEST_F(SiteContainer, TheActiveControlIsRememberedOnlyFromThePins) {
    Link();
    Container->SetVisible(true);
    TEdit outside(nullptr);
    Container->SetActiveControl(Site->Parts.Edit);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Container->SetActiveControl(&outside);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Container->SetActiveControl(nullptr);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    EXPECT_EQ(Container->GetStatus(), (1 << scActive) | (1 << scVisible));
}

TEST_F(SiteContainer, ClosingAsksTheSiteAndAFrozenContainerNeverCloses) {
    Link();
    Site->MayClose = false;
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery"}));
    EXPECT_EQ(Container->GetSite(), SiteRef);
    Log.clear();

    Site->MayClose = true;
    Container->Frozen = true;
    EXPECT_FALSE(Container->CanCloseSiteNow());
    Container->Frozen = false;
    Log.clear();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery", u"site: SetContainer nil", u"site: Close"}));
}

TEST_F(SiteContainer, ASiteWhoseCloseFailedStaysLinkedAndClosesOnTheNextTry) {
    Link();
    Site->FailClose = true;
    EXPECT_THROW(Container->CloseSite(), Exception);
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_EQ(Site->Container, ContainerRef);
    Site->FailClose = false;
    Log.clear();
    Container->CloseSite();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), u"site: Close");
    EXPECT_EQ(Site->Container, nullptr);
    // a close that succeeded is not repeated
    Log.clear();
    Container->CloseSite();
    EXPECT_TRUE(Log.empty());
}

TEST_F(SiteContainer, ASiteIsParkedInAKeptRollThatHasNoneElseClosed) {
    auto* roll = new TFakeRoll;
    IPtr<IQxRoll> rollRef(roll);
    Supports<IQxRollInjection>(ContainerRef)->SetRoll(rollRef);
    EXPECT_EQ(Supports<IQxRollKeeper>(ContainerRef)->GetRoll(), rollRef);
    Link();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery", u"site: BeforeContainerUnlink", u"site: SetContainer nil",
                         u"site: StopDetailed"}));
    EXPECT_EQ(roll->RollSite, SiteRef);
    EXPECT_FALSE(Container->GetSite());

    // a site that refuses is asked once, and is neither parked nor closed
    roll->RollSite = nullptr;
    Link();
    Site->MayClose = false;
    Log.clear();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery"}));
    EXPECT_FALSE(roll->RollSite);
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_FALSE(Container->CanCloseSiteNow());
    Site->MayClose = true;
    Container->SetSite(nullptr);
    roll->RollSite = SiteRef;

    // The roll already keeps a site: the new one is closed.
    TFakeSite* second = new TFakeSite(Log, u"second");
    IPtr<IQxSite> secondRef = AsSite(second);
    second->SetContainer(ContainerRef);
    Log.clear();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"second: CloseQuery", u"second: SetContainer nil", u"second: Close"}));
    second->Container = nullptr;
    roll->RollSite = nullptr;
}

// A site that fails while it is let go still gets its parts back and leaves the container empty.
TEST_F(SiteContainer, AFailingUnlinkStillEmptiesTheContainer) {
    Link();
    Container->SetVisible(true);
    ASSERT_EQ(Site->Parts.Toolbar->Parent(), Container->HostPanel);
    EXPECT_TRUE(Container->CanCloseSiteNow()); // the answer is remembered for the close
    Site->FailUnlink = true;
    Log.clear();
    EXPECT_THROW(Container->SetSite(nullptr), Exception);
    EXPECT_EQ(Log, (TLog{u"site: Hide", u"site: BeforeContainerUnlink", u"site: SetContainer nil"}));
    // the next site is asked before it is closed: the remembered answer was the old site's
    TFakeSite* next = new TFakeSite(Log, u"next");
    IPtr<IQxSite> nextRef = AsSite(next);
    next->SetContainer(ContainerRef);
    next->MayClose = false;
    Log.clear();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"next: CloseQuery"}));
    EXPECT_EQ(Container->GetSite(), nextRef);
    Container->SetSite(nullptr);
    next->Container = nullptr;
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
    EXPECT_FALSE(Container->GetSite());
    EXPECT_EQ(Container->GetStatus(), 0);
    Site->FailUnlink = false;
    Link();
    EXPECT_EQ(Container->GetSite(), SiteRef);
}

// A failing link destroys the site's form; the container used to keep that site afterwards.
TEST_F(SiteContainer, AFailingLinkLeavesTheContainerEmpty) {
    Site->FailLink = true;
    EXPECT_THROW(Site->SetContainer(ContainerRef), Exception);
    EXPECT_EQ(Log, (TLog{u"site: SetContainer", u"site: SetContainer", u"site: EnumComponents", u"site: SetContainer nil",
                         u"site: DestroyForm"}));
    EXPECT_FALSE(Container->GetSite());
    EXPECT_EQ(Container->GetStatus(), 0);
    EXPECT_EQ(Container->GetCaption(), u"Prázdny");
    // The container takes a sound site afterwards.
    Site->FailLink = false;
    Log.clear();
    Site->SetContainer(ContainerRef);
    EXPECT_EQ(Container->GetSite(), SiteRef);
}

} // namespace
