// Docking: sites taking and letting go of controls, floating forms, notifications, mouse drags, and the showing
// changes the controls hear.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Packs two coordinates as mouse messages carry them, y in the high word and x in the low one:
// (300, 100) gives 100 * 65536 + 300 = 6553900. Word() cuts each to 16 bits, so a negative x
// cannot spill into y.
LPARAM MAKELPARAM(Integer x, Integer y) { return LPARAM((Cardinal(Word(y)) << 16) | Word(x)); }

// Learns when a component is freed.
class TComponentWatch : public TComponent {
public:
    explicit TComponentWatch(TComponent* watched) { watched->FreeNotification(this); }
    bool Gone() const { return fGone; }

protected:
    void Notification(TComponent* c, TOperation op) override {
        // Which component is going is not checked. That is enough while a watch registers with one
        // component only; with a second one Gone() could not tell them apart.
        if (op == opRemove) fGone = true;
        TComponent::Notification(c, op);
    }

private:
    bool fGone = false;
};

// A dock site that logs what reaches it.
class TLoggingSite : public TPanel {
    QX_CLASS(TLoggingSite, TPanel)
public:
    using TPanel::TPanel;
    std::vector<std::string> Log;
    bool RefuseUndock = false;
    bool RefuseSite = false;
    // Each entry is written before TPanel handles the message, so "dock client" stands in the log
    // ahead of the "OnDockDrop client" that the base handling brings about. Calling the base first
    // would turn the expected order round.
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_DOCKCLIENT) {
            auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
            Log.push_back("dock " + ToUtf8(source->Control()->Name()));
        } else if (m.Msg == CM_UNDOCKCLIENT) {
            auto* client = reinterpret_cast<TControl*>(m.LParam);
            // WParam is zero when the client goes to no other site, which the log shows as " to
            // float".
            Log.push_back("undock " + ToUtf8(client->Name()) + (m.WParam ? "" : " to float"));
        } else if (m.Msg == CM_DOCKNOTIFICATION) {
            // The notification wraps a message that the client itself got: ClientMsg says which
            // one, and MsgWParam and MsgLParam are its parameters. For WM_SETTEXT the latter
            // points to the new text. Other wrapped messages leave no entry.
            const auto* rec = reinterpret_cast<const TDockNotifyRec*>(m.LParam);
            if (rec->ClientMsg == WM_SETTEXT)
                Log.push_back("text " + ToUtf8(String(reinterpret_cast<const Char*>(rec->MsgLParam))));
            else if (rec->ClientMsg == CM_VISIBLECHANGED)
                Log.push_back(rec->MsgWParam ? "visible" : "hidden");
        }
        TPanel::Dispatch(m);
    }
    // Logs before it answers, so a refused undock leaves its entry too.
    void UnDock(TObject*, TControl*, TWinControl*, bool& allow) {
        Log.push_back("OnUnDock");
        allow = !RefuseUndock;
    }
    void DockDropped(TObject*, TDragDockObject* source, Integer, Integer) {
        Log.push_back("OnDockDrop " + ToUtf8(source->Control()->Name()));
    }
    // Writes no log entry, so the logs compared after a mouse drag hold only the undock and dock
    // steps, however often the site was asked.
    void SiteInfo(TObject*, TControl*, TRect&, TPoint, bool& canDock) { canDock = !RefuseSite; }

protected:
    // Third step of letting a client go, after OnUnDock and CM_UNDOCKCLIENT. The name is read
    // before the base class drops the client.
    void DoRemoveDockClient(TControl* client) override {
        Log.push_back("removed " + ToUtf8(client->Name()));
        TPanel::DoRemoveDockClient(client);
    }
};

// A control that counts the showing changes it hears.
class TShowingCounter : public TCustomControl {
    QX_CLASS(TShowingCounter, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    // One entry for each CM_SHOWINGCHANGED, holding what Showing() said at that moment. Two equal
    // values in a row therefore mean that a change between them was not announced.
    std::vector<bool> Heard;
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_SHOWINGCHANGED) Heard.push_back(Showing());
        TCustomControl::Dispatch(m);
    }
};

// The form owns the sites and the client, so the raw pointers need no delete. A test may still
// delete one itself, as an owned component leaves its owner when it is freed.
struct Docking : ::testing::Test {
    std::unique_ptr<TForm> form = std::make_unique<TForm>();
    TLoggingSite* left = nullptr;
    TLoggingSite* right = nullptr;
    TPanel* client = nullptr;
    void SetUp() override {
        // Without a border the client area is the full 400 by 200, which the two sites split at x
        // = 200. The drag tests rely on this: form point (20, 20) lies in the left site and (300,
        // 100) in the right one.
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 400, 200);
        left = NewSite(u"left", 0);
        right = NewSite(u"right", 200);
        // The client has an owner but no parent yet; each test docks it first where it needs it
        // docked.
        client = new TPanel(form.get());
        client->SetName(u"client");
        client->SetBounds(10, 10, 80, 40);
        client->SetDragKind(dkDock);
        form->Show();
    }
    TLoggingSite* NewSite(const String& name, Integer x) {
        auto* s = new TLoggingSite(form.get());
        s->SetName(name);
        s->SetParent(form.get());
        s->SetBounds(x, 0, 200, 200);
        s->SetDockSite(true);
        // The site is its own handler object, so each site logs only its own events.
        s->OnUnDock = TUnDockEvent(s, &TLoggingSite::UnDock);
        s->OnDockDrop = TDockDropEvent(s, &TLoggingSite::DockDropped);
        s->OnGetSiteInfo = TGetSiteInfoEvent(s, &TLoggingSite::SiteInfo);
        return s;
    }
    using Log = std::vector<std::string>;
};

TEST_F(Docking, ManualDockMovesTheClientAndAsksTheOldSiteFirst) {
    ASSERT_TRUE(client->ManualDock(left));
    EXPECT_EQ(client->Parent(), left);
    EXPECT_EQ(client->HostDockSite(), left);
    ASSERT_EQ(left->DockClientCount(), 1);
    EXPECT_EQ(left->DockClients(0), client);
    EXPECT_EQ(left->Log, (Log{"dock client", "OnDockDrop client"}));
    EXPECT_FALSE(client->Floating());

    // Emptied so that the next comparison sees the move alone, without the entries of the first
    // dock.
    left->Log.clear();
    ASSERT_TRUE(client->ManualDock(right));
    EXPECT_EQ(left->Log, (Log{"OnUnDock", "undock client", "removed client"}));
    EXPECT_EQ(right->Log, (Log{"dock client", "OnDockDrop client"}));
    EXPECT_EQ(client->Parent(), right);
    EXPECT_EQ(left->DockClientCount(), 0);
    EXPECT_EQ(right->DockClientCount(), 1);

    // A site that refuses to let go keeps its client.
    right->RefuseUndock = true;
    // The refusal shows as a false result, not as an exception, and both links stay as they were:
    // host site and parent.
    EXPECT_FALSE(client->ManualDock(left));
    EXPECT_EQ(client->HostDockSite(), right);
    EXPECT_EQ(client->Parent(), right);
    // The client holds no dock clients, so index 0 is already out of range; the right site holds
    // one, so 1 is its first bad index.
    EXPECT_THROW(client->DockClients(0), EListError);
    EXPECT_THROW(right->DockClients(1), EListError);
}

TEST_F(Docking, AControlFloatsOnADockFormThatGoesWithItsLastClient) {
    client->SetCaption(u"Tools");
    client->ManualDock(left);
    left->Log.clear();
    ASSERT_TRUE(client->ManualFloat(Bounds(500, 300, 120, 60)));
    EXPECT_EQ(left->Log, (Log{"OnUnDock", "undock client to float", "removed client"}));
    auto* host = dynamic_cast<TCustomDockForm*>(client->HostDockSite());
    ASSERT_TRUE(host);
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(client->Parent(), host);
    EXPECT_TRUE(host->Visible());
    EXPECT_EQ(host->Caption(), u"Tools");
    // The floating rectangle places the client area of the dock form, not its outer frame, so the
    // origin and the width of 120 come back exactly as given.
    EXPECT_EQ(host->ClientOrigin(), TPoint(500, 300));
    EXPECT_EQ(host->ClientWidth(), 120);
    // The floating form follows its client's caption.
    client->SetCaption(u"Palette");
    EXPECT_EQ(host->Caption(), u"Palette");

    // Docked again: the dock form hides and is freed with the waiting messages.
    TComponentWatch watch(host);
    client->ManualDock(right);
    EXPECT_FALSE(host->Visible());
    // After this call host points to freed memory, so only the watch may be asked about it. Its
    // visibility had to be read before.
    ProcessWindowMessages();
    EXPECT_TRUE(watch.Gone());
    EXPECT_EQ(client->Parent(), right);

    // ManualDock to nowhere floats the client where it is, in its undock size.
    client->SetUndockWidth(150);
    // Read before the client floats, since the move gives it another parent.
    const TPoint at = client->ClientOrigin();
    ASSERT_TRUE(client->ManualDock(nullptr));
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(client->Width(), 150);
    EXPECT_EQ(client->HostDockSite()->ClientOrigin(), at);
    // Docking again leaves the second dock form waiting to be freed in the same way, so the
    // messages are run once more before the test ends.
    client->ManualDock(left);
    ProcessWindowMessages();
}

TEST_F(Docking, AFormFloatsOnItsOwnAndSitesHearTheirClientsCaptionAndVisibility) {
    auto* docked = new TForm(form.get());
    docked->SetName(u"docked");
    docked->SetDragKind(dkDock);
    docked->ManualDock(left);
    EXPECT_EQ(docked->Parent(), left);
    docked->Show();
    left->Log.clear();
    // The line break checks that the site gets the caption whole.
    docked->SetCaption(u"Orders\nof today");
    docked->Hide();
    docked->Show();
    EXPECT_EQ(left->Log, (Log{"text Orders\nof today", "hidden", "visible"}));

    ASSERT_TRUE(docked->ManualFloat(Bounds(40, 50, 300, 200)));
    // A form needs no dock form around it: it floats with neither a parent nor a host site, where
    // the panel in the test above had a dock form for both.
    EXPECT_EQ(docked->Parent(), nullptr);
    EXPECT_EQ(docked->HostDockSite(), nullptr);
    EXPECT_TRUE(docked->Floating());
    EXPECT_EQ(docked->BoundsRect(), Bounds(40, 50, 300, 200));
    EXPECT_EQ(left->DockClientCount(), 0);
}

TEST_F(Docking, DestroyingASiteOrAClientDropsTheLinks) {
    client->ManualDock(left);
    auto* other = new TPanel(form.get());
    other->SetName(u"other");
    other->SetDragKind(dkDock);
    other->ManualDock(right);
    // A client freed while docked has to leave the site's list, or DockClients(0) would return a
    // dangling pointer.
    delete client;
    EXPECT_EQ(left->DockClientCount(), 0);
    other->SetParent(form.get()); // out of the site's children, still its client
    delete right;
    // The link has to be cleared from the site's side here, as the parent no longer leads to it.
    // With a stale host, the ManualDock that follows would ask a freed site for permission.
    EXPECT_EQ(other->HostDockSite(), nullptr);
    EXPECT_TRUE(other->ManualDock(left));
}

TEST_F(Docking, ANonSiteRefusesAndAControlCannotDockIntoItself) {
    auto* plain = new TPanel(form.get());
    plain->SetParent(form.get());
    EXPECT_THROW(client->ManualDock(plain), EInvalidOperation);
    auto* site = new TLoggingSite(form.get());
    // The site lies inside the left one, so docking left there would make a control the child of
    // its own descendant. The exception comes before any link is set.
    site->SetParent(left);
    site->SetDockSite(true);
    left->SetDragKind(dkDock);
    EXPECT_THROW(left->ManualDock(site), EInvalidOperation);
    EXPECT_EQ(left->HostDockSite(), nullptr);
}

TEST_F(Docking, AMouseDragDocksWhereItIsDroppedFloatsElsewhereAndEscapeCancels) {
    client->ManualDock(left);
    left->Log.clear();
    // Plays one whole drag in screen coordinates. The messages go to the window that holds the
    // capture, and their points are passed as screen points without conversion.
    auto drag = [&](TPoint from, TPoint to, bool escape = false) {
        // BeginDrag is given no point, so the cursor must already stand where the drag starts; the
        // threshold counts from there.
        SetCursorPos(from.X, from.Y);
        client->BeginDrag(false);
        ASSERT_EQ(DockDragControl(), client);
        HWND capture = GetCapture();
        ASSERT_TRUE(capture);
        // Within the threshold nothing starts.
        SendMessage(capture, WM_MOUSEMOVE, 0, MAKELPARAM(from.X + 2, from.Y + 2));
        SendMessage(capture, WM_MOUSEMOVE, 0, MAKELPARAM(to.X, to.Y));
        if (escape) SendMessage(capture, WM_KEYDOWN, VK_ESCAPE, 0);
        else SendMessage(capture, WM_LBUTTONUP, 0, MAKELPARAM(to.X, to.Y));
        EXPECT_EQ(DockDragControl(), nullptr);
        EXPECT_EQ(GetCapture(), HWND(0));
    };
    const TPoint o = form->ClientOrigin();
    drag(o + TPoint(20, 20), o + TPoint(300, 100));
    EXPECT_EQ(client->HostDockSite(), right);
    // The client's top left corner lands on the drop point itself: (300, 100) on the form is (100,
    // 100) in the right site.
    EXPECT_EQ(client->ClientOrigin(), o + TPoint(300, 100));
    EXPECT_EQ(left->Log, (Log{"OnUnDock", "undock client", "removed client"}));

    // Escape comes while the pointer is already over the left site, which would accept the client;
    // it stays on the right one all the same.
    drag(o + TPoint(300, 100), o + TPoint(20, 20), true);
    EXPECT_EQ(client->HostDockSite(), right);

    // A site that refuses the client: dropped there, the client floats.
    left->RefuseSite = true;
    drag(o + TPoint(300, 100), o + TPoint(20, 20));
    EXPECT_TRUE(client->Floating());
    EXPECT_EQ(client->HostDockSite()->ClientOrigin(), o + TPoint(20, 20));
    client->ManualDock(right);
    ProcessWindowMessages();

    // A press without a move docks nothing; an ordinary drag kind starts no dock drag.
    SetCursorPos(o.X + 250, o.Y + 20);
    client->BeginDrag(false);
    SendMessage(GetCapture(), WM_LBUTTONUP, 0, MAKELPARAM(o.X + 250, o.Y + 20));
    EXPECT_EQ(client->HostDockSite(), right);
    client->SetDragKind(dkDrag);
    // Started as immediate, so a missing dock drag cannot be put down to a threshold not yet
    // passed.
    client->BeginDrag(true);
    EXPECT_EQ(DockDragControl(), nullptr);
}

// A user's docking handler that frees a component: the site the client leaves, the one it goes to, or the
// client itself. The move stops there; what is left still docks, and the mouse is let go.
struct TDockFreer {
    TComponent* Victim = nullptr;
    void Free() {
        // The pointer is cleared before the delete, so a handler called again, even from within
        // the destructor, deletes null and does nothing. Drags may ask the same site several
        // times.
        TComponent* v = Victim;
        Victim = nullptr;
        delete v;
    }
    // This handler and the ones below leave their bool arguments alone, so the answer stays as the
    // caller set it and only the freeing can end the move.
    void UnDock(TObject*, TControl*, TWinControl*, bool&) { Free(); }
    void Dropped(TObject*, TDragDockObject*, Integer, Integer) { Free(); }
    void Over(TObject*, TDragDockObject*, Integer, Integer, TDragState, bool&) { Free(); }
    void SiteInfo(TObject*, TControl*, TRect&, TPoint, bool&) { Free(); }
    void Started(TObject*, TDragDockObject*) { Free(); }
};

enum class TDockMove { Manual, Drag, Float };
// The values index the roles array in the test, so the order here and there must match.
enum class TDockRole { Left, Right, Client };

struct TFreeingDockCase {
    const char* Name;
    TDockMove Move;
    TDockRole HandlerOn;
    // Compared as text in the test; a name that matches none of the four site events hooks
    // OnStartDock.
    const char* Event;
    TDockRole Freed;
};

// The names also become test names with everything but letters, digits and spaces dropped, so they
// must still differ after that.
const TFreeingDockCase kFreeingDockCases[] = {
    {"the old site frees itself on undock", TDockMove::Manual, TDockRole::Left, "OnUnDock", TDockRole::Left},
    {"the old site frees the client on undock", TDockMove::Manual, TDockRole::Left, "OnUnDock", TDockRole::Client},
    {"the old site frees the new one on undock", TDockMove::Manual, TDockRole::Left, "OnUnDock", TDockRole::Right},
    {"the new site frees itself on the drop", TDockMove::Manual, TDockRole::Right, "OnDockDrop", TDockRole::Right},
    {"the client frees itself as its drag starts", TDockMove::Drag, TDockRole::Client, "OnStartDock", TDockRole::Client},
    {"a site frees itself asked for its site", TDockMove::Drag, TDockRole::Right, "OnGetSiteInfo", TDockRole::Right},
    {"a site frees itself asked about the drag", TDockMove::Drag, TDockRole::Right, "OnDockOver", TDockRole::Right},
    {"a site frees the client asked about the drag", TDockMove::Drag, TDockRole::Right, "OnDockOver", TDockRole::Client},
    {"the old site frees itself asked about the drag over it", TDockMove::Drag, TDockRole::Left, "OnDockOver", TDockRole::Left},
    {"the old site frees the new one on the dropped undock", TDockMove::Drag, TDockRole::Left, "OnUnDock", TDockRole::Right},
    {"the new site frees itself on the dragged drop", TDockMove::Drag, TDockRole::Right, "OnDockDrop", TDockRole::Right},
    {"the old site frees itself as the client floats", TDockMove::Float, TDockRole::Left, "OnUnDock", TDockRole::Left},
};

// googletest finds this by its name and prints the case's text in failures instead of its raw
// bytes.
void PrintTo(const TFreeingDockCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

struct DockingFreed : Docking, ::testing::WithParamInterface<TFreeingDockCase> {};

TEST_P(DockingFreed, AHandlerThatFreesASiteOrTheClientEndsTheMove) {
    const TPoint o = form->ClientOrigin();
    const TFreeingDockCase& k = GetParam();
    {
        ASSERT_TRUE(client->ManualDock(left));
        TDockFreer freer;
        TComponent* roles[] = {left, right, client};
        // For example, Freed = Client is 2 and picks the third entry, client.
        freer.Victim = roles[static_cast<int>(k.Freed)];
        TComponentWatch watch(freer.Victim);
        TControl* on = static_cast<TControl*>(roles[static_cast<int>(k.HandlerOn)]);
        auto* site = dynamic_cast<TWinControl*>(on);
        const std::string event = k.Event;
        // Replaces the logging handler the fixture set on that site; the site's other handlers
        // stay.
        if (event == "OnUnDock") site->OnUnDock = TUnDockEvent(&freer, &TDockFreer::UnDock);
        else if (event == "OnDockDrop") site->OnDockDrop = TDockDropEvent(&freer, &TDockFreer::Dropped);
        else if (event == "OnDockOver") site->OnDockOver = TDockOverEvent(&freer, &TDockFreer::Over);
        else if (event == "OnGetSiteInfo") site->OnGetSiteInfo = TGetSiteInfoEvent(&freer, &TDockFreer::SiteInfo);
        else on->OnStartDock = TStartDockEvent(&freer, &TDockFreer::Started);
        // Taken while all three still exist. A delete in the handler leaves left, right and client
        // dangling, so these tell afterwards which of them may still be touched.
        const TSurvival leftAlive(left), rightAlive(right), clientAlive(client);
        switch (k.Move) {
        case TDockMove::Manual: client->ManualDock(right); break;
        case TDockMove::Float: client->ManualDock(nullptr); break;
        case TDockMove::Drag: {
            SetCursorPos(o.X + 50, o.Y + 30);
            client->BeginDrag(false);
            // over the left site, then over the right one, and let go there
            for (const TPoint& at : {o + TPoint(60, 60), o + TPoint(300, 100)})
                if (HWND capture = GetCapture()) SendMessage(capture, WM_MOUSEMOVE, 0, MAKELPARAM(at.X, at.Y));
            // The capture is asked for again before each message, as a handler may have ended the
            // drag during the last one; then there is no window to send to.
            if (HWND capture = GetCapture())
                SendMessage(capture, WM_LBUTTONUP, 0, MAKELPARAM(o.X + 300, o.Y + 100));
            break;
        }
        }
        // Also proves that the handler ran at all; without this a case whose event never fired
        // would pass.
        EXPECT_TRUE(watch.Gone());
        EXPECT_EQ(DockDragControl(), nullptr);
        EXPECT_EQ(GetCapture(), HWND(0));
        // what is left is docked where it stands, and takes a new client
        if (clientAlive && !client->Floating()) EXPECT_EQ(client->HostDockSite(), client->Parent());
        // A freed site becomes null in the list and is skipped, so its dangling pointer is never
        // followed.
        for (TLoggingSite* s : {leftAlive ? left : nullptr, rightAlive ? right : nullptr}) {
            if (!s) continue;
            for (Integer i = 0; i < s->DockClientCount(); ++i) EXPECT_EQ(s->DockClients(i)->Parent(), s);
            auto* fresh = new TPanel(form.get());
            fresh->SetDragKind(dkDock);
            EXPECT_TRUE(fresh->ManualDock(s));
            EXPECT_EQ(fresh->HostDockSite(), s);
        }
        ProcessWindowMessages();
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, DockingFreed, ::testing::ValuesIn(kFreeingDockCases),
                         [](const ::testing::TestParamInfo<TFreeingDockCase>& AInfo) {
                             // googletest takes only letters, digits and underscores here. Spaces
                             // become underscores unless they end the text, so "the client frees
                             // itself as its drag starts" gives
                             // the_client_frees_itself_as_its_drag_starts.
                             std::string name;
                             for (const char* c = AInfo.param.Name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                                 else if (*c == ' ' && c[1]) name += '_';
                             return name;
                         });

TEST(ShowingChanged, ControlsHearWhenTheyStartAndStopShowing) {
    TForm form;
    form.SetBounds(0, 0, 200, 100);
    auto* early = new TShowingCounter(&form);
    early->SetParent(&form);
    form.Show();
    // One entry only: setting the parent on a form that does not show yet was not announced.
    EXPECT_EQ(early->Heard, (std::vector<bool>{true}));
    // Added to a form whose window exists and shows.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* late = new TShowingCounter(&form);
    late->SetParent(panel);
    EXPECT_EQ(late->Heard, (std::vector<bool>{true}));
    // The panel is what hides, yet its child hears it, because Showing() depends on the parents as
    // well.
    panel->Hide();
    panel->Show();
    EXPECT_EQ(late->Heard, (std::vector<bool>{true, false, true}));
    late->SetParent(nullptr);
    // Losing the parent adds no entry, which is why the next one makes two true values in a row.
    EXPECT_EQ(late->Heard, (std::vector<bool>{true, false, true}));
    late->SetParent(panel);
    EXPECT_EQ(late->Heard, (std::vector<bool>{true, false, true, true}));
    form.Hide();
    // The panel's hiding and showing did not reach this control, which sits on the form directly.
    EXPECT_EQ(early->Heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(late->Heard.back(), false);
}

}  // namespace
