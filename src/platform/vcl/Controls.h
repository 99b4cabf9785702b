// The control tree of the visual library: controls with bounds, alignment, anchors, fonts and colours
// inherited from their parent, windowed controls with handles, focus and tab order, and painting in the
// platform's order into off-screen canvases.
//
// A message reaches a control through one chain: the active style engine's hook first, then WindowProc
// (WndProc and its overrides), then the message methods of Dispatch (the most derived class first, each
// passing what it leaves on to its parent class), then DefaultHandler.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/Messages.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Windows.h"

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
QX_DECLARE_ENUM_TYPEINFO(TAlign)
enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
QX_DECLARE_ENUM_TYPEINFO(TAnchorKind)
using TAnchors = TSet<TAnchorKind>;
enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
QX_DECLARE_ENUM_TYPEINFO(TBiDiMode)
// What the active custom style paints of a control: its font colour, its client area, its border.
enum TStyleElement : uint8_t { seFont, seClient, seBorder };
using TStyleElements = TSet<TStyleElement>;
// Whether the user's locale reads right to left (the platform's SysLocale.MiddleEast): from the environment's
// language at start; tests set it.
bool SysLocaleMiddleEast();
void SetSysLocaleMiddleEast(bool value);
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// dmAutomatic: the left button going down on the control starts a drag of it.
enum TDragMode : uint8_t { dmManual, dmAutomatic };
QX_DECLARE_ENUM_TYPEINFO(TDragMode)
// What a drag of the control does: an ordinary drag, or docking it elsewhere (Docking.h).
enum TDragKind : uint8_t { dkDrag, dkDock };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

enum TControlStateItem : uint8_t {
    csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
    csCustomPaint, csDestroyingHandle, csDocking, csDesignerHide, csPanning, csRecreating, csAligning,
    csGlassPaint, csPrintClient
};
using TControlState = TSet<TControlStateItem>;
enum TControlStyleItem : uint8_t {
    csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
    csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
    csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
    csPannable, csAlignWithMargins, csGestures, csPaintBlackOpaqueOnGlass, csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleItem>;

// The component library's own messages.
constexpr Cardinal CM_BASE = 0xB000;
constexpr Cardinal CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_GOTFOCUS = CM_BASE + 2,
                   CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
                   CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7, CM_PARENTFONTCHANGED = CM_BASE + 8,
                   CM_PARENTCOLORCHANGED = CM_BASE + 9, CM_HITTEST = CM_BASE + 10,
                   CM_VISIBLECHANGED = CM_BASE + 11, CM_ENABLEDCHANGED = CM_BASE + 12,
                   CM_COLORCHANGED = CM_BASE + 13, CM_FONTCHANGED = CM_BASE + 14, CM_CURSORCHANGED = CM_BASE + 15,
                   CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20,
                   CM_BUTTONPRESSED = CM_BASE + 24, CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26,
                   CM_EXIT = CM_BASE + 27, CM_ICONCHANGED = CM_BASE + 29, CM_WANTSPECIALKEY = CM_BASE + 30,
                   CM_RELEASE = CM_BASE + 33, CM_SYSCOLORCHANGE = CM_BASE + 36, CM_TABSTOPCHANGED = CM_BASE + 40,
                   CM_CONTROLLISTCHANGE = CM_BASE + 44, CM_CHILDKEY = CM_BASE + 46, CM_RECREATEWND = CM_BASE + 51,
                   CM_INVALIDATE = CM_BASE + 52, CM_CONTROLCHANGE = CM_BASE + 54, CM_BIDIMODECHANGED = CM_BASE + 60,
                   CM_PARENTBIDIMODECHANGED = CM_BASE + 61, CM_STYLECHANGED = CM_BASE + 87,
                   CM_CTL3DCHANGED = CM_BASE + 16, CM_PARENTCTL3DCHANGED = CM_BASE + 17,
                   CM_SHOWHINTCHANGED = CM_BASE + 34, CM_PARENTSHOWHINTCHANGED = CM_BASE + 35,
                   CM_PARENTDOUBLEBUFFEREDCHANGED = CM_BASE + 89;

// Virtual keys used by the library.
constexpr Word VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
               VK_DOWN = 0x28, VK_DELETE = 0x2E, VK_F1 = 0x70,
               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_APPS = 0x5D, VK_F10 = 0x79;
constexpr Integer MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8;

class TWinControl;
class TControl;
class TCustomForm;
class TBasicAction;
class TControlActionLink;
class TSizeConstraints;
class TDragDockObject;
class TDragObject;
class TPopupMenu;
class TTouchManager;
class TPadding;
struct TGestureEventInfo;

// The largest position and size of a control, either way: bounds beyond it (a damaged form file) are clamped.
constexpr Integer cMaxControlExtent = 1 << 24;

QX_DECLARE_ENUM_TYPEINFO(TDragKind)
QX_DECLARE_ENUM_TYPEINFO(TStyleElement)

// What a control is to a person who reads a form as text (the terminal).
enum class TTextRole : uint8_t { trNone, trLabel, trEdit, trButton, trList, trCheck };

using TMouseEvent = TMethodEvent<TObject*, TMouseButton, TShiftState, Integer, Integer>;
using TMouseMoveEvent = TMethodEvent<TObject*, TShiftState, Integer, Integer>;
// (the platform calls it TKeyEvent; that name is the simulated keyboard input of the run-time library)
using TKeyboardEvent = TMethodEvent<TObject*, Word&, TShiftState>;
using TKeyPressEvent = TMethodEvent<TObject*, Char&>;
using TWndMethod = std::function<void(TMessage&)>;
// Docking events (Docking.h): a control dropped on a site, a client leaving it (may refuse), where a site
// takes clients (may refuse), a client dragged over it (may refuse), a dock drag starting and ending.
using TDockDropEvent = TMethodEvent<TObject*, TDragDockObject*, Integer, Integer>;
using TUnDockEvent = TMethodEvent<TObject*, TControl*, TWinControl*, bool&>;
using TGetSiteInfoEvent = TMethodEvent<TObject*, TControl*, TRect&, TPoint, bool&>;
using TDockOverEvent = TMethodEvent<TObject*, TDragDockObject*, Integer, Integer, TDragState, bool&>;
using TStartDockEvent = TMethodEvent<TObject*, TDragDockObject*>;
using TEndDragEvent = TMethodEvent<TObject*, TObject*, Integer, Integer>;
// Dragging objects between controls (DragDrop.h). Source is the dragged control (or the drag object that
// OnStartDrag made); X, Y are in the receiving control's client coordinates.
using TDragOverEvent = TMethodEvent<TObject*, TObject*, Integer, Integer, TDragState, bool&>;
using TDragDropEvent = TMethodEvent<TObject*, TObject*, Integer, Integer>;
using TStartDragEvent = TMethodEvent<TObject*, TDragObject*&>;
// Before a control's popup menu shows (MousePos in client coordinates, (-1, -1) from the keyboard); a handler
// that sets Handled shows no menu.
using TContextPopupEvent = TMethodEvent<TObject*, TPoint, bool&>;
// What a click on a window that is not active does (the answer to WM_MOUSEACTIVATE).
enum TMouseActivate : uint8_t { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };
using TMouseActivateEvent =
    TMethodEvent<TObject*, TMouseButton, TShiftState, Integer, Integer, Integer, TMouseActivate&>;
using TMouseWheelEvent = TMethodEvent<TObject*, TShiftState, Integer, TPoint, bool&>;
using TMouseWheelUpDownEvent = TMethodEvent<TObject*, TShiftState, TPoint, bool&>;
// A new size is asked for (Resize false refuses it), then the limits it is held to may be changed.
using TCanResizeEvent = TMethodEvent<TObject*, Integer&, Integer&, bool&>;
using TConstrainedResizeEvent = TMethodEvent<TObject*, Integer&, Integer&, Integer&, Integer&>;
using TGestureEvent = TMethodEvent<TObject*, const TGestureEventInfo&, bool&>;
// Custom alignment (alCustom children): whether C1 goes before C2, and where a control is placed.
struct TAlignInfo {
    Integer ControlIndex = 0;
    TAlign Align = alCustom;
};
using TAlignInsertBeforeEvent = TMethodEvent<TWinControl*, TControl*, TControl*, bool&>;
using TAlignPositionEvent =
    TMethodEvent<TWinControl*, TControl*, Integer&, Integer&, Integer&, Integer&, TRect&, const TAlignInfo&>;

// The active style engine's hook: answers true when it handled the message itself.
using TStyleEngineHook = bool (*)(TControl* control, TMessage& message);
void SetStyleEngineHook(TStyleEngineHook hook);
TStyleEngineHook StyleEngineHook();

// A control sits in its parent control, which frees it when it goes (as the platform's windowed controls
// free their children). The owner (who frees it otherwise) is independent of the parent.
// Published: Align, Anchors... as each class publishes them; here Left, Top, Width, Height, Enabled,
// Visible, Color, Font, ParentColor, ParentFont, Hint, ShowHint. Caption is published only by the controls
// whose caption is their own (labels, buttons, check boxes, panels, group boxes, forms...): an edit, a memo,
// a list or a combo shows the text it edits, published as Text or Lines where at all.
class TControl : public TComponent {
    QX_CLASS(TControl, TComponent)
    QX_PUBLISHED
public:
    explicit TControl(TComponent* owner = nullptr);
    ~TControl() override;

    TControl* Parent() const { return fParent; }
    // The parent as a windowed control (every parent is one).
    TWinControl* ParentWin() const;
    virtual void SetParent(TControl* value);
    Integer ControlCount() const { return static_cast<Integer>(fControls.size()); }
    TControl* Controls(Integer index) const;
    // The form that holds the control (nullptr when it is not on one).
    TCustomForm* ParentForm() const;

    // Bounds in the parent's client coordinates.
    Integer Left() const { return fLeft; }
    Integer Top() const { return fTop; }
    Integer Width() const { return fWidth; }
    Integer Height() const { return fHeight; }
    void SetLeft(Integer v) { SetBounds(v, fTop, fWidth, fHeight); }
    void SetTop(Integer v) { SetBounds(fLeft, v, fWidth, fHeight); }
    void SetWidth(Integer v) { SetBounds(fLeft, fTop, v, fHeight); }
    void SetHeight(Integer v) { SetBounds(fLeft, fTop, fWidth, v); }
    TRect BoundsRect() const { return Bounds(fLeft, fTop, fWidth, fHeight); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual void SetBounds(Integer l, Integer t, Integer w, Integer h);
    // The limits of the control's size (0: none); made on first use, applied by every SetBounds.
    TSizeConstraints* Constraints();
    // The client area in the control's own coordinates.
    virtual TRect ClientRect() const;
    Integer ClientWidth() const { return ClientRect().Width(); }
    Integer ClientHeight() const { return ClientRect().Height(); }
    void SetClientSize(Integer w, Integer h);
    // The client area's top-left on the screen.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint& p) const { return p + ClientOrigin(); }
    TPoint ScreenToClient(const TPoint& p) const { return p - ClientOrigin(); }

    TAlign Align() const { return fAlign; }
    void SetAlign(TAlign v);
    TAnchors Anchors() const { return fAnchors; }
    void SetAnchors(TAnchors v);

    bool Enabled() const { return fEnabled; }
    virtual void SetEnabled(bool value);
    // Enabled, and every parent enabled too.
    bool EnabledAll() const;
    bool Visible() const { return fVisible; }
    virtual void SetVisible(bool value);
    // Shows the control; its parents are asked first to show it (a page control turns to its page).
    void Show() {
        if (Parent()) Parent()->ShowControl(this);
        SetVisible(true);
    }
    // A child asks to be shown: the parents up the chain are asked in turn.
    virtual void ShowControl(TControl*) {
        if (Parent()) Parent()->ShowControl(this);
    }
    void Hide() { SetVisible(false); }
    // Visible, and every parent showing; a form shows when it is visible.
    virtual bool Showing() const;

    const String& Caption() const { return fText; }
    void SetCaption(const String& v) { SetText(v); }
    const String& Text() const { return fText; }
    virtual void SetText(const String& v);
    // Counts the changes of Text: what is kept from a text knows by it whether it still holds.
    unsigned TextVersion() const { return fTextVersion; }
    TFont* Font() const { return fFont.get(); }
    void SetFont(TFont* v) { fFont->Assign(v); }
    TColor Color() const { return fColor; }
    void SetColor(TColor v);
    bool ParentFont() const { return fParentFont; }
    void SetParentFont(bool v);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool v);
    TBiDiMode BiDiMode() const { return fBiDiMode; }
    void SetBiDiMode(TBiDiMode v);
    // Right-to-left alignment and reading: a middle-eastern locale and BiDiMode asking for it.
    virtual bool UseRightToLeftAlignment() const;
    bool UseRightToLeftReading() const;
    // Alignment flags of DrawText turned for right-to-left alignment, with DT_RTLREADING for its reading.
    Cardinal DrawTextBiDiModeFlags(Cardinal flags) const;
    TStyleElements StyleElements() const { return fStyleElements; }
    void SetStyleElements(TStyleElements v);
    // Scales bounds and font by M / D (a new resolution).
    void ScaleBy(Integer M, Integer D) { ChangeScale(M, D); }
    // BiDiMode follows the parent's while ParentBiDiMode holds; setting BiDiMode clears it.
    bool ParentBiDiMode() const { return fParentBiDiMode; }
    void SetParentBiDiMode(bool v);
    const String& Hint() const { return fHint; }
    void SetHint(const String& v) { fHint = v; }
    bool ShowHint() const { return fShowHint; }
    // The mouse cursor over the control (crDefault 0, crHandPoint -21, ...).
    Integer Cursor() const { return fCursor; }
    void SetCursor(Integer v) { fCursor = v; }
    // Setting ShowHint clears ParentShowHint; while ParentShowHint holds, ShowHint is the parent's.
    void SetShowHint(bool v);
    bool ParentShowHint() const { return fParentShowHint; }
    void SetParentShowHint(bool v);
    // The menu that a right click or the menu key pops up, after OnContextPopup.
    TPopupMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(TPopupMenu* v);
    // Touch and gesture settings, made on first use (kept for the form files: no gestures come on Linux).
    TTouchManager* Touch();
    // The name of the style the control is painted with (kept for the form files; the active style paints).
    const String& StyleName() const { return fStyleName; }
    void SetStyleName(const String& v) { fStyleName = v; }

    TControlState ControlState() const { return fControlState; }
    void SetControlState(TControlState v) { fControlState = v; }
    TControlStyle ControlStyle() const { return fControlStyle; }
    void SetControlStyle(TControlStyle v) { fControlStyle = v; }
    TDragMode DragMode() const { return fDragMode; }
    void SetDragMode(TDragMode v) { fDragMode = v; }

    // Docking (Docking.cpp). The site the control is docked in (nullptr: none, or floating on its own).
    TDragKind DragKind() const { return fDragKind; }
    void SetDragKind(TDragKind v) { fDragKind = v; }
    TWinControl* HostDockSite() const { return fHostDockSite; }
    // Floating: on a dock form of its own (or a form without a parent that floated).
    bool Floating() const;
    // The class of the form a floating control is put on (nullptr: TCustomDockForm).
    TClass FloatingDockSiteClass() const { return fFloatingDockSiteClass; }
    void SetFloatingDockSiteClass(TClass v) { fFloatingDockSiteClass = v; }
    // Docks into Site (nullptr floats it where it is); false when the old site refuses to let it go.
    bool ManualDock(TWinControl* site, TControl* dropControl = nullptr, TAlign controlSide = alNone);
    // Floats the control at ScreenPos (the floating form's client area; a form becomes top level there).
    bool ManualFloat(const TRect& screenPos);
    // Moves the control into Site at R (Site's client coordinates) and records the site; no questions asked.
    void Dock(TWinControl* site, const TRect& r);
    // Starts dragging the control with the left button held (a dock drag with DragKind dkDock); Threshold -1:
    // the system's distance.
    void BeginDrag(bool immediate, Integer threshold = -1);
    // The size the control takes when it floats (0: its present size).
    Integer UndockWidth() const { return fUndockWidth > 0 ? fUndockWidth : Width(); }
    Integer UndockHeight() const { return fUndockHeight > 0 ? fUndockHeight : Height(); }
    void SetUndockWidth(Integer v) { fUndockWidth = v; }
    void SetUndockHeight(Integer v) { fUndockHeight = v; }
    TStartDockEvent OnStartDock;
    TEndDragEvent OnEndDock;

    // Dragging objects to other controls (DragDrop.cpp); BeginDrag above starts it for DragKind dkDrag.
    // The cursor over a control that accepts the drop (crDrag by default).
    Integer DragCursor() const { return fDragCursor; }
    void SetDragCursor(Integer v) { fDragCursor = v; }
    // Whether this control's drag runs (from BeginDrag until it ends).
    bool Dragging() const;
    // Ends the control's drag: dropped where the mouse is (when the target accepts), or cancelled.
    void EndDrag(bool drop);
    // Source is dropped at (X, Y): OnDragDrop.
    virtual void DragDrop(TObject* source, Integer x, Integer y);
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    // The message chain (see the top of this file).
    LRESULT Perform(Cardinal msg, WPARAM w, LPARAM l);
    void MainWndProc(TMessage& message);
    // Replaces the window procedure (nullptr goes back to WndProc).
    void SetWindowProc(TWndMethod proc) { fWindowProc = std::move(proc); }
    // The chain after the style engine's hook: what a style hook hands a message on to.
    void CallWindowProc(TMessage& message);
    virtual void WndProc(TMessage& message);
    virtual void Dispatch(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

    virtual void Invalidate();
    void Repaint();
    virtual void Update();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // A click runs the action when OnClick is the action's own OnExecute or not set.
    virtual void Click();
    // The action the control follows (caption, enabled, visible, hint, OnClick), through its link.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* value);
    TControlActionLink* ActionLink() const { return fActionLink.get(); }
    // Refreshes the action (before the control is shown or used).
    void InitiateAction();
    virtual TTextRole TextRole() const { return TTextRole::trNone; }
    // For the text view: the lines of a list, the value (checked 1 or 0, the selected line or -1).
    virtual std::vector<String> TextRoleItems() const { return {}; }
    virtual Integer TextRoleValue() const { return 0; }
    virtual void SetTextRoleValue(Integer) {}
    // A double click of the left button (controls with csClickEvents), before its OnMouseDown.
    virtual void DblClick();
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;
    TMouseActivateEvent OnMouseActivate;
    // CM_MOUSEENTER and CM_MOUSELEAVE: the mouse came over the control, or left it.
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TCanResizeEvent OnCanResize;
    TConstrainedResizeEvent OnConstrainedResize;
    TGestureEvent OnGesture;

    // Component streams: the children of a control are its child controls owned by the root.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetParentComponent() const override { return fParent; }
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* value) override;
    void SetChildOrder(TComponent* child, Integer order) override;

protected:
    // Puts Ins in place of Count characters from Pos, heard as SetText of the whole new text would be, without
    // copying the text: a typed key costs what it changes.
    void ReplaceText(size_t pos, size_t count, const String& ins);
    // Scales position, size and (unless the font is the parent's) the font height by M / D.
    virtual void ChangeScale(Integer M, Integer D);
    virtual void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
    virtual void MouseMove(TShiftState shift, Integer x, Integer y);
    virtual void Resize();
    // The wheel turned by Delta over the control (MousePos on the screen): OnMouseWheel, then down or up.
    virtual bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    // A WM_MOUSEWHEEL for a control that scrolls itself: the user's wheel handlers come first; true (the
    // message answered) when they took the turn or freed the control, and the control must not scroll.
    bool WheelTakenByHandlers(TMessage& message);
    virtual void DoContextPopup(TPoint mousePos, bool& handled);
    virtual TMouseActivate MouseActivate(TMouseButton button, TShiftState shift, Integer x, Integer y, Integer hitTest);
    // OnCanResize; false keeps the present size.
    virtual bool CanResize(Integer& newWidth, Integer& newHeight);
    virtual void ConstrainedResize(Integer& minWidth, Integer& minHeight, Integer& maxWidth, Integer& maxHeight);
    void Notification(TComponent* component, TOperation operation) override;
    bool IsShowHintStored() const { return !fParentShowHint; }
    bool IsBiDiModeStored() const { return !fParentBiDiMode; }
    // Called with the control's new parent before it joins it.
    virtual void ParentChanged() {}
    // Takes the action's values; with checkDefaults only where the control still has its default.
    virtual void ActionChange(TObject* sender, bool checkDefaults);
    virtual std::unique_ptr<TControlActionLink> CreateActionLink();
    // Places the control in Site at R (nullptr: takes it out of its parent); the site's DoAddDockClient.
    virtual void DoDock(TWinControl* site, TRect& r);
    // Source is dragged over the control: Accept starts true when OnDragOver is assigned, then OnDragOver.
    virtual void DragOver(TObject* source, Integer x, Integer y, TDragState state, bool& accept);
    // The drag starts (OnStartDrag may make the drag object) and ends (OnEndDrag; Target nullptr: not dropped).
    virtual void DoStartDrag(TDragObject*& dragObject);
    virtual void DoEndDrag(TObject* target, Integer x, Integer y);
    void UpdateAnchorRules();
    bool IsAnchorsStored() const;
    bool IsColorStored() const;
    bool IsFontStored() const;
    // The margins to the parent's right and bottom sides that anchors keep.
    TPoint fAnchorRules;
    std::vector<TControl*> fControls;

private:
    friend class TWinControl;
    void FontChanged(TObject*);
    void ConstraintsChanged(TObject*);
    void WMContextMenu(TMessage& message);
    void NotifyChildren(Cardinal msg);
    // The text changed: CM_TEXTCHANGED, and the dock site is told.
    void AnnounceText();
    std::unique_ptr<TTouchManager> fTouch;
    TPopupMenu* fPopupMenu = nullptr;
    String fStyleName;
    bool fParentShowHint = true;
    bool fParentBiDiMode = true;
    std::unique_ptr<TSizeConstraints> fConstraints;
    void DoActionChange(TObject* sender);
    std::unique_ptr<TControlActionLink> fActionLink;
    TControl* fParent = nullptr;
    Integer fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
    TAlign fAlign = alNone;
    Integer fCursor = 0;
    TAnchors fAnchors{akLeft, akTop};
    bool fEnabled = true;
    bool fVisible = true;
    String fText;
    unsigned fTextVersion = 0;
    std::unique_ptr<TFont> fFont;
    TColor fColor = clWindow;
    bool fParentFont = true;
    bool fParentColor = true;
    bool fFontFromParent = false;
    TBiDiMode fBiDiMode = bdLeftToRight;
    TStyleElements fStyleElements{seFont, seClient, seBorder};
    String fHint;
    bool fShowHint = false;
    TControlState fControlState;
    TDragMode fDragMode = dmManual;
    TControlStyle fControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TWndMethod fWindowProc;
    TDragKind fDragKind = dkDrag;
    TWinControl* fHostDockSite = nullptr;
    TClass fFloatingDockSiteClass = nullptr;
    Integer fUndockWidth = 0, fUndockHeight = 0;
    Integer fDragCursor = -12; // crDrag
    friend void DockingControlGone(TControl*);
    friend class TObjectDragEngine;
};

struct TCreateParams {
    String Caption;
    Cardinal Style = 0;
    Cardinal ExStyle = 0;
    Integer X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0;
    String WinClassName;
};

// A control with a window: children, focus, tab order, alignment of its children and painting.
// Published (besides TControl's): TabOrder, TabStop.
class TWinControl : public TControl {
    QX_CLASS(TWinControl, TControl)
    QX_PUBLISHED
public:
    explicit TWinControl(TComponent* owner = nullptr);
    ~TWinControl() override;

    // The window handle, made on first use (with the parents' handles before it).
    HWND Handle();
    bool HandleAllocated() const { return fHandle != 0; }
    void HandleNeeded() { Handle(); }
    void DestroyHandle();
    void RecreateWnd();
    // RecreateWnd, telling whether the control outlived the handlers it ran: false when one freed it.
    bool RecreateWndSurvived();

    void SetParent(TControl* value) override;
    void SetBounds(Integer l, Integer t, Integer w, Integer h) override;
    TRect ClientRect() const override;
    TPoint ClientOrigin() const override;
    // The frame around the client area (from the window styles).
    TRect NonClientMargins() const;
    void SetVisible(bool value) override;
    void SetEnabled(bool value) override;
    bool Showing() const override;
    void SetText(const String& v) override;

    // Alignment of the children.
    void DisableAlign() { ++fAlignLevel; }
    // Lets the children align again; the last one runs the realign held so far, whose handlers may free this
    // control: false then.
    [[nodiscard]] bool EnableAlign();
    // Aligns the children again unless alignment is held; their handlers may free this control: false then.
    [[nodiscard]] bool Realign();
    // Places the aligned children in Rect and leaves in it the area they did not take. The children's handlers
    // (OnResize, OnConstrainedResize) may free this control: false then.
    [[nodiscard]] virtual bool AlignControls(TControl* control, TRect& rect);
    // A child that is not aligned came, went, moved or changed its size outside a layout: a control that
    // sizes itself to its children lays them out again.
    virtual void NonAlignedChildChanged(TControl* child) { (void)child; }
    // Where aligned children go (the client area; panels leave their bevels).
    virtual TRect AlignArea() const { return ClientRect(); }

    // Focus and tab order.
    bool TabStop() const { return fTabStop; }
    void SetTabStop(bool v) { fTabStop = v; }
    Integer TabOrder() const;
    void SetTabOrder(Integer v);
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    // Windowed descendants in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // Leaves the control (CM_EXIT) before the focus moves away from it; an exception keeps the focus there.
    void ExitBeforeFocusChange();
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    // The child control at a client point (visible ones; enabled ones unless AllowDisabled).
    TControl* ControlAtPos(const TPoint& p, bool allowDisabled, bool allowWinControls = true) const;

    // Paints the control and its children into DC with its top-left at (X, Y): erase, paint, frame,
    // then the windowed children from the bottom of the z-order.
    void PaintTo(HDC dc, Integer x, Integer y);
    void PaintTo(TCanvas* canvas, Integer x, Integer y) { PaintTo(canvas->Handle(), x, y); }
    TBrush* Brush() const { return fBrush.get(); }
    // DoubleBuffered and Ctl3D follow the parent's while their Parent... property holds; setting them clears it.
    bool DoubleBuffered() const { return fDoubleBuffered; }
    void SetDoubleBuffered(bool v);
    bool ParentDoubleBuffered() const { return fParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool v);
    // Room kept free around the aligned children (made on first use).
    TPadding* Padding();
    bool Ctl3D() const { return fCtl3D; }
    void SetCtl3D(bool v);
    bool ParentCtl3D() const { return fParentCtl3D; }
    void SetParentCtl3D(bool v);
    bool ParentBackground() const { return fControlStyle_ParentBackground; }
    void SetParentBackground(bool v) { fControlStyle_ParentBackground = v; }

    void Invalidate() override;
    void Update() override;
    void Dispatch(TMessage& message) override;
    void DefaultHandler(TMessage& message) override;

    // Docking (Docking.cpp): a dock site takes dragged or ManualDock'ed controls.
    bool DockSite() const { return fDockSite; }
    void SetDockSite(bool v) { fDockSite = v; }
    // Kept for the form files; clients are placed at their dock rectangle (no tree of docked zones).
    bool UseDockManager() const { return fUseDockManager; }
    void SetUseDockManager(bool v) { fUseDockManager = v; }
    Integer DockClientCount() const { return static_cast<Integer>(fDockClients.size()); }
    TControl* DockClients(Integer index) const;
    // Takes Source's control (CM_DOCKCLIENT), then OnDockDrop.
    void DockDrop(TDragDockObject* source, Integer x, Integer y);
    // Where the site takes Client (screen rectangle, its window grown by 10) and whether it does.
    virtual void GetSiteInfo(TControl* client, TRect& influenceRect, const TPoint& mousePos, bool& canDock);
    // Source's control is dragged over the site at (X, Y) of its client area; sets Source's DockRect.
    virtual void DockOver(TDragDockObject* source, Integer x, Integer y, TDragState state, bool& accept);
    // Asks (OnUnDock) and tells (CM_UNDOCKCLIENT) the site that Client leaves for NewTarget.
    virtual bool DoUnDock(TWinControl* newTarget, TControl* client);
    // Client, told that it leaves (CM_UNDOCKCLIENT), stays: its move failed before it left its place here.
    virtual void UnDockCancelled(TControl*) {}
    TDockDropEvent OnDockDrop;
    TUnDockEvent OnUnDock;
    TGetSiteInfoEvent OnGetSiteInfo;
    TDockOverEvent OnDockOver;

    TAlignInsertBeforeEvent OnAlignInsertBefore;
    TAlignPositionEvent OnAlignPosition;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyboardEvent OnKeyDown;
    TKeyboardEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    // Scales the control and then its children.
    void ChangeScale(Integer M, Integer D) override;
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    // Paints the client area: the control itself, then its graphic children.
    void PaintHandler(HDC dc);
    virtual void PaintWindow(HDC dc);
    void PaintControls(HDC dc);
    // Paints the frame in window coordinates.
    virtual void PaintNonClient(HDC dc);
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(Char& key);
    virtual void DoEnter();
    virtual void DoExit();
    // Whether the control handles this key itself (otherwise Tab, Enter and Escape go to the form).
    virtual bool WantsKey(Word key) const;
    // Mouse messages go to the graphic child under the point, if any.
    bool RouteMouseToGraphicChild(TMessage& message);
    // false when a child's handler freed this control
    [[nodiscard]] bool AlignChildren();
    [[nodiscard]] bool AlignCustomControls(const TRect& rect);
    // Sends CM_SHOWINGCHANGED to the control and its windowed children whose showing (window made, visible
    // up to a shown form) changed; not to a control without a parent.
    void UpdateShowing();
    // A client arrives (parent it here at R) or has gone (it is parented elsewhere already).
    virtual void DoAddDockClient(TControl* client, const TRect& r);
    virtual void DoRemoveDockClient(TControl*) {}
    bool IsDoubleBufferedStored() const { return !fParentDoubleBuffered; }
    bool IsCtl3DStored() const { return !fParentCtl3D; }
    Cardinal fBorderExStyle = 0;

private:
    friend class TControl;
    HWND fHandle = 0;
    std::vector<TWinControl*> fTabList;
    bool fTabStop = false;
    Integer fAlignLevel = 0;
    std::unique_ptr<TBrush> fBrush;
    bool fDoubleBuffered = false;
    bool fParentDoubleBuffered = true;
    std::unique_ptr<TPadding> fPadding;
    void PaddingChanged(TObject*);
    bool fCtl3D = true;
    bool fParentCtl3D = true;
    bool fControlStyle_ParentBackground = false;
    TControl* fMouseControl = nullptr;
    bool fExitDone = false;
    bool fShowingState = false;
    bool fDockSite = false;
    bool fUseDockManager = false;
    // SetText is telling the window: the WM_SETTEXT is the control's own.
    bool fSettingText = false;
    std::vector<TControl*> fDockClients;
    friend void DockingControlGone(TControl*);
};
// The control whose window this is; nullptr for a window no control made.
TWinControl* FindControl(HWND wnd);

// Cursor numbers.
constexpr Integer crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
                  crSizeNWSE = -8, crSizeWE = -9, crHourGlass = -11, crHSplit = -14, crVSplit = -15, crNo = -18,
                  crAppStart = -19, crHandPoint = -21, crSizeAll = -22, crDrag = -12, crNoDrop = -13;

// The names of the cursors, as form files write them ("crHandPoint").
bool CursorToIdent(Integer cursor, String& ident);
bool IdentToCursor(const String& ident, Integer& cursor);

// The mouse cursor over a window (the mouse at the thread's cursor position, hit the WM_NCHITTEST answer):
// the window is asked with WM_SETCURSOR first; a handler that picks a cursor with SetMouseCursor and answers
// non-zero decides, otherwise the cursor of the control under the mouse.
Integer MouseCursorOf(HWND wnd, LRESULT hit);
// Picks the cursor from inside a WM_SETCURSOR handler.
void SetMouseCursor(Integer cursor);

// A control without a window that paints on its parent's canvas.
class TGraphicControl : public TControl {
    QX_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* owner = nullptr);
    ~TGraphicControl() override;
    TCanvas* Canvas() { return fCanvas.get(); }
    void Dispatch(TMessage& message) override;

protected:
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> fCanvas;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
    QX_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* owner = nullptr);
    ~TCustomControl() override;
    TCanvas* Canvas() { return fCanvas.get(); }

protected:
    void PaintWindow(HDC dc) override;
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> fCanvas;
};

// A picture of a control as the platform would show it (a windowed control with its children).
std::unique_ptr<TBitmap> ControlPicture(TControl* control);
void SaveControlPicture(TControl* control, const String& fileName);

// The key state that tests and the scripted input set (shift keys held down).
TShiftState KeyboardShiftState();
void SetKeyboardShiftState(TShiftState state);
