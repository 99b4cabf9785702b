// The site container: linking, showing, focusing, closing and parking a site in a kept roll.
#include "SiteDoubles.h"

#include "TestTempFolder.h"
#include "composite/uQxMainMenu.h"
#include "platform/rtl/Survival.h"
#include "system/uLogs.h"

using namespace sitetest;

namespace {

// A container whose pins put the site's tool panel on a host panel.
class TTestContainer : public TQxCustomSiteContainer {
public:
    // The panel belongs to the host form and the pin wraps the panel, so a part given to the pin
    // ends up on HostPanel.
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
    // Frozen and Focused are the answers the container gets to its own questions, so a test can
    // pretend a freeze or a focused control without a real focused window.
    bool Frozen = false;
    TWinControl* Focused = nullptr;

    TMenuItem* MenuItemByName(const String&) override { return nullptr; }
    // Posting does nothing, so no close arrives later through a message and the tests call
    // CloseSite directly.
    void PostCloseSiteMessage() override {}
    void PostNotify(Integer) override {}
    bool GetFrozen() override { return Frozen; }
    void Freeze(const String&, const TNotifyEvent&) override {}
    void UnFreeze() override {}

protected:
    // Only components of type 1 have a pin here; other types are dropped. The tests follow the one
    // that is placed through the parent of the site's toolbar.
    void AddComponent(Integer AType, TComponent* AComponent) override {
        if (AType == 1) fPanel->SetControl(static_cast<TControl*>(AComponent));
    }
    TWinControl* GetFocusedControl() override { return Focused; }

private:
    TQxControlContainerPin* fPanel;
};

class SiteContainer : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the site and the container go on writing to it until
    // they are gone.
    TLog Log;
    TFakeSite* Site = new TFakeSite(Log);
    IPtr<IQxSite> SiteRef = AsSite(Site);
    TTestContainer* Container = QxNew<TTestContainer>(Log);
    IPtr<IQxSiteContainer> ContainerRef = IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(Container));
    // Linking starts from the site, and the container is linked as part of that. The log is then
    // emptied so that a test sees only the steps after it.
    void Link() {
        Site->SetContainer(ContainerRef);
        Log.clear();
    }
    // The site and the fixture each hold the container, so both have to let go before it can be
    // freed.
    void TearDown() override {
        Site->Container = nullptr;
        ContainerRef = nullptr;
    }
};

TEST_F(SiteContainer, LinksShowsFocusesAndUnlinksInOrder) {
    EXPECT_EQ(Container->GetCaption(), u"Prázdny");
    EXPECT_EQ(Container->GetStatus(), 0);
    Site->SetContainer(ContainerRef);
    // One call from the test gives two SetContainer entries, since linking comes round to the site
    // again before its components are asked for.
    EXPECT_EQ(Log, (TLog{u"site: SetContainer", u"site: SetContainer", u"site: EnumComponents", u"site: AfterContainerLink"}));
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_EQ(Container->GetCaption(), u"Zoznam firiem");
    Log.clear();

    // Focusing a hidden container shows the site first and activates it afterwards.
    EXPECT_TRUE(Container->SetFocused(true));
    EXPECT_EQ(Log, (TLog{u"site: Show", u"site: Activate"}));
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Container->HostPanel);
    // The status is a bit mask in which each sc constant is a bit position, so the three states
    // add up independently.
    EXPECT_EQ(Container->GetStatus(), (1 << scActive) | (1 << scVisible) | (1 << scFocused));
    Log.clear();

    // Hiding a focused container first deactivates the site, then hides it.
    Container->Focused = Site->Parts.Edit;
    EXPECT_TRUE(Container->SetVisible(false));
    EXPECT_EQ(Log, (TLog{u"site: Deactivate", u"site: Hide"}));
    // Hiding gives the toolbar back to the site's own form.
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
    // The control focused at the moment of hiding is remembered. It is forgotten only when the
    // site is unlinked below.
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Log.clear();

    Container->SetSite(nullptr);
    // There is no Hide entry because the site was already hidden.
    EXPECT_EQ(Log, (TLog{u"site: BeforeContainerUnlink", u"site: SetContainer nil"}));
    EXPECT_EQ(Container->GetActiveControl(), nullptr);
    Log.clear();
    // The same site again does nothing.
    Container->SetSite(nullptr);
    EXPECT_TRUE(Log.empty());
}

TEST_F(SiteContainer, TheActiveControlIsRememberedOnlyFromThePins) {
    Link();
    EXPECT_TRUE(Container->SetVisible(true));
    // This edit has no parent, so it lies outside the pins and must not replace the remembered
    // control. Null must not replace it either.
    TEdit outside(nullptr);
    Container->SetActiveControl(Site->Parts.Edit);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Container->SetActiveControl(&outside);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    Container->SetActiveControl(nullptr);
    EXPECT_EQ(Container->GetActiveControl(), Site->Parts.Edit);
    // Setting the active control does not focus the container, so scFocused stays out of the mask.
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
    // The site would agree at this point, so the refusal comes from the freeze alone.
    EXPECT_FALSE(Container->CanCloseSiteNow());
    Container->Frozen = false;
    Log.clear();
    Container->CloseSite();
    // The site leaves the container before it is closed. Unlike SetSite(nullptr), this path logs
    // no BeforeContainerUnlink.
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery", u"site: SetContainer nil", u"site: Close"}));
}

TEST_F(SiteContainer, ASiteWhoseCloseFailedStaysLinkedAndClosesOnTheNextTry) {
    Link();
    Site->FailClose = true;
    EXPECT_THROW(Container->CloseSite(), Exception);
    // After the failed close the link must still hold in both directions, or a second try would
    // find nothing to close.
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_EQ(Site->Container, ContainerRef);
    Site->FailClose = false;
    Log.clear();
    Container->CloseSite();
    ASSERT_FALSE(Log.empty());
    // Only the last entry is checked, which leaves the steps before it in the repeated close open.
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
    // The roll is set through one interface and read back through another, both implemented by the
    // container.
    Supports<IQxRollInjection>(ContainerRef)->SetRoll(rollRef);
    EXPECT_EQ(Supports<IQxRollKeeper>(ContainerRef)->GetRoll(), rollRef);
    Link();
    Container->CloseSite();
    // Parking replaces Close with StopDetailed, and here the site does get BeforeContainerUnlink.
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
    // The exact match shows that the refusal is not followed by a second question, although both
    // parking and closing depend on it.
    EXPECT_EQ(Log, (TLog{u"site: CloseQuery"}));
    EXPECT_FALSE(roll->RollSite);
    EXPECT_EQ(Container->GetSite(), SiteRef);
    EXPECT_FALSE(Container->CanCloseSiteNow());
    Site->MayClose = true;
    // The site is unlinked without a close and put into the roll by hand, so that the roll is
    // occupied for the next step.
    Container->SetSite(nullptr);
    roll->RollSite = SiteRef;

    // The roll already keeps a site: the new one is closed.
    TFakeSite* second = new TFakeSite(Log, u"second");
    IPtr<IQxSite> secondRef = AsSite(second);
    second->SetContainer(ContainerRef);
    Log.clear();
    Container->CloseSite();
    EXPECT_EQ(Log, (TLog{u"second: CloseQuery", u"second: SetContainer nil", u"second: Close"}));
    // The second site is unknown to TearDown, so its container is released here.
    second->Container = nullptr;
    roll->RollSite = nullptr;
}

// A site that fails while it is let go still gets its parts back and leaves the container empty.
TEST_F(SiteContainer, AFailingUnlinkStillEmptiesTheContainer) {
    Link();
    // The site has to be visible, otherwise its toolbar would not be on the host panel and there
    // would be nothing to give back.
    ASSERT_TRUE(Container->SetVisible(true));
    ASSERT_EQ(Site->Parts.Toolbar->Parent(), Container->HostPanel);
    EXPECT_TRUE(Container->CanCloseSiteNow()); // the answer is remembered for the close
    Site->FailUnlink = true;
    Log.clear();
    EXPECT_THROW(Container->SetSite(nullptr), Exception);
    // The failure comes in BeforeContainerUnlink, yet the site is still told that it has no
    // container.
    EXPECT_EQ(Log, (TLog{u"site: Hide", u"site: BeforeContainerUnlink", u"site: SetContainer nil"}));
    // the next site is asked before it is closed: the remembered answer was the old site's
    TFakeSite* next = new TFakeSite(Log, u"next");
    IPtr<IQxSite> nextRef = AsSite(next);
    next->SetContainer(ContainerRef);
    // The refusal exposes a stale answer: if the yes of the old site were reused, this one would
    // be closed without a CloseQuery.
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
    // The first site links again normally, so the earlier failure left nothing behind on either
    // side.
    Link();
    EXPECT_EQ(Container->GetSite(), SiteRef);
}

// A failing link destroys the site's form; the container used to keep that site afterwards.
TEST_F(SiteContainer, AFailingLinkLeavesTheContainerEmpty) {
    Site->FailLink = true;
    EXPECT_THROW(Site->SetContainer(ContainerRef), Exception);
    // The failure is answered by undoing the link first and destroying the form after that.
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

// The site's code and the handlers of the parts it places may free the container (its last holder lets it go):
// the container goes no further into freed memory, with the site log off and on.
TEST(SiteContainerFreed, ACodeThatFreesTheContainerOnTheWayEndsItsWork) {
    // The state the container is brought to before the code that frees it is hooked in.
    enum TStart { stNone, stLinked, stVisible, stFocused };
    struct TCase {
        const char* Name;
        TStart Start;
        String Step; // the site's step whose code frees the container; empty: a placed part's resize
        bool Raise;  // the code fails after freeing it
        // Null stands for linking itself, which the run lambda below then performs.
        std::function<void(TTestContainer*, const IPtr<IQxSite>&)> Run;
    };
    const auto unlink = [](TTestContainer* AContainer, const IPtr<IQxSite>&) { AContainer->SetSite(nullptr); };
    // each answers that the container died
    const auto hide = [](TTestContainer* AContainer, const IPtr<IQxSite>&) { EXPECT_FALSE(AContainer->SetVisible(false)); };
    const auto focus = [](TTestContainer* AContainer, const IPtr<IQxSite>&) { EXPECT_FALSE(AContainer->SetFocused(true)); };
    const auto ask = [](TTestContainer* AContainer, const IPtr<IQxSite>&) {
        EXPECT_FALSE(AContainer->CanCloseSiteNow()); // a freed container does not close again
    };
    // The start state decides which steps an action passes through. For example, SetSite(nullptr)
    // on a visible container hides the site first, so the Hide row frees the container in the
    // middle of unlinking.
    const std::vector<TCase> cases = {
        {"linked", stNone, u"AfterContainerLink", false, nullptr},
        {"linked, failing", stNone, u"AfterContainerLink", true, nullptr},
        {"placing", stNone, u"EnumComponents", false, nullptr},
        {"unlinked", stLinked, u"BeforeContainerUnlink", false, unlink},
        {"unlinked, failing", stLinked, u"BeforeContainerUnlink", true, unlink},
        {"hidden as it is unlinked", stVisible, u"Hide", false, unlink},
        {"let go by its site", stLinked, u"SetContainer nil", false, unlink},
        {"hidden", stVisible, u"Hide", false, hide},
        {"deactivated as it is hidden", stFocused, u"Deactivate", false, hide},
        {"shown as it is focused", stLinked, u"Show", false, focus},
        {"activated", stVisible, u"Activate", false, focus},
        {"a placed part resized as it is shown", stLinked, u"", false, focus},
        {"asked to close", stLinked, u"CloseQuery", false, ask},
    };
    for (const bool logged : {false, true}) {
        std::string folder = TestTempTemplate("kb_sites_");
        if (logged) {
            // mkdtemp fills in the template in place, so folder holds the real path from here on,
            // both for the logs and for the removal at the end.
            ASSERT_NE(mkdtemp(folder.data()), nullptr);
            SetLogsModuleFileNameForTests(FromUtf8(folder + "/KelvaraBank.hbd"));
            InitializeLogs();
            TQxCustomLog* log = GetNamedLog(u"SiteOperation");
            ASSERT_NE(log, nullptr);
            log->SetLevel(logDebug);
            log->SetEnabled(true);
            // If the log were not active, this round would only repeat the unlogged one without
            // anyone noticing.
            ASSERT_TRUE(log->Active());
        }
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (logged ? ", logs on" : ""));
            TLog log;
            auto* site = new TFakeSite(log);
            IPtr<IQxSite> siteRef = AsSite(site);
            auto* container = QxNew<TTestContainer>(log);
            IPtr<IQxSiteContainer> containerRef(static_cast<IQxSiteContainer*>(container));
            // The raw container pointer dangles once the container is freed. This watcher can
            // still be asked afterwards.
            const TSurvival alive(container);
            // the host form stays: only the container goes
            const std::unique_ptr<TForm> host = std::move(container->Host);
            // The start state is reached before release is hooked in, so only the step under test
            // can free the container.
            if (c.Start != stNone) site->SetContainer(containerRef);
            if (c.Start == stVisible) ASSERT_TRUE(container->SetVisible(true));
            if (c.Start == stFocused) ASSERT_TRUE(container->SetFocused(true));
            // the last holders let the container go: the site and the host
            const auto release = [&] {
                // The hooks come off first, so the release happens once even if the step or a
                // resize comes again.
                site->OnStep = nullptr;
                site->Parts.Toolbar->OnResize = TNotifyEvent();
                // These are the last two references. Clearing them destroys the container while
                // one of its own methods is still running.
                site->Container = nullptr;
                containerRef = nullptr;
                // The exception then passes through calls of a container that no longer exists, so
                // their cleanup must not touch it either.
                if (c.Raise) throw Exception(u"the site failed");
            };
            // The event takes an object and a method, so the lambda is wrapped in one.
            struct TResized : TObject {
                std::function<void()> Run;
                void Resized(TObject*) { Run(); }
            } resized;
            resized.Run = release;
            if (c.Step.empty()) {
                // Client alignment makes the toolbar take the size of the panel it is placed on,
                // and that change of size fires OnResize.
                site->Parts.Toolbar->SetAlign(alClient);
                site->Parts.Toolbar->OnResize = TNotifyEvent(&resized, &TResized::Resized);
            } else {
                site->OnStep = [&](const String& AStep) {
                    if (AStep == c.Step) release();
                };
            }
            const auto run = [&] {
                if (c.Run)
                    c.Run(container, siteRef);
                else
                    site->SetContainer(containerRef);
            };
            if (c.Raise)
                EXPECT_THROW(run(), Exception);
            else
                EXPECT_NO_THROW(run());
            // This also guards the table: a row whose step never comes would leave the container
            // alive and fail here.
            EXPECT_FALSE(alive);
            // a site whose link failed is let go whole
            if (c.Raise && c.Start == stNone) EXPECT_EQ(log.back(), u"site: DestroyForm");
            // Repeats what release did, which does no harm, and cleans up for a row in which it
            // never ran.
            site->OnStep = nullptr;
            site->Container = nullptr;
            containerRef = nullptr;
        }
        if (logged) {
            // The logs are shut down before their folder is removed.
            FinalizeLogs();
            SetLogsModuleFileNameForTests(String());
            std::filesystem::remove_all(folder);
        }
    }
}

} // namespace
