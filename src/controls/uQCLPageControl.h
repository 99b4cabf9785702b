// The component library's page control and tab sheet: a flat styled tab strip whose metrics are
// properties, the page-change protocol in which a sheet may refuse to be left and is told when it is left
// and entered, page margins by where the control sits, wheel scrolling of an overflowing strip, and the
// overlap of the strip's colour into the containers around it; and the style hook that paints the strip.
#pragma once

#include "controls/iControls.h"
#include "controls/uQCLOverlapControl.h"
#include "gridbase/uVclComCtrls.h"

// Declared ahead because the page control's methods take pointers to sheets, while the sheet class
// itself is defined further down.
class TQCLTabSheet;

// The one thing this layer changes is how a tab position is turned into a page position. With
// pages A, B and C, where B's tab is hidden, the strip shows A and C, so tab index 1 has to give
// page index 2. Code that mixes up the two indexes goes wrong as soon as one tab is hidden.
class TQCLCustPageControl : public TQVclPageControl {
    QX_CLASS(TQCLCustPageControl, TQVclPageControl)
public:
    using TQVclPageControl::TQVclPageControl;

protected:
    // Hidden tabs are skipped: the tab index counts visible tabs only.
    Integer PageIndexOfTab(Integer ATabIndex) override;
};

// The control serves two sides of the overlap at once. IQCLOverlappedControlInfo answers questions
// about its origin, content area, window handle and colour, while IQCLOverlappedControl takes the
// requests to add, remove and refresh overlaps. IQCLPageControl lets other code work with the
// pages without knowing this class.
class TQCLPageControl : public TQCLCustPageControl,
                        public IQCLOverlappedControlInfo,
                        public IQCLOverlappedControl,
                        public IQCLPageControl {
    QX_CLASS(TQCLPageControl, TQCLCustPageControl)
public:
    explicit TQCLPageControl(TComponent* AOwner = nullptr);
    ~TQCLPageControl() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    // Interface references are not counted: both calls return -1 and change nothing, so dropping
    // the last interface pointer never deletes the control. Its lifetime is that of a component,
    // and whoever keeps an interface pointer must let go of it before the control is destroyed.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    TColor TabSpecialColor() const { return fTabSpecialColor; }
    // Only stores the colour; the setter itself asks for no repaint.
    void SetTabSpecialColor(TColor Value) { fTabSpecialColor = Value; }
    bool ExpandTabsToTop() const { return fExpandTabsToTop; }
    void SetExpandTabsToTop(bool Value);
    bool ForcedBorderLeft() const { return fForcedBorderLeft; }
    void SetForcedBorderLeft(bool Value) { fForcedBorderLeft = Value; }
    bool ForcedBorderRight() const { return fForcedBorderRight; }
    void SetForcedBorderRight(bool Value) { fForcedBorderRight = Value; }
    bool ForcedBorderTop() const { return fForcedBorderTop; }
    void SetForcedBorderTop(bool Value) { fForcedBorderTop = Value; }
    bool ForcedBorderBottom() const { return fForcedBorderBottom; }
    void SetForcedBorderBottom(bool Value) { fForcedBorderBottom = Value; }
    Integer StyledTabUnderlineThickness() const { return fStyledTabUnderlineThickness; }
    // Like the other inline metric setters below, this one only stores the number. It neither
    // repaints nor measures the tabs again, so set the metrics before the strip is shown or
    // refresh the control afterwards.
    void SetStyledTabUnderlineThickness(Integer Value) { fStyledTabUnderlineThickness = Value; }
    Integer StyledTabUnderlineToClientOffset() const { return fStyledTabUnderlineToClientOffset; }
    void SetStyledTabUnderlineToClientOffset(Integer Value) { fStyledTabUnderlineToClientOffset = Value; }
    Integer StyledTabHighlightTopOffset() const { return fStyledTabHighlightTopOffset; }
    void SetStyledTabHighlightTopOffset(Integer Value) { fStyledTabHighlightTopOffset = Value; }
    Integer StyledTabTextTopOffset() const { return fStyledTabTextTopOffset; }
    void SetStyledTabTextTopOffset(Integer Value) { fStyledTabTextTopOffset = Value; }
    Integer StyledTabFontSize() const { return fStyledTabFontSize; }
    void SetStyledTabFontSize(Integer Value) { fStyledTabFontSize = Value; }
    Integer StyledTabUnderlineOverLapPct() const { return fStyledTabUnderlineOverLapPct; }
    void SetStyledTabUnderlineOverLapPct(Integer Value) { fStyledTabUnderlineOverLapPct = Value; }
    Integer StyledTabHeight() const { return fStyledTabHeight; }
    void SetStyledTabHeight(Integer Value) { fStyledTabHeight = Value; }
    Integer StyledTabPadding() const { return fStyledTabPadding; }
    void SetStyledTabPadding(Integer Value) { fStyledTabPadding = Value; }
    bool Uppermost() const;
    bool IsNested() const;
    bool IsActivePageTabHidden() const;
    bool OnModalDialogLook() const;

    // Reports the change to the active page when the index changed.
    void SetActivePageIndex(Integer AValue) override;
    using TQCLCustPageControl::ActivePageIndex;
    // OnChanging may refuse; then OnChange. True when the page is (or already was) active.
    virtual bool QxSetActivePage(TQCLTabSheet* APage);
    TColor GetTabColor();
    // Margins of a sheet by the tab position and where the control sits.
    void AdjustSheetMargins(TQCLTabSheet* ASheet);
    // The tab band in screen coordinates.
    TRect GetScreenTabsRect();
    TClass GetTabSheetClass() override;
    void Dispatch(TMessage& message) override;

    // IQCLPageControl
    bool QxSetActivePage(IQCLTabSheet* APage) override;
    IQCLTabSheet* GetActivePage() override;
    using TQCLCustPageControl::SetActivePage;
    // The overload for callers that hold a sheet only as an interface. The using line above is
    // needed because declaring this one would otherwise hide the inherited SetActivePage.
    void SetActivePage(IQCLTabSheet* AValue) override;
    TWinControl* GetParent() override { return ParentWin(); }
    using TQCLCustPageControl::SetParent;
    // One override answers both the base class's virtual method and the interface's, so a parent
    // set through either takes the same path in the base class.
    void SetParent(TWinControl* AParent) override { TQCLCustPageControl::SetParent(AParent); }
    // Lets the holder of an interface pointer reach the control itself without a cast across the
    // class's several bases.
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override;
    bool IsOnVisiblePage() override;
    // IQCLOverlappedControlInfo
    TPoint GetScreenOrigin() override;
    TRect GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) override;
    HWND GetOverlapHandle() override { return Handle(); }
    TRect GetContentArea() override;
    TColor GetOverlapColor() override;
    // IQCLOverlappedControl
    bool AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) override;
    // The window and the direction are enough to name the overlap to drop; the rectangle and
    // colour given to AddOverlap are not needed again.
    void RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) override;
    void RefreshOverlaps() override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    Integer DetermineTabHeight() override;
    Integer DetermineTabPadding() override;

private:
    void RemoveBands();
    TColor fTabSpecialColor = 0;
    bool fExpandTabsToTop = false;
    // The four sides are independent of each other and start out unforced.
    bool fForcedBorderLeft = false, fForcedBorderRight = false, fForcedBorderTop = false,
         fForcedBorderBottom = false;
    // Starting values of the strip's metrics. Each has its own getter and setter above, so a
    // change here affects those controls that do not set the property themselves.
    Integer fStyledTabUnderlineThickness = 3;
    Integer fStyledTabUnderlineToClientOffset = 10;
    Integer fStyledTabHighlightTopOffset = 5;
    Integer fStyledTabTextTopOffset = 12;
    Integer fStyledTabFontSize = 10;
    Integer fStyledTabUnderlineOverLapPct = 20;
    Integer fStyledTabHeight = 45;
    Integer fStyledTabPadding = 30;
    // A counted pointer, unlike references to the control itself: the object held here lives as
    // long as this field or another holder keeps it.
    IPtr<IQCLOverlappedControl> fOverlappedExecutor;
};

// The sheet's side of the page change is IQxFrameControllerTabSheet, whose methods are public.
// Derived sheets are meant to override the protected virtual methods further down instead. For
// overlaps a sheet implements the same pair of interfaces as the page control, so it can take part
// in them on its own.
class TQCLTabSheet : public TQvclTabSheet,
                     public IQCLOverlappedControlInfo,
                     public IQCLOverlappedControl,
                     public IQCLTabSheet,
                     public IQxFrameControllerTabSheet {
    QX_CLASS(TQCLTabSheet, TQvclTabSheet)
public:
    explicit TQCLTabSheet(TComponent* AOwner = nullptr);
    ~TQCLTabSheet() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    // As with the page control, references are not counted, so an interface pointer does not keep
    // the sheet alive.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    // IQxFrameControllerTabSheet
    void DeactivatePage() override;
    void ActivatePage() override;
    bool CanChange() override;
    // IQCLTabSheet
    IQCLPageControl* GetPageControl() override;
    TWinControl* GetParent() override { return ParentWin(); }
    using TQvclTabSheet::SetParent;
    // Forwards to the base class so that the interface and the class share one way of setting the
    // parent; the using line keeps any inherited overloads visible.
    void SetParent(TWinControl* AParent) override { TQvclTabSheet::SetParent(AParent); }
    TWinControl* GetControl() override { return this; }
    String TabbedParentPath() override;
    bool IsOnVisiblePage() override;
    // IQCLOverlappedControlInfo
    TPoint GetScreenOrigin() override;
    TRect GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) override;
    HWND GetOverlapHandle() override { return Handle(); }
    TRect GetContentArea() override;
    TColor GetOverlapColor() override;
    // IQCLOverlappedControl
    bool AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) override;
    void RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) override;
    void RefreshOverlaps() override;
    void Dispatch(TMessage& message) override;

protected:
    // Does nothing by default, as does DoActivate, so a derived sheet that overrides either need
    // not call this version.
    virtual void DoDeactivate() {}
    virtual void DoActivate() {}
    // True by default: a plain sheet never objects to being left. A derived sheet returns false to
    // keep the user on the page, for example while its input is incomplete.
    virtual bool CanLeave() { return true; }
    void NotifyShow() override;

private:
    IPtr<IQCLOverlappedControl> fOverlappedExecutor;
};

// A style hook is made for one control and takes over its drawing while a style is active, so it
// keeps no page state of its own here and has to ask the control.
class TQCLPageControlStyleHook : public TTabControlStyleHook {
    QX_CLASS(TQCLPageControlStyleHook, TTabControlStyleHook)
public:
    explicit TQCLPageControlStyleHook(TWinControl* AControl) : TTabControlStyleHook(AControl) {}
    TCustomImageList* Images() const;
    void WndProc(TMessage& message) override;

protected:
    bool InternalPaint(HDC dc) override;
    void Paint(TCanvas* Canvas) override;
    void PaintBackground(TCanvas* Canvas) override;
    void DrawTab(TCanvas* Canvas, Integer Index) override;
    // the selected tab's focus box follows the keyboard focus
    void WMSetFocus(TMessage& message) override;
    void WMKillFocus(TMessage& message) override;
};

// Unit start and end: the hook of TQCLPageControl; the classes known to component streams.
void InitializeQCLPageControl();
void FinalizeQCLPageControl();
