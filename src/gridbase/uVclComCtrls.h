// The framework's tab control, page control and tab sheet over the platform's tab control: tab metrics and
// padding a descendant decides, owner drawing, accelerators, the page list with hidden tabs, page switching
// with the sheets' say in it (IQxFrameControllerTabSheet), Ctrl+Tab, page order and highlighted tabs.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/vcl/ComCtrls.h"

class TQvclTabSheet;
class TChangeLink;

// Marks a tab (WParam) as highlighted or not (low word of LParam).
constexpr Cardinal TCM_HIGHLIGHTITEM = TCM_FIRST + 51;

// A sheet that takes part in page changes (a frame controller's sheet).
class IQxFrameControllerTabSheet : public IInterface {
public:
    QX_INTERFACE_ID("{55B7F58A-7236-4704-ABF2-BFCF64892019}")
    virtual void DeactivatePage() = 0;
    virtual void ActivatePage() = 0;
    virtual bool CanChange() = 0;
};

enum TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
QX_DECLARE_ENUM_TYPEINFO(TTabStyle)
enum THitTest : uint8_t { htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel,
                          htOnRight, htOnStateIcon, htToLeft, htToRight };
using THitTests = TSet<THitTest>;

using TDrawTabEvent = TMethodEvent<TObject*, Integer, const TRect&, bool>;
using TTabGetImageEvent = TMethodEvent<TObject*, Integer, Integer&>;

class TQVclCustomTabControl : public TCustomTabControl {
    QX_CLASS(TQVclCustomTabControl, TCustomTabControl)
public:
    explicit TQVclCustomTabControl(TComponent* AOwner = nullptr);
    ~TQVclCustomTabControl() override;
    TStrings* GetTabs() const { return Tabs(); }
    // The list's names are checked again when the list or its images change.
    void SetImages(TCustomImageList* AValue);
    TCanvas* Canvas() { return &FCanvas; }

    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool AValue);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool AValue);
    bool RaggedRight() const { return FRaggedRight; }
    void SetRaggedRight(bool AValue);
    bool ScrollOpposite() const { return FScrollOpposite; }
    void SetScrollOpposite(bool AValue);
    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle AValue);
    // The checks before the platform's setters.
    void SetTabPosition(TTabPosition AValue);
    void SetMultiLine(bool AValue);
    void SetTabHeight(Integer AValue);
    void SetTabWidth(Integer AValue);
    // The height a descendant decides (DetermineTabHeight).
    Integer TabHeight() const { return const_cast<TQVclCustomTabControl*>(this)->DetermineTabHeight(); }
    bool IsTabHeightStored() const;

    // Sends the tab size (DetermineTabHeight, DetermineTabPadding) to the window again and lays out anew.
    void UpdateTabSize();
    void ChangeAndActivate();
    void DoPageActivated() { PageActivated(); }
    THitTests GetHitTestInfoAt(Integer X, Integer Y);
    TRect GetTabDisplayRect() { return DisplayRect(); }
    Integer GetImageIndex(Integer ATabIndex) override;
    void Dispatch(TMessage& Message) override;

    TDrawTabEvent OnDrawTab;
    TTabGetImageEvent OnGetImageIndex;
    TNotifyEvent OnPageActivated;

protected:
    virtual bool CanSelectTab(Integer) { return true; }
    virtual void PaintTab(Integer ATabIndex, const TRect& ARect, bool AActive);
    virtual void UpdateImageNames() {}
    virtual void ApplyTabIndex(Integer AValue);
    // The notification after a page was activated by the user.
    virtual void PageActivated() { OnPageActivated(this); }
    virtual bool CanChangeActivePage() { return true; }
    virtual Integer DetermineTabHeight() { return TCustomTabControl::TabHeight(); }
    virtual Integer DetermineTabPadding() { return 30; }
    void PaintWindow(HDC dc) override;
    void CreateWnd() override;
    // The fixed tab size scales with the control.
    void ChangeScale(Integer M, Integer D) override;
    // Right-to-left alignment mirrors the window: the tabs run from the right (the sides of tabs on the left
    // or right stay, as the position swap of a mirrored window leaves them).
    void CreateParams(TCreateParams& Params) override;

private:
    void ImageListChange(TObject*);
    TCanvas FCanvas;
    std::unique_ptr<TChangeLink> FImageChangeLink;
    bool FHotTrack = false;
    bool FOwnerDraw = false;
    bool FRaggedRight = false;
    bool FScrollOpposite = false;
    TTabStyle FStyle = tsTabs;
};

class TQVclPageControl : public TQVclCustomTabControl {
    QX_CLASS(TQVclPageControl, TQVclCustomTabControl)
    QX_PUBLISHED
public:
    explicit TQVclPageControl(TComponent* AOwner = nullptr);
    ~TQVclPageControl() override;

    Integer PageCount() const { return Integer(FPages.size()); }
    TQvclTabSheet* Pages(Integer AIndex) const { return FPages.at(size_t(AIndex)); }
    TQvclTabSheet* GetPage(Integer AIndex) const { return Pages(AIndex); }
    TQvclTabSheet* ActivePage() const { return FActivePage; }
    // Nil or a page of this control; switches without asking anybody.
    void SetActivePage(TQvclTabSheet* APage);
    Integer ActivePageIndex() const;
    virtual void SetActivePageIndex(Integer AValue);
    void SetTabIndex(Integer AValue) override;
    Integer GetTabHeight() { return DetermineTabHeight(); }
    // A new sheet of GetTabSheetClass owned by AOwner, on this control.
    TQvclTabSheet* NewPage(const String& ACaption, TComponent* AOwner = nullptr);
    virtual TClass GetTabSheetClass();
    // The tab of a page (-1 when its tab is hidden).
    Integer TabIndexOfPage(const TQvclTabSheet* APage) const;
    TQvclTabSheet* FindNextPage(TQvclTabSheet* CurPage, bool GoForward, bool CheckTabVisible, bool CheckTabEnabled);
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);
    void UpdateTabs();
    TRect DisplayRect() override;
    Integer GetImageIndex(Integer ATabIndex) override;
    void Dispatch(TMessage& Message) override;
    // As a dock site: a control that sits on a page already cannot dock again; the dock rectangle is the
    // control's window.
    void GetSiteInfo(TControl* AClient, TRect& AInfluenceRect, const TPoint& AMousePos, bool& ACanDock) override;
    void DockOver(TDragDockObject* ASource, Integer X, Integer Y, TDragState AState, bool& AAccept) override;
    // A control whose move failed before it left its page stays on it, aligned as before.
    void UnDockCancelled(TControl* AClient) override;
    // A control on one of the pages asks to be shown: its page comes forward.
    void ShowControl(TControl* AControl) override;
    // The pages are streamed in page order; a stream's child order is the page order.
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
    void SetChildOrder(TComponent* AChild, Integer AOrder) override;

protected:
    friend class TQvclTabSheet;
    // Docked controls go onto the page made for them; the page of an undocked control goes after it.
    void DoAddDockClient(TControl* AClient, const TRect& ARect) override;
    void DoRemoveDockClient(TControl* AClient) override;
    // The page whose child AClient is (nullptr when it sits on none of the pages).
    TQvclTabSheet* PageOfDockClient(const TControl* AClient) const;
    // The page of the tab at (X, Y) whose first control is docked here (dock sites only).
    TControl* DockClientOfTabAt(LPARAM APoint);
    virtual void SwitchActivePage(TQvclTabSheet* APage);
    // The page of the (TabIndex + 1)-th visible tab; -1 when there is none.
    virtual Integer PageIndexOfTab(Integer ATabIndex);
    virtual void SyncActivePage();
    bool CanSelectTab(Integer ATabIndex) override;
    void ApplyTabIndex(Integer AValue) override;
    void PageActivated() override;
    void UpdateImageNames() override;
    void Loaded() override;
    bool CanChangeActivePage() override;
    bool CanChange() override;
    void Change() override;
    [[nodiscard]] bool TabsChanged() override;
    // The pages follow the control's size.
    void Resize() override;
    void InsertPage(TQvclTabSheet* APage);
    void RemovePage(TQvclTabSheet* APage);
    void MovePage(TQvclTabSheet* APage, Integer ANewIndex);
    void LayoutPages();
    // Only the active page shows (after a switch that a handler cut short).
    void ShowActivePageOnly();

    std::vector<TQvclTabSheet*> FPages;
    TQvclTabSheet* FActivePage = nullptr;
    TQvclTabSheet* FNewDockSheet = nullptr;
    // The controls leaving their pages, each with its page (freed once it has left) and the alignment it gave up to
    // leave; a move may run inside another (a handler of the first moves a second control).
    struct TUndocking {
        TControl* Client;
        TQvclTabSheet* Page;
        TAlign Align;
    };
    std::vector<TUndocking> FUndockings;
    // takes the undocking of AClient out of the list (a page of none when it has none)
    TUndocking TakeUndocking(const TControl* AClient);
    bool FInSetActivePage = false;
    // The last switch stopped at a page that could not be left: the user's change that asked for it reports
    // nothing.
    bool FSwitchRefused = false;
    TQvclTabSheet* fLastInsertedPage = nullptr;
};

class TQvclTabSheet : public TWinControl {
    QX_CLASS(TQvclTabSheet, TWinControl)
    QX_PUBLISHED
public:
    explicit TQvclTabSheet(TComponent* AOwner = nullptr);
    ~TQvclTabSheet() override;
    TQVclPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TQVclPageControl* AValue);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool AValue);
    Integer ImageIndex() const { return FImageIndex; }
    void SetImageIndex(Integer AValue);
    const String& ImageName() const { return FImageName; }
    void SetImageName(const String& AValue);
    // The index and the name agree with the page control's list when it names its images.
    void CheckImageIndexAndName();
    bool Highlighted() const { return FHighlighted; }
    void SetHighlighted(bool AValue);
    // A frame of BorderWidth pixels inside the page that the page's controls keep off.
    Integer BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(Integer AValue);
    TRect AlignArea() const override;
    bool DoNotAutoResize() const { return FDoNotAutoResize; }
    void SetDoNotAutoResize(bool AValue) { FDoNotAutoResize = AValue; }
    Integer PageIndex() const;
    void SetPageIndex(Integer AValue);
    Integer TabIndex() const { return FPageControl ? FPageControl->TabIndexOfPage(this) : -1; }
    // The page keeps these margins inside the page area when AlignWithMargins is on.
    bool AlignWithMargins() const { return FAlignWithMargins; }
    void SetAlignWithMargins(bool AValue);
    const TRect& Margins() const { return FMargins; }
    void SetMargins(const TRect& AValue);
    void SetText(const String& AValue) override;
    void SetParent(TControl* AValue) override;
    void Dispatch(TMessage& Message) override;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    // The page became shown or hidden (its showing changed).
    virtual void NotifyHide() { OnHide(this); }
    virtual void NotifyShow() { OnShow(this); }
    // Draws nothing: the page's background is its erase.
    void PaintWindow(HDC) override {}

private:
    friend class TQVclPageControl;
    TQVclPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    bool FHighlighted = false;
    bool FDoNotAutoResize = false;
    Integer FBorderWidth = 0;
    Integer FImageIndex = 0;
    String FImageName;
    bool FAlignWithMargins = false;
    TRect FMargins{3, 3, 3, 3};
};
