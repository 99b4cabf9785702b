// The overlap of a tab strip's colour band into the containers around it: the receivers' side (their
// geometry and colour, and the band operations) and the producers' side.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/vcl/Controls.h"

enum TQCLOverlappingDirection : uint8_t { odLeft, odRight, odTop, odBottom };

// The framework's request to a producer to apply its band again (lParam: the direction).
constexpr Cardinal QM_REAPPLYOVERLAP = 17468;

class IQCLOverlappedControlInfo : public IInterface {
public:
    QX_INTERFACE_ID("{ECA2A1C9-A670-40F4-BA08-63D498BDED0C}")
    virtual TPoint GetScreenOrigin() = 0;
    // The strip of the receiver beside ARect (window coordinates) in that direction.
    virtual TRect GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) = 0;
    virtual HWND GetOverlapHandle() = 0;
    // The part of the receiver (window coordinates) that a band must not touch.
    virtual TRect GetContentArea() = 0;
    virtual TColor GetOverlapColor() = 0;
};

class IQCLOverlappedControl : public IInterface {
public:
    QX_INTERFACE_ID("{673ECAAF-BE31-499C-9788-653A40AD0DD8}")
    // ARect: the band in screen coordinates; on success the band the receiver accepted.
    virtual bool AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) = 0;
    virtual void RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) = 0;
    virtual void RefreshOverlaps() = 0;
};

class IQCLOverlapper : public IInterface {
public:
    QX_INTERFACE_ID("{9FE4654A-D367-4321-8C23-13D8E45CF31E}")
    virtual void ApplyToParents(TControl* AControl, TQCLOverlappingDirection ADirection, TColor AColor) = 0;
    virtual void RemoveFromParents(TControl* AControl, TQCLOverlappingDirection ADirection) = 0;
};
