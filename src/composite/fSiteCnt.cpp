#include "composite/fSiteCnt.h"

#include <algorithm>

#include "composite/uCtlFunc.h"
#include "persist/uParams.h"
#include "platform/vcl/Windows.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"
#include "system/uQxCOMObjects.h"

namespace {
constexpr Cardinal WM_HELP_MESSAGE = 0x0053;
} // namespace

TQxFormSiteContainer::TQxFormSiteContainer(TSiteContainerForm* AForm) : fForm(AForm) {
    fMenu = new TQxMenuContainerPin(AForm->mnuMenu);
    fPanel = new TQxControlContainerPin(AForm->pnPanel);
    fStatusbar = new TQxControlContainerPin(AForm->pnStatusbar);
    SetPins({fMenu, fPanel, fStatusbar});
    auto& made = AForm->fMadeContainers;
    made.erase(std::remove_if(made.begin(), made.end(), [](const TKept<TQxFormSiteContainer>& K) { return !K.Alive; }),
               made.end());
    made.push_back({this, TSurvival(this)});
}

TQxFormSiteContainer::~TQxFormSiteContainer() {
    try {
        SetSite(nullptr);
    } catch (...) {
    }
    // a site whose settings could not be read left this container linked to the form: the form forgets it
    if (fForm && fForm->fContainer == this) fForm->fContainer = nullptr;
}

void TQxFormSiteContainer::FormGone() {
    const TSurvival self(this);
    GetPins()->Reset();
    if (self) fForm = nullptr;
}

void TQxFormSiteContainer::AddComponent(Integer AType, TComponent* AComponent) {
    // without the form there is nowhere to place a part
    if (!fForm) return;
    switch (AType) {
    case 0: fMenu->SetMenu(dynamic_cast<TMenu*>(AComponent)); break;
    case 1: fPanel->SetControl(dynamic_cast<TControl*>(AComponent)); break;
    case 2: fStatusbar->SetControl(dynamic_cast<TControl*>(AComponent)); break;
    default: break;
    }
}

bool TQxFormSiteContainer::LinkSite() {
    if (!TQxCustomSiteContainer::LinkSite()) return false;
    // the form reads its settings through a descendant's code, which may free the form and the container
    const TSurvival self(this);
    if (fForm) fForm->LinkContainer(this);
    return static_cast<bool>(self);
}

bool TQxFormSiteContainer::UnlinkSite() {
    // the site leaves the form even when its settings cannot be stored; the failure is told afterwards
    const TSurvival self(this);
    std::exception_ptr failure;
    try {
        if (fForm) fForm->UnlinkContainer(this);
    } catch (...) {
        failure = std::current_exception();
    }
    // the form's close may have freed the form and the container with it
    const bool lived = self && TQxCustomSiteContainer::UnlinkSite();
    if (failure) std::rethrow_exception(failure);
    return lived;
}

void TQxFormSiteContainer::BeforeActivatePins() {
    if (!fForm) return;
    TControl* bar = fStatusbar->Control();
    fStatusbar->HostControl()->SetHeight(Visible() && bar ? bar->Height() : 0);
}

TWinControl* TQxFormSiteContainer::GetFocusedControl() { return fForm ? fForm->ActiveControl() : nullptr; }

TControl* TQxFormSiteContainer::FindControl(const String& AName, TClass AClass) {
    return fForm ? FindControlByName(fForm, AName, AClass) : nullptr;
}

TMenuItem* TQxFormSiteContainer::MenuItemByName(const String& AName) {
    // A hidden container's menu is not merged: its own items are searched first.
    if (!Visible() && fMenu->Menu())
        if (TMenuItem* item = FindMenuItemByName(AName, fMenu->Menu()->Items())) return item;
    if (!fForm) return nullptr;
    return FindMenuItemByName(AName, fForm->mnuMenu->Items());
}

void TQxFormSiteContainer::PostNotify(Integer ACode) {
    if (fForm) PostMessage(fForm->Handle(), QM_SITECONTAINERNOTIFY, static_cast<WPARAM>(ACode), 0);
}

void TQxFormSiteContainer::UpdateContainer() {
    TQxCustomSiteContainer::UpdateContainer();
    if (fForm && GetSite()) fForm->SetHelpContext(GetSite()->GetHelpContext());
}

void TQxFormSiteContainer::Freeze(const String&, const TNotifyEvent&) {
    if (fFrozen) throw QxError(4700, u"SiteContainerAlreadyFrozen", esSerious);
    fFrozen = true;
    if (!fForm) return;
    // A docked form's site is frozen with it.
    if (TWinControl* site = fForm->HostDockSite()) {
        fFormHostDockSiteEnabled = site->Enabled();
        site->SetEnabled(false);
    }
    fPanelHostControlEnabled = fPanel->HostControl()->Enabled();
    fPanel->HostControl()->SetEnabled(false);
    fStatusbarHostControlEnabled = fStatusbar->HostControl()->Enabled();
    fStatusbar->HostControl()->SetEnabled(false);
}

void TQxFormSiteContainer::UnFreeze() {
    if (fFrozen && fForm) {
        if (TWinControl* site = fForm->HostDockSite()) site->SetEnabled(fFormHostDockSiteEnabled);
        fPanel->HostControl()->SetEnabled(fPanelHostControlEnabled);
        fStatusbar->HostControl()->SetEnabled(fStatusbarHostControlEnabled);
    }
    fFrozen = false;
}

TSiteContainerForm::TSiteContainerForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"SiteContainerForm");
    SetClientSize(366, 309);
    SetColor(clBtnFace);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    SetKeyPreview(true);
    mnuMenu = new TQxMainMenu(this);
    mnuMenu->SetName(u"mnuMenu");
    SetMenu(mnuMenu);
    pnStatusbar = new TQxPanel(this);
    pnStatusbar->SetName(u"pnStatusbar");
    pnStatusbar->SetCaption(u"");
    pnStatusbar->SetParent(this);
    pnStatusbar->SetAlign(alBottom);
    pnStatusbar->SetHeight(19);
    pnPanel = new TQxPanel(this);
    pnPanel->SetName(u"pnPanel");
    pnPanel->SetCaption(u"");
    pnPanel->SetParent(this);
    pnPanel->SetAlign(alClient);
}

TSiteContainerForm::~TSiteContainerForm() { ReleaseContainer(); }

void TSiteContainerForm::ReleaseContainer() {
    BeginDestroy();
    if (fContainer) {
        try {
            fContainer->CloseSite();
        } catch (...) {
        }
    }
    // A site still linked lets the container go now, while the hosting panels exist.
    if (fContainerRef) {
        try {
            fContainerRef->SetSite(nullptr);
        } catch (...) {
        }
    }
    // A site whose link or unlink is freeing this form still holds the container, and a container this form has
    // replaced may have another holder: the parts of each leave the menu and panels now, and none reaches into
    // the form any more.
    for (const TKept<TQxFormSiteContainer>& made : std::vector<TKept<TQxFormSiteContainer>>(fMadeContainers)) {
        try {
            if (made.Alive && made.Object->Form() == this) made.Object->FormGone();
        } catch (...) {
        }
    }
    fMadeContainers.clear();
    fContainer = nullptr;
    fContainerRef = nullptr;
}

void TSiteContainerForm::LinkContainer(TQxFormSiteContainer* AContainer) {
    fContainer = AContainer;
    LoadContainerProperties();
}

void TSiteContainerForm::UnlinkContainer(TQxFormSiteContainer*) {
    // a form whose settings cannot be stored still lets the container go and closes
    std::exception_ptr failure;
    try {
        SaveContainerProperties();
    } catch (...) {
        failure = std::current_exception();
    }
    fContainer = nullptr;
    if (!fClosing && !ComponentState().Contains(csDestroying)) Close();
    if (failure) std::rethrow_exception(failure);
}

String TSiteContainerForm::GetPropertiesKey() {
    IPtr<IQxSite> site = fContainer ? fContainer->GetSite() : nullptr;
    IPtr<IQxCOMObject> com = site ? Supports<IQxCOMObject>(site) : nullptr;
    if (!com) throw EInvalidCast(u"Invalid class typecast");
    return GetPropertiesSection() + u"\\" + QRLGuid::Pack(com->GetCOMCLSID());
}

IPtr<IQxCompanyCache> TSiteContainerForm::SiteCompanyCache() {
    IPtr<IQxSite> site = fContainer ? fContainer->GetSite() : nullptr;
    IPtr<IQxContextualObject> contextual = site ? Supports<IQxContextualObject>(site) : nullptr;
    if (!contextual) throw EInvalidCast(u"Invalid class typecast");
    IPtr<IQxContext> context = contextual->GetContext();
    return context ? context->GetCompanyCache() : nullptr;
}

void TSiteContainerForm::LoadContainerProperties() {
    TQxParameters params;
    if (IPtr<IQxCompanyCache> cache = SiteCompanyCache()) cache->LoadProperties(GetPropertiesKey(), &params);
    ReadContainerProperties(&params);
}

void TSiteContainerForm::SaveContainerProperties() {
    TQxParameters params;
    WriteContainerProperties(&params);
    if (fContainer)
        if (IPtr<IQxCompanyCache> cache = SiteCompanyCache()) cache->SaveProperties(GetPropertiesKey(), &params);
}

IPtr<IQxSiteContainer> TSiteContainerForm::CreateContainer() {
    return IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(QxNew<TQxFormSiteContainer>(this)));
}

void TSiteContainerForm::InitSite(const IPtr<IQxSite>& ASite, const String& ASiteCommand) {
    // no site is refused before the old one is let go
    QX_ASSERT(ASite != nullptr);
    // the old site's unlink closes the form and the new one's link reads its settings: either may free it
    const TSurvival self(this);
    const IPtr<IQxSite> site = ASite;
    const String command = ASiteCommand;
    if (fContainerRef) fContainerRef->SetSite(nullptr);
    if (!self) return;
    fContainerRef = CreateContainer();
    fSiteCommand = command;
    const IPtr<IQxSiteContainer> container = fContainerRef;
    site->SetContainer(container);
}

IPtr<IQxSite> TSiteContainerForm::ActiveSite() const {
    if (!fContainer || fContainer->GetFrozen()) return nullptr;
    return fContainer->GetSite();
}

void TSiteContainerForm::DoShow() {
    // OnShow, and the site's command that the showing runs, may free the form
    const TSurvival self(this);
    TForm::DoShow();
    if (!self || !fContainer) return;
    const bool shown = fContainer->SetVisible(true);
    if (!self || !shown) return;
    if (IPtr<IQxSite> site = fContainer ? fContainer->GetSite() : nullptr) {
        site->ApplySiteCommand(fSiteCommand);
        if (!self) return;
        site->OpenDone();
        if (!self) return;
    }
    // the last step: nothing follows it
    if (fContainer) static_cast<void>(fContainer->SetFocused(true));
}

void TSiteContainerForm::DoHide() {
    // the site's deactivation and hiding may free the form, and the container with it unless another holds it
    const TSurvival self(this);
    if (fContainer && !fContainer->GetFrozen()) {
        // a site that left its container as it was deactivated has gone from the form
        TQxFormSiteContainer* hidden = fContainer;
        if (hidden->SetFocused(false) && self && fContainer == hidden) static_cast<void>(hidden->SetVisible(false));
        if (!self) return;
    }
    TForm::DoHide();
}

bool TSiteContainerForm::CloseQuery() {
    // OnCloseQuery, and the site asked or closed, may free the form: then it has closed
    const TSurvival self(this);
    bool canClose = TForm::CloseQuery();
    if (!self) return false;
    if (fClosing) return canClose;
    fClosing = true;
    try {
        if (fContainer && canClose) {
            // Keeps the container asked alive while it closes or parks its site; a site that left it as it
            // answered has nothing more to close.
            TQxFormSiteContainer* asked = fContainer;
            const IPtr<IQxSiteContainer> keep(static_cast<IQxSiteContainer*>(asked));
            canClose = asked->CanCloseSiteNow();
            if (canClose && self && fContainer == asked) asked->CloseSite();
        }
    } catch (...) {
        if (self) fClosing = false;
        throw;
    }
    if (!self) return false;
    fClosing = false;
    return canClose;
}

void TSiteContainerForm::KeyDown(Word& key, TShiftState shift) {
    // the form's own handler may free it (a choice that closes it)
    const TSurvival self(this);
    TForm::KeyDown(key, shift);
    if (!self) return;
    if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(ActiveSite())) events->KeyDown(key, shift);
}

void TSiteContainerForm::KeyUp(Word& key, TShiftState shift) {
    // the form's own handler and the main form's may free this form (a choice that closes it)
    const TSurvival self(this);
    TForm::KeyUp(key, shift);
    if (!self || !fContainer || fContainer->GetFrozen()) return;
    TCustomForm* main = Application()->MainForm();
    if (main && main != this && main->OnKeyUp) main->OnKeyUp(this, key, shift);
    if (!self) return;
    if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(ActiveSite())) events->KeyUp(key, shift);
}

void TSiteContainerForm::KeyPress(Char& key) {
    // the form's own handler may free it (a choice that closes it)
    const TSurvival self(this);
    TForm::KeyPress(key);
    if (!self) return;
    if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(ActiveSite())) events->KeyPress(key);
}

bool TSiteContainerForm::IsShortCut(Word key, TShiftState shift) {
    // the site answers first, as the form's own short-cut handler does before menus and actions
    if (IPtr<IQxWindowEvents> events = Supports<IQxWindowEvents>(ActiveSite())) {
        TWMKey msg{};
        msg.Msg = (shift & (1u << ssAlt)) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.CharCode = key;
        // the key data tell the Alt state (bit 29), as the keyboard's message does
        if (shift & (1u << ssAlt)) msg.KeyData = Integer(0x20000000);
        if (events->IsShortCut(msg)) return true;
    }
    return TForm::IsShortCut(key, shift);
}

void TSiteContainerForm::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case QM_SITECONTAINERNOTIFY:
        if (message.WParam == 1) Close();
        return;
    case QM_REPAINTREQUEST:
        RedrawWindow(Handle(), nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
        return;
    case WM_HELP_MESSAGE:
        if (fContainer && fContainer->GetFrozen()) return;
        break;
    default: break;
    }
    TForm::Dispatch(message);
}
