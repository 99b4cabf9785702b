// Forms, frames, the application and the screen; the modal loop and who answers it.
//
// A modal form is answered by one of three: a form script (tests: click a control by name, type text,
// press keys), the process's interaction script (questions answered with a modal result, as the driver's
// dialogs are), or a person at the terminal (KB_INTERACTIVE=1: the form shown as text, answered from the
// keyboard). With nobody to answer, ShowModal raises ENonInteractive.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <functional>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
QX_DECLARE_ENUM_TYPEINFO(TFormBorderStyle)
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
QX_DECLARE_ENUM_TYPEINFO(TBorderIcon)
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition : uint8_t {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
    poOwnerFormCenter
};
QX_DECLARE_ENUM_TYPEINFO(TPosition)
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
QX_DECLARE_ENUM_TYPEINFO(TWindowState)
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
QX_DECLARE_ENUM_TYPEINFO(TFormStyle)
// What a form is going through (fsShowing: while its showing runs).
enum TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;
class TMainMenu;
class TMenuItem;

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };
using TModalResult = Integer;
using TCloseEvent = TMethodEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TMethodEvent<TObject*, bool&>;

struct TInteractionQuestion;

class TCustomForm : public TWinControl {
    QX_CLASS(TCustomForm, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomForm(TComponent* owner = nullptr);
    ~TCustomForm() override;
    // A form file holds the form's controls, then the components it owns that have no parent (menus, timers).
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return fBorderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TPosition Position() const { return fPosition; }
    void SetPosition(TPosition v) { fPosition = v; }
    TWindowState WindowState() const { return fWindowState; }
    void SetWindowState(TWindowState v);
    TFormStyle FormStyle() const { return fFormStyle; }
    void SetFormStyle(TFormStyle v) { fFormStyle = v; }
    TIcon* Icon() const { return fIcon.get(); }
    void SetIcon(TIcon* v) { fIcon->Assign(v); }
    bool KeyPreview() const { return fKeyPreview; }
    void SetKeyPreview(bool v) { fKeyPreview = v; }
    // The window that owns this one while it is shown (kept only: there is no z-order between owners).
    TPopupMode PopupMode() const { return fPopupMode; }
    void SetPopupMode(TPopupMode v) { fPopupMode = v; }
    TCustomForm* PopupParent() const { return fPopupParent; }
    // Watched: a popup parent freed first is forgotten, so that showing never reaches it.
    void SetPopupParent(TCustomForm* v);
    // Translucency: a form in a parent is blended over the parent's picture; a top-level form keeps the values.
    bool AlphaBlend() const { return fAlphaBlend; }
    void SetAlphaBlend(bool v) { fAlphaBlend = v; }
    Byte AlphaBlendValue() const { return fAlphaBlendValue; }
    void SetAlphaBlendValue(Byte v) { fAlphaBlendValue = v; }

    // The form's main menu; forgotten when the menu goes.
    TMainMenu* Menu() const { return fMenu; }
    void SetMenu(TMainMenu* v);
    // The bar of the main menu under the caption (window coordinates) while the form has a window and a main
    // menu with items; empty else. The form keeps its room out of the client area, whatever paints it.
    TRect MenuBarRect() const;
    // A top item of the main menu chosen on the bar: its OnClick, then its sub-items dropped down under it.
    // A disabled or hidden item is not chosen.
    void ChooseFromMenuBar(TMenuItem* item);
    // Alt and a letter: the top item whose accelerator it is, chosen; false when none is.
    bool MenuBarKey(Char key);
    TFormState FormState() const { return fFormState; }

    TWinControl* ActiveControl() const { return fActiveControl; }
    void SetActiveControl(TWinControl* v);
    // Moves the focus to Control (nullptr: to the form itself).
    void FocusControl(TWinControl* control);
    // Called when a control of the form receives the focus.
    void FocusChanged(TWinControl* control);
    // Takes Control as the focused one; refused (False) while the form goes, or for a control that is not
    // the form's own or sits in a disabled one.
    bool SetFocusedControl(TWinControl* control);
    bool Active() const { return fActive; }
    // With KeyPreview the form sees a key before the focused control does (its KeyDown, then OnKeyDown).
    void KeyDownPreview(Word& key, TShiftState shift) { KeyDown(key, shift); }
    void KeyUpPreview(Word& key, TShiftState shift) { KeyUp(key, shift); }

    TModalResult ModalResult() const { return fModalResult; }
    void SetModalResult(TModalResult v) { fModalResult = v; }
    bool Modal() const { return fModal; }
    // Shows the form and waits for its modal result (see the top of this file).
    virtual TModalResult ShowModal();
    void Show();
    void Close();
    virtual bool CloseQuery();
    // The end of a modal run once a modal result is set: the close query and OnClose decide; a form that
    // may not close (or whose OnClose answers caNone) gets its modal result back to 0 and stays. True when
    // the form closes. An OnClose that answers caFree releases the form, which then goes after its modal
    // showing, with the messages waiting then.
    bool CloseModal();
    // Frees the form once the messages waiting now are handled; showing it again (modally or not) before then
    // withdraws it.
    void Release();

    bool Showing() const override;
    void SetVisible(bool value) override;
    TPoint ClientOrigin() const override;
    void Dispatch(TMessage& message) override;
    // An action passed on to the form: its active control, the form itself, then its visible controls.
    bool ExecuteAction(TBasicAction* action) override;
    bool UpdateAction(TBasicAction* action) override;
    // A key with its shift keys as the shortcut of an enabled action of the form's action lists, which
    // then ran.
    virtual bool IsShortCut(Word key, TShiftState shift);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void PaintNonClient(HDC dc) override;
    // What the process's interaction script is asked when it answers this modal form: a modal dialog
    // named by the form (its Name, else its Caption) with its class name as the text.
    virtual void DescribeQuestion(TInteractionQuestion& question);
    // A person at the terminal answers the form: it is shown as text (ShowFormOnTerminal).
    virtual TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out);
    // The interaction script's answer to the described question, as the form's modal result (a form that
    // asks for a text or an item takes it in here). The base takes the answer as the modal result.
    virtual TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text);
    virtual void DoShow() { OnShow(this); }
    virtual void DoHide() { OnHide(this); }
    void PlaceByPosition();
    void Activate(bool active);
    void Notification(TComponent* component, TOperation operation) override;
    bool ComposesOverParent() const;
    void PaintOverParent(TMessage& m);

private:
    TModalResult RunModal();
    TFormBorderStyle fBorderStyle = bsSizeable;
    TBorderIcons fBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TPosition fPosition = poDefaultPosOnly;
    TWindowState fWindowState = wsNormal;
    TFormStyle fFormStyle = fsNormal;
    std::unique_ptr<TIcon> fIcon;
    bool fKeyPreview = false;
    TPopupMode fPopupMode = pmNone;
    TCustomForm* fPopupParent = nullptr;
    bool fAlphaBlend = false;
    Byte fAlphaBlendValue = 255;
    TWinControl* fActiveControl = nullptr;
    Integer fFocusRequest = 0;
    TModalResult fModalResult = 0;
    bool fModal = false;
    // a release is on its way (see Release)
    bool fReleasing = false;
    bool fActive = false;
    TMainMenu* fMenu = nullptr;
    // the room kept for the menu bar: the window's inset at its top
    Integer fMenuBarHeight = 0;
    bool UpdateMenuBar();
    TFormState fFormState;
    bool fComposing = false;
};

// Published: Caption, BorderStyle, BorderIcons, Position, KeyPreview and the rest of its ancestors'.
class TForm : public TCustomForm {
    QX_CLASS(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

// A control that holds others in an area that can scroll (the scroll bars are kept as switches).
class TScrollBox : public TWinControl {
    QX_CLASS(TScrollBox, TWinControl)
public:
    explicit TScrollBox(TComponent* owner = nullptr);
    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    bool HorzScrollBarVisible() const { return fHorzScrollBarVisible; }
    void SetHorzScrollBarVisible(bool v) { fHorzScrollBarVisible = v; }
    bool VertScrollBarVisible() const { return fVertScrollBarVisible; }
    void SetVertScrollBarVisible(bool v) { fVertScrollBarVisible = v; }

protected:
    void CreateParams(TCreateParams& params) override;

private:
    TFormBorderStyle fBorderStyle = bsSingle;
    bool fHorzScrollBarVisible = true;
    bool fVertScrollBarVisible = true;
};

class TCustomFrame : public TWinControl {
    QX_CLASS(TCustomFrame, TWinControl)
public:
    explicit TCustomFrame(TComponent* owner = nullptr);
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
};

class TFrame : public TCustomFrame {
    QX_CLASS(TFrame, TCustomFrame)
public:
    using TCustomFrame::TCustomFrame;
};

// The steps a test takes on the modal forms it opens, in order. A form runs steps until its modal result is
// set; when the steps run out first, the form is refused as when nobody answers.
class TFormScript {
public:
    // A click on the control of that name (a component of the form, or a child control named so).
    TFormScript& Click(const String& controlName);
    // Focuses the control and types the text into it, character by character.
    TFormScript& Type(const String& controlName, const String& text);
    // A key pressed and released on the focused control.
    TFormScript& Key(Word virtualKey);
    // Closes the form with this modal result, as its caption's close button would (mrCancel).
    TFormScript& CloseWith(TModalResult result);
    // The forms shown modally so far, as "Caption (ClassName)".
    const std::vector<String>& Shown() const { return fShown; }
    size_t PendingSteps() const { return fSteps.size(); }

private:
    friend class TCustomForm;
    struct TStep {
        enum Kind { skClick, skType, skKey, skClose } Kind;
        String Name;
        String Text;
        Integer Value = 0;
    };
    std::deque<TStep> fSteps;
    std::vector<String> fShown;
};
// Installs the form script (not owned); nullptr removes it.
void SetFormScript(TFormScript* script);
TFormScript* FormScript();
// Shows a modal form at the terminal: its caption, labels, edits and buttons, answered from the keyboard.
TModalResult ShowFormOnTerminal(TCustomForm* form, std::FILE* in, std::FILE* out);

// The application: its title, main form, message loop and modal level.
class TApplication : public TComponent {
    QX_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner = nullptr);
    ~TApplication() override;
    String Title() const;
    void SetTitle(const String& v);
    TCustomForm* MainForm() const { return fMainForm; }
    // Whether hints of actions show the action's shortcut ("Uložiť (Ctrl+S)").
    bool HintShortCuts() const { return fHintShortCuts; }
    void SetHintShortCuts(bool v) { fHintShortCuts = v; }
    // Creates a form owned by the application; the first becomes the main form.
    template <class F> F* CreateForm() {
        F* f = new F(this);
        if (!fMainForm) fMainForm = f;
        return f;
    }
    void SetMainForm(TCustomForm* f) { fMainForm = f; }
    // Handles the waiting messages (and the main thread's queued calls).
    void ProcessMessages();
    // Waits for one message and handles it.
    void HandleMessage();
    // Shows the main form and handles messages until Terminate or the main form closes.
    void Run();
    void Terminate();
    bool Terminated() const { return fTerminated; }
    Integer ModalLevel() const { return fModalLevel; }
    TIcon* Icon() const { return fIcon.get(); }
    // The application's own top-level window (hidden; made on first use): the owner of windows that
    // have no other, and its button on the task bar.
    HWND Handle();
    TNotifyEvent OnIdle;

    // Actions: the application's action events (its own, then each application-events component's)
    // may handle an action first; DispatchAction gives the active form its turn last.
    bool ExecuteAction(TBasicAction* action) override;
    bool UpdateAction(TBasicAction* action) override;
    bool DispatchAction(TBasicAction* action, bool execute);
    TActionEvent OnActionExecute;
    TActionEvent OnActionUpdate;
    // The application lost the focus (WM_ACTIVATEAPP with 0 to its window).
    void Deactivate();
    TNotifyEvent OnDeactivate;
    // A key pressed in any form: each application-events component's OnShortCut in turn, until one
    // handles it.
    bool IsShortCut(Word key, TShiftState shift);
    // Application-events components hear what the application hears.
    void AddEventsListener(TComponent* listener);
    void RemoveEventsListener(TComponent* listener);

private:
    friend class TCustomForm;
    std::vector<TComponent*> fListeners;
    TCustomForm* fMainForm = nullptr;
    bool fHintShortCuts = true;
    bool fTerminated = false;
    Integer fModalLevel = 0;
    std::unique_ptr<TIcon> fIcon;
    HWND fHandle = 0;
    void Notification(TComponent* component, TOperation operation) override;
};

struct TMonitor {
    Integer MonitorNum = 0;
    TRect BoundsRect;
    TRect WorkareaRect;
    bool Primary = false;
    Integer PixelsPerInch = 96;
    Integer Width() const { return BoundsRect.Width(); }
    Integer Height() const { return BoundsRect.Height(); }
};

// The screen: monitors and work areas (one 1920 x 1080 monitor unless a test sets others), the forms
// and the active one.
class TScreen : public TComponent {
    QX_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner = nullptr);
    Integer Width() const;
    Integer Height() const;
    TRect DesktopRect() const;
    TRect WorkAreaRect() const;
    Integer MonitorCount() const { return static_cast<Integer>(fMonitors.size()); }
    const TMonitor& Monitors(Integer index) const;
    const TMonitor& PrimaryMonitor() const;
    // The monitor that holds the point (the nearest when none does).
    const TMonitor& MonitorFromPoint(const TPoint& p) const;
    const TMonitor& MonitorFromRect(const TRect& r) const;
    const TMonitor& MonitorFromWindow(TControl* control) const;
    void SetMonitors(const std::vector<TMonitor>& monitors);
    Integer PixelsPerInch() const { return ScreenPixelsPerInch(); }
    Integer FormCount() const { return static_cast<Integer>(fForms.size()); }
    TCustomForm* Forms(Integer index) const;
    TCustomForm* ActiveForm() const { return fActiveForm; }
    TWinControl* ActiveControl() const;
    // The screen cursor (crDefault 0, crHourGlass -11, ...).
    Integer Cursor() const { return fCursor; }
    void SetCursor(Integer v) { fCursor = v; }
    // The cursor table: pictures by cursor number (nil for a number without one; not owned).
    TIcon* Cursors(Integer index) const;
    void SetCursors(Integer index, TIcon* cursor);
    // Told when a control takes the focus that a composite control hands to an inner one.
    TNotifyEvent OnActiveControlChange;

private:
    friend class TCustomForm;
    std::vector<TMonitor> fMonitors;
    std::vector<TCustomForm*> fForms;
    TCustomForm* fActiveForm = nullptr;
    Integer fCursor = 0;
    std::map<Integer, TIcon*> fCursors;
};

// The process's application and screen objects (made on first use, freed at exit).
TApplication* Application();
// The application's shortcut handlers for a key; false when there is no application yet.
bool IsApplicationShortCut(Word key, TShiftState shift);
TScreen* Screen();
