// Showing a roll: modal popup and large forms, passes until the site decides, docking with a later answer.
#include "SiteDoubles.h"

#include "../FreeingAtFiring.h"
#include "composite/fSiteCnt.h"
#include "controls/iShowWindowsACe.h"
#include "platform/vcl/SizeConstraints.h"

#include "composite/fRolForm.h"
#include "composite/uShowRoll.h"
#include "composite/uSiteRequests.h"
#include "platform/rtl/Survival.h"
#include "runtime/iQRLGuids.h"

using namespace sitetest;

namespace {

// Shows the form without a modal loop: the test acts on it, then it closes as the user would close it.
class TTestShowRoll : public TQxShowRoll {
public:
    // The hooks are static because the service factory creates the TTestShowRoll itself, so a test
    // has no instance to set them on. They outlive a test unless TearDown resets them.
    static inline std::function<void(TRollForm*)> OnShown;
    // SetUp points this at the fixture's vector. ShowModal writes through it without a null check,
    // unlike Parents, so it must be set before any form is shown.
    static inline std::vector<String>* Forms = nullptr;
    // the parent each showing was given
    static inline std::vector<TCustomForm*>* Parents = nullptr;

protected:
    // The kind of form and its parent are recorded before the hook runs, so a showing counts even
    // if the hook frees the form. The result is 2 on every path: whether ShowRoll returns true
    // depends on the answer given to the request, not on this value.
    Integer ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) override {
        // The cast is unchecked, so every form that reaches this override must be a TRollForm.
        auto* form = static_cast<TRollForm*>(AForm);
        Forms->push_back(dynamic_cast<TRollPopupForm*>(form) ? u"popup" : u"large");
        if (Parents) Parents->push_back(AParentForm);
        form->Show();
        // OnShown may delete the form, so the close below asks this watcher first instead of
        // trusting the raw pointer.
        const TSurvival alive(form);
        if (OnShown) OnShown(form);
        if (alive) form->Close();
        return 2;
    }
};

class TProvider : public TInterfacedObject, public IQxSiteContainerProvider {
    QX_CLASS(TProvider, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSiteContainerProvider)
public:
    explicit TProvider(TLog& ALog) : Log(ALog) {}
    TLog& Log;
    TSiteContainerForm Workspace;
    // Affects PushSite only. The call is logged before the throw, so a failed docking still leaves
    // its trace.
    bool Fail = false;
    void PushSite(const IPtr<IQxSite>& ASite) override {
        Log.push_back(u"workspace: PushSite");
        if (Fail) throw Exception(u"workspace full");
        Workspace.InitSite(ASite, u"");
    }
    void PinSite(const IPtr<IQxSite>& ASite) override {
        Log.push_back(u"workspace: PinSite");
        Workspace.InitSite(ASite, u"");
    }
};

// The ID is drawn once per object, so a test can use it to count, proceed or cancel exactly the
// requests queued for this identity.
class TIdentity : public TInterfacedObject, public IQxSiteIdentity {
    QX_CLASS(TIdentity, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSiteIdentity)
public:
    TGUID ID = QRLGuid::CreateNew();
    TGUID GetSiteID() override { return ID; }
};

// One object plays the context, the object factory and the roll supplier, so a test steers all
// three by setting fields.
class TShowRollContext : public TMemoryContext, public IQxContextObjectFactory, public IQxRollSupplier {
    QX_CLASS(TShowRollContext, TMemoryContext)
    QX_INTERFACES(TMemoryContext, IQxContextObjectFactory, IQxRollSupplier)
public:
    std::vector<IPtr<IQxSite>> NewSites;
    IPtr<IQxRoll> Roll;
    IPtr<IInterface> Identity, Provider;
    // Sites are handed out in queue order, each one once. An empty queue gives null, which lets a
    // test prove that a parked site was reused or provoke the refusal of a null object.
    IPtr<IQxContextualObject> CreateContextualObject(const TGUID&) override {
        if (NewSites.empty()) return nullptr;
        IPtr<IQxSite> site = NewSites.front();
        NewSites.erase(NewSites.begin());
        return Supports<IQxContextualObject>(site);
    }
    // Only two class IDs are known and any other gives null. Identity and Provider are null as
    // well until a test sets them, so by default there is no workspace to dock in.
    void CreateObject(IPtr<IInterface>& AObject, const TGUID& AClassID) override {
        AObject = AClassID == CLSID_QxSiteIdentity ? Identity
                  : AClassID == CLSID_QxWorkspaceSiteContainerProvider ? Provider
                                                                       : nullptr;
    }
    // The GUID and the number are ignored: whatever roll is asked for, the fixture's roll comes
    // back.
    void GetRoll(IPtr<IQxRoll>& ARoll, const TGUID&, Integer) override { ARoll = Roll; }
};

// A receiver of the later answer.
class TReceiver : public TControl {
public:
    Integer Got = 0;
    // Only the answer message is counted and swallowed. Everything else must go on to TControl, or
    // the control would stop handling its ordinary messages.
    void Dispatch(TMessage& message) override {
        if (message.Msg == QM_SITEREQUEST) ++Got;
        else TControl::Dispatch(message);
    }
};

class ShowRollTest : public ::testing::Test {
protected:
    TLog Log;
    std::vector<String> Forms;
    // The raw pointers here give access to the doubles' fields, while the interface reference
    // declared after each one holds the object. The order matters, as members are initialised from
    // top to bottom and the reference is built from the pointer.
    TShowRollContext* Ctx = new TShowRollContext;
    IPtr<IQxContext> Context = IPtr<IQxContext>(static_cast<IQxContext*>(Ctx));
    TFakeSite* Site = new TFakeSite(Log);
    IPtr<IQxSite> SiteRef = AsSite(Site);
    TFakeRoll* Roll = new TFakeRoll;
    IPtr<IQxRoll> RollRef = IPtr<IQxRoll>(Roll);
    TQxParameters Params;
    // Filled by the site's OnRequest hook, so it is valid only once a showing has handed the site
    // its request. That is why the tests answer from inside OnShown.
    IQxValidateRequest* Request = nullptr;

    void SetUp() override {
        Site->Context = Context;
        Ctx->NewSites.push_back(SiteRef);
        Ctx->Roll = RollRef;
        Site->OnRequest = [this](IQxValidateRequest* ARequest) { Request = ARequest; };
        TTestShowRoll::Forms = &Forms;
        // The service is swapped for a factory that makes the test class, so ShowRoll ends up in
        // the ShowModal above. RestoreAll in TearDown undoes it.
        ShowRollServices().Exchange(u"ShowRoll", [] {
            return IPtr<IInterface>(static_cast<IQxShowRoll*>(QxNew<TTestShowRoll>()));
        });
    }
    void TearDown() override {
        ShowRollServices().RestoreAll();
        TTestShowRoll::OnShown = nullptr;
        TTestShowRoll::Parents = nullptr;
        Site->OnStep = nullptr;
        Site->OnConstraints = nullptr;
        // Messages still waiting are handled while the fixture holds the site and the roll. The
        // links are cut afterwards, so that counted references pointing at one another do not keep
        // the objects alive.
        Application()->ProcessMessages();
        Site->Container = nullptr;
        Roll->RollSite = nullptr;
        Ctx->Provider = nullptr;
    }
    // The ID and the result are written before the request is marked answered, so whatever reacts
    // to the mark finds both in place. Request must not be null.
    void Answer(const String& AID) {
        Request->GetParams()->GetOrCreateParam(dtString, u"_ID")->SetAsString(AID);
        Request->SetResult(true);
        Request->SetAnswered();
    }
};

TEST_F(ShowRollTest, APopupAnswerComesBackInTheParametersAndTheSiteIsParkedInTheRoll) {
    // The rectangle is 200 wide (300 to 500) and 21 high (200 to 221). It travels as the raw bytes
    // of a TRect.
    TRect rect(300, 200, 500, 221);
    Params.GetOrCreateParam(dtBytes, u"_Rect")->SetData(&rect, sizeof(rect));
    TTestShowRoll::OnShown = [&](TRollForm* AForm) {
        EXPECT_EQ(AForm->Caption(), u"Zoznam firiem");
        // While the popup is up, the site's compact part has to sit on the form's own panel.
        EXPECT_EQ(Site->Parts.Compact->Parent(), AForm->pnPanel);
        Answer(u"0000000042");
    };
    EXPECT_TRUE(ShowRollByGUID(Context, nullptr, Roll->SiteClass, &Params, 5, u"cmdFind"));
    EXPECT_EQ(Forms, (std::vector<String>{u"popup"}));
    EXPECT_EQ(Params.ParamAsString(u"_ID", u""), u"0000000042");
    EXPECT_EQ(Params.ParamAsInteger(u"_RollMask", 0), 5);
    EXPECT_EQ(Params.IndexOfName(u"_ExtendSiteCommand") >= 0, true);
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: ApplySiteCommand cmdFind") != Log.end());
    // Closing the form parked the site in the caching roll for the next showing.
    EXPECT_EQ(Roll->RollSite, SiteRef);

    // The next showing takes the parked site out of the roll.
    Forms.clear();
    // SetUp queued a single site and the first showing used it up. This showing can therefore work
    // only with the site parked in the roll.
    TQxParameters again;
    TTestShowRoll::OnShown = [&](TRollForm*) { Request->SetCanceled(); };
    // A cancelled request gives false, but the site is parked again all the same.
    EXPECT_FALSE(ShowRoll(Context, nullptr, RollRef, &again, u""));
    EXPECT_EQ(Forms, (std::vector<String>{u"popup"}));
    EXPECT_EQ(Roll->RollSite, SiteRef);
}

TEST_F(ShowRollTest, ASiteSwitchedToDetailedInThePopupGetsTheLargeFormWithTheExtendedCommand) {
    Integer pass = 0;
    // The first pass neither answers nor cancels, so ShowRoll shows the site again. Detailed is
    // now set, which turns the second form into a large one, and the command for it is read from
    // the request's parameters.
    TTestShowRoll::OnShown = [&](TRollForm*) {
        if (++pass == 1) {
            Site->Detailed = true;
            Request->GetParams()->GetOrCreateParam(dtString, u"_ExtendSiteCommand")->SetAsString(u"cmdDetail");
        } else {
            Answer(u"0000000007");
        }
    };
    EXPECT_TRUE(ShowRoll(Context, nullptr, RollRef, &Params, u"cmdFirst"));
    EXPECT_EQ(Forms, (std::vector<String>{u"popup", u"large"}));
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: ApplySiteCommand cmdDetail") != Log.end());
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: DisableCommand") != Log.end());
}

TEST_F(ShowRollTest, WithoutAReceiverTheDetailedViewIsModalEvenWithAWorkspace) {
    // Workspace and identity are both present. Only the _AsyncRequestObject parameter is left out,
    // so its absence alone keeps the showing modal.
    Ctx->Provider = IPtr<IInterface>(static_cast<IQxSiteContainerProvider*>(new TProvider(Log)));
    Ctx->Identity = IPtr<IInterface>(static_cast<IQxSiteIdentity*>(new TIdentity));
    Params.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    TTestShowRoll::OnShown = [&](TRollForm*) { Answer(u"0000000003"); };
    EXPECT_TRUE(ShowRoll(Context, nullptr, RollRef, &Params, u""));
    EXPECT_EQ(Forms, (std::vector<String>{u"large"}));
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: SetDetailed") != Log.end());
}

TEST_F(ShowRollTest, ADockedSiteAnswersLaterThroughTheMessenger) {
    auto* provider = new TProvider(Log);
    Ctx->Provider = IPtr<IInterface>(static_cast<IQxSiteContainerProvider*>(provider));
    auto* identity = new TIdentity;
    Ctx->Identity = IPtr<IInterface>(static_cast<IQxSiteIdentity*>(identity));
    TReceiver receiver;
    Params.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    // This flag selects PinSite. The second docking below leaves it out and goes through PushSite.
    Params.GetOrCreateParam(dtBoolean, u"_InOtherSlot")->SetAsBoolean(true);
    Params.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(&receiver);
    // False here means that there is no answer yet. The _AsyncRequest parameter tells the caller
    // that one will come later.
    EXPECT_FALSE(ShowRoll(Context, nullptr, RollRef, &Params, u"cmdDock"));
    EXPECT_TRUE(Forms.empty());
    EXPECT_TRUE(Params.ParamAsBoolean(u"_AsyncRequest", false));
    EXPECT_TRUE(Site->AsyncMode);
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"workspace: PinSite") != Log.end());
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: ApplySiteCommand cmdDock") != Log.end());
    // The container remembers the roll it was opened from.
    EXPECT_EQ(Supports<IQxRollKeeper>(Site->Container)->GetRoll(), RollRef);
    EXPECT_EQ(SiteRequestMessenger()->Count(identity->ID), 1);
    // Proceed delivers the message to the receiver and takes the request off the queue, so the
    // count falls from 1 to 0.
    SiteRequestMessenger()->Proceed(identity->ID);
    EXPECT_EQ(receiver.Got, 1);
    EXPECT_EQ(SiteRequestMessenger()->Count(identity->ID), 0);

    // A parked site in asynchronous mode is not used for the detailed view: a new site is made.
    provider->Workspace.Container()->SetSite(nullptr);
    // Site is still in asynchronous mode from the first docking, which makes it the parked site
    // that must be passed over.
    Roll->RollSite = SiteRef;
    TFakeSite* fresh = new TFakeSite(Log, u"fresh");
    IPtr<IQxSite> freshRef = AsSite(fresh);
    fresh->Context = Context;
    Ctx->NewSites.push_back(freshRef);
    TQxParameters next;
    next.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    next.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(&receiver);
    EXPECT_FALSE(ShowRoll(Context, nullptr, RollRef, &next, u""));
    EXPECT_TRUE(fresh->AsyncMode);
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"workspace: PushSite") != Log.end());
    // The messenger outlives this test but receiver is a local, so nothing may stay queued for it.
    SiteRequestMessenger()->Cancel(identity->ID);
    provider->Workspace.Container()->SetSite(nullptr);
    // TearDown clears only Site's container, so the second site is let go here.
    fresh->Container = nullptr;
}

TEST_F(ShowRollTest, ADockingThatFailsClosesTheSiteAndPropagates) {
    auto* provider = new TProvider(Log);
    // Without _InOtherSlot the docking goes through PushSite, the one call that Fail affects.
    provider->Fail = true;
    Ctx->Provider = IPtr<IInterface>(static_cast<IQxSiteContainerProvider*>(provider));
    auto* identity = new TIdentity;
    Ctx->Identity = IPtr<IInterface>(static_cast<IQxSiteIdentity*>(identity));
    TReceiver receiver;
    Params.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    Params.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(&receiver);
    EXPECT_THROW(ShowRoll(Context, nullptr, RollRef, &Params, u""), Exception);
    EXPECT_TRUE(Forms.empty());
    // The default is true, so this passes only if the parameter exists and was set to false. A
    // parameter that was never written would fail the check.
    EXPECT_FALSE(Params.ParamAsBoolean(u"_AsyncRequest", true));
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: Close") != Log.end());
    // the request queued before the failure stays queued
    EXPECT_EQ(SiteRequestMessenger()->Count(identity->ID), 1);
    SiteRequestMessenger()->Cancel(identity->ID);
}

TEST_F(ShowRollTest, ACreatedObjectThatIsNoSiteIsRefusedBeforeAnyForm) {
    // With the queue empty the factory returns null, and that null is refused with EInvalidCast
    // before a form is shown.
    Ctx->NewSites.clear();
    EXPECT_THROW(ShowRoll(Context, nullptr, RollRef, &Params, u""), EInvalidCast);
    EXPECT_TRUE(Forms.empty());
}

// A parked site that refuses the request stays parked: the refusal reaches the caller and changes nothing.
TEST_F(ShowRollTest, AParkedSiteThatRefusesTheRequestStaysParked) {
    Roll->RollSite = SiteRef;
    // No new site can be made, so the request can reach only the parked one.
    Ctx->NewSites.clear();
    Site->OnRequest = [](IQxValidateRequest*) { throw Exception(u"not now"); };
    EXPECT_THROW(ShowRoll(Context, nullptr, RollRef, &Params, u""), Exception);
    EXPECT_TRUE(Forms.empty());
    EXPECT_EQ(Roll->RollSite, SiteRef);
    EXPECT_TRUE(std::find(Log.begin(), Log.end(), u"site: Close") == Log.end());
}

// Something the form's loop runs (a timer, another window) frees the form before the answer comes: the answer
// given still counts, and the freed form is not released again.
TEST_F(ShowRollTest, AFormFreedWhileItIsShownEndsItsShowing) {
    // The answer is given first and the form deleted after it. The watcher in ShowModal then skips
    // the close.
    TTestShowRoll::OnShown = [&](TRollForm* AForm) {
        Answer(u"0000000011");
        delete AForm;
    };
    EXPECT_TRUE(ShowRoll(Context, nullptr, RollRef, &Params, u""));
    EXPECT_EQ(Forms, (std::vector<String>{u"popup"}));
    EXPECT_EQ(Params.ParamAsString(u"_ID", u""), u"0000000011");
}

// The host's code, asked for the form's limits, puts a handler on the form that frees it while the limits are set
// (at each of their changes in turn), or frees it there and then: the pass ends without touching the form, and the
// next pass shows a new form that takes the answer.
TEST_F(ShowRollTest, AFormFreedWhileItsLimitsAreSetEndsItsPass) {
    // Round 0 deletes the form inside the constraints callback. Rounds 1 to 4 delete it at the
    // first to fourth firing of the resize handler, one for each of the four limits.
    for (Integer firing = 0; firing <= 4; ++firing) {
        SCOPED_TRACE(firing == 0 ? "freed by the host while it is asked" : "freed at the limits' change " +
                                                                                std::to_string(firing));
        Forms.clear();
        TQxParameters params;
        Integer pass = 0;
        TRollForm* victim = nullptr;
        // The freer works through the address of victim, so victim has to be declared first. A
        // null victim at the end proves that the form was really freed.
        TFreeingAtFiring<TRollForm> freer(&victim, firing);
        Site->OnConstraints = [&](Integer& AMinWidth, Integer& AMinHeight, Integer& AMaxWidth, Integer& AMaxHeight) {
            AMinWidth = 200, AMinHeight = 150, AMaxWidth = 900, AMaxHeight = 700;
            // The second pass gets the same limits but no handler, so its form survives to take
            // the answer.
            if (++pass > 1) return;
            // ShowModal has not been reached at this point, so the form is found through the
            // site's container.
            auto* container = dynamic_cast<TQxFormSiteContainer*>(Site->Container.get());
            ASSERT_TRUE(container && container->Form());
            victim = static_cast<TRollForm*>(container->Form());
            // The pointer is cleared before the destructor runs, so nothing called from there
            // finds a half-destroyed form in victim.
            if (firing == 0) delete std::exchange(victim, nullptr);
            else victim->OnConstrainedResize = freer.Handler<TConstrainedResizeEvent>();
        };
        TTestShowRoll::OnShown = [&](TRollForm* AForm) {
            EXPECT_EQ(AForm->Constraints()->MaxHeight(), 700);
            Answer(u"0000000021");
        };
        EXPECT_TRUE(ShowRoll(Context, nullptr, RollRef, &params, u""));
        EXPECT_EQ(victim, nullptr) << "the handler fired " << freer.Fired << " times";
        EXPECT_EQ(pass, 2);
        // There were two passes but only one showing: the first pass ended before ShowModal.
        EXPECT_EQ(Forms, (std::vector<String>{u"popup"}));
        EXPECT_EQ(params.ParamAsString(u"_ID", u""), u"0000000021");
        // The first round uses the queued site and the later ones depend on its being parked
        // again, so the old container and any waiting messages are cleared between rounds.
        Site->Container = nullptr;
        Application()->ProcessMessages();
    }
}

// The parent given goes during a pass (its own close while the form shows) or between two passes (the host's code
// run as the next pass starts): the next pass shows with no parent. A sentinel stays the parent of every pass.
TEST_F(ShowRollTest, APassAfterTheParentWentShowsWithNoParent) {
    std::vector<TCustomForm*> parents;
    TTestShowRoll::Parents = &parents;
    for (const char* way : {"while the form shows", "between two passes", "a sentinel"}) {
        SCOPED_TRACE(way);
        const bool sentinel = std::string(way) == "a sentinel";
        parents.clear();
        // The sentinel is a marker passed in place of a parent, so no form is created for that
        // round.
        TForm* parent = sentinel ? nullptr : new TForm(nullptr);
        Integer pass = 0;
        Site->OnStep = [&](const String& AStep) {
            // The counter goes up at each VerifyFormExists in all three rounds, because the test
            // of the round's name comes last in the condition. Moved to the front, it would stop
            // the counting for the other two rounds.
            if (AStep == u"VerifyFormExists" && ++pass == 2 && std::string(way) == "between two passes")
                delete std::exchange(parent, nullptr);
        };
        // Leaving the first pass unanswered is what brings on the second one.
        TTestShowRoll::OnShown = [&](TRollForm*) {
            if (pass == 1) {
                if (std::string(way) == "while the form shows") delete std::exchange(parent, nullptr);
            } else {
                Answer(u"0000000005");
            }
        };
        TCustomForm* given = sentinel ? WithoutPopupParentForm : parent;
        TQxParameters params;
        EXPECT_TRUE(ShowRoll(Context, given, RollRef, &params, u""));
        // By now given may hold the address of a deleted form, so it is only compared and never
        // followed.
        EXPECT_EQ(parents, (std::vector<TCustomForm*>{given, sentinel ? given : nullptr}));
        delete parent;
        // The hook captures locals of this round, so it must come off before they go.
        Site->OnStep = nullptr;
        Site->Container = nullptr;
        Application()->ProcessMessages();
    }
}

} // namespace
