/*
 * Runs one showing of a roll from request to answer. The entry functions fetch the service, whose
 * Execute builds a TShowRollCall for that single call; its Run takes or creates the site, hands it
 * the request and then repeats passes while the request is still waiting. Each pass either docks
 * the site and ends the call, or builds a form, prepares it and shows it modally. The caller's
 * parameter list is shared throughout: it carries options in, and each modal pass copies the
 * answer back into it. Foreign code runs inside most steps, so forms and the parent are watched
 * for destruction.
 */
#include "composite/uShowRoll.h"

#include "composite/fRolForm.h"
#include "composite/uSiteRequests.h"
#include "controls/iShowWindowsACe.h"
#include "frame/uSimpleIOC.h"
#include "persist/uParams.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/SizeConstraints.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uCoreUtils.h"
#include "system/uLogs.h"

namespace {

TQxCustomLog* RollLog() { return GetNamedLog(u"RollOperation"); }

// Callers test this before building log text, so parameter dumps cost nothing when the log is off
// or absent.
bool LogActive() {
    TQxCustomLog* log = RollLog();
    return log && log->Active();
}

const char16_t* StatusName(TQxSiteRequestStatus AStatus) {
    switch (AStatus) {
    case srsWaiting: return u"srsWaiting";
    case srsAnswered: return u"srsAnswered";
    default: return u"srsCanceled";
    }
}

void SetBoolParam(TQxParameters* AParams, const String& AName, bool AValue) {
    AParams->GetOrCreateParam(dtBoolean, AName)->SetAsBoolean(AValue);
}

// The host object of a class from the context's factory; nil when the context has no factory or the
// factory makes none.
IPtr<IInterface> CreateHostObject(const IPtr<IQxContext>& AContext, const TGUID& AClassID) {
    IPtr<IInterface> object;
    if (IPtr<IQxContextObjectFactory> factory = Supports<IQxContextObjectFactory>(AContext))
        factory->CreateObject(object, AClassID);
    return object;
}

// For interfaces the call can't do without; optional ones are asked for with plain Supports and
// tested.
template <class I> IPtr<I> CastOrRaise(const IPtr<IInterface>& AObject) {
    IPtr<I> result = Supports<I>(AObject);
    if (!result) throw EInvalidCast(u"Invalid class typecast");
    return result;
}

// One call of the service: the site, its request and the passes of forms until the site decides.
class TShowRollCall {
public:
    // A sentinel parent is not watched as a form: fParentAlive starts empty for it, and
    // LivingParent recognises it by value instead.
    TShowRollCall(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm,
                  const IPtr<IQxRoll>& ARoll, TQxParameters* AParams, const String& ASiteCommand,
                  std::function<Integer(TCustomForm*, TCustomForm*)> AShowModal)
        : fContext(AContext), fParentForm(AParentForm),
          fParentAlive(IsParentFormSentinel(AParentForm) ? nullptr : AParentForm), fRoll(ARoll), fParams(AParams),
          fSiteCommand(ASiteCommand), fShowModal(std::move(AShowModal)) {}

    bool Run() {
        try {
            PrepareSite();
            MakeRequest();
        } catch (...) {
            // a parked site that refuses the request stays parked for the next showing
            if (fParked && !fRoll->GetRollSite()) fRoll->SetRollSite(fParked);
            throw;
        }
        // The site has accepted the request, so a later failure no longer puts it back into the
        // roll from here.
        fParked = nullptr;
        const bool withoutDecision = fDetailed && fParams->ParamAsBoolean(u"_WithoutDecision", false);
        bool result = false;
        // One showing may need several passes: a form that closes with the request still waiting,
        // for example because the site switched from the popup to the detailed view, leads to
        // another form. A request already decided in InitRequest skips the loop and the call
        // answers False.
        while (fRequest->GetStatus() == srsWaiting) {
            fSite->VerifyFormExists();
            IPtr<IQxRollSite> rollSite = Supports<IQxRollSite>(fSite);
            bool detailedNow = rollSite && rollSite->GetDetailed();
            // A detailed view asked for by the caller is forced once at most. Clearing fDetailed
            // lets the site return to the small view in a later pass without being switched back.
            if (fDetailed && !detailedNow && rollSite) {
                rollSite->SetDetailed(true);
                detailedNow = true;
                fDetailed = false;
            }
            TRollForm* form;
            if (detailedNow) {
                IPtr<IQxSiteContainerProvider> provider;
                if (IPtr<IInterface> object = CreateHostObject(fContext, CLSID_QxWorkspaceSiteContainerProvider))
                    provider = CastOrRaise<IQxSiteContainerProvider>(object);
                // Docking needs somewhere to dock, a component to receive the answer and an ID to
                // queue it under. If one of them is missing, the detailed view falls back to a
                // modal form.
                if (provider && fReceiver && !QRLGuid::IsNull(fSiteID)) {
                    DockSite(provider, withoutDecision);
                    return false;
                }
                form = NewFormDetailed();
            } else {
                form = NewFormNotDetailed();
            }
            result = RunForm(form);
            if (LogActive())
                CFxLog::Log(RollLog(), llSeriousText, String(u"Request.Status: ") + StatusName(fRequest->GetStatus()));
        }
        return result;
    }

private:
    void PrepareSite() {
        fSite = fRoll->GetRollSite();
        // The roll's slot is emptied while the site is in use; a container's CloseSite parks a
        // site only in an empty slot.
        if (fSite) fRoll->SetRollSite(nullptr);
        fParked = fSite;
        fDetailed = fParams->ParamAsBoolean(u"_Detailed", false);
        // A parked site in async mode is not reused for a detailed showing. Both references are
        // dropped, so a new site is created below and a failed request does not put the old one
        // back.
        if (fDetailed && fSite)
            if (IPtr<IQxRollSite> parked = Supports<IQxRollSite>(fSite); parked && parked->GetAsyncMode()) fSite = fParked = nullptr;
        if (!fSite) fSite = CastOrRaise<IQxSite>(fContext->CreateContextualObject(fRoll->SiteClassID()));
        // A missing object, or one that is not a component, leaves the receiver null, which rules
        // out docking.
        fReceiver = dynamic_cast<TComponent*>(fParams->ParamAsObject(u"_AsyncRequestObject", nullptr));
        fSiteID = TGUID{};
        if (IPtr<IInterface> object = CreateHostObject(fContext, CLSID_QxSiteIdentity))
            fSiteID = CastOrRaise<IQxSiteIdentity>(object)->GetSiteID();
        // Set before MakeRequest, so the site already finds the mask among the parameters in
        // InitRequest.
        fParams->GetOrCreateParam(dtInteger, u"_RollMask")->SetAsInteger(fRoll->GetMask());
    }

    void MakeRequest() {
        fRequest = MakeIntf<IQxValidateRequest, TQxValidateRequest>();
        fRequest->SetParams(fParams);
        CFxLog::WithLogProc(RollLog(), u"QxShowRoll.InitRequest", [&] {
            if (LogActive()) CFxLog::Log(RollLog(), llSeriousText, u"Before: \r\n\r\n" + fRequest->GetParams()->ShowValues());
            fSite->InitRequest(fRequest);
            if (LogActive()) CFxLog::Log(RollLog(), llSeriousText, u"After: \r\n\r\n" + fRequest->GetParams()->ShowValues());
        });
    }

    void DockSite(const IPtr<IQxSiteContainerProvider>& AProvider, bool AWithoutDecision) {
        CFxLog::WithLogProc(RollLog(), u"QxShowRoll.DockSite", [&] {
            IPtr<IQxRollSite> rollSite = Supports<IQxRollSite>(fSite);
            if (rollSite) {
                // Without a decision the site is docked as an ordinary one, no longer rolled;
                // otherwise it enters async mode, the state PrepareSite checks for.
                if (AWithoutDecision)
                    rollSite->SetRolled(false);
                else
                    rollSite->StartAsyncMode();
            }
            // Queued before docking starts, so the request is already registered when the site's
            // docking code runs.
            SiteRequestMessenger()->Add(fRequest, fSiteID, QM_SITEREQUEST, fReceiver);
            // Execute answers False for a docked site just as for a refusal; this flag in the
            // caller's own list tells the two apart.
            SetBoolParam(fParams, u"_AsyncRequest", true);
            const bool inOtherSlot = fParams->ParamAsBoolean(u"_InOtherSlot", false);
            try {
                IPtr<IQxSiteDockingBracket> bracket = Supports<IQxSiteDockingBracket>(fSite);
                if (bracket) bracket->BeforeDock();
                if (inOtherSlot)
                    AProvider->PinSite(fSite);
                else
                    AProvider->PushSite(fSite);
                // The container is known only once the site has been pinned or pushed. Giving it
                // the roll is what lets its CloseSite park the site for reuse instead of closing
                // it.
                if (fRoll->HasSiteCaching())
                    if (IPtr<IQxRollInjection> injection = Supports<IQxRollInjection>(fSite->GetContainer()))
                        injection->SetRoll(fRoll);
                fSite->ApplySiteCommand(fSiteCommand);
                if (bracket) bracket->AfterDock();
                if (rollSite) rollSite->DetailedChanged();
            } catch (...) {
                // Nothing was docked, so the flag is taken back before the error goes on to the
                // caller. The local reference keeps the site alive through Close after the field
                // has let it go.
                SetBoolParam(fParams, u"_AsyncRequest", false);
                IPtr<IQxSite> site = fSite;
                fSite = nullptr;
                site->Close();
                throw;
            }
        });
    }

    TRollForm* NewFormDetailed() {
        TRollForm* form = nullptr;
        CFxLog::WithLogProc(RollLog(), u"QxShowRoll.NewFormDetailed", [&] {
            form = new TRollForm(Application());
            if (IPtr<IQxRollSite> rollSite = Supports<IQxRollSite>(fSite)) rollSite->DisableCommand();
            // Without site caching the form never learns of the roll from here, and so has no roll
            // to park the site in.
            if (fRoll->HasSiteCaching()) form->SetRoll(fRoll);
            if (IPtr<IQxRollSite> rollSite = Supports<IQxRollSite>(fSite)) rollSite->DetailedChanged();
        });
        return form;
    }

    TRollForm* NewFormNotDetailed() {
        TRollForm* form = nullptr;
        CFxLog::WithLogProc(RollLog(), u"QxShowRoll.NewFormNotDetailed", [&] {
            form = new TRollPopupForm(Application());
            if (fRoll->HasSiteCaching()) form->SetRoll(fRoll);
        });
        return form;
    }

    // The parent of a pass: one that went during an earlier pass or between two (its own close, the host's code)
    // is no parent to show over; a sentinel stays one.
    TCustomForm* LivingParent() const {
        return IsParentFormSentinel(fParentForm) || fParentAlive ? fParentForm : nullptr;
    }

    // The form's limits, place and caption, each step run while the form lives: the site's link, the host's code
    // asked for the limits and the handlers each limit runs (its OnConstrainedResize) may free it. False then.
    bool PrepareForm(TRollForm* AForm, const TSurvival& AFormAlive) {
        // The limits live outside the steps because one step reads them and four later ones apply
        // them. The site also writes into these locals, not into the form, which its code may free
        // meanwhile.
        Integer minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        const std::function<void()> steps[] = {
            [&] { AForm->InitSite(fSite, fSiteCommand); },
            [&] {
                TSizeConstraints* c = AForm->Constraints();
                minWidth = c->MinWidth(), minHeight = c->MinHeight(), maxWidth = c->MaxWidth(),
                maxHeight = c->MaxHeight();
                // The site receives the form's current limits and may change some of them; those
                // it leaves alone are applied again unchanged.
                fSite->GetConstraints(minWidth, minHeight, maxWidth, maxHeight);
            },
            [&] { AForm->Constraints()->SetMinWidth(minWidth); },
            [&] { AForm->Constraints()->SetMinHeight(minHeight); },
            [&] { AForm->Constraints()->SetMaxWidth(maxWidth); },
            [&] { AForm->Constraints()->SetMaxHeight(maxHeight); },
            [&] {
                // A missing _Rect, or one whose data is not exactly a TRect in size, leaves the
                // rectangle all zero for NormalizePosition.
                TRect rect{};
                const Integer index = fParams->IndexOfName(u"_Rect");
                if (index >= 0) {
                    TQxParameter* param = fParams->ParamByName(u"_Rect");
                    if (param->DataSize() == static_cast<Integer>(sizeof(TRect))) param->GetData(&rect, sizeof(TRect));
                }
                AForm->NormalizePosition(rect);
            },
            [&] {
                const String caption = fSite->GetCaption();
                // Checked inside the step as well, since GetCaption runs the site's code and the
                // check after the step would come too late for SetCaption.
                if (AFormAlive) AForm->SetCaption(caption);
            },
            [&] { AForm->SetWaitWinBoard(); },
        };
        for (const std::function<void()>& step : steps) {
            step();
            // If a handler of SetMinHeight frees the form, for instance, both maximum limits, the
            // position, the caption and the wait board are skipped, and RunForm shows nothing.
            if (!AFormAlive) return false;
        }
        return true;
    }

    bool RunForm(TRollForm* AForm) {
        bool result = false;
        // what the form's loop runs (a timer, another window) may free the form: the answer still counts; a form
        // that went before it was shown ends its pass unshown
        const TSurvival formAlive(AForm);
        try {
            if (PrepareForm(AForm, formAlive)) fShowModal(AForm, LivingParent());
            // Read from the request, not from the form, so it is available even when the form has
            // gone.
            result = fRequest->GetResult();
            TQxParameters* answer = fRequest->GetParams();
            const String extend = answer->GetOrCreateParam(dtString, u"_ExtendSiteCommand")->AsString();
            // A command left by the site replaces the current one, and the next pass hands it to
            // InitSite; an empty one keeps the command as it was.
            if (!extend.empty()) fSiteCommand = extend;
            // Brings the answer into the caller's list, where the next pass also reads its
            // options, such as _Rect.
            fParams->Assign(answer);
        } catch (...) {
            if (formAlive) AForm->Release();
            throw;
        }
        if (formAlive) AForm->Release();
        return result;
    }

    IPtr<IQxContext> fContext;
    TCustomForm* fParentForm;
    TSurvival fParentAlive;
    IPtr<IQxRoll> fRoll;
    TQxParameters* fParams;
    String fSiteCommand;
    std::function<Integer(TCustomForm*, TCustomForm*)> fShowModal;
    IPtr<IQxSite> fSite;
    // the site taken out of the roll, until it has taken the request
    IPtr<IQxSite> fParked;
    bool fDetailed = false;
    TComponent* fReceiver = nullptr;
    TGUID fSiteID{};
    IPtr<IQxValidateRequest> fRequest;
};

} // namespace

bool TQxShowRoll::Execute(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const IPtr<IQxRoll>& ARoll,
                          TQxParameters* AParams, const String& ASiteCommand) {
    bool result = false;
    CFxLog::WithLogProc(RollLog(), u"QxShowRoll", [&] {
        // The display step goes through the service's virtual ShowModal, so a descendant can
        // replace it while the passes stay the same.
        TShowRollCall call(AContext, AParentForm, ARoll, AParams, ASiteCommand,
                           [this](TCustomForm* AForm, TCustomForm* AParent) { return ShowModal(AForm, AParent); });
        result = call.Run();
    });
    return result;
}

Integer TQxShowRoll::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) { return ShowModalForm(AForm, AParentForm); }

IQxSimpleIOC& ShowRollServices() {
    // Built on the first call and kept from then on, so a replaced registration stays in force for
    // later showings.
    static const IPtr<IQxSimpleIOC> services = [] {
        IPtr<IQxSimpleIOC> ioc = NewSimpleIOC();
        ioc->RegisterType(u"ShowRoll", [] { return IPtr<IInterface>(static_cast<IQxShowRoll*>(QxNew<TQxShowRoll>())); });
        return ioc;
    }();
    return *services;
}

bool ShowRoll(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const IPtr<IQxRoll>& ARoll,
              TQxParameters* AParams, const String& ASiteCommand) {
    // The local reference holds the service until Execute returns, which the callback into its
    // ShowModal depends on.
    IPtr<IQxShowRoll> service = CastOrRaise<IQxShowRoll>(ShowRollServices().New(u"ShowRoll"));
    return service->Execute(AContext, AParentForm, ARoll, AParams, ASiteCommand);
}

IPtr<IQxRoll> SupplyRoll(const IPtr<IQxContext>& AContext, const TGUID& AClassID, Integer AMask) {
    if (AClassID == TGUID{} || !AContext) return nullptr;
    auto supplier = Supports<IQxRollSupplier>(AContext);
    if (!supplier) return nullptr;
    IPtr<IQxRoll> roll;
    // The roll stays nil if the supplier sets none, so callers must test the result.
    supplier->GetRoll(roll, AClassID, AMask);
    return roll;
}

bool ShowRollByGUID(const IPtr<IQxContext>& AContext, TCustomForm* AParentForm, const TGUID& ARollGUID,
                    TQxParameters* AParams, Integer AMask, const String& ASiteCommand) {
    IPtr<IQxRoll> roll;
    // Unlike SupplyRoll, which answers nil, this raises EInvalidCast when the context has no
    // supplier.
    CastOrRaise<IQxRollSupplier>(AContext)->GetRoll(roll, ARollGUID, AMask);
    return ShowRoll(AContext, AParentForm, roll, AParams, ASiteCommand);
}
