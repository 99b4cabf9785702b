#include "composite/uSiteContainer.h"

#include "composite/uCtlFunc.h"
#include "controls/uHelperTWinControl.h"
#include "platform/rtl/Survival.h"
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
    // The site's code and the handlers of the parts it places may free the container (a site that lets its last
    // holder go, a handler freeing the container's form): after each of them the container goes no further
    // when it died, and a site it was linking or letting go is still let go whole.
    const TSurvival self(this);
    CFxLog::WithLogProc(SiteLog(), ClassName() + u".SetSite", [&] {
        if (fConnecting || AValue.get() == fSite.get()) return;
        const IPtr<IQxSite> next = AValue;
        fConnecting = true;
        try {
            if (const IPtr<IQxSite> old = fSite) {
                bool lived = false;
                try {
                    lived = UnlinkSite();
                } catch (...) {
                    // the old site is let go whole: an empty container, never a half-linked one
                    if (self) fSite = nullptr;
                    try {
                        old->SetContainer(nullptr);
                    } catch (...) {
                    }
                    throw;
                }
                old->SetContainer(nullptr);
                if (!lived || !self) return;
            }
            fSite = next;
            fSiteClosed = false;
            if (next) {
                try {
                    next->SetContainer(IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(this)));
                    if (!self) return;
                    bool lived = false;
                    TQxCustomLog* log = SiteLog();
                    if (log && log->Active()) {
                        CFxLog::WithLogProc(log, ClassName() + u".SetSite.Link", [&] {
                            IPtr<IQxSiteFormClassName> form = Supports<IQxSiteFormClassName>(next);
                            if (!form) throw EInvalidCast(u"Invalid class typecast");
                            CFxLog::Log(log, llText, u"FormClass: " + form->GetFormClassName());
                            if (self) lived = LinkSite();
                        });
                    } else {
                        lived = LinkSite();
                    }
                    if (!lived) return;
                } catch (...) {
                    // The failed site's form is destroyed below: the container must not keep it.
                    if (self) fSite = nullptr;
                    try {
                        next->SetContainer(nullptr);
                    } catch (...) {
                    }
                    next->DestroyForm(true);
                    throw;
                }
            }
        } catch (...) {
            if (self) fConnecting = false;
            throw;
        }
        fConnecting = false;
    });
}

bool TQxCustomSiteContainer::LinkSite() {
    // placing a part may run its handlers, and the site's own code runs: either may free the container
    const TSurvival self(this);
    const IPtr<IQxSite> site = fSite;
    site->EnumComponents(-1, [this, &self](Integer AType, TComponent* AComponent) {
        if (self) AddComponent(AType, AComponent);
    });
    if (!self) return false;
    site->AfterContainerLink();
    return static_cast<bool>(self);
}

bool TQxCustomSiteContainer::UnlinkSite() {
    // every step runs: a site that fails on the way still gets its menu and panels back; a container that one of
    // them freed stops there
    const TSurvival self(this);
    const IPtr<IQxSite> site = fSite;
    std::exception_ptr failure;
    auto step = [&failure](auto AStep) {
        try {
            AStep();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (fVisible) step([this] { static_cast<void>(SetVisible(false)); });
    if (self) step([&site] { site->BeforeContainerUnlink(); });
    if (self && fPins) step([this] { fPins->Reset(); });
    if (self) {
        fClosePrepared = false;
        fActiveControl->SetComponent(nullptr);
    }
    if (failure) std::rethrow_exception(failure);
    return static_cast<bool>(self);
}

void TQxCustomSiteContainer::GetDefaultSize(Integer& AWidth, Integer& AHeight) {
    AWidth = 0;
    AHeight = 0;
    if (fSite) fSite->GetDefaultSize(AWidth, AHeight);
}

TControl* TQxCustomSiteContainer::FindControl(const String&, TClass) { return nullptr; }

bool TQxCustomSiteContainer::SetVisible(bool AValue) {
    if (AValue == fVisible) return true;
    // the site's window events and the handlers of the parts the pins move may free the container
    const TSurvival self(this);
    if (!AValue && fFocused && !SetFocused(false)) return false;
    fVisible = AValue;
    IPtr<IQxWindowEvents> events = fSite ? Supports<IQxWindowEvents>(fSite) : nullptr;
    if (!fVisible && events) {
        events->Hide();
        if (!self) return false;
    }
    BeforeActivatePins();
    if (!self) return false;
    try {
        if (fPins) fPins->SetActive(fVisible);
    } catch (...) {
        if (self) AfterActivatePins();
        throw;
    }
    if (!self) return false;
    AfterActivatePins();
    if (!self) return false;
    if (fVisible && events) events->Show();
    return static_cast<bool>(self);
}

bool TQxCustomSiteContainer::SetFocused(bool AValue) {
    if (AValue == fFocused) return true;
    const TSurvival self(this);
    if (AValue && !fVisible && !SetVisible(true)) return false;
    fFocused = AValue;
    if (!fSite) return true;
    IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(fSite);
    if (fFocused) {
        if (events) {
            events->Activate();
            if (!self) return false;
        }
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
    return static_cast<bool>(self);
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
    const TSurvival self(this);
    bool result = true;
    if (fSite)
        if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(fSite)) events->CloseQuery(result);
    // a container that the site's answer freed has gone: it closes nothing more
    if (!self) return false;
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
