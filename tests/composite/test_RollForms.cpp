// Roll forms: sizes remembered per site class, minimum sizes, placement beside the caller, the compact
// panel in the popup, and the wait-window board taken over while shown.
#include "SiteDoubles.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "FreeingExit.h"
#include "composite/fRolForm.h"
#include "platform/vcl/SizeConstraints.h"
#include "runtime/iQRLGuids.h"

using namespace sitetest;

namespace {

class RollForms : public ::testing::Test {
protected:
    TLog Log;
    IPtr<IQxContext> Context = IPtr<IQxContext>(new TMemoryContext);
    TFakeSite* Site = new TFakeSite(Log);
    IPtr<IQxSite> SiteRef = AsSite(Site);
    TFakeRoll* Roll = new TFakeRoll;
    IPtr<IQxRoll> RollRef = IPtr<IQxRoll>(Roll);
    void SetUp() override { Site->Context = Context; }
    void TearDown() override {
        Site->Container = nullptr;
        Roll->RollSite = nullptr;
    }
    TMemoryCompanyCache* Memory() { return static_cast<TMemoryContext*>(Context.get())->Memory(); }
};

TEST_F(RollForms, MinimumSizesAfterCreation) {
    TRollForm large;
    TRollPopupForm popup;
    EXPECT_EQ(large.Constraints()->MinWidth(), 900);
    EXPECT_EQ(large.Constraints()->MinHeight(), 550);
    EXPECT_EQ(popup.Constraints()->MinWidth(), 400);
    EXPECT_EQ(popup.Constraints()->MinHeight(), 300);
    EXPECT_TRUE(dynamic_cast<IQCLRollPopupForm*>(&popup));
    EXPECT_FALSE(dynamic_cast<IQCLRollPopupForm*>(static_cast<TForm*>(&large)));
}

TEST_F(RollForms, FirstShowingUsesTheDefaultsAndTheStoredSizesComeBack) {
    {
        TRollForm large;
        large.SetRoll(RollRef);
        large.InitSite(SiteRef, u"");
        EXPECT_EQ(large.PlacedWidth(), 600);
        EXPECT_EQ(large.PlacedHeight(), 400);
        EXPECT_EQ(large.PlacedState(), 1);
        // The container keeps the roll of the form.
        EXPECT_EQ(Supports<IQxRollKeeper>(Site->Container)->GetRoll(), RollRef);
        // A resize while loading does not overwrite what was read.
        large.SetBounds(0, 0, 1000, 700);
        EXPECT_EQ(large.PlacedWidth(), 600);
        large.Show();
        // The constraints hold: at least 900 x 550.
        EXPECT_EQ(large.Width(), 900);
        large.SetBounds(large.Left(), large.Top(), 1000, 640);
        EXPECT_EQ(large.PlacedWidth(), 1000);
        large.Container()->SetSite(nullptr);
    }
    const String key = u"RollFormContainers\\" + QRLGuid::Pack(Site->ClassID);
    ASSERT_EQ(Memory()->Stored.count(key), 1u);
    EXPECT_EQ(Memory()->Stored[key]->ParamAsInteger(u"LargeWidth", 0), 1000);
    EXPECT_EQ(Memory()->Stored[key]->ParamAsInteger(u"LargeHeight", 0), 640);
    TRollForm again;
    again.InitSite(SiteRef, u"");
    EXPECT_EQ(again.PlacedWidth(), 1000);
    EXPECT_EQ(again.PlacedHeight(), 640);
    again.Container()->SetSite(nullptr);
}

// A form's OnShow may free it (a user's handler that closes what it opened): the showing goes no further into
// the form, whichever of the site forms it is.
TEST_F(RollForms, AnOnShowThatFreesTheFormIsLeftAlone) {
    const std::pair<const char*, std::function<TSiteContainerForm*()>> kinds[] = {
        {"site form", [] { return new TSiteContainerForm; }},
        {"roll form", [] { return new TRollForm; }},
        {"roll popup form", [] { return new TRollPopupForm; }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        TSiteContainerForm* form = make();
        TFreeingExit<TSiteContainerForm> freer(&form);
        form->InitSite(SiteRef, u"");
        form->OnShow = TNotifyEvent(&freer, &decltype(freer)::Exit);
        Log.clear();
        form->Show();
        EXPECT_EQ(form, nullptr);
        EXPECT_EQ(std::count(Log.begin(), Log.end(), String(u"site: OpenDone")), 0);
    }
}

// An OnShow that raises leaves the form shown all the same: from then on its sizes are its own and are
// remembered, as after any showing.
TEST_F(RollForms, AnOnShowThatRaisesStillEndsTheLoadingOfTheSizes) {
    struct TRaiser : TObject {
        void Show(TObject*) { throw Exception(u"Chyba pri zobrazení"); }
    } raiser;
    TRollForm large;
    large.InitSite(SiteRef, u"");
    large.OnShow = TNotifyEvent(&raiser, &TRaiser::Show);
    EXPECT_THROW(large.Show(), Exception);
    EXPECT_TRUE(large.Visible());
    large.SetBounds(large.Left(), large.Top(), 1000, 640);
    EXPECT_EQ(large.PlacedWidth(), 1000);
    EXPECT_EQ(large.PlacedHeight(), 640);
    large.Container()->SetSite(nullptr);
}

TEST_F(RollForms, ThePopupShowsOnlyTheCompactPanelInTheSitesSmallSizeBesideTheCaller) {
    TRollPopupForm popup;
    popup.InitSite(SiteRef, u"");
    EXPECT_EQ(popup.PlacedWidth(), 420);
    EXPECT_EQ(popup.PlacedHeight(), 320);
    popup.NormalizePosition(TRect(300, 200, 500, 221));
    popup.SetCaption(SiteRef->GetCaption());
    popup.Show();
    EXPECT_EQ(Site->Parts.Compact->Parent(), popup.pnPanel);
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
    EXPECT_EQ(popup.mnuMenu->Items()->Count(), 0);
    EXPECT_EQ(popup.Width(), 420);
    EXPECT_EQ(popup.Height(), 320);

    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "composite";
    std::filesystem::create_directories(dir);
    SaveControlPicture(&popup, FromUtf8((dir / "roll_popup_form.png").string()));
    auto picture = ControlPicture(&popup);
    ASSERT_TRUE(picture);
    // The site's compact panel fills the popup.
    EXPECT_EQ(picture->Canvas()->Pixel(100, 250), TColor(0x00F0E8D8));

    popup.SetBounds(popup.Left(), popup.Top(), 480, 360);
    popup.Container()->SetSite(nullptr);
    const String key = u"RollPopupContainers\\" + QRLGuid::Pack(Site->ClassID);
    ASSERT_EQ(Memory()->Stored.count(key), 1u);
    EXPECT_EQ(Memory()->Stored[key]->ParamAsInteger(u"SmallWidth", 0), 480);
    EXPECT_EQ(Memory()->Stored[key]->ParamAsInteger(u"SmallHeight", 0), 360);
    EXPECT_EQ(Memory()->Stored[key]->IndexOfName(u"LargeLeft"), -1);
}

TEST_F(RollForms, TheBoardIsTakenOverWhileShownAndGivenBackOnClose) {
    IPtr<IQxWaitWinBoard> before(QxNew<TQxDialogWaitWinBoard>(nullptr));
    SetWaitWinBoard(before);
    {
        TRollForm large;
        large.InitSite(SiteRef, u"");
        large.Show();
        Application()->ProcessMessages();
        EXPECT_EQ(GetWaitWinManager()->Board(), large.WaitWinBoard());
        large.Close();
        EXPECT_EQ(GetWaitWinManager()->Board(), before);
    }
    EXPECT_EQ(GetWaitWinManager()->Board(), before);
    SetWaitWinBoard(nullptr);
}

// The showing service's path: shown, closed, then released while the site is still linked (closing hands the
// site SetContainer nil and Close; this site does not let the container go then).
TEST_F(RollForms, AFormReleasedWithItsSiteLinkedStoresItsSizesAndClosesTheSiteOnce) {
    struct Case {
        bool Popup;
        const char16_t* Section;
        const char16_t* WidthName;
        Integer Width, Height;
    };
    for (const Case& c : {Case{false, u"RollFormContainers", u"LargeWidth", 1000, 640},
                          Case{true, u"RollPopupContainers", u"SmallWidth", 480, 360}}) {
        SCOPED_TRACE(c.Popup ? "popup" : "large");
        Memory()->Stored.clear();
        TRollForm* form = c.Popup ? new TRollPopupForm : new TRollForm;
        form->InitSite(SiteRef, u"");
        form->Show();
        form->SetBounds(form->Left(), form->Top(), c.Width, c.Height);
        Log.clear();
        form->Close();
        delete form;
        EXPECT_EQ(std::count(Log.begin(), Log.end(), String(u"site: Close")), 1);
        const String key = String(c.Section) + u"\\" + QRLGuid::Pack(Site->ClassID);
        ASSERT_EQ(Memory()->Stored.count(key), 1u);
        EXPECT_EQ(Memory()->Stored[key]->ParamAsInteger(c.WidthName, 0), c.Width);
        EXPECT_EQ(Memory()->Stored.count(u"SiteContainers\\" + QRLGuid::Pack(Site->ClassID)), 0u);
        // the next showing starts where this one ended
        std::unique_ptr<TRollForm> again(c.Popup ? new TRollPopupForm : new TRollForm);
        again->InitSite(SiteRef, u"");
        EXPECT_EQ(again->PlacedWidth(), c.Width);
        EXPECT_EQ(again->PlacedHeight(), c.Height);
        again->Container()->SetSite(nullptr);
    }
}

// The host's code run as a roll form reads its settings may delete the form while the site, refusing to close,
// still holds the container: the roll form's own link goes no further, and the site is let go as usual.
TEST_F(RollForms, AFormDeletedAsItsSettingsAreReadIsLeftAlone) {
    struct TDeletingForm : TRollForm {
        std::function<void()> OnRead;
        void ReadContainerProperties(TQxParameters* AParams) override {
            TRollForm::ReadContainerProperties(AParams);
            if (OnRead) OnRead();
        }
    };
    Site->MayClose = false;
    auto* form = new TDeletingForm;
    form->SetRoll(RollRef);
    form->OnRead = [form] { delete form; };
    form->InitSite(SiteRef, u"");
    ASSERT_TRUE(Site->Container);
    Site->Container->SetSite(nullptr);
    Site->Container = nullptr;
    EXPECT_EQ(Site->Parts.Toolbar->Parent(), Site->Parts.Form.get());
}

// Form A takes the board over, B takes it from A, A goes: when B closes it hands back A's board, which must
// no longer write the freed form's caption.
TEST_F(RollForms, TheBoardOfAFreedFormNoLongerWritesItsCaption) {
    IPtr<IQxWaitWinBoard> before(QxNew<TQxDialogWaitWinBoard>(nullptr));
    SetWaitWinBoard(before);
    auto* first = new TRollForm;
    first->Show();
    Application()->ProcessMessages();
    ASSERT_EQ(GetWaitWinManager()->Board(), first->WaitWinBoard());
    TRollForm second;
    second.SetCaption(u"Firmy");
    second.Show();
    Application()->ProcessMessages();
    ASSERT_EQ(GetWaitWinManager()->Board(), second.WaitWinBoard());
    delete first;
    StartWaitWin(u"Tlač", u"Strana 2", 0);
    EXPECT_EQ(second.Caption(), u"Firmy - Tlač - Strana 2");
    second.Close();
    EXPECT_EQ(second.Caption(), u"Firmy");
    StopWaitWin(0);
    SetWaitWinBoard(nullptr);
}

} // namespace

// A stored size that is no number (a class ID) refuses the reading of the stored sizes: the form keeps the sizes it had
// and is shown all the same.
TEST_F(RollForms, AStoredSizeThatIsNoNumberLeavesTheSizesAsTheyWere) {
    struct Case {
        bool Popup;
        const char16_t* Section;
        std::vector<const char16_t*> Names; // stored in this order, the last one no number
    };
    const Case cases[] = {
        {false, u"RollFormContainers", {u"LargeWidth", u"LargeHeight", u"LargeLeft", u"LargeTop", u"LargeState"}},
        {true, u"RollPopupContainers", {u"SmallWidth", u"SmallHeight"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Names.back()));
        auto params = std::make_unique<TQxParameters>();
        for (const char16_t* name : c.Names)
            if (name != c.Names.back()) params->GetOrCreateParam(dtInteger, name)->SetAsInteger(700);
            else params->GetOrCreateParam(dtGuid, name)->SetAsGuid(Site->ClassID);
        Memory()->Stored[String(c.Section) + u"\\" + QRLGuid::Pack(Site->ClassID)] = std::move(params);
        std::unique_ptr<TRollForm> form(c.Popup ? new TRollPopupForm : new TRollForm);
        const auto sizes = [&] {
            return std::vector<Integer>{form->PlacedWidth(), form->PlacedHeight(), form->PlacedLeft(), form->PlacedTop(),
                                        form->PlacedState()};
        };
        const std::vector<Integer> before = sizes();
        EXPECT_ANY_THROW(form->InitSite(SiteRef, u""));
        EXPECT_EQ(sizes(), before);
        form->Show();
        EXPECT_TRUE(form->Visible());
        if (form->Container()) form->Container()->SetSite(nullptr);
    }
}
