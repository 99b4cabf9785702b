// The framework's own tab control, page control and tab sheet under the component library's page control:
// tab metrics a descendant decides, the page list, and the switching of pages with the sheets' say in it.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/vcl/ComCtrls.h"

class TQvclTabSheet;

// A sheet that takes part in page changes (a frame controller's sheet).
class IQxFrameControllerTabSheet : public IInterface {
public:
    QX_INTERFACE_ID("{55B7F58A-7236-4704-ABF2-BFCF64892019}")
    virtual void DeactivatePage() = 0;
    virtual void ActivatePage() = 0;
    virtual bool CanChange() = 0;
};

class TQVclCustomTabControl : public TCustomTabControl {
    QX_CLASS(TQVclCustomTabControl, TCustomTabControl)
public:
    explicit TQVclCustomTabControl(TComponent* AOwner = nullptr);
    TStrings* GetTabs() const { return Tabs(); }
    // Sends the tab size (DetermineTabHeight, DetermineTabPadding) to the window again and lays out anew.
    void UpdateTabSize();
    void DoPageActivated() { PageActivated(); }
    TNotifyEvent OnPageActivated;

protected:
    virtual Integer DetermineTabHeight() { return TabHeight(); }
    virtual Integer DetermineTabPadding() { return 30; }
    // The notification after a page was activated.
    virtual void PageActivated() { OnPageActivated(this); }
};

class TQVclPageControl : public TQVclCustomTabControl {
    QX_CLASS(TQVclPageControl, TQVclCustomTabControl)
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
    void UpdateTabs();
    TRect DisplayRect() override;

protected:
    friend class TQvclTabSheet;
    virtual void ChangeActivePage(TQvclTabSheet* APage);
    void PageActivated() override;
    bool CanChange() override;
    void Change() override;
    virtual Integer TabIndexToPageIndex(Integer ATabIndex);
    void TabsChanged() override;
    void InsertPage(TQvclTabSheet* APage);
    void RemovePage(TQvclTabSheet* APage);
    void LayoutPages();
    Integer GetImageIndex(Integer ATabIndex) override;

    std::vector<TQvclTabSheet*> FPages;
    TQvclTabSheet* FActivePage = nullptr;
    bool FInSetActivePage = false;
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
    Integer PageIndex() const;
    Integer TabIndex() const { return FPageControl ? FPageControl->TabIndexOfPage(this) : -1; }
    // The page keeps these margins inside the page area when AlignWithMargins is on.
    bool AlignWithMargins() const { return FAlignWithMargins; }
    void SetAlignWithMargins(bool AValue);
    const TRect& Margins() const { return FMargins; }
    void SetMargins(const TRect& AValue);
    void SetVisible(bool AValue) override;
    void SetText(const String& AValue) override;
    void SetParent(TControl* AValue) override;
    TNotifyEvent OnShow;

protected:
    // Shown: the show notification.
    virtual void DoShow() { OnShow(this); }

private:
    friend class TQVclPageControl;
    TQVclPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    Integer FImageIndex = -1;
    bool FAlignWithMargins = false;
    TRect FMargins{3, 3, 3, 3};
};
