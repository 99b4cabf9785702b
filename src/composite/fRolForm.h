// The windows in which a roll's site is shown modally: the large roll form of the detailed view (menu, tool
// panel, status bar) and the small popup roll form (only the site's compact panel). Both remember their size
// per site class, place themselves beside the control that asked, keep the roll for the site, and show wait
// texts in their caption while they are active.
#pragma once

#include "composite/fSiteCnt.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uQxWaitWin.h"

// Posted by a roll form to itself: take over the thread's wait-window board once showing has settled.
constexpr Cardinal QM_ROLLFORMWAITWINBOARD = 17454;

class TRollForm : public TSiteContainerForm {
    QX_CLASS(TRollForm, TSiteContainerForm)
public:
    explicit TRollForm(TComponent* AOwner = nullptr);
    ~TRollForm() override;

    void SetRoll(const IPtr<IQxRoll>& ARoll) { fRoll = ARoll; }
    IPtr<IQxRoll> Roll() const { return fRoll; }
    void LinkContainer(TQxFormSiteContainer* AContainer) override;
    IPtr<IQxSiteContainer> CreateContainer() override;
    String GetPropertiesSection() override { return u"RollFormContainers"; }
    void LoadContainerProperties() override;
    void ReadContainerProperties(TQxParameters* AParams) override;
    void WriteContainerProperties(TQxParameters* AParams) override;
    virtual IPtr<IQxWaitWinBoard> CreateWaitWinBoard();
    virtual void SetWaitWinBoard();
    // Places the form beside ARect (screen coordinates) inside the screen.
    void NormalizePosition(const TRect& ARect);
    void Dispatch(TMessage& message) override;
    void SetBounds(Integer l, Integer t, Integer w, Integer h) override;

    // The remembered placement (workspace coordinates and show command).
    Integer PlacedLeft() const { return fLeft; }
    Integer PlacedTop() const { return fTop; }
    Integer PlacedWidth() const { return fWidth; }
    Integer PlacedHeight() const { return fHeight; }
    Integer PlacedState() const { return fState; }
    IPtr<IQxWaitWinBoard> WaitWinBoard() const { return fWaitWinBoard; }

protected:
    void CreateParams(TCreateParams& params) override;
    void DoShow() override;
    void Resize() override;
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    bool fLoading = false;
    IPtr<IQxRoll> fRoll;
    Integer fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0, fState = 0;

private:
    // The platform tells of a resize before the window has moved; the placement is read afterwards.
    bool fSettingBounds = false;
    IPtr<IQxWaitWinBoard> fWaitWinBoard;
    bool fWaitWinBoardExchanged = false;
    IPtr<IQxWaitWinBoard> fOldWaitWinBoard;
};

// Recognises the small roll popup; no operations.
class IQCLRollPopupForm : public IInterface {
public:
    QX_INTERFACE_ID("{399AEC3C-85A9-4393-A0D4-AFB918607D4C}")
};

// The container of the popup: only the roll site's compact panel is carried in.
class TQxRollPopupContainer : public TQxFormSiteContainer {
    QX_CLASS(TQxRollPopupContainer, TQxFormSiteContainer)
public:
    using TQxFormSiteContainer::TQxFormSiteContainer;
    void GetDefaultSmallSize(Integer& AWidth, Integer& AHeight);

protected:
    void AddComponent(Integer AType, TComponent* AComponent) override;
};

// The small popup; its markers let other code recognise it (the form is not reference-counted).
class TRollPopupForm : public TRollForm, public IQCLRollPopupForm, public IQxModalDialogLook {
    QX_CLASS(TRollPopupForm, TRollForm)
public:
    explicit TRollPopupForm(TComponent* AOwner = nullptr);
    ~TRollPopupForm() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxSiteContainer> CreateContainer() override;
    String GetPropertiesSection() override { return u"RollPopupContainers"; }
    void ReadContainerProperties(TQxParameters* AParams) override;
    void WriteContainerProperties(TQxParameters* AParams) override;
};
