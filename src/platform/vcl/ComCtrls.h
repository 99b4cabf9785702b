// The platform's tab control: a strip of tabs (one line that scrolls, or several rows) at one side of the
// control, the selected tab, the change protocol (OnChanging may refuse, OnChange follows) and the tab
// messages, with the style hook that paints it under a custom style.
#pragma once

#include <memory>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StyleHooks.h"

class TCustomImageList;

enum TTabPosition : uint8_t { tpTop, tpBottom, tpLeft, tpRight };
QX_DECLARE_ENUM_TYPEINFO(TTabPosition)

constexpr Cardinal TCM_FIRST = 0x1300, TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_GETITEMRECT = TCM_FIRST + 10,
                   TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12, TCM_HITTEST = TCM_FIRST + 13,
                   TCM_SETITEMSIZE = TCM_FIRST + 41, TCM_SETPADDING = TCM_FIRST + 43,
                   TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr Cardinal CM_MOUSEWHEEL = CM_BASE + 67; // 0xB043
// Rows of a multi-line strip are not widened to the control's width.
constexpr Cardinal TCS_RAGGEDRIGHT = 0x0800;
// Where a TCM_HITTEST point lies in its tab.
constexpr Cardinal TCHT_NOWHERE = 1, TCHT_ONITEMICON = 2, TCHT_ONITEMLABEL = 4,
                   TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
struct TTCHitTestInfo {
    TPoint pt;
    Cardinal flags = 0;
};

using TTabChangingEvent = TMethodEvent<TObject*, bool&>;

class TCustomTabControl : public TWinControl {
    QX_CLASS(TCustomTabControl, TWinControl)
    QX_PUBLISHED
public:
    // The room beside a caption on each side of a tab when nobody set one (TCM_SETPADDING).
    static constexpr Integer DefaultTabPadding = 12;
    explicit TCustomTabControl(TComponent* owner = nullptr);
    ~TCustomTabControl() override;

    // The captions of the tabs.
    TStrings* Tabs() const { return fTabs.get(); }
    // The highlight of a tab (TCM_HIGHLIGHTITEM), which goes with the tab as tabs are put in or taken out.
    bool TabHighlighted(Integer index) const;
    // False for an index that is no tab.
    bool SetTabHighlighted(Integer index, bool value);
    Integer TabIndex() const { return fTabIndex; }
    virtual void SetTabIndex(Integer value);
    TTabPosition TabPosition() const { return fTabPosition; }
    void SetTabPosition(TTabPosition value);
    bool MultiLine() const { return fMultiLine; }
    void SetMultiLine(bool value);
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* value);
    // The height of a tab across the strip (0: from the font) and its width along it (0: from the caption).
    Integer TabHeight() const { return fTabHeight; }
    void SetTabHeight(Integer value);
    Integer TabWidth() const { return fTabWidth; }
    void SetTabWidth(Integer value);

    // The tab's rectangle in client coordinates (TCM_GETITEMRECT); tabs scrolled away lie left of 0.
    TRect TabRect(Integer index);
    Integer RowCount();
    Integer IndexOfTabAt(Integer x, Integer y);
    // The strip moves by Delta tabs (as clicks on its arrows).
    void ScrollTabs(Integer delta);
    Integer FirstVisibleTab() const { return fFirstVisible; }
    // Where the pages go: the client area without the tab band.
    virtual TRect DisplayRect();
    // The image of a tab (-1: none).
    virtual Integer GetImageIndex(Integer tabIndex) { return tabIndex; }

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;
    void Dispatch(TMessage& message) override;
    TRect AlignArea() const override { return const_cast<TCustomTabControl*>(this)->DisplayRect(); }

protected:
    // A change by the user: CanChange may refuse it; Change follows it.
    virtual bool CanChange();
    virtual void Change();
    // The strip was laid out anew; the realign's handlers (a page's resize) may free the control: false then.
    [[nodiscard]] virtual bool TabsChanged();
    // TabsChanged, then the control painted again; false when the realign's handlers (a page's resize) freed it.
    bool RelayTabs();
    void PaintWindow(HDC dc) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Layout();
    // A mirrored window (WS_EX_LAYOUTRTL) runs a strip at the top or bottom from the right.
    bool MirroredLayout();
    // The window style, or the one the window will be made with.
    Cardinal WindowStyle();
    void TabsListChanged(TObject*);
    std::unique_ptr<TStringList> fTabs;
    std::vector<TRect> fRects;
    Integer fRows = 1;
    Integer fTabIndex = -1;
    TTabPosition fTabPosition = tpTop;
    bool fMultiLine = false;
    TCustomImageList* fImages = nullptr;
    Integer fTabHeight = 0;
    Integer fTabWidth = 0;
    Integer fItemHeight = 0;
    Integer fItemWidth = 0;
    Integer fPadding = DefaultTabPadding;
    Integer fFirstVisible = 0;
    Integer fItemHeightUsed = 0;
};

// The tab control's hook under a custom style: the hot tab follows the mouse; the body and the tabs are
// drawn from the style.
class TTabControlStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TTabControlStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TTabControlStyleHook(TWinControl* control);
    void WndProc(TMessage& message) override;
    Integer HotTabIndex() const { return fHotTabIndex; }
    TCustomTabControl* TabControl() const { return dynamic_cast<TCustomTabControl*>(Control()); }
    Integer TabCount() const;
    Integer TabIndex() const;
    TTabPosition TabPosition() const;
    TRect TabRect(Integer index) const;
    TRect DisplayRect() const;

protected:
    void Paint(TCanvas* canvas) override;
    void PaintBackground(TCanvas* canvas) override;
    virtual void DrawTab(TCanvas* canvas, Integer index);
    void MouseLeave() override;

private:
    Integer fHotTabIndex = -1;
};
