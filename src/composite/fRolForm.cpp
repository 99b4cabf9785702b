#include "composite/fRolForm.h"
#include "platform/rtl/Survival.h"

#include "backend/uNameValues.h"
#include "composite/uCtlFunc.h"
#include "controls/iQCLFunc.h"
#include "persist/uParams.h"
#include "runtime/iDisposable.h"

TRollForm::TRollForm(TComponent* AOwner) : TSiteContainerForm(AOwner) {
    SetCaption(u"RollForm");
    SetClientSize(339, 291);
    SetPosition(poDesigned);
    OnActivate = TNotifyEvent(this, &TRollForm::FormActivate);
    OnClose = TCloseEvent(this, &TRollForm::FormClose);
    SetFormMinSize(Constraints(), 2);
    // this class's board: a descendant that made another would not be constructed yet
    fWaitWinBoard = TRollForm::CreateWaitWinBoard();
}

TRollForm::~TRollForm() {
    // the sizes are stored under this form's section while its overrides still run
    ReleaseContainer();
    if (fWaitWinBoardExchanged)
        if (TQxWaitWinManager* manager = FindWaitWinManager())
            if (manager->Board() == fWaitWinBoard) ::SetWaitWinBoard(fOldWaitWinBoard);
    fOldWaitWinBoard = nullptr;
    // Another roll form may keep this board as the one to hand back: disposed, it no longer writes the
    // caption of this form.
    try {
        Dispose<IPtr<IQxWaitWinBoard>>::Now(fWaitWinBoard);
    } catch (...) {
    }
}

void TRollForm::CreateParams(TCreateParams& params) {
    TSiteContainerForm::CreateParams(params);
    CFxShowWindows::CreateModalFormParams(this, params);
}

IPtr<IQxWaitWinBoard> TRollForm::CreateWaitWinBoard() {
    return IPtr<IQxWaitWinBoard>(QxNew<TQxDialogWaitWinBoard>(this));
}

void TRollForm::SetWaitWinBoard() {
    PostMessage(Handle(), QM_ROLLFORMWAITWINBOARD, 0, 0);
}

void TRollForm::LinkContainer(TQxFormSiteContainer* AContainer) {
    // reading the settings runs a descendant's code, which may delete the form
    const TSurvival self(this);
    TSiteContainerForm::LinkContainer(AContainer);
    if (!self) return;
    if (IPtr<IQxRollInjection> injection = Supports<IQxRollInjection>(IPtr<IQxSiteContainer>(AContainer)))
        injection->SetRoll(fRoll);
}

IPtr<IQxSiteContainer> TRollForm::CreateContainer() {
    IPtr<IQxSiteContainer> container = TSiteContainerForm::CreateContainer();
    Supports<IQxRollInjection>(container)->SetRoll(fRoll);
    return container;
}

void TRollForm::LoadContainerProperties() {
    fLoading = true;
    TSiteContainerForm::LoadContainerProperties();
}

void TRollForm::ReadContainerProperties(TQxParameters* AParams) {
    // all or nothing: a stored value that is no number leaves the sizes as they were
    const Integer width = AParams->ParamAsInteger(u"LargeWidth", 600);
    const Integer height = AParams->ParamAsInteger(u"LargeHeight", 400);
    const Integer left = AParams->ParamAsInteger(u"LargeLeft", (Screen()->Width() - width) / 2);
    const Integer top = AParams->ParamAsInteger(u"LargeTop", (Screen()->Height() - height) / 2);
    fState = AParams->ParamAsInteger(u"LargeState", 1);
    fWidth = width, fHeight = height, fLeft = left, fTop = top;
}

void TRollForm::WriteContainerProperties(TQxParameters* AParams) {
    AParams->GetOrCreateParam(dtInteger, u"LargeWidth")->SetAsInteger(fWidth);
    AParams->GetOrCreateParam(dtInteger, u"LargeHeight")->SetAsInteger(fHeight);
    AParams->GetOrCreateParam(dtInteger, u"LargeLeft")->SetAsInteger(fLeft);
    AParams->GetOrCreateParam(dtInteger, u"LargeTop")->SetAsInteger(fTop);
    AParams->GetOrCreateParam(dtInteger, u"LargeState")->SetAsInteger(fState);
}

void TRollForm::NormalizePosition(const TRect& ARect) {
    const TPoint p = QCLRect::GetHappyPosition(ARect, fWidth, fHeight, true);
    fLeft = p.X;
    fTop = p.Y;
}

void TRollForm::DoShow() {
    // OnShow may free the form; one that raises leaves it shown all the same, so its sizes are its own from now
    const TSurvival self(this);
    try {
        TSiteContainerForm::DoShow();
    } catch (...) {
        if (self) fLoading = false;
        throw;
    }
    if (!self) return;
    fLoading = false;
    SetFormPlacement(this, fTop, fLeft, fWidth, fHeight, fState);
    if (self) SetWaitWinBoard();
}

void TRollForm::Resize() {
    // OnResize may free the form
    const TSurvival self(this);
    TSiteContainerForm::Resize();
    if (self && !fLoading && !fSettingBounds) GetFormPlacement(this, fTop, fLeft, fWidth, fHeight, fState);
}

void TRollForm::SetBounds(Integer l, Integer t, Integer w, Integer h) {
    const bool resized = w != Width() || h != Height();
    // the resize's handlers may free the form
    const TSurvival self(this);
    fSettingBounds = true;
    try {
        TSiteContainerForm::SetBounds(l, t, w, h);
    } catch (...) {
        if (self) fSettingBounds = false;
        throw;
    }
    if (!self) return;
    fSettingBounds = false;
    if (resized && !fLoading && HandleAllocated()) GetFormPlacement(this, fTop, fLeft, fWidth, fHeight, fState);
}

void TRollForm::FormActivate(TObject*) {
    if (fWaitWinBoardExchanged) ::SetWaitWinBoard(fWaitWinBoard);
}

void TRollForm::FormClose(TObject*, TCloseAction&) {
    if (fWaitWinBoardExchanged) ::SetWaitWinBoard(fOldWaitWinBoard);
}

void TRollForm::Dispatch(TMessage& message) {
    if (message.Msg != QM_ROLLFORMWAITWINBOARD) return TSiteContainerForm::Dispatch(message);
    if (!fWaitWinBoardExchanged) {
        fOldWaitWinBoard = GetWaitWinManager()->Board();
        fWaitWinBoardExchanged = true;
    }
    ::SetWaitWinBoard(fWaitWinBoard);
    if (HandleAllocated() && Visible()) SetFocus();
}

void TQxRollPopupContainer::AddComponent(Integer AType, TComponent* AComponent) {
    // without the form there is nowhere to place the panel
    if (AType == 4 && Form()) Panel()->SetControl(dynamic_cast<TControl*>(AComponent));
}

void TQxRollPopupContainer::GetDefaultSmallSize(Integer& AWidth, Integer& AHeight) {
    AWidth = 0;
    AHeight = 0;
    if (IPtr<IQxRollSite> site = Supports<IQxRollSite>(GetSite())) site->GetDefaultSmallSize(AWidth, AHeight);
}

TRollPopupForm::TRollPopupForm(TComponent* AOwner) : TRollForm(AOwner) {
    SetBorderStyle(bsSizeToolWin);
    SetCaption(u"RollPopupForm");
    SetClientSize(339, 294);
    SetFormMinSize(Constraints(), 1);
}

TRollPopupForm::~TRollPopupForm() { ReleaseContainer(); }

IPtr<IQxSiteContainer> TRollPopupForm::CreateContainer() {
    return IPtr<IQxSiteContainer>(static_cast<IQxSiteContainer*>(QxNew<TQxRollPopupContainer>(this)));
}

void TRollPopupForm::ReadContainerProperties(TQxParameters* AParams) {
    Integer width = 0, height = 0;
    if (auto* container = dynamic_cast<TQxRollPopupContainer*>(Container()))
        container->GetDefaultSmallSize(width, height);
    // all or nothing: a stored value that is no number leaves the sizes as they were
    width = AParams->ParamAsInteger(u"SmallWidth", width);
    fHeight = AParams->ParamAsInteger(u"SmallHeight", height);
    fWidth = width;
}

void TRollPopupForm::WriteContainerProperties(TQxParameters* AParams) {
    AParams->GetOrCreateParam(dtInteger, u"SmallWidth")->SetAsInteger(fWidth);
    AParams->GetOrCreateParam(dtInteger, u"SmallHeight")->SetAsInteger(fHeight);
}

HRESULT TRollPopupForm::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQCLRollPopupForm::IID) {
        *obj = static_cast<IQCLRollPopupForm*>(this);
        return S_OK;
    }
    if (iid == IQxModalDialogLook::IID) {
        *obj = static_cast<IQxModalDialogLook*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}
