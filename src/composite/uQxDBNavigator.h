// The record navigator: seven narrow move buttons with glyphs (prior, next, first, last, up, down, find)
// and twelve link-like text buttons (insert, append, delete, nine user buttons) that overflow into a "Viac"
// menu when they do not fit. A data link enables the buttons by the dataset's state; each button acts on
// the dataset or on a linked grid.
#pragma once

#include <array>
#include <memory>

#include "composite/iQxNavigatorGrid.h"
#include "composite/uQxPageControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQxSpeedButton.h"
#include "platform/vcl/Menus.h"

class TTimer;
class TDataSource;
class TQxPopupMenu;
class TQxParameters;
class TQxDBNavigator;

// The values double as array indexes and bit numbers: fButtons, fCaptions and fHints are indexed
// by them, and QxBtn shifts by them. Inserting or reordering an entry therefore moves every later
// slot and bit. The default mask 0x3FF covers bits 0 to 9, which holds only while First to Delete
// stay the first ten values.
enum TQxNavigateBtn : uint8_t {
    qxnbFirst, qxnbPrior, qxnbNext, qxnbLast, qxnbUp, qxnbDown, qxnbFind, qxnbInsert, qxnbAppend, qxnbDelete,
    qxnbUser1, qxnbUser2, qxnbUser3, qxnbUser4, qxnbUser5, qxnbUser6, qxnbUser7, qxnbUser8, qxnbUser9
};
// Must stay one more than the last enumerator: qxnbUser9 is 18, so 19. It sizes the per-button
// arrays, so a button added to the enum without raising it would index past their end.
constexpr Integer cQxNavButtonCount = 19;
using TQxButtonSet = uint32_t; // bit n for button n
// Example: qxnbInsert is 7, so its bit is 0x80. Results combine with bitwise or, and the highest
// button, 18, still fits the 32-bit set.
constexpr TQxButtonSet QxBtn(TQxNavigateBtn AButton) { return TQxButtonSet(1u) << AButton; }
constexpr TQxButtonSet cQxDefaultVisibleButtons = 0x3FF; // First .. Delete

enum TQxNavButtonCaptionType : uint8_t { qxnbtText, qxnbtGlypth };
QX_DECLARE_ENUM_TYPEINFO(TQxNavButtonCaptionType)
enum TQxNavButtonStyleItem : uint8_t { nsAllowTimer, nsFocusRect };
using TQxNavButtonStyle = uint8_t;

struct NavPosRec {
    String fOID;
    Integer fPos = 0;
};

// Method pointers, so that forms stream them and the property tables publish them.
using EQxNavClick = TMethodEvent<TObject*, TQxNavigateBtn>;
using EQxNavClickAllow = TMethodEvent<TObject*, TQxNavigateBtn, bool&>;
using EQxChangeEnabled = TNotifyEvent;

// The dataset side of a multi-row move: seeking a row by identifier and its position (from 1).
class IQxNavigatorRowSeek {
public:
    virtual ~IQxNavigatorRowSeek() = default;
    // Seek first, then ask for the position: CurrentPosition takes no argument, so its answer
    // concerns whichever row is current. A false result means it must not be taken as the position
    // of AID.
    virtual bool SeekID(const String& AID) = 0;
    virtual Integer CurrentPosition() = 0;
};

class TQxNavButton : public TQxSpeedButton {
    QX_CLASS(TQxNavButton, TQxSpeedButton)
public:
    explicit TQxNavButton(TComponent* AOwner = nullptr);
    ~TQxNavButton() override;
    TQxNavigateBtn Index() const { return fIndex; }
    // Stores the number only. The button keeps its slot in the navigator's fButtons, so the index
    // given here has to agree with that slot.
    void SetIndex(TQxNavigateBtn AValue) { fIndex = AValue; }
    TQxNavButtonStyle NavStyle() const { return fNavStyle; }
    void SetNavStyle(TQxNavButtonStyle AValue) { fNavStyle = AValue; }
    // Called after the enabled state changed.
    TNotifyEvent OnEnabledChanged;
    Integer GetOptimalWidth();
    TTimer* RepeatTimer() const { return fRepeatTimer; }
    void Dispatch(TMessage& message) override;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void Paint() override;

private:
    // Has the shape of a timer event. Ticks arrive through the message loop after MouseDown has
    // returned, so the state seen at the press may have changed by then.
    void TimerExpired(TObject* Sender);
    TQxNavigateBtn fIndex = qxnbFirst;
    TQxNavButtonStyle fNavStyle = 0;
    // Null until a timer is made, so callers of RepeatTimer must allow for null.
    TTimer* fRepeatTimer = nullptr;
};

// An item of the overflow menu that follows its button's enabled state.
class TQxNavMenuItem : public TMenuItem {
    QX_CLASS(TQxNavMenuItem, TMenuItem)
public:
    using TMenuItem::TMenuItem;
    // The binding must end no later than here: a handler left in the button's OnEnabledChanged
    // would be called on a freed item.
    ~TQxNavMenuItem() override;
    // OnEnabledChanged is a single field on the button, so it serves one listener at a time;
    // assigning another handler there would stop this item from following its button.
    void BindNavButton(TQxNavButton* ANavButton);
    void UnbindNavButton();
    TQxNavButton* NavButton() const { return fNavButton; }

protected:
    // fNavButton is a plain pointer that the item does not own. The opRemove notification is how
    // it can learn that the button is being freed before it would use it again.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ButtonEnabledChanged(TObject* Sender);
    TQxNavButton* fNavButton = nullptr;
};

// Follows the dataset for its navigator.
class TQxNavDataLink : public TQxDataLink {
    QX_CLASS(TQxNavDataLink, TQxDataLink)
public:
    explicit TQxNavDataLink(TQxDBNavigator* ANav);
    ~TQxNavDataLink() override;
    TQxDBNavigator* Navigator() const { return fNavigator; }

private:
    void EditingNotify(TObject*);
    void DataSetNotify(TObject*);
    void ActiveNotify(TObject*);
    // A back pointer, not ownership: the navigator holds this link in a unique_ptr. It has no
    // default value, so the constructor has to set it.
    TQxDBNavigator* fNavigator;
};

class TQxDBNavigator : public TQxCustomDBNavigator, public IQxDataLinkControl {
    QX_CLASS(TQxDBNavigator, TQxCustomDBNavigator)
    QX_PUBLISHED
public:
    explicit TQxDBNavigator(TComponent* AOwner = nullptr);
    ~TQxDBNavigator() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    // No references are counted here or in _Release. An interface pointer does not keep the
    // navigator alive, so whoever holds one must drop it before the component is freed.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    // There is no range check, and the slots start as null, so the result is usable only for a
    // valid enumerator once the buttons have been created.
    TQxNavButton* GetButton(TQxNavigateBtn AIndex) const { return fButtons[AIndex]; }
    TQxNavButton* DropDownButton() const { return fDropDownButton; }
    TQxPopupMenu* DropDownMenu() const { return fDropDownMenu; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* AValue);
    TQxNavDataLink* DataLink() const { return fDataLink.get(); }
    TQxButtonSet VisibleButtons() const { return fVisibleButtons; }
    // Takes the whole set, not a change to it. To add the first user button to the default, pass
    // 0x3FF combined with QxBtn(qxnbUser1), which is 0x400, giving 0x7FF.
    void SetVisibleButtons(TQxButtonSet AValue);
    Integer BtnWidth() const { return fBtnWidth; }
    void SetBtnWidth(Integer AValue);
    Integer BtnMoveWidth() const { return fBtnMoveWidth; }
    void SetBtnMoveWidth(Integer AValue);
    TQxNavButtonCaptionType BtnCaptionType() const { return fBtnCaptionType; }
    void SetBtnCaptionType(TQxNavButtonCaptionType AValue);
    TQxNavButtonCaptionType BtnMoveCaptionType() const { return fBtnMoveCaptionType; }
    void SetBtnMoveCaptionType(TQxNavButtonCaptionType AValue);
    // Captions and hints by button.
    const String& Caption(TQxNavigateBtn AButton) const { return fCaptions[AButton]; }
    void SetCaption(TQxNavigateBtn AButton, const String& AValue);
    const String& Hint(TQxNavigateBtn AButton) const { return fHints[AButton]; }
    void SetHint(TQxNavigateBtn AButton, const String& AValue);
    // Stored in a form only when different from its default.
    bool IsCaptionStored(TQxNavigateBtn AButton) const;
    bool IsHintStored(TQxNavigateBtn AButton) const;
    // Forms leave out a caption equal to this text, so changing a default also changes the caption
    // of every form that relied on it.
    static String DefaultCaption(TQxNavigateBtn AButton);
    static String DefaultHint(TQxNavigateBtn AButton);
    // One published property per button: Caption<B>, Hint<B>, AllwaysEnabledUser<N>.
    template <TQxNavigateBtn B> const String& CaptionOf() const { return fCaptions[B]; }
    // Goes through SetCaption instead of writing the array, so a value set through the published
    // property has the same effects as one set in code. The button is a template argument so that
    // each property has its own accessor without an index.
    template <TQxNavigateBtn B> void SetCaptionOf(const String& AValue) { SetCaption(B, AValue); }
    template <TQxNavigateBtn B> bool CaptionOfStored() const { return IsCaptionStored(B); }
    template <TQxNavigateBtn B> const String& HintOf() const { return fHints[B]; }
    template <TQxNavigateBtn B> void SetHintOf(const String& AValue) { SetHint(B, AValue); }
    template <TQxNavigateBtn B> bool HintOfStored() const { return IsHintStored(B); }
    template <Integer N> bool AllwaysEnabledUserOf() const { return AllwaysEnabledUser(N); }
    template <Integer N> void SetAllwaysEnabledUserOf(bool AValue) { SetAllwaysEnabledUser(N, AValue); }
    bool IsConfirmTextStored() const;
    // AN counts from 1 while the array counts from 0: user button 1 reads slot 0 and 9 reads slot
    // 8. Values outside 1 to 9 are not checked and would read outside the array.
    bool AllwaysEnabledUser(Integer AN) const { return fAllwaysEnabledUser[size_t(AN - 1)]; }
    // Only stores the flag; this call by itself does not enable or disable a button.
    void SetAllwaysEnabledUser(Integer AN, bool AValue) { fAllwaysEnabledUser[size_t(AN - 1)] = AValue; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);
    const String& ConfirmText() const { return fConfirmText; }
    void SetConfirmText(const String& AValue) { fConfirmText = AValue; }
    bool ConfirmDelete() const { return fConfirmDelete; }
    void SetConfirmDelete(bool AValue) { fConfirmDelete = AValue; }
    TQxNavigateBtn FocusedButton() const { return fFocusedButton; }
    TComponent* QxMultiGrid() const { return fQxMultiGrid; }
    // The property takes a plain component, while the navigator works with it as an
    // IQxNavigatorGrid through LinkedMultiGrid. The grid is not owned and may be freed first, so
    // the stored pointer depends on Notification to be cleared.
    void SetQxMultiGrid(TComponent* AValue);
    TComponent* QxDBGrid() const { return fQxDBGrid; }
    void SetQxDBGrid(TComponent* AValue);

    EQxNavClick OnClick;
    EQxNavClick OnBeforeClick;
    EQxChangeEnabled OnChangeEnabled;
    // Unlike OnBeforeClick, this event passes a bool by reference, so the handler can answer back
    // and not merely observe.
    EQxNavClickAllow BeforeAction;
    TNotifyEvent OnMoveUp;
    TNotifyEvent OnMoveDown;

    void BtnClick(TQxNavigateBtn AIndex);
    void DataChanged();
    void EditingChanged();
    void ActiveChanged();
    void Layout();
    // Layout and a repaint
    void Relayout();
    // Runs once streaming is finished. Until then properties arrive one by one and LoadingNow is
    // true, so work that needs their final combination belongs here.
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    // Key is passed by reference; by VCL convention, setting it to 0 marks the key as handled.
    void KeyDown(Word& Key, TShiftState Shift) override;

    bool IsDataLinkBound() override { return true; }
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;

    // The buttons belong to the navigator: a form never streams them.
    void GetChildren(const TGetChildProc&, TComponent*) override {}

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The window's first size arrives with its creation here: lay out then.
    void CreateWnd() override;

private:
    void UpdateButtonTexts();
    Integer BuildOverflowMenu(Integer AStart);
    void ButtonClick(TObject* Sender);
    void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    void DropDownClick(TObject* Sender);
    void MenuClick(TObject* Sender);
    void MoveRecords(bool ADown);
    IQxNavigatorGrid* LinkedMultiGrid() const;
    IQxNavigatorGrid* LinkedDBGrid() const;
    bool HasRecord() const;
    // False when a handler freed this navigator as the button changed.
    [[nodiscard]] bool EnableButton(TQxNavigateBtn AButton, bool AEnabled);
    bool ButtonVisible(TQxNavigateBtn AButton) const;
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    bool LoadingNow() const { return ComponentState().Contains(csLoading); }
    void RepaintButton(TQxNavigateBtn AButton);

    std::array<String, cQxNavButtonCount> fCaptions;
    std::array<String, cQxNavButtonCount> fHints;
    // The empty braces start every flag at false. The size 9 is tied to qxnbUser1 to qxnbUser9 and
    // must grow with them.
    std::array<bool, 9> fAllwaysEnabledUser{};
    bool fReadOnly = false;
    std::unique_ptr<TQxNavDataLink> fDataLink;
    TQxButtonSet fVisibleButtons = cQxDefaultVisibleButtons;
    TQxNavButtonCaptionType fBtnCaptionType = qxnbtText;
    TQxNavButtonCaptionType fBtnMoveCaptionType = qxnbtGlypth;
    Integer fBtnWidth = 50;
    Integer fBtnMoveWidth = 24;
    String fConfirmText;
    TPoint fMinBtnSize{25, 18};
    TQxNavigateBtn fFocusedButton = qxnbFirst;
    bool fConfirmDelete = true;
    TComponent* fQxMultiGrid = nullptr;
    TComponent* fQxDBGrid = nullptr;
    // Plain pointers that do not free the buttons when the array goes. They start as null, so code
    // that can run during construction or loading must not assume a button exists.
    std::array<TQxNavButton*, cQxNavButtonCount> fButtons{};
    TQxNavButton* fDropDownButton = nullptr;
    TQxPopupMenu* fDropDownMenu = nullptr;
};

bool IsMoveButton(TQxNavigateBtn AButton);
