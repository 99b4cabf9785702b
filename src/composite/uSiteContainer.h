// The place where a site (a host agenda form) is shown: links the site, carries its menu and panels in
// through pins, tracks visibility and focus, remembers the active control, closes the site on request and
// may park it in a kept roll for the next showing.
#pragma once

#include <memory>

#include "composite/iRoll.h"
#include "composite/uQxContainers.h"
#include "frame/iTalmyr.h"
#include "system/uInterfacedObjects.h"

class TQxComponentHolder;

// Answers the class name of a site's form (for the log only); the first operation is not used here.
class IQxSiteFormClassName : public IInterface {
public:
    QX_INTERFACE_ID("{C3EDB8CA-AD29-4BA6-99E3-8615B53676A5}")
    virtual void Reserved() = 0;
    virtual String GetFormClassName() = 0;
};

// Shown as the caption of a container without a site.
extern const char16_t* const SQxSiteContainerEmpty;

class TQxCustomSiteContainer : public TQxInterfacedObject,
                               public IQxSiteContainer,
                               public IQxRollKeeper,
                               public IQxRollInjection {
    QX_CLASS(TQxCustomSiteContainer, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxSiteContainer, IQxRollKeeper, IQxRollInjection)
public:
    TQxCustomSiteContainer();
    ~TQxCustomSiteContainer() override;

    // IQxSiteContainer
    TWinControl* GetActiveControl() override;
    void SetActiveControl(TWinControl* AValue) override;
    TQxSiteContainerStatus GetStatus() override;
    IPtr<IQxSiteContainerProvider> CreateProvider() override { return nullptr; }
    IPtr<IQxSite> GetSite() override { return fSite; }
    void SetSite(const IPtr<IQxSite>& AValue) override;
    void MakeVisible() override {}
    void UpdateContainer() override {}
    // IQxRollKeeper, IQxRollInjection
    IPtr<IQxRoll> GetRoll() override { return fRoll; }
    void SetRoll(const IPtr<IQxRoll>& ARoll) override { fRoll = ARoll; }

    String GetCaption();
    bool Visible() const { return fVisible; }
    // Both run the site's window events and move its parts: they answer whether the container lived.
    [[nodiscard]] bool SetVisible(bool AValue);
    bool Focused() const { return fFocused; }
    [[nodiscard]] bool SetFocused(bool AValue);
    // Asks the site; a frozen container never closes. Remembered for CloseSite. False when the site's answer
    // freed the container.
    bool CanCloseSiteNow();
    // Parks the site in the kept roll when the roll has none, else closes it (when it may close).
    void CloseSite();
    virtual void GetDefaultSize(Integer& AWidth, Integer& AHeight);

protected:
    virtual void AddComponent(Integer AType, TComponent* AComponent) = 0;
    // Run the site's code and place or take back its parts: they answer whether the container lived.
    [[nodiscard]] virtual bool LinkSite();
    [[nodiscard]] virtual bool UnlinkSite();
    virtual void BeforeActivatePins() {}
    virtual void AfterActivatePins() {}
    virtual TWinControl* GetFocusedControl() { return nullptr; }
    virtual TControl* FindControl(const String& AName, TClass AClass);

    TQxContainerPinList* GetPins();
    void SetPins(std::initializer_list<TQxCustomContainerPin*> APins);
    void ClearPins();

private:
    std::unique_ptr<TQxContainerPinList> fPins;
    IPtr<IQxSite> fSite;
    bool fConnecting = false;
    bool fVisible = false;
    bool fFocused = false;
    bool fClosePrepared = false;
    // the linked site has been closed: a second CloseSite (the form's destructor after its close) leaves it
    bool fSiteClosed = false;
    std::unique_ptr<TQxComponentHolder> fActiveControl;
    IPtr<IQxRoll> fRoll;
};
