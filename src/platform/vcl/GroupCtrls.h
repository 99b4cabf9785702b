// Group boxes, radio groups and bevels: a captioned frame around child controls, a group of radio buttons
// made from a list of items, and the bevel's lines and frames; with the group box's style hook.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StyleHooks.h"

// A frame with a caption at its top left; children sit inside.
class TCustomGroupBox : public TCustomControl {
    QX_CLASS(TCustomGroupBox, TCustomControl)
    QX_PUBLISHED
public:
    explicit TCustomGroupBox(TComponent* owner = nullptr);
    TRect AlignArea() const override;

protected:
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
    QX_CLASS(TGroupBox, TCustomGroupBox)
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// Paints a group box with the active style's group-box element and the caption over the frame's gap.
class TGroupBoxStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TGroupBoxStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TGroupBoxStyleHook(TWinControl* control);
    virtual TRect GetCaptionRect(TCanvas* canvas);
    virtual TRect GetBoxRect(TCanvas* canvas);

protected:
    void PaintBackground(TCanvas* canvas) override;
    void Paint(TCanvas* canvas) override;
};

// A group of radio buttons, one per item, in Columns columns; ItemIndex is the checked one (-1: none).
// Checking a button asks CanModify first; every change of ItemIndex fires the click notification (OnClick).
class TCustomRadioGroup : public TCustomGroupBox {
    QX_CLASS(TCustomRadioGroup, TCustomGroupBox)
    QX_PUBLISHED
public:
    explicit TCustomRadioGroup(TComponent* owner = nullptr);
    ~TCustomRadioGroup() override;
    TStrings* Items() const { return fItems.get(); }
    void SetItems(TStrings* v) { fItems->Assign(v); }
    Integer ItemIndex() const { return fItemIndex; }
    virtual void SetItemIndex(Integer v);
    Integer Columns() const { return fColumns; }
    void SetColumns(Integer v);
    Integer ButtonCount() const { return Integer(fButtons.size()); }
    // Raises EListError for an index of no button.
    TRadioButton* Buttons(Integer index) const;
    TTextRole TextRole() const override { return TTextRole::trList; }
    std::vector<String> TextRoleItems() const override;
    Integer TextRoleValue() const override { return fItemIndex; }
    void SetTextRoleValue(Integer v) override;
    void Loaded() override;
    void SetBounds(Integer l, Integer t, Integer w, Integer h) override;

protected:
    // Whether a button may be checked now.
    virtual bool CanModify() { return true; }
    // The click notification (OnClick).
    virtual void RadioClick() { TCustomGroupBox::Click(); }

private:
    friend class TGroupButton;
    void ItemsChange(TObject*);
    void UpdateButtons();
    void ArrangeButtons();
    void ButtonClick(Integer index);
    std::unique_ptr<TStringList> fItems;
    std::vector<TRadioButton*> fButtons;
    Integer fItemIndex = -1;
    Integer fColumns = 1;
    bool fUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
    QX_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    using TCustomRadioGroup::TCustomRadioGroup;
};

enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
QX_DECLARE_ENUM_TYPEINFO(TBevelShape)
enum TBevelStyle : uint8_t { bsLowered, bsRaised };
QX_DECLARE_ENUM_TYPEINFO(TBevelStyle)

// Published: Shape, Style and TControl's.
class TBevel : public TGraphicControl {
    QX_CLASS(TBevel, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TBevel(TComponent* owner = nullptr);
    TBevelShape Shape() const { return fShape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return fStyle; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape fShape = bsBox;
    TBevelStyle fStyle = bsLowered;
};
