#include "composite/uSiteRequests.h"

#include <algorithm>
#include <exception>

#include "persist/uParams.h"
#include "platform/vcl/Controls.h"
#include "runtime/iQRLGuids.h"

TQxValidateRequest::TQxValidateRequest() : fParams(std::make_unique<TQxParameters>()) {}

TQxValidateRequest::~TQxValidateRequest() = default;

void TQxValidateRequest::SetParams(TQxParameters* AParams) { fParams->Assign(AParams); }

namespace {
void SendToReceiver(TComponent* AObject, TMessage& message) {
    // Receivers that are no controls have only the default handler, which leaves Result 0.
    if (auto* control = dynamic_cast<TControl*>(AObject)) control->Dispatch(message);
    else if (auto* receiver = dynamic_cast<IQxSiteRequestReceiver*>(AObject)) receiver->SiteRequestMessage(message);
}
} // namespace

void TQxSiteRequestItem::DispatchAbandoned() {
    if (!fObject) return;
    TMessage message{};
    message.Msg = fMsg;
    message.WParam = reinterpret_cast<WPARAM>(fRequest.get());
    message.LParam = cSiteRequestAbandoned;
    SendToReceiver(fObject, message);
}

void TQxSiteRequestItem::DispatchMessage(bool& ADispatched) {
    TMessage message{};
    message.Msg = fMsg;
    // The receiver reads the message as a TQxSiteRequestMessage: the request sits where WParam is.
    static_assert(offsetof(TQxSiteRequestMessage, Request) == offsetof(TMessage, WParam));
    static_assert(offsetof(TQxSiteRequestMessage, Result) == offsetof(TMessage, Result));
    message.WParam = reinterpret_cast<WPARAM>(fRequest.get());
    message.Result = 0;
    try {
        SendToReceiver(fObject, message);
    } catch (const EAbort&) {
        ADispatched = message.Result == 0;
        throw;
    } catch (...) {
        ADispatched = false;
        throw;
    }
    ADispatched = message.Result == 0;
}

// Learns when a receiver goes, so that none of its queued requests is delivered into freed memory.
class TQxSiteRequestMessenger::TReceiverWatch : public TComponent {
    QX_CLASS(TReceiverWatch, TComponent)
public:
    explicit TReceiverWatch(TQxSiteRequestMessenger* AOwner) : TComponent(nullptr), fOwner(AOwner) {}

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override {
        TComponent::Notification(AComponent, AOperation);
        if (AOperation == opRemove && fOwner) fOwner->ReceiverGone(AComponent);
    }

private:
    TQxSiteRequestMessenger* fOwner;
};

TQxSiteRequestMessenger::TQxSiteRequestMessenger() : fWatch(std::make_unique<TReceiverWatch>(this)) {}

TQxSiteRequestMessenger::~TQxSiteRequestMessenger() {
    while (!fSites.empty()) DropQueue(std::prev(fSites.end())->first);
    fWatch.reset();
}

std::shared_ptr<TQxSiteRequestMessenger::TQueue> TQxSiteRequestMessenger::FindQueue(const TGUID& ASiteID,
                                                                                    bool ACreate) {
    const String key = QRLGuid::Pack(ASiteID);
    auto it = fSites.find(key);
    if (it != fSites.end()) return it->second;
    if (!ACreate) return nullptr;
    auto queue = std::make_shared<TQueue>();
    fSites.emplace(key, queue);
    return queue;
}

void TQxSiteRequestMessenger::DropQueue(const String& AKey) {
    auto it = fSites.find(AKey);
    if (it == fSites.end()) return;
    std::shared_ptr<TQueue> queue = it->second;
    fSites.erase(it);
    std::vector<TComponent*> receivers;
    while (!queue->empty()) {
        receivers.push_back(queue->back()->fObject);
        queue->pop_back();
    }
    for (TComponent* receiver : receivers)
        if (receiver && !IsWatched(receiver)) receiver->RemoveFreeNotification(fWatch.get());
}

bool TQxSiteRequestMessenger::IsWatched(TComponent* AReceiver) const {
    for (const auto& [key, queue] : fSites)
        for (const auto& item : *queue)
            if (item->fObject == AReceiver) return true;
    for (const auto& queue : fAbandoning)
        for (const auto& item : *queue)
            if (item->fObject == AReceiver) return true;
    return false;
}

void TQxSiteRequestMessenger::Watch(TComponent* AReceiver) {
    if (AReceiver) AReceiver->FreeNotification(fWatch.get());
}

void TQxSiteRequestMessenger::ReceiverGone(TComponent* AReceiver) {
    // Items of a walk in progress are only marked; the walk takes them out.
    for (auto& [key, queue] : fSites)
        for (auto& item : *queue)
            if (item->fObject == AReceiver) item->fObject = nullptr;
    for (auto& queue : fAbandoning)
        for (auto& item : *queue)
            if (item->fObject == AReceiver) item->fObject = nullptr;
}

void TQxSiteRequestMessenger::Add(const IPtr<IQxSiteRequest>& ARequest, const TGUID& ASiteID, Cardinal AMsg,
                                  TComponent* AObject) {
    FindQueue(ASiteID, true)->push_back(std::make_unique<TQxSiteRequestItem>(ARequest, AMsg, AObject));
    Watch(AObject);
}

Integer TQxSiteRequestMessenger::Count(const TGUID& ASiteID) const {
    auto it = fSites.find(QRLGuid::Pack(ASiteID));
    Integer count = 0;
    if (it != fSites.end())
        for (const auto& item : *it->second)
            if (item->fObject) ++count;
    return count;
}

void TQxSiteRequestMessenger::Proceed(const TGUID& ASiteID) {
    const String key = QRLGuid::Pack(ASiteID);
    std::shared_ptr<TQueue> queue = FindQueue(ASiteID, false);
    if (!queue) return;
    bool aborted = false;
    size_t i = 0;
    auto removeItem = [&](TQxSiteRequestItem* AItem) {
        auto pos = std::find_if(queue->begin(), queue->end(), [&](const auto& p) { return p.get() == AItem; });
        if (pos == queue->end()) return;
        TComponent* receiver = AItem->fObject;
        queue->erase(pos);
        if (receiver && !IsWatched(receiver)) receiver->RemoveFreeNotification(fWatch.get());
    };
    while (i < queue->size()) {
        TQxSiteRequestItem* item = (*queue)[i].get();
        if (!item->fObject) {
            // Its receiver was destroyed: nobody is left to get the answer.
            queue->erase(queue->begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A walk of an outer Proceed is delivering it right now (its receiver runs a message loop): it is that
        // walk's to finish, never delivered twice.
        if (std::find(fServing.begin(), fServing.end(), item) != fServing.end()) {
            ++i;
            continue;
        }
        bool dispatched = false;
        // Keeps the request alive should a receiver cancel the queue meanwhile.
        IPtr<IQxSiteRequest> request = item->fRequest;
        fServing.push_back(item);
        try {
            item->DispatchMessage(dispatched);
        } catch (const EAbort&) {
            aborted = true;
        } catch (...) {
            fServing.pop_back();
            throw;
        }
        fServing.pop_back();
        // A receiver may have cancelled the queue, or removed items, while it handled the message.
        auto it = fSites.find(key);
        if (it == fSites.end() || it->second != queue) {
            if (aborted) throw EAbort(u"Operation aborted");
            return;
        }
        auto pos = std::find_if(queue->begin(), queue->end(), [&](const auto& p) { return p.get() == item; });
        if (pos == queue->end()) continue;
        i = static_cast<size_t>(pos - queue->begin());
        if (dispatched)
            removeItem(item);
        else
            ++i;
    }
    if (queue->empty()) fSites.erase(key);
    if (aborted) throw EAbort(u"Operation aborted");
}

void TQxSiteRequestMessenger::Cancel(const TGUID& ASiteID) {
    auto it = fSites.find(QRLGuid::Pack(ASiteID));
    if (it == fSites.end()) return;
    // The queue leaves the map first: a receiver that adds or cancels meanwhile meets a consistent messenger.
    std::shared_ptr<TQueue> queue = it->second;
    fSites.erase(it);
    fAbandoning.push_back(queue);
    // A receiver waiting for the answer would wait for ever: each one still alive hears that its request was
    // abandoned, in arrival order. A failure of one does not keep the others waiting; the first is raised
    // once all were told.
    std::exception_ptr failure;
    for (size_t i = 0; i < queue->size(); ++i) {
        // The request being delivered right now has its answer in the receiver's hands.
        if (std::find(fServing.begin(), fServing.end(), (*queue)[i].get()) != fServing.end()) continue;
        try {
            (*queue)[i]->DispatchAbandoned();
        } catch (const EAbort&) {
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    fAbandoning.erase(std::find(fAbandoning.begin(), fAbandoning.end(), queue));
    std::vector<TComponent*> receivers;
    while (!queue->empty()) {
        receivers.push_back(queue->back()->fObject);
        queue->pop_back();
    }
    for (TComponent* receiver : receivers)
        if (receiver && !IsWatched(receiver)) receiver->RemoveFreeNotification(fWatch.get());
    if (failure) std::rethrow_exception(failure);
}

TQxSiteRequestMessenger* SiteRequestMessenger() {
    static TQxSiteRequestMessenger messenger;
    return &messenger;
}
