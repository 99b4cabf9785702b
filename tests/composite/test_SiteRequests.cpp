// Whisperer items, site requests and the messenger that delivers waiting requests to their receivers.
#include <gtest/gtest.h>

#include "composite/iRoll.h"
#include "composite/uSiteRequests.h"
#include "persist/uParams.h"
#include "platform/vcl/Controls.h"
#include "runtime/iQRLGuids.h"

namespace {

// Checks the whisperer's item list and its cursor, then the status and parameters of a validate
// request, then the messenger's queues, which are kept per site. The messenger tests share one
// fixture, and their receivers append names to its Log, so deliveries are compared as an ordered
// list. Add queues a request for a receiver under a site, Proceed delivers that site's queue, and
// Cancel empties it after telling receivers that no answer will come. The Result a receiver leaves
// in the message decides whether its request stays queued.
TEST(WhispererItems, ItemsHaveTheirOwnIdentificationAndTheCursorVisitsEachOnce) {
    IPtr<IQxWhispererItem> a(QxNew<TQxWhispererItemAutoComplete>(u"0000000001", u"Alfa", u"H"));
    IPtr<IQxWhispererItem> b(QxNew<TQxWhispererItemAutoComplete>(u"0000000001", u"Beta", u"H"));
    EXPECT_NE(a->GetIdentification(), b->GetIdentification());
    EXPECT_EQ(a->GetIdentification().size(), 26u);
    EXPECT_EQ(a->GetClassIdentification(), u"TQxWhispererItemAutoComplete");
    EXPECT_FALSE(a->GetHasSecondaryRow());

    IPtr<IQxWhispererItem> error = TQxWhispererItemAutoComplete::CreateError(u"Chyba", u"H");
    EXPECT_EQ(error->GetID(), u"0000000000");
    EXPECT_TRUE(error->GetIsError());
    EXPECT_EQ(error->GetCaption(), u"Chyba");

    IPtr<IQxWhispererItems> items(QxNew<TQxWhispererItems>());
    // First on an empty list lands straight on Eof, and both lookups give an empty pointer instead
    // of throwing.
    items->First();
    EXPECT_TRUE(items->Eof());
    EXPECT_FALSE(items->GetItem());
    EXPECT_FALSE(items->FindItem(a->GetIdentification()));

    items->Add(a);
    items->First();
    EXPECT_FALSE(items->Eof());
    EXPECT_EQ(items->GetItem()->GetCaption(), u"Alfa");
    // Next reports whether it reached another item: with one item it returns false and leaves the
    // cursor at Eof.
    EXPECT_FALSE(items->Next());
    EXPECT_TRUE(items->Eof());

    // These are added while the cursor stands at the end, so the loop below has to start again
    // with First.
    items->Add(b);
    items->Add(error);
    std::vector<String> seen;
    for (items->First(); !items->Eof(); items->Next()) seen.push_back(items->GetItem()->GetCaption());
    EXPECT_EQ(seen, (std::vector<String>{u"Alfa", u"Beta", u"Chyba"}));
    EXPECT_EQ(items->FindItem(b->GetIdentification()), b);
    EXPECT_FALSE(items->FindItem(u"nothing"));
    EXPECT_TRUE(Supports<IQxWhispererActuallySearched>(items));
}

TEST(SiteRequests, StatusParamsAndResult) {
    IPtr<IQxValidateRequest> request(QxNew<TQxValidateRequest>());
    EXPECT_EQ(request->GetStatus(), srsWaiting);
    EXPECT_FALSE(request->GetResult());
    // Cancelling is final: an answer that comes later leaves srsCanceled in place. The second
    // request below shows that the opposite order does change the status, from answered to
    // canceled.
    request->SetCanceled();
    request->SetAnswered();
    EXPECT_EQ(request->GetStatus(), srsCanceled);

    IPtr<IQxValidateRequest> answered(QxNew<TQxValidateRequest>());
    answered->SetAnswered();
    EXPECT_EQ(answered->GetStatus(), srsAnswered);
    answered->SetCanceled();
    EXPECT_EQ(answered->GetStatus(), srsCanceled);

    TQxParameters given;
    given.GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000042");
    request->SetParams(&given);
    // The request holds a parameters object other than the caller's, yet the value set in given
    // can be read from it.
    EXPECT_NE(request->GetParams(), &given);
    EXPECT_EQ(request->GetParams()->ParamAsString(u"_ID", u""), u"0000000042");
}

// A receiver that records the requests it gets and answers with the Result it is told.
class TSiteRequestsReceiver : public TControl {
public:
    // ALog is borrowed, so the vector must outlive the receiver.
    explicit TSiteRequestsReceiver(std::vector<String>* ALog, String AName) : fLog(ALog), fName(std::move(AName)) {}
    // Handles only QM_SITEREQUEST and passes other messages to TControl. The cast relies on that
    // message always being sent as a TQxSiteRequestMessage. The name is logged before OnMessage
    // runs, so a handler that throws still leaves its entry, but Result is then not set here.
    void Dispatch(TMessage& message) override {
        if (message.Msg != QM_SITEREQUEST) return TControl::Dispatch(message);
        auto& m = reinterpret_cast<TQxSiteRequestMessage&>(message);
        fLog->push_back(message.LParam == cSiteRequestAbandoned ? fName + u" abandoned" : fName);
        EXPECT_TRUE(m.Request);
        if (OnMessage) OnMessage();
        // 1 asks the messenger to keep the request for the next Proceed, 0 lets it go.
        m.Result = Keep ? 1 : 0;
    }
    bool Keep = false;
    // Runs in the middle of a delivery, which lets a test throw, destroy another receiver or call
    // the messenger again from there.
    std::function<void()> OnMessage;

private:
    std::vector<String>* fLog;
    String fName;
};

// The receivers are locals of each test body, so they are destroyed before M, which belongs to the
// fixture.
class Messenger : public ::testing::Test {
protected:
    IPtr<IQxSiteRequest> NewRequest() { return MakeIntf<IQxValidateRequest, TQxValidateRequest>(); }
    const TGUID Site = QRLGuid::CreateNew();
    const TGUID Other = QRLGuid::CreateNew();
    std::vector<String> Log;
    TQxSiteRequestMessenger M;
};

TEST_F(Messenger, DeliversInArrivalOrderKeepsWhatTheReceiverKeepsAndLeavesOtherSitesAlone) {
    TSiteRequestsReceiver first(&Log, u"first"), second(&Log, u"second"), other(&Log, u"other");
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &second);
    M.Add(NewRequest(), Other, QM_SITEREQUEST, &other);
    // Only second keeps its request, so the first Proceed leaves one under Site, and the one under
    // Other is not touched.
    second.Keep = true;
    M.Proceed(Site);
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"second"}));
    EXPECT_EQ(M.Count(Site), 1);
    EXPECT_EQ(M.Count(Other), 1);

    // The kept request is delivered again and now released, which is why second stands twice in
    // the final Log.
    second.Keep = false;
    M.Proceed(Site);
    EXPECT_EQ(M.Count(Site), 0);
    // A site with nothing queued is accepted and adds nothing to Log.
    M.Proceed(QRLGuid::CreateNew());
    M.Cancel(Other);
    M.Proceed(Other);
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"second", u"second", u"other abandoned"}));
}

TEST_F(Messenger, ASilentAbortLetsTheOthersBeDeliveredAndIsRaisedAtTheEnd) {
    TSiteRequestsReceiver first(&Log, u"first"), second(&Log, u"second");
    first.OnMessage = [] { throw EAbort(u"stop"); };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &second);
    // EAbort does not end the walk: second is still served and the exception comes out afterwards.
    // The request whose receiver aborted is gone as well, hence the count of 0.
    EXPECT_THROW(M.Proceed(Site), EAbort);
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"second"}));
    EXPECT_EQ(M.Count(Site), 0);
}

TEST_F(Messenger, AnyOtherFailureStopsTheWalkAndKeepsTheRestQueued) {
    TSiteRequestsReceiver first(&Log, u"first"), second(&Log, u"second");
    first.OnMessage = [] { throw Exception(u"broken"); };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &second);
    EXPECT_THROW(M.Proceed(Site), Exception);
    // Unlike after EAbort, the failed request itself stays queued along with the one behind it.
    // The next Proceed therefore begins with first again, giving first, first, second.
    EXPECT_EQ(M.Count(Site), 2);
    first.OnMessage = nullptr;
    M.Proceed(Site);
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"first", u"second"}));
}

TEST_F(Messenger, CancelReleasesTheRequestsWithoutChangingThem) {
    TSiteRequestsReceiver first(&Log, u"first");
    // The class pointer is kept beside the interface only to read RefCount, which must fall back
    // to 1, the local reference, once the queue lets go.
    auto* raw = QxNew<TQxValidateRequest>();
    IPtr<IQxSiteRequest> request(static_cast<IQxValidateRequest*>(raw));
    M.Add(request, Site, QM_SITEREQUEST, &first);
    M.Cancel(Site);
    EXPECT_EQ(request->GetStatus(), srsWaiting);
    EXPECT_EQ(raw->RefCount(), 1);
    M.Proceed(Site);
    // the receiver heard once that no answer will come, and nothing more
    EXPECT_EQ(Log, (std::vector<String>{u"first abandoned"}));
}

// Every receiver of a cancelled site stops waiting, even when one of them fails or frees another meanwhile.
TEST_F(Messenger, CancelTellsEveryLivingReceiverAndRaisesTheFirstFailureAtTheEnd) {
    TSiteRequestsReceiver first(&Log, u"first"), third(&Log, u"third");
    auto second = std::make_unique<TSiteRequestsReceiver>(&Log, u"second");
    auto fourth = std::make_unique<TSiteRequestsReceiver>(&Log, u"fourth");
    // Destroys a receiver that is still ahead in the same walk and then fails, so fourth must be
    // skipped and the walk must still reach second and third.
    first.OnMessage = [&] {
        fourth.reset();
        throw Exception(u"broken");
    };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, second.get());
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &third);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, fourth.get());
    second->OnMessage = [] { throw EAbort(u"quiet"); };
    // Two handlers throw, and the one raised is first's Exception, not the EAbort that second
    // throws after it.
    EXPECT_THROW(M.Cancel(Site), Exception);
    EXPECT_EQ(Log, (std::vector<String>{u"first abandoned", u"second abandoned", u"third abandoned"}));
    EXPECT_EQ(M.Count(Site), 0);
    // The queue is already empty, so a second Cancel sends nothing and Log keeps its three
    // entries.
    second.reset();
    M.Cancel(Site);
    EXPECT_EQ(Log.size(), 3u);
}

// A receiver destroyed while its request waits never gets the message (it used to get it in freed memory).
TEST_F(Messenger, AReceiverDestroyedWhileItsRequestWaitsIsForgotten) {
    TSiteRequestsReceiver stays(&Log, u"stays");
    auto gone = std::make_unique<TSiteRequestsReceiver>(&Log, u"gone");
    M.Add(NewRequest(), Site, QM_SITEREQUEST, gone.get());
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &stays);
    gone.reset();
    // The entry disappears as soon as the receiver is destroyed, before any Proceed looks at the
    // queue.
    EXPECT_EQ(M.Count(Site), 1);
    M.Proceed(Site);
    EXPECT_EQ(Log, (std::vector<String>{u"stays"}));

    // One destroyed by an earlier receiver's handler during the walk.
    auto later = std::make_unique<TSiteRequestsReceiver>(&Log, u"later");
    TSiteRequestsReceiver killer(&Log, u"killer");
    // killer is queued ahead of later, so later is already freed when the walk would come to it.
    killer.OnMessage = [&] { later.reset(); };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &killer);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, later.get());
    M.Proceed(Site);
    EXPECT_EQ(Log, (std::vector<String>{u"stays", u"killer"}));
    EXPECT_EQ(M.Count(Site), 0);
}

TEST_F(Messenger, AReceiverMayCancelTheQueueItIsServedFrom) {
    TSiteRequestsReceiver first(&Log, u"first"), second(&Log, u"second");
    // Cancel empties the queue while Proceed is still walking it, so the walk must not rely on
    // entries it saw before calling the receiver.
    first.OnMessage = [&] { M.Cancel(Site); };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &second);
    M.Proceed(Site);
    // the one being served keeps its answer; the one behind it hears that none will come
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"second abandoned"}));
    EXPECT_EQ(M.Count(Site), 0);
}

// The site may proceed again while a receiver handles its answer (the receiver runs a message loop, and the
// site finishes another choice meanwhile): the request being delivered is not delivered a second time, and
// the ones behind it each come once.
TEST_F(Messenger, AProceedWhileAnAnswerIsBeingDeliveredDeliversEachRequestOnce) {
    TSiteRequestsReceiver first(&Log, u"first"), second(&Log, u"second");
    bool nested = false;
    first.OnMessage = [&] {
        // Without this guard a second delivery of the same request would recurse; with it, such a
        // delivery would only show as an extra first in Log.
        if (nested) return;
        nested = true;
        M.Proceed(Site);
    };
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &first);
    M.Add(NewRequest(), Site, QM_SITEREQUEST, &second);
    M.Proceed(Site);
    EXPECT_EQ(Log, (std::vector<String>{u"first", u"second"}));
    EXPECT_EQ(M.Count(Site), 0);
}

} // namespace
