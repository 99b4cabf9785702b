// Requests to a site (the roll's answer travels in the request's parameters) and the messenger that keeps
// the requests of sites answering later, one queue per site, and delivers them to whoever asked.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "frame/iTalmyr.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Messages.h"
#include "system/uInterfacedObjects.h"

// The message of an asynchronous roll answer; the request comes in WParam, Result 0 means delivered.
constexpr Cardinal QM_SITEREQUEST = 1690;
// LParam of that message when the site abandoned the request: no answer will come, the receiver may stop
// waiting and must not take the request's parameters.
constexpr LPARAM cSiteRequestAbandoned = 1;

// The status a request goes through: waiting, then answered or cancelled by the site.
struct TQxSiteRequestState {
    TQxSiteRequestStatus fStatus = srsWaiting;
    void SetAnswered() {
        if (fStatus == srsWaiting) fStatus = srsAnswered;
    }
    void SetCanceled() { fStatus = srsCanceled; }
};

class TQxCustomSiteRequest : public TQxInterfacedObject, public IQxSiteRequest {
    QX_CLASS(TQxCustomSiteRequest, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxSiteRequest)
public:
    TQxSiteRequestStatus GetStatus() override { return fState.fStatus; }
    void SetAnswered() override { fState.SetAnswered(); }
    void SetCanceled() override { fState.SetCanceled(); }

private:
    TQxSiteRequestState fState;
};

// A request for a roll's value: the parameters carry the question and the answer.
class TQxValidateRequest : public TQxInterfacedObject, public IQxValidateRequest {
    QX_CLASS(TQxValidateRequest, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxSiteRequest, IQxValidateRequest)
public:
    TQxValidateRequest();
    ~TQxValidateRequest() override;
    TQxSiteRequestStatus GetStatus() override { return fState.fStatus; }
    void SetAnswered() override { fState.SetAnswered(); }
    void SetCanceled() override { fState.SetCanceled(); }
    TQxParameters* GetParams() override { return fParams.get(); }
    void SetParams(TQxParameters* AParams) override;
    bool GetResult() override { return fResult; }
    void SetResult(bool AValue) override { fResult = AValue; }

private:
    TQxSiteRequestState fState;
    std::unique_ptr<TQxParameters> fParams;
    bool fResult = false;
};

// A receiver that is no control (a grid column) takes the message through this.
class IQxSiteRequestReceiver {
public:
    virtual ~IQxSiteRequestReceiver() = default;
    virtual void SiteRequestMessage(TMessage& message) = 0;
};

// One waiting request and who gets it.
class TQxSiteRequestItem : public TObject {
    QX_CLASS(TQxSiteRequestItem, TObject)
public:
    TQxSiteRequestItem(const IPtr<IQxSiteRequest>& ARequest, Cardinal AMsg, TComponent* AObject)
        : fRequest(ARequest), fMsg(AMsg), fObject(AObject) {}
    // Hands the request to the receiver's handler of the message; delivered when it leaves Result 0.
    void DispatchMessage(bool& ADispatched);
    // Tells the receiver that its request was abandoned (LParam cSiteRequestAbandoned).
    void DispatchAbandoned();
    TComponent* Receiver() const { return fObject; }

private:
    friend class TQxSiteRequestMessenger;
    IPtr<IQxSiteRequest> fRequest;
    Cardinal fMsg = 0;
    // Not owned; the messenger forgets the item when the receiver is destroyed.
    TComponent* fObject = nullptr;
};

class TQxSiteRequestMessenger : public TObject {
    QX_CLASS(TQxSiteRequestMessenger, TObject)
public:
    TQxSiteRequestMessenger();
    ~TQxSiteRequestMessenger() override;
    void Add(const IPtr<IQxSiteRequest>& ARequest, const TGUID& ASiteID, Cardinal AMsg, TComponent* AObject);
    // Delivers the site's requests in arrival order; kept ones stay queued. A silent abort of a receiver
    // lets the others be delivered and is raised at the end; any other failure stops the walk.
    void Proceed(const TGUID& ASiteID);
    // Drops the site's queue without delivering an answer; the requests keep their status. Every receiver
    // still alive is told that its request was abandoned, so that it stops waiting for it.
    void Cancel(const TGUID& ASiteID);
    // The number of requests queued for the site.
    Integer Count(const TGUID& ASiteID) const;

private:
    using TQueue = std::vector<std::unique_ptr<TQxSiteRequestItem>>;
    class TReceiverWatch;
    std::shared_ptr<TQueue> FindQueue(const TGUID& ASiteID, bool ACreate);
    void DropQueue(const String& AKey);
    void ReceiverGone(TComponent* AReceiver);
    void Watch(TComponent* AReceiver);
    bool IsWatched(TComponent* AReceiver) const;

    std::map<String, std::shared_ptr<TQueue>> fSites;
    // Queues of cancelled sites while their receivers hear of it.
    std::vector<std::shared_ptr<TQueue>> fAbandoning;
    // Items whose message a receiver is handling (Proceed may nest through a receiver).
    std::vector<TQxSiteRequestItem*> fServing;
    std::unique_ptr<TReceiverWatch> fWatch;
};

// The process's messenger, made on first use.
TQxSiteRequestMessenger* SiteRequestMessenger();
