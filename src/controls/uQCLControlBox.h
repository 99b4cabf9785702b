// A panel that lays out its controls itself, one after another in a column or a row with a fixed gap, in
// the order of their positions and tab order; controls that do not fit go to a borderless popup behind a
// small "more" button.
#pragma once

#include <vector>

#include "controls/uQCLPanel.h"

class TQCLButton;
class TApplicationEvents;

class TQCLCustControlBox : public TQCLPanel {
    QX_CLASS(TQCLCustControlBox, TQCLPanel)
    QX_PUBLISHED
public:
    enum TLayoutType : uint8_t { ltFront, ltCenter, ltOpposite, ltAutosize };
    enum TLayoutDirection : uint8_t { ldVertical, ldHorizontal, ldVerticalBottom, ldHorizontalRight };

    explicit TQCLCustControlBox(TComponent* AOwner = nullptr);
    ~TQCLCustControlBox() override;

    TLayoutType LayoutType() const { return fLayoutType; }
    void SetLayoutType(TLayoutType Value);
    TLayoutDirection LayoutDirection() const { return fLayoutDirection; }
    void SetLayoutDirection(TLayoutDirection Value);
    Integer LayoutDistance() const { return fLayoutDistance; }
    void SetLayoutDistance(Integer Value);
    bool MoreButtonShow() const { return fMoreButtonShow; }
    void SetMoreButtonShow(bool Value);
    Integer MoreButtonSize() const { return fMoreButtonSize; }
    void SetMoreButtonSize(Integer Value);
    Integer MoreButtonOffset() const { return fMoreButtonOffset; }
    void SetMoreButtonOffset(Integer Value);
    const String& MoreButtonCaption() const { return fMoreButtonCaption; }
    void SetMoreButtonCaption(const String& Value);
    const String& MoreButtonShortCaption() const { return fMoreButtonShortCaption; }
    void SetMoreButtonShortCaption(const String& Value);
    Integer TopOffset() const { return fTopOffset; }
    void SetTopOffset(Integer Value) { fTopOffset = Value; }
    TColor TopOffsetColor() const { return fTopOffsetColor; }
    void SetTopOffsetColor(TColor Value);
    // The box sizes itself to its controls after a layout pass.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value) { fAutoSize = Value; }

    // The popup form, its box and the more button (nil until the first pass with MoreButtonShow).
    TForm* MoreForm() const { return fMoreFrm; }
    TQCLCustControlBox* MoreBox() const { return fMoreCB; }
    TQCLButton* MoreButton() const { return fMoreBtn; }
    // The more button's click: the popup next to the button.
    void ShowMoreForm(TObject* Sender);

    virtual void SortControls(std::vector<TControl*>& AList);
    [[nodiscard]] bool AlignControls(TControl* AControl, TRect& Rect) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;
    void NonAlignedChildChanged(TControl* AChild) override;

private:
    bool Vertical() const { return fLayoutDirection == ldVertical || fLayoutDirection == ldVerticalBottom; }
    void Changed();
    void CreateMoreControls();
    bool MoveToMoreBox(TControl* C, const TRect& Rect);
    void PlaceMoreButton(TControl* C, const TRect& BR, const TRect& Rect, const std::vector<TControl*>& L);
    void AdjustSize();
    void CloseMoreOnAction(TBasicAction* Action, bool& Handled);
    void AppDeactivated(TObject* Sender);
    void CloseMoreForm();
    void GiveFocusBackFromMore();
    void MoreFormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void MoreFormDeactivate(TObject* Sender);
    void MoreBoxResize(TObject* Sender);

    TLayoutType fLayoutType = ltAutosize;
    TLayoutDirection fLayoutDirection = ldVertical;
    Integer fLayoutDistance = 8;
    TForm* fMoreFrm = nullptr;
    TQCLButton* fMoreBtn = nullptr;
    TQCLCustControlBox* fMoreCB = nullptr;
    TApplicationEvents* fAppEvents = nullptr;
    bool fMoreButtonShow = false;
    Integer fMoreButtonSize = 18;
    Integer fMoreButtonOffset = 5;
    String fMoreButtonCaption = u">";
    String fMoreButtonShortCaption = u">";
    Integer fTopOffset = 0;
    TColor fTopOffsetColor = clWindow;
    Integer fMoreTop = 0, fMoreLeft = 0;
    bool fAutoSize = false;
    bool fLayingOut = false;
};
QX_DECLARE_ENUM_TYPEINFO(TQCLCustControlBox::TLayoutType)
QX_DECLARE_ENUM_TYPEINFO(TQCLCustControlBox::TLayoutDirection)

class TQCLControlBox : public TQCLCustControlBox {
    QX_CLASS(TQCLControlBox, TQCLCustControlBox)
public:
    using TQCLCustControlBox::TQCLCustControlBox;
};

// The hint of the more button.
extern const char16_t* const SMoreButtonsHint;

void RegisterQCLControlBox();
