// A site container with a window of its own: the form hosts the site's menu in its main menu, its tool
// panel in the client panel and its status bar at the bottom; it passes its window events on to the site,
// keeps per-site settings in the company properties, and can be frozen.
#pragma once

#include "composite/uQxMainMenu.h"
#include "composite/uSiteContainer.h"
#include "controls/uQxPanel.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TQxParameters;
class TSiteContainerForm;

// The notification to a site-container form; WParam 1 closes it.
constexpr Cardinal QM_SITECONTAINERNOTIFY = 1579;
// The framework's repaint request.
constexpr Cardinal QM_REPAINTREQUEST = 17449;

class TQxFormSiteContainer : public TQxCustomSiteContainer {
    QX_CLASS(TQxFormSiteContainer, TQxCustomSiteContainer)
public:
    // The form learns of every container made on it, so that each is told when the form goes.
    explicit TQxFormSiteContainer(TSiteContainerForm* AForm);
    // Lets a site still linked go while this class's unlink (the form's part) still runs.
    ~TQxFormSiteContainer() override;
    // Nil once the form has gone.
    TSiteContainerForm* Form() const { return fForm; }
    // Told by the form as it goes: the site's parts go back from its menu and panels while they exist, and the
    // container touches the form no more (the site may still hold it, its unlink under way).
    void FormGone();
    TQxControlContainerPin* Panel() const { return fPanel; }
    TQxControlContainerPin* Statusbar() const { return fStatusbar; }

    TMenuItem* MenuItemByName(const String& AName) override;
    void PostCloseSiteMessage() override { PostNotify(1); }
    void PostNotify(Integer ACode) override;
    void UpdateContainer() override;
    bool GetFrozen() override { return fFrozen; }
    // A frozen container refuses a second freeze with QxError 4700.
    void Freeze(const String& AUserCaption, const TNotifyEvent& AUserEvent) override;
    void UnFreeze() override;

protected:
    void AddComponent(Integer AType, TComponent* AComponent) override;
    bool LinkSite() override;
    bool UnlinkSite() override;
    void BeforeActivatePins() override;
    TWinControl* GetFocusedControl() override;
    TControl* FindControl(const String& AName, TClass AClass) override;

private:
    TSiteContainerForm* fForm;
    TQxMenuContainerPin* fMenu;
    TQxControlContainerPin* fPanel;
    TQxControlContainerPin* fStatusbar;
    bool fFrozen = false;
    bool fFormHostDockSiteEnabled = true;
    bool fPanelHostControlEnabled = true;
    bool fStatusbarHostControlEnabled = true;
};

class TSiteContainerForm : public TForm {
    QX_CLASS(TSiteContainerForm, TForm)
public:
    explicit TSiteContainerForm(TComponent* AOwner = nullptr);
    ~TSiteContainerForm() override;

    TQxMainMenu* mnuMenu;
    TQxPanel* pnPanel;
    TQxPanel* pnStatusbar;

    TQxFormSiteContainer* Container() const { return fContainer; }
    virtual void LinkContainer(TQxFormSiteContainer* AContainer);
    virtual void UnlinkContainer(TQxFormSiteContainer* AContainer);
    virtual String GetPropertiesKey();
    virtual String GetPropertiesSection() { return u"SiteContainers"; }
    virtual void LoadContainerProperties();
    virtual void SaveContainerProperties();
    virtual void ReadContainerProperties(TQxParameters*) {}
    virtual void WriteContainerProperties(TQxParameters*) {}
    virtual IPtr<IQxSiteContainer> CreateContainer();
    // Gives the form the site: a new container links it; the command runs when the form is shown.
    virtual void InitSite(const IPtr<IQxSite>& ASite, const String& ASiteCommand);

    Integer HelpContext() const { return fHelpContext; }
    void SetHelpContext(Integer AValue) { fHelpContext = AValue; }
    bool CloseQuery() override;
    void Dispatch(TMessage& message) override;
    bool IsShortCut(Word key, TShiftState shift) override;

protected:
    void DoShow() override;
    void DoHide() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyUp(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;
    // Closes a linked site and lets the container go. A form class that overrides the properties or the
    // unlink calls it in its own destructor: by the time this class's destructor runs, the overrides are gone.
    void ReleaseContainer();
    // The site to pass a window event to: none without a container or site, or while frozen.
    IPtr<IQxSite> ActiveSite() const;
    IPtr<IQxCompanyCache> SiteCompanyCache();

private:
    TQxFormSiteContainer* fContainer = nullptr;
    bool fClosing = false;
    String fSiteCommand;
    Integer fHelpContext = 0;
    // Keeps the container alive as long as the form refers to it.
    IPtr<IQxSiteContainer> fContainerRef;
    // Every container made on this form, watched, not held: one that another holder keeps after the form took a
    // new one is told that the form went, as the current one is.
    friend class TQxFormSiteContainer;
    std::vector<TKept<TQxFormSiteContainer>> fMadeContainers;
};
