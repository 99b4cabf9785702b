// The form site container: a site shown on its own form, its menu and panels carried in, frozen and closed.
#include "SiteDoubles.h"

#include "composite/fRolForm.h"
#include "composite/fSiteCnt.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

using namespace sitetest;

namespace {

// A form that stores one value per site class.
class TCountingForm : public TSiteContainerForm {
public:
    using TSiteContainerForm::TSiteContainerForm;
    Integer Shown = 0;
    // The host's code run as the settings are read.
    std::function<void()> OnRead;
    void ReadContainerProperties(TQxParameters* AParams) override {
        Shown = AParams->ParamAsInteger(u"Shown", 0);
        if (OnRead) OnRead();
    }
    void WriteContainerProperties(TQxParameters* AParams) override {
        AParams->GetOrCreateParam(dtInteger, u"Shown")->SetAsInteger(Shown + 1);
    }
};

class FormSiteContainer : public ::testing::Test {
protected:
    TLog Log;
    IPtr<IQxContext> Context = IPtr<IQxContext>(new TMemoryContext);
    TFakeSite* Site = new TFakeSite(Log);
    IPtr<IQxSite> SiteRef = AsSite(Site);
    std::unique_ptr<TCountingForm> Form = std::make_unique<TCountingForm>();
    void SetUp() override { Site->Context = Context; }
    TQxFormSiteContainer* Container() { return Form->Container(); }
    void TearDown() override {
        Form.reset();
        Site->Container = nullptr;
    }
};

TEST_F(FormSiteContainer, ShowsTheSiteWithItsMenuAndPanelsAndRemembersPerSiteClass) {
    Form->InitSite(SiteRef, u"cmdOpen");
    ASSERT_TRUE(Container());
    EXPECT_EQ(Form->Shown, 0);
    // Hidden: the site's own menu answers; visible: the merged item of the form's menu.
    EXPECT_EQ(Container()->MenuItemByName(u"mSiteAgenda"), Site->Parts.Menu->Items()->Items(0));
    Log.clear();
    Form->Show();
    EXPECT_EQ(Log, (TLog{u"site: Show", u"site: ApplySiteCommand cmdOpen", u"site: OpenDone", u"site: Activate"}));
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Form->pnPanel);
    EXPECT_EQ(Site->Parts.Statusbar->Parent(), Form->pnStatusbar);
    EXPECT_EQ(Form->pnStatusbar->Height(), 23);
    TMenuItem* merged = Container()->MenuItemByName(u"mSiteAgenda");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->Parent(), Form->mnuMenu->Items());
    Container()->UpdateContainer();
    EXPECT_EQ(Form->HelpContext(), 77);

    // Unlinking stores the properties under the section and the packed class ID of the site.
    Container()->SetSite(nullptr);
    auto* memory = static_cast<TMemoryContext*>(Context.get())->Memory();
    const String key = u"SiteContainers\\" + QRLGuid::Pack(Site->ClassID);
    ASSERT_EQ(memory->Stored.count(key), 1u);
    EXPECT_EQ(memory->Stored[key]->ParamAsInteger(u"Shown", 0), 1);
    EXPECT_EQ(Form->mnuMenu->Items()->Count(), 0);
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());

    // The next showing of the same site class reads it back.
    TCountingForm again;
    again.InitSite(SiteRef, u"");
    EXPECT_EQ(again.Shown, 1);
    again.Container()->SetSite(nullptr);
}

// No site is refused before anything changes: the container and its site stay linked.
TEST_F(FormSiteContainer, NoSiteIsRefusedAndTheCurrentOneStays) {
    Form->InitSite(SiteRef, u"");
    TQxFormSiteContainer* before = Container();
    ASSERT_TRUE(before);
    EXPECT_THROW(Form->InitSite(nullptr, u""), EAssertionFailed);
    EXPECT_EQ(Container(), before);
    EXPECT_EQ(before->GetSite(), SiteRef);
}

TEST_F(FormSiteContainer, FreezeRefusesASecondFreezeAndBlocksClosingAndKeys) {
    Form->InitSite(SiteRef, u"");
    Form->pnStatusbar->SetEnabled(false);
    Container()->Freeze(u"", TNotifyEvent());
    EXPECT_FALSE(Form->pnPanel->Enabled());
    try {
        Container()->Freeze(u"", TNotifyEvent());
        FAIL() << "a second freeze must fail";
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 4700);
        EXPECT_EQ(E.Message(), u"SiteContainerAlreadyFrozen");
    }
    EXPECT_TRUE(Container()->GetFrozen());
    Log.clear();
    EXPECT_FALSE(Form->CloseQuery());
    Word key = 13;
    Form->KeyDownPreview(key, 0);
    EXPECT_TRUE(Log == (TLog{u"site: CloseQuery"}));

    Container()->UnFreeze();
    EXPECT_TRUE(Form->pnPanel->Enabled());
    // A host disabled before freezing stays disabled.
    EXPECT_FALSE(Form->pnStatusbar->Enabled());
    EXPECT_FALSE(Container()->GetFrozen());
    // Unfreezing what is not frozen gives no stale state back: a host disabled meanwhile stays so.
    Form->pnPanel->SetEnabled(false);
    Container()->UnFreeze();
    EXPECT_FALSE(Form->pnPanel->Enabled());
    Form->pnPanel->SetEnabled(true);
    Log.clear();
    Form->KeyDownPreview(key, 0);
    EXPECT_EQ(Log, (TLog{u"site: KeyDown"}));
    Container()->SetSite(nullptr);
}

// The form previews the keys for its site: a character typed into a control of the site reaches the site too.
TEST_F(FormSiteContainer, ACharacterTypedIntoTheSitesControlReachesTheSite) {
    Form->InitSite(SiteRef, u"");
    Form->Show();
    auto* edit = new TEdit(Form.get());
    edit->SetParent(Form->pnPanel);
    edit->SetFocus();
    Log.clear();
    SendMessage(edit->Handle(), WM_CHAR, u'a', 0);
    EXPECT_EQ(Log, (TLog{u"site: KeyPress"}));
    EXPECT_EQ(edit->Text(), u"a");
    Container()->SetSite(nullptr);
}

TEST_F(FormSiteContainer, NotificationOneClosesTheFormThroughTheSitesCloseQuery) {
    Form->InitSite(SiteRef, u"");
    Form->Show();
    Container()->PostNotify(2);
    Application()->ProcessMessages();
    EXPECT_TRUE(Form->Visible());
    Log.clear();
    Container()->PostCloseSiteMessage();
    Application()->ProcessMessages();
    EXPECT_FALSE(Form->Visible());
    // The site is closed once; the form is not closed a second time by the unlink.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), u"site: Close"), 1);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), u"site: CloseQuery"), 1);
}

TEST_F(FormSiteContainer, ASiteWhoseSettingsCannotBeStoredStillLeavesTheFormWhole) {
    Form->InitSite(SiteRef, u"");
    Form->Show();
    ASSERT_EQ(Site->Parts.Toolbar->Parent(), Form->pnPanel);
    TQxFormSiteContainer* container = Container();
    IPtr<IQxSiteContainer> keep(static_cast<IQxSiteContainer*>(container));
    static_cast<TMemoryContext*>(Context.get())->Memory()->FailSave = true;
    Log.clear();
    EXPECT_THROW(container->SetSite(nullptr), Exception);
    // the site was unlinked and let go, the form closed, its panels gave the site's parts back
    EXPECT_FALSE(container->GetSite());
    EXPECT_FALSE(Form->Container());
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
    EXPECT_EQ(Form->mnuMenu->Items()->Count(), 0);
    EXPECT_NE(std::find(Log.begin(), Log.end(), u"site: BeforeContainerUnlink"), Log.end());
    EXPECT_EQ(Log.back(), u"site: SetContainer nil");
    EXPECT_FALSE(Site->Container);
    // the container takes a site again
    static_cast<TMemoryContext*>(Context.get())->Memory()->FailSave = false;
    Form->InitSite(SiteRef, u"");
    EXPECT_EQ(Form->Container()->GetSite(), SiteRef);
    Form->Container()->SetSite(nullptr);
}

TEST_F(FormSiteContainer, TheSiteAnswersShortCutsBeforeTheFormsActionsUnlessFrozen) {
    Form->InitSite(SiteRef, u"");
    auto* list = new TActionList(Form.get());
    auto* save = new TAction(Form.get());
    save->SetActionList(list);
    save->SetShortCut(ShortCut(u'S', 1u << ssAlt));
    Integer saved = 0;
    struct TCounter {
        Integer* Count;
        void Run(TObject*) { ++*Count; }
    } counter{&saved};
    save->OnExecute = TNotifyEvent(&counter, &TCounter::Run);
    Log.clear();
    EXPECT_TRUE(Form->IsShortCut(u'S', 1u << ssAlt));
    EXPECT_EQ(Log, (TLog{u"site: IsShortCut 83 Alt"}));
    EXPECT_EQ(saved, 0);
    // the site passes: the form's action takes the key
    Site->TakesShortCuts = false;
    EXPECT_TRUE(Form->IsShortCut(u'S', 1u << ssAlt));
    EXPECT_EQ(saved, 1);
    // frozen: the site is not asked
    Site->TakesShortCuts = true;
    Container()->Freeze(u"", TNotifyEvent());
    Log.clear();
    EXPECT_TRUE(Form->IsShortCut(u'S', 1u << ssAlt));
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(saved, 2);
    Container()->UnFreeze();
    Container()->SetSite(nullptr);
}

// The main form's OnKeyUp hears the keys released on a site's form, and may free that form (a choice that
// closes it): the key then touches nothing of the form, whether released on the form or on its edit.
TEST_F(FormSiteContainer, AFormFreedByTheMainFormsKeyUpIsLeftAlone) {
    struct TMainKeys {
        std::function<void()> Run;
        Integer Calls = 0;
        void KeyUp(TObject*, Word&, TShiftState) {
            ++Calls;
            Run();
        }
    } keys;
    TForm main;
    struct TMainFormGuard {
        TCustomForm* Saved = Application()->MainForm();
        ~TMainFormGuard() { Application()->SetMainForm(Saved); }
    } guard;
    Application()->SetMainForm(&main);
    main.OnKeyUp = TKeyboardEvent(&keys, &TMainKeys::KeyUp);
    keys.Run = [&] { Form.reset(); };
    for (bool onEdit : {false, true}) {
        SCOPED_TRACE(onEdit);
        if (!Form) Form = std::make_unique<TCountingForm>();
        Form->InitSite(SiteRef, u"");
        Form->Show();
        HWND target = Form->Handle();
        if (onEdit) {
            auto* edit = new TEdit(Form.get());
            edit->SetParent(Form->pnPanel);
            edit->SetFocus();
            target = edit->Handle();
        }
        keys.Calls = 0;
        Log.clear();
        SendMessage(target, WM_KEYUP, VK_F1, 0);
        EXPECT_EQ(keys.Calls, 1);
        EXPECT_FALSE(Form);
        EXPECT_EQ(std::find(Log.begin(), Log.end(), u"site: KeyUp"), Log.end());
    }
}

// The site's form hands its keys on to the active site after its own handlers, which may free the form (a choice
// that closes it): the key then touches nothing of the form.
TEST_F(FormSiteContainer, AFormFreedByItsOwnKeyHandlerIsLeftAlone) {
    struct TKeys {
        std::function<void()> Run;
        Integer Calls = 0;
        void Key(TObject*, Word&, TShiftState) {
            ++Calls;
            Run();
        }
        void Press(TObject*, Char&) {
            ++Calls;
            Run();
        }
    } keys;
    keys.Run = [&] { Form.reset(); };
    for (Cardinal msg : {Cardinal(WM_KEYDOWN), Cardinal(WM_KEYUP), Cardinal(WM_CHAR)}) {
        SCOPED_TRACE(msg);
        if (!Form) Form = std::make_unique<TCountingForm>();
        Form->InitSite(SiteRef, u"");
        Form->Show();
        if (msg == WM_KEYDOWN) Form->OnKeyDown = TKeyboardEvent(&keys, &TKeys::Key);
        if (msg == WM_KEYUP) Form->OnKeyUp = TKeyboardEvent(&keys, &TKeys::Key);
        if (msg == WM_CHAR) Form->OnKeyPress = TKeyPressEvent(&keys, &TKeys::Press);
        keys.Calls = 0;
        Log.clear();
        // a key going down comes to the form as its preview (its own window answers it as a short-cut)
        Word key = u'A';
        if (msg == WM_KEYDOWN) Form->KeyDownPreview(key, 0);
        else SendMessage(Form->Handle(), msg, msg == WM_CHAR ? WPARAM(u'a') : WPARAM(key), 0);
        EXPECT_EQ(keys.Calls, 1);
        EXPECT_FALSE(Form);
        for (const char16_t* handed : {u"site: KeyDown", u"site: KeyUp", u"site: KeyPress"})
            EXPECT_EQ(std::find(Log.begin(), Log.end(), handed), Log.end());
    }
}

// The host's code run as a site is linked, let go or told of its window's events may delete the form while the
// container lives on (the site or the host holds it): the site's parts come back whole before the form's panels
// go, and neither the form nor the container reaches into the deleted form.
TEST_F(FormSiteContainer, AFormDeletedByTheHostsCodeOnTheWayGivesThePartsBack) {
    struct TCloser {
        std::function<void()> Run;
        void Close(TObject*, TCloseAction&) { Run(); }
    } closer;
    const auto remove = [&] { Form.reset(); };
    closer.Run = remove;
    enum TAction { acLink, acUnlink, acReplace, acShow, acHide, acClose };
    const struct {
        const char* Step; // the site's step that deletes the form; empty: the form's own close or settings read
        TAction Action;
    } cases[] = {
        {"", acLink},    // the settings read (the site refuses to close as the form goes)
        {"", acUnlink},  // the form's close as its site leaves
        {"", acReplace}, // the same, as another site comes
        {"Show", acShow},       {"Activate", acShow}, {"Deactivate", acHide},
        {"Hide", acHide},       {"CloseQuery", acClose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + " " + std::to_string(c.Action));
        if (!Form) Form = std::make_unique<TCountingForm>();
        TLog otherLog;
        auto* other = new TFakeSite(otherLog, u"other");
        const IPtr<IQxSite> otherRef = AsSite(other);
        other->Context = Context;
        Site->MayClose = c.Action != acLink;
        if (c.Action == acLink) {
            Form->OnRead = remove;
            Form->InitSite(SiteRef, u"cmd");
        } else {
            Form->InitSite(SiteRef, u"cmd");
            if (c.Action != acShow) {
                Form->Show();
                ASSERT_EQ(Site->Parts.Toolbar->Parent(), Form->pnPanel);
                ASSERT_GT(Form->mnuMenu->Items()->Count(), 0); // the site's menu merged
            }
            const String step = FromUtf8(c.Step);
            bool fired = false;
            if (step.empty())
                Form->OnClose = TCloseEvent(&closer, &TCloser::Close);
            else
                Site->OnStep = [&](const String& AStep) {
                    if (fired || AStep != step) return;
                    fired = true;
                    remove();
                };
            const IPtr<IQxSiteContainer> keep = Site->Container; // the host holds the container meanwhile
            switch (c.Action) {
            case acUnlink: Site->Container->SetSite(nullptr); break;
            case acReplace: Form->InitSite(otherRef, u""); break;
            case acShow: Form->Show(); break;
            case acHide: Form->Hide(); break;
            default: Form->Close(); break;
            }
            Site->OnStep = nullptr;
        }
        EXPECT_FALSE(Form);
        // a site linked to a container without a form is let go as usual
        if (Site->Container) Site->Container->SetSite(nullptr);
        Site->Container = nullptr;
        EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
        EXPECT_EQ(Site->Parts.Statusbar->Parent(), Site->Parts.Form.get());
        EXPECT_EQ(Site->Parts.Menu->Items()->Count(), 1);
        EXPECT_FALSE(other->Container); // the replacing site never came to the deleted form
        Log.clear();
    }
}

// A container the form replaced (InitSite with another site) that a second holder keeps outlives the form: it learns
// that the form went, as the current one does, and none of its members reaches into the freed form, whichever form
// class made it (the roll forms' containers are of this kind).
TEST_F(FormSiteContainer, AReplacedContainerKeptByAnotherHolderOutlivesItsForm) {
    // the container's own focus helpers, reached as its base calls them
    struct TOpen : TQxFormSiteContainer {
        using TQxFormSiteContainer::FindControl;
        using TQxFormSiteContainer::GetFocusedControl;
    };
    using TUse = std::function<void(TQxFormSiteContainer*)>;
    const std::pair<const char*, TUse> uses[] = {
        {"MenuItemByName", [](TQxFormSiteContainer* C) { EXPECT_FALSE(C->MenuItemByName(u"mSiteAgenda")); }},
        {"Freeze, UnFreeze",
         [](TQxFormSiteContainer* C) {
             C->Freeze(u"", TNotifyEvent());
             EXPECT_TRUE(C->GetFrozen());
             C->UnFreeze();
             EXPECT_FALSE(C->GetFrozen());
         }},
        {"FindControl",
         [](TQxFormSiteContainer* C) { EXPECT_FALSE((C->*(&TOpen::FindControl))(u"pnPanel", nullptr)); }},
        {"GetFocusedControl", [](TQxFormSiteContainer* C) { EXPECT_FALSE((C->*(&TOpen::GetFocusedControl))()); }},
        {"PostNotify, UpdateContainer",
         [](TQxFormSiteContainer* C) {
             C->PostNotify(2);
             C->UpdateContainer();
         }},
        // given a site again, shown and let go
        {"SetSite, UnlinkSite",
         [this](TQxFormSiteContainer* C) {
             C->SetSite(SiteRef);
             EXPECT_EQ(C->GetSite(), SiteRef);
             EXPECT_TRUE(C->SetVisible(true));
             C->SetSite(nullptr);
             EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
         }},
        // given a site again, then released with it linked: the release lets the site go
        {"release", [this](TQxFormSiteContainer* C) {
             C->SetSite(SiteRef);
             Site->Container = nullptr;
         }},
    };
    using TMake = std::function<TSiteContainerForm*()>;
    const std::pair<const char*, TMake> kinds[] = {
        {"TSiteContainerForm", [] { return new TCountingForm; }},
        {"TRollForm", [] { return new TRollForm; }},
        {"TRollPopupForm", [] { return new TRollPopupForm; }},
    };
    for (const auto& [kind, make] : kinds)
        for (const auto& [use, run] : uses) {
            SCOPED_TRACE(std::string(kind) + ": " + use);
            Form.reset();
            std::unique_ptr<TSiteContainerForm> form(make());
            TLog otherLog;
            auto* other = new TFakeSite(otherLog, u"other");
            const IPtr<IQxSite> otherRef = AsSite(other);
            other->Context = Context;
            form->InitSite(SiteRef, u"");
            IPtr<IQxSiteContainer> old = Site->Container; // the second holder
            auto* container = form->Container();
            ASSERT_TRUE(container);
            form->InitSite(otherRef, u"");
            ASSERT_NE(form->Container(), container);
            EXPECT_FALSE(Site->Container);
            form.reset();
            EXPECT_FALSE(container->Form());
            run(container);
            old = nullptr;
            other->Container = nullptr;
            EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
            EXPECT_EQ(Site->Parts.Menu->Items()->Count(), 1);
        }
}

// The form outlives a container it replaced that another holder gives a site whose settings cannot be read: the
// failed link leaves the form with that container as its own, and once the holder lets it go the form's window
// events, close query and release do not reach it.
TEST_F(FormSiteContainer, AFormOutlivesAReplacedContainerWhoseNewSiteFailedToLink) {
    TLog otherLog;
    auto* other = new TFakeSite(otherLog, u"other");
    const IPtr<IQxSite> otherRef = AsSite(other);
    other->Context = Context;
    Form->InitSite(SiteRef, u"");
    IPtr<IQxSiteContainer> old = Site->Container; // the second holder
    Form->InitSite(otherRef, u"");
    Form->OnRead = [] { throw Exception(u"the settings cannot be read"); };
    EXPECT_THROW(old->SetSite(SiteRef), Exception);
    Form->OnRead = nullptr;
    EXPECT_FALSE(Site->Container);
    old = nullptr;
    EXPECT_FALSE(Form->Container());
    Form->Show();
    Word key = 13;
    Form->KeyDownPreview(key, 0);
    EXPECT_TRUE(Form->CloseQuery());
    Form.reset();
    other->Container = nullptr;
}

// A site that lets its container go as the form asks it (whether it may close, as the form hides), the form's own
// container or one the form replaced that another holder gave the site again: the form goes no further with it.
TEST_F(FormSiteContainer, ASiteThatLeavesItsContainerAsTheFormAsksItIsNotFollowed) {
    const struct {
        const char* Step;
        bool Replaced;
    } cases[] = {{"CloseQuery", false}, {"CloseQuery", true}, {"Deactivate", false}, {"Deactivate", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + (c.Replaced ? ", a replaced container" : ""));
        if (!Form) Form = std::make_unique<TCountingForm>();
        TLog otherLog;
        auto* other = new TFakeSite(otherLog, u"other");
        const IPtr<IQxSite> otherRef = AsSite(other);
        other->Context = Context;
        Form->InitSite(SiteRef, u"");
        IPtr<IQxSiteContainer> old = Site->Container; // the second holder
        if (c.Replaced) {
            Form->InitSite(otherRef, u"");
            old->SetSite(SiteRef);
        }
        Form->Show();
        const String step = FromUtf8(c.Step);
        bool left = false;
        Site->OnStep = [&](const String& AStep) {
            if (AStep != step || left) return;
            left = true;
            const IPtr<IQxSiteContainer> container = Site->Container;
            container->SetSite(nullptr);
        };
        if (step == u"CloseQuery") EXPECT_TRUE(Form->CloseQuery());
        else Form->Hide();
        Site->OnStep = nullptr;
        EXPECT_TRUE(left);
        EXPECT_FALSE(Form->Container());
        EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
        old = nullptr;
        Form.reset();
        other->Container = nullptr;
    }
}

} // namespace

TEST_F(FormSiteContainer, FreezingADockedFormDisablesItsDockSiteUntilUnfrozen) {
    TForm host;
    auto* site = new TPanel(&host);
    site->SetParent(&host);
    site->SetDockSite(true);
    Form->InitSite(SiteRef, u"");
    Form->SetDragKind(dkDock);
    ASSERT_TRUE(Form->ManualDock(site));
    for (bool enabledBefore : {true, false}) {
        SCOPED_TRACE(enabledBefore);
        site->SetEnabled(enabledBefore);
        Container()->Freeze(u"", TNotifyEvent());
        EXPECT_FALSE(site->Enabled());
        EXPECT_THROW(Container()->Freeze(u"", TNotifyEvent()), QxError);
        EXPECT_FALSE(site->Enabled());
        Container()->UnFreeze();
        EXPECT_EQ(site->Enabled(), enabledBefore);
    }
    // Floating, the form has no site to freeze.
    Form->ManualDock(nullptr);
    site->SetEnabled(true);
    Container()->Freeze(u"", TNotifyEvent());
    EXPECT_TRUE(site->Enabled());
    Container()->UnFreeze();
    Container()->SetSite(nullptr);
}
