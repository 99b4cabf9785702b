// The framework's page control and tab sheets: each can carry a frame controller, which is deactivated
// when its page is left, activated when it is shown and asked whether its page may be left. The page
// control adds the read-only state of the shown page's frames from an edit-state provider, page switches
// by program that may be refused, data navigators shown only on the active page, the first focus of a
// page, vetoable hiding of tabs, accelerators of tab captions and the active page kept across a window's
// re-creation.
#pragma once

#include "composite/iFrameController.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLPanel.h"

class TQxTabSheet;
class TQxPageControl;
class TQxActionListController;
class TContainedAction;

// Who decides whether the frames of a dialog may be edited.
class IQxEditState : public IInterface {
public:
    QX_INTERFACE_ID("{3A764B2C-2BA6-4191-9759-F4570AFC77AA}")
    virtual bool GetEditable() = 0;
};

// A control that keeps dialog characters for itself: the page control leaves them alone.
class IQxKeepsDialogChars : public IInterface {
public:
    QX_INTERFACE_ID("{ED0FB0E0-604C-4BF0-BB9A-31036357DFA0}")
};

// The base of the data navigators, so that page controls can tell them.
class TQxCustomDBNavigator : public TQCLCustPanel {
    QX_CLASS(TQxCustomDBNavigator, TQCLCustPanel)
public:
    using TQCLCustPanel::TQCLCustPanel;
};

using TQxGetFirstFocusEvent = TMethodEvent<TObject*, TQxTabSheet*, TWinControl*&>;
using TQxSetPageVisibleEvent = TMethodEvent<TObject*, TQxTabSheet*, bool&>;

class TQxCustomPageControl : public TQCLPageControl,
                             public IQxFrameControllerInjection,
                             public IQxFrameControllerKeeper {
    QX_CLASS(TQxCustomPageControl, TQCLPageControl)
public:
    explicit TQxCustomPageControl(TComponent* AOwner = nullptr);
    ~TQxCustomPageControl() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    IPtr<IQxFrameController> GetFrameController() override { return fFrameController; }
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override { fFrameController = AValue; }
    using TQCLPageControl::QxSetActivePage;
    bool QxSetActivePage(TQCLTabSheet* APage) override;
    virtual bool ShowPage(TQxTabSheet* APage);
    // The actions of the attached controller are restricted to those whose category lists the shown page.
    TQxActionListController* ActionListController() const { return fActionListController; }
    void SetActionListController(TQxActionListController* Value);
    // The active page, or else the one visible page whose tab is hidden.
    TQxTabSheet* GetEffectiveActivePage() const;

protected:
    void SwitchActivePage(TQvclTabSheet* APage) override;
    void PageActivated() override;
    void Change() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ActionListPrepare(TObject* Sender, TContainedAction* Action, bool& Active);
    TQxActionListController* fActionListController = nullptr;
    IPtr<IQxFrameController> fFrameController;
};

class TQxPageControl : public TQxCustomPageControl {
    QX_CLASS(TQxPageControl, TQxCustomPageControl)
    QX_PUBLISHED
public:
    explicit TQxPageControl(TComponent* AOwner = nullptr);
    bool ShowPage(TQxTabSheet* APage) override;
    // True when the tab's visibility was to change (also when the handler vetoed it).
    bool SetPageVisible(TQxTabSheet* APage, bool AVisible);
    TQxTabSheet* ActivePage() const;
    using TQxCustomPageControl::SetActivePage;
    void SetActivePage(TQxTabSheet* APage);
    TQxTabSheet* GetPage(Integer AIndex) const;
    TClass GetTabSheetClass() override;
    void UpdateFirstFocus();
    // The tab captions as the selected style wants them (the style manager of the UI's context).
    void UpdateTabCaptions();
    void Loaded() override;
    TQxTabSheet* FindNextPage(TQxTabSheet* CurPage, bool GoForward, bool CheckTabVisible);
    // Captions painted by the control, rotated for tabs on the left or right (tabs on top are refused).
    void SetOwnerDrawTabs();
    void Dispatch(TMessage& message) override;

    TQxGetFirstFocusEvent OnGetFirstFocus;
    TQxSetPageVisibleEvent OnSetPageVisible;

protected:
    void Change() override;
    // The page shown anew after its tabs changed: the captions follow the style as after a change.
    void SyncActivePage() override;
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    void DrawTabCaption(TObject* Control, Integer TabIndex, const TRect& Rect, bool Active);
    bool IsSoleHiddenTabPage(TQxTabSheet* APage) const;
    void HandleDialogChar(TMessage& message);
    Integer fRestorePageIndex = -1;
};

class TQxTabSheet : public TQCLTabSheet, public IQxFrameControllerInjection, public IQxFrameControllerKeeper {
    QX_CLASS(TQxTabSheet, TQCLTabSheet)
public:
    explicit TQxTabSheet(TComponent* AOwner = nullptr);
    ~TQxTabSheet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxFrameController> GetFrameController() override { return fFrameController; }
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override { fFrameController = AValue; }
    // The page control as the framework's (an invalid cast for another).
    TQxPageControl* QxPageControl() const;

protected:
    void DoDeactivate() override;
    void DoActivate() override;
    bool CanLeave() override;

private:
    IPtr<IQxFrameController> fFrameController;
};

// A case-insensitive match of the page's name among the names in AList; "*" as the whole list is all pages.
bool IsPageListed(TQxTabSheet* APage, const String& AList);

void InitializeQxPageControl();
void FinalizeQxPageControl();
