// The size limits of a control, and the padding of a windowed control: 0 means no limit. A change is reported through OnChange, so that the
// control that owns the limits can apply them.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"

class TSizeConstraints : public TPersistent {
    QX_CLASS(TSizeConstraints, TPersistent)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;

    Integer MaxHeight() const { return fMaxHeight; }
    Integer MaxWidth() const { return fMaxWidth; }
    Integer MinHeight() const { return fMinHeight; }
    Integer MinWidth() const { return fMinWidth; }
    void SetMaxHeight(Integer AValue);
    void SetMaxWidth(Integer AValue);
    void SetMinHeight(Integer AValue);
    void SetMinWidth(Integer AValue);

    TNotifyEvent OnChange;

private:
    void Changed();

    Integer fMaxHeight = 0;
    Integer fMaxWidth = 0;
    Integer fMinHeight = 0;
    Integer fMinWidth = 0;
};

// Room a windowed control keeps free inside its client area when it aligns its children (pixels per side).
constexpr Integer cMaxPadding = 1 << 20;
class TPadding : public TPersistent {
    QX_CLASS(TPadding, TPersistent)
    QX_PUBLISHED
public:
    void Assign(TPersistent* source) override;
    Integer Left() const { return fLeft; }
    Integer Top() const { return fTop; }
    Integer Right() const { return fRight; }
    Integer Bottom() const { return fBottom; }
    void SetLeft(Integer v) { Set(fLeft, v); }
    void SetTop(Integer v) { Set(fTop, v); }
    void SetRight(Integer v) { Set(fRight, v); }
    void SetBottom(Integer v) { Set(fBottom, v); }
    TNotifyEvent OnChange;

private:
    // Negative room is none.
    void Set(Integer& side, Integer v);
    Integer fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
};
