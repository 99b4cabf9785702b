#include "composite/uSiteContainer.h"

#include "composite/uCtlFunc.h"
#include "controls/uHelperTWinControl.h"
#include "system/uHierarchicalComponent.h"
#include "system/uLogs.h"

const char16_t* const SQxSiteContainerEmpty = u"Prázdny";

namespace {
TQxCustomLog* SiteLog() { return GetNamedLog(u"SiteOperation"); }
} // namespace

TQxCustomSiteContainer::TQxCustomSiteContainer() : fActiveControl(std::make_unique<TQxComponentHolder>(nullptr)) {}

TQxCustomSiteContainer::~TQxCustomSiteContainer() {
    // The site may fail to let go; the container goes anyway. Only this class's unlink is left here: a
    // descendant whose unlink does more lets the site go in its own destructor.
    try {
        TQxCustomSiteContainer::SetSite(nullptr);
    } catch (...) {
    }
    ClearPins();
    fPins.reset();
    fActiveControl.reset();
}

void TQxCustomSiteContainer::SetSite(const IPtr<IQxSite>& AValue) {
    CFxLog::WithLogProc(SiteLog(), ClassName() + u".SetSite", [&] {
        if (fConnecting || AValue.get() == fSite.get()) return;
        fConnecting = true;
        try {
            if (fSite) {
                try {
                    UnlinkSite();
                } catch (...) {
                    // the old site is let go whole: an empty container, never a half-linked one
                    IPtr<IQxSite> old = std::move(fSite);
                    fSite = nullptr;
                    try {
                        old->SetContainer(nullptr);
                    } catch (...) {
                    }
                    throw;
                }
                fSite->SetContainer(nullptr);
            }
            fSite = AValue;
            fSiteClosed = false;
            if (fSite) {
                try {
                    fSite->SetContainer(IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(this)));
                    TQxCustomLog* log = SiteLog();
                    if (log && log->Active()) {
                        CFxLog::WithLogProc(log, ClassName() + u".SetSite.Link", [&] {
                            IPtr<IQxSiteFormClassName> form = Supports<IQxSiteFormClassName>(fSite);
                            if (!form) throw EInvalidCast(u"Invalid class typecast");
                            CFxLog::Log(log, llText, u"FormClass: " + form->GetFormClassName());
                            LinkSite();
                        });
                    } else {
                        LinkSite();
                    }
                } catch (...) {
                    IPtr<IQxSite> failed = fSite;
                    // The failed site's form is destroyed below: the container must not keep it.
                    fSite = nullptr;
                    try {
                        failed->SetContainer(nullptr);
                    } catch (...) {
                    }
                    failed->DestroyForm(true);
                    throw;
                }
            }
        } catch (...) {
            fConnecting = false;
            throw;
        }
        fConnecting = false;
    });
}

void TQxCustomSiteContainer::LinkSite() {
    fSite->EnumComponents(-1, [this](Integer AType, TComponent* AComponent) { AddComponent(AType, AComponent); });
    fSite->AfterContainerLink();
}

void TQxCustomSiteContainer::UnlinkSite() {
    // every step runs: a site that fails on the way still gets its menu and panels back
    std::exception_ptr failure;
    auto step = [&failure](auto AStep) {
        try {
            AStep();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (fVisible) step([this] { SetVisible(false); });
    step([this] { fSite->BeforeContainerUnlink(); });
    if (fPins) step([this] { fPins->Reset(); });
    fClosePrepared = false;
    fActiveControl->SetComponent(nullptr);
    if (failure) std::rethrow_exception(failure);
}

void TQxCustomSiteContainer::GetDefaultSize(Integer& AWidth, Integer& AHeight) {
    AWidth = 0;
    AHeight = 0;
    if (fSite) fSite->GetDefaultSize(AWidth, AHeight);
}

TControl* TQxCustomSiteContainer::FindControl(const String&, TClass) { return nullptr; }

void TQxCustomSiteContainer::SetVisible(bool AValue) {
    if (AValue == fVisible) return;
    if (!AValue && fFocused) SetFocused(false);
    fVisible = AValue;
    IPtr<IQxWindowEvents> events = fSite ? Supports<IQxWindowEvents>(fSite) : nullptr;
    if (!fVisible && events) events->Hide();
    BeforeActivatePins();
    try {
        if (fPins) fPins->SetActive(fVisible);
    } catch (...) {
        AfterActivatePins();
        throw;
    }
    AfterActivatePins();
    if (fVisible && events) events->Show();
}

void TQxCustomSiteContainer::SetFocused(bool AValue) {
    if (AValue == fFocused) return;
    if (AValue && !fVisible) SetVisible(true);
    fFocused = AValue;
    if (!fSite) return;
    IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(fSite);
    if (fFocused) {
        if (events) events->Activate();
        if (auto* control = dynamic_cast<TWinControl*>(fActiveControl->Component())) {
            FocusControlIfPossible(control);
        } else if (!fActiveControl->Component() && !fActiveControl->ComponentName().empty()) {
            TControl* found = FindControl(fActiveControl->ComponentName(), fActiveControl->ComponentClass());
            if (auto* win = dynamic_cast<TWinControl*>(found)) FocusControlIfPossible(win);
        }
    } else {
        fActiveControl->SetComponent(GetFocusedControl());
        if (events) events->Deactivate();
    }
}

TWinControl* TQxCustomSiteContainer::GetActiveControl() {
    if (fFocused) return GetFocusedControl();
    return dynamic_cast<TWinControl*>(fActiveControl->Component());
}

void TQxCustomSiteContainer::SetActiveControl(TWinControl* AValue) {
    if (!AValue) return;
    if (fFocused)
        TWinControlHelper::ShowAndFocus(AValue);
    else if (fPins && fPins->ContainsControl(AValue))
        fActiveControl->SetComponent(AValue);
}

bool TQxCustomSiteContainer::CanCloseSiteNow() {
    bool result = true;
    if (fSite)
        if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(fSite)) events->CloseQuery(result);
    result = result && !GetFrozen();
    fClosePrepared = result;
    return result;
}

TQxSiteContainerStatus TQxCustomSiteContainer::GetStatus() {
    TQxSiteContainerStatus status = 0;
    if (fSite) status |= 1 << scActive;
    if (fVisible) status |= 1 << scVisible;
    if (fFocused) status |= 1 << scFocused;
    return status;
}

void TQxCustomSiteContainer::CloseSite() {
    IPtr<IQxSiteContainer> keep(static_cast<IQxSiteContainer*>(this));
    if (fSiteClosed) return;
    bool refused = false;
    if (fSite && fRoll && !fRoll->GetRollSite()) {
        if (fClosePrepared || CanCloseSiteNow()) {
            IPtr<IQxSite> site = fSite;
            fRoll->SetRollSite(site);
            SetSite(nullptr);
            if (IPtr<IQxRollSite> parked = Supports<IQxRollSite>(fRoll->GetRollSite())) parked->StopDetailed();
            return;
        }
        refused = true;
    }
    // a site that has just refused is not asked a second time (the user would be asked twice)
    if (fSite && (fClosePrepared || (!refused && CanCloseSiteNow()))) {
        IPtr<IQxSite> site = fSite;
        fSiteClosed = true;
        try {
            site->SetContainer(nullptr);
            site->Close();
        } catch (...) {
            // a close that failed did not close: the site stays linked and the next CloseSite tries again
            fSiteClosed = false;
            if (fSite == site) {
                try {
                    site->SetContainer(IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(this)));
                } catch (...) {
                }
            }
            throw;
        }
    }
}

String TQxCustomSiteContainer::GetCaption() { return fSite ? fSite->GetCaption() : String(SQxSiteContainerEmpty); }

TQxContainerPinList* TQxCustomSiteContainer::GetPins() {
    if (!fPins) fPins = std::make_unique<TQxContainerPinList>(false);
    return fPins.get();
}

void TQxCustomSiteContainer::SetPins(std::initializer_list<TQxCustomContainerPin*> APins) {
    ClearPins();
    for (TQxCustomContainerPin* pin : APins) GetPins()->Add(pin);
}

void TQxCustomSiteContainer::ClearPins() {
    if (!fPins) return;
    fPins->Reset();
    fPins->DeleteAll();
}
