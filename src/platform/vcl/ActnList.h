// Actions: commands that menu items and controls share. A client reaches its action through an action
// link, which copies the action's caption, enabled state, checks and the like to the client as they change
// and runs the action when the client is clicked.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"

class TBasicAction;
class TContainedAction;
class TCustomActionList;
class TControl;
class TCustomImageList;

// A key with its shift keys: the virtual key in the low byte, scShift, scCtrl and scAlt above it.
using TShortCut = Word;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

// Keys an action answers beyond its own shortcut (the component library's extended shortcuts): asked by a
// form when no action of its lists has the shortcut. Installed by the library; true when the action took it.
using TExtendedShortCutHandler = bool (*)(TContainedAction* action, TShortCut shortCut, Word shift);
void SetExtendedShortCutHandler(TExtendedShortCutHandler handler);
TExtendedShortCutHandler ExtendedShortCutHandler();

using THintEvent = TMethodEvent<String&, bool&>;
using TActionEvent = TMethodEvent<TBasicAction*, bool&>;

// The tie between an action and one client; the action keeps a list of its links.
class TBasicActionLink : public TObject {
    QX_CLASS(TBasicActionLink, TObject)
public:
    explicit TBasicActionLink(TObject* client);
    ~TBasicActionLink() override;
    TBasicAction* Action() const { return fAction; }
    virtual void SetAction(TBasicAction* value);
    // Runs the action for the client (the component that asked); true when someone handled it.
    virtual bool Execute(TComponent* component = nullptr);
    virtual bool Update();
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void AssignClient(TObject*) {}
    // Tells the client to take all the action's values again (OnChange gets the action).
    virtual void Change();
    TBasicAction* fAction = nullptr;
};

// An action: OnExecute runs it, OnUpdate refreshes its state.
class TBasicAction : public TComponent {
    QX_CLASS(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent* owner = nullptr);
    ~TBasicAction() override;
    virtual bool Execute();
    virtual bool Update();
    // An action that works on a target (a control, a data source) says which ones it takes.
    virtual bool HandlesTarget(TObject* target) {
        (void)target;
        return false;
    }
    virtual void ExecuteTarget(TObject* target) { (void)target; }
    virtual void UpdateTarget(TObject* target) { (void)target; }
    Integer ClientCount() const { return static_cast<Integer>(fClients.size()); }
    // Raises EListError for an index of no link.
    TBasicActionLink* Clients(Integer index) const;
    // The component whose click runs the action at the moment (nullptr outside Execute of a link).
    TComponent* ActionComponent() const { return fActionComponent; }
    void SetActionComponent(TComponent* value) { fActionComponent = value; }
    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    // Any property changed (the links have already passed the value on).
    TNotifyEvent OnChange;

protected:
    friend class TBasicActionLink;
    virtual void Change();
    std::vector<TBasicActionLink*> fClients;

private:
    TComponent* fActionComponent = nullptr;
};

// An action that sits in an action list, with what its clients show.
class TContainedAction : public TBasicAction {
    QX_CLASS(TContainedAction, TBasicAction)
    QX_PUBLISHED
public:
    explicit TContainedAction(TComponent* owner = nullptr);
    ~TContainedAction() override;
    TCustomActionList* ActionList() const { return fActionList; }
    void SetActionList(TCustomActionList* value);
    // The position in the action list (-1 outside one).
    Integer Index() const;
    const String& Category() const { return fCategory; }
    void SetCategory(const String& v) { fCategory = v; }

    bool Execute() override;
    bool Update() override;

    const String& Caption() const { return fCaption; }
    void SetCaption(const String& v);
    bool Checked() const { return fChecked; }
    // Setting the check or the group runs the clients' and the actions' handlers: false when they freed this action.
    [[nodiscard]] bool SetChecked(bool v);
    bool Enabled() const { return fEnabled; }
    virtual void SetEnabled(bool v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    const String& Hint() const { return fHint; }
    void SetHint(const String& v);
    Integer ImageIndex() const { return fImageIndex; }
    void SetImageIndex(Integer v);
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut v);
    Integer HelpContext() const { return fHelpContext; }
    void SetHelpContext(Integer v);
    // Checking one action of a group (GroupIndex > 0) unchecks the others of its list.
    Integer GroupIndex() const { return fGroupIndex; }
    [[nodiscard]] bool SetGroupIndex(Integer v);
    bool AutoCheck() const { return fAutoCheck; }
    void SetAutoCheck(bool v);
    // OnHint may change the hint a client shows or refuse to show one.
    virtual bool DoHint(String& hintStr);
    THintEvent OnHint;

private:
    friend class TCustomActionList;
    TCustomActionList* fActionList = nullptr;
    String fCategory;
    String fCaption;
    bool fChecked = false;
    bool fEnabled = true;
    bool fVisible = true;
    String fHint;
    Integer fImageIndex = -1;
    TShortCut fShortCut = 0;
    Integer fHelpContext = 0;
    Integer fGroupIndex = 0;
    bool fAutoCheck = false;
    bool fChecking = false;
};

// The action of forms: Execute refreshes the action first, runs only while it is enabled and flips an
// auto-checked action.
class TCustomAction : public TContainedAction {
    QX_CLASS(TCustomAction, TContainedAction)
public:
    explicit TCustomAction(TComponent* owner = nullptr);
    bool Execute() override;
};

class TAction : public TCustomAction {
    QX_CLASS(TAction, TCustomAction)
public:
    explicit TAction(TComponent* owner = nullptr);
};

// The link of a client that shows an action's properties: each setter copies a value to the client when
// the client follows that property of the action (the Is...Linked tests).
class TActionLink : public TBasicActionLink {
    QX_CLASS(TActionLink, TBasicActionLink)
public:
    using TBasicActionLink::TBasicActionLink;
    virtual bool IsCaptionLinked() const;
    virtual bool IsCheckedLinked() const;
    virtual bool IsEnabledLinked() const;
    virtual bool IsHintLinked() const;
    virtual bool IsImageIndexLinked() const;
    virtual bool IsShortCutLinked() const;
    virtual bool IsVisibleLinked() const;
    virtual bool IsHelpContextLinked() const;
    virtual bool IsGroupIndexLinked() const;
    virtual bool IsOnExecuteLinked() const;
    virtual void SetCaption(const String&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetHint(const String&) {}
    virtual void SetImageIndex(Integer) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}
    virtual void SetHelpContext(Integer) {}
    virtual void SetGroupIndex(Integer) {}
    virtual void SetOnExecute(const TNotifyEvent&) {}
    // The hint the client shows: the action's OnHint may change it, and the application may add the
    // shortcut. The client shows a hint in any case.
    virtual bool DoShowHint(String& hintStr);

protected:
    TContainedAction* ContainedAction() const;
};

// The link of a control: caption, enabled, visible, hint and OnClick follow the action while they equal it.
class TControlActionLink : public TActionLink {
    QX_CLASS(TControlActionLink, TActionLink)
public:
    explicit TControlActionLink(TObject* client);
    TControl* Client() const { return fClient; }
    bool IsCaptionLinked() const override;
    bool IsEnabledLinked() const override;
    bool IsHintLinked() const override;
    bool IsVisibleLinked() const override;
    bool IsOnExecuteLinked() const override;
    void SetCaption(const String& v) override;
    void SetEnabled(bool v) override;
    void SetHint(const String& v) override;
    void SetVisible(bool v) override;
    void SetOnExecute(const TNotifyEvent& v) override;

protected:
    void AssignClient(TObject* client) override;
    TControl* fClient = nullptr;
};

using TActionListChangeEvent = TNotifyEvent;

// A list of actions of a form: executes and updates them (its OnExecute and OnUpdate come first) and
// answers shortcuts.
class TCustomActionList : public TComponent {
    QX_CLASS(TCustomActionList, TComponent)
public:
    explicit TCustomActionList(TComponent* owner = nullptr);
    ~TCustomActionList() override;
    Integer ActionCount() const { return static_cast<Integer>(fActions.size()); }
    // Raises EListError for an index of no action.
    TContainedAction* Actions(Integer index) const;
    Integer IndexOf(const TContainedAction* action) const;
    // True when the list's OnExecute (or OnUpdate) handled the action.
    bool ExecuteAction(TBasicAction* action) override;
    bool UpdateAction(TBasicAction* action) override;
    // Executes the enabled action with this shortcut; true when there was one.
    bool IsShortCut(TShortCut shortCut);
    // Refreshes every action (the application's idle pass).
    void UpdateActions();
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* value);
    TActionEvent OnExecute;
    TActionEvent OnUpdate;
    TNotifyEvent OnChange;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> fActions;
    TCustomImageList* fImages = nullptr;
};

class TActionList : public TCustomActionList {
    QX_CLASS(TActionList, TCustomActionList)
public:
    explicit TActionList(TComponent* owner = nullptr);
};
