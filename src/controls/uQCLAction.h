// The component library's actions: extra properties for the action-list controller, a shortcut given up
// while disabled, clicks deferred through the message queue and run once, hints with the shortcut (Enter
// for a default action), and the per-thread depth of nested executions.
#pragma once

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "system/iAppContext.h"
#include "system/uInterfacedObjects.h"

class TMenuItem;

using TQCLPrepareActionEvent = TMethodEvent<TObject*, TContainedAction*, bool&>;

class TQCLCustAction : public TCustomAction, public IQxAppContext {
    QX_CLASS(TQCLCustAction, TCustomAction)
    QX_PUBLISHED
public:
    explicit TQCLCustAction(TComponent* AOwner = nullptr);
    ~TQCLCustAction() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxApplicationContext> GetAppContext() override;

    bool ShowMenuItem() const { return fShowMenuItem; }
    void SetShowMenuItem(bool Value) { fShowMenuItem = Value; }
    bool ShowControl() const { return fShowControl; }
    void SetShowControl(bool Value) { fShowControl = Value; }
    TControl* ToolControl() const { return fToolControl; }
    void SetToolControl(TControl* Value);
    bool KeepApart() const { return fKeepApart; }
    void SetKeepApart(bool Value) { fKeepApart = Value; }
    const String& ShortCaption() const { return fShortCaption; }
    void SetShortCaption(const String& Value) { fShortCaption = Value; }
    bool ClearShortCutWhenDisable() const { return fClearShortCutWhenDisable; }
    void SetClearShortCutWhenDisable(bool Value);
    const String& ScriptPackageName() const { return fScriptPackageName; }
    void SetScriptPackageName(const String& Value) { fScriptPackageName = Value; }
    TQCLPrepareActionEvent OnPrepare;

    void SetEnabled(bool Value) override;
    void SetName(const String& Value) override;
    bool IsCaptionStored() const;

    virtual void EnabledChanged() {}
    virtual void Clean() {}
    virtual TMenuItem* CreateMenuItem() = 0;
    virtual bool HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState) {
        (void)AShortCut;
        (void)AShiftState;
        return false;
    }
    // The click handler of the action's menu items and controls: deferred, and run once.
    virtual void StandardClickEvent(TObject* Sender);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool fShowMenuItem = true;
    bool fShowControl = true;
    TControl* fToolControl = nullptr;
    bool fKeepApart = false;
    String fShortCaption;
    TShortCut fShortCut = 0;
    bool fClearShortCutWhenDisable = false;
    String fScriptPackageName;
};

class TQCLAction : public TQCLCustAction {
    QX_CLASS(TQCLAction, TQCLCustAction)
    QX_PUBLISHED
public:
    using TQCLCustAction::TQCLCustAction;
    bool Default() const { return fDefault; }
    void SetDefault(bool Value) { fDefault = Value; }
    bool Cancel() const { return fCancel; }
    void SetCancel(bool Value) { fCancel = Value; }
    const String& TextTag() const { return fTextTag; }
    void SetTextTag(const String& Value) { fTextTag = Value; }
    TMenuItem* CreateMenuItem() override;
    bool Execute() override;

private:
    bool fDefault = false;
    bool fCancel = false;
    String fTextTag;
};

// The link of the library's controls: the hint shows the shortcut (Enter for a default action).
class TQCLActionLink : public TControlActionLink {
    QX_CLASS(TQCLActionLink, TControlActionLink)
public:
    using TControlActionLink::TControlActionLink;
    bool DoShowHint(String& HintStr) override;
};

// Nested action executions of the calling thread.
class TActionExecuteDeep : public TObject {
    QX_CLASS(TActionExecuteDeep, TObject)
public:
    static void BeginExecute();
    static void EndExecute();
    // Inside exactly one execution: the outermost one.
    static bool IsRootExecute();
    static Integer Depth();
};

// Unit start: the execution depth of the loading thread starts at 0; the classes known to streams.
void InitializeQCLAction();
