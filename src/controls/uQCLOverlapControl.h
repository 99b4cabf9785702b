// Producers apply their band to the receivers around them through a short-lived overlapper; a receiver
// keeps, per direction, the band it painted for each producer, so that it can erase it when it moves.
#pragma once

#include <map>

#include "controls/iQCLOverlapControl.h"

class IQxRectCache : public IInterface {
public:
    QX_INTERFACE_ID("{E9AF65FF-E773-410B-8C8D-3C88B1BDF372}")
    virtual bool TryGetValue(HWND AKey, TRect& AValue) = 0;
    virtual void AddOrSetValue(HWND AKey, const TRect& AValue) = 0;
    virtual void Remove(HWND AKey) = 0;
    virtual std::vector<HWND> Keys() = 0;
    virtual void Clear() = 0;
};

class TQxRectCache : public TInterfacedObject, public IQxRectCache {
    QX_CLASS(TQxRectCache, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxRectCache)
public:
    bool TryGetValue(HWND AKey, TRect& AValue) override;
    void AddOrSetValue(HWND AKey, const TRect& AValue) override { fItems[AKey] = AValue; }
    void Remove(HWND AKey) override { fItems.erase(AKey); }
    std::vector<HWND> Keys() override;
    void Clear() override { fItems.clear(); }

private:
    std::map<HWND, TRect> fItems;
};

class TQCLOverlapper : public TInterfacedObject, public IQCLOverlapper {
    QX_CLASS(TQCLOverlapper, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQCLOverlapper)
public:
    TQCLOverlapper(HWND AHWND, const TRect& AScreenTabsRect) : fHWND(AHWND), fScreenTabsRect(AScreenTabsRect) {}
    void ApplyToParents(TControl* AControl, TQCLOverlappingDirection ADirection, TColor AColor) override;
    void RemoveFromParents(TControl* AControl, TQCLOverlappingDirection ADirection) override;

private:
    HWND fHWND;
    TRect fScreenTabsRect;
};

class TQCLOverlappedExecutor : public TInterfacedObject, public IQCLOverlappedControl {
    QX_CLASS(TQCLOverlappedExecutor, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQCLOverlappedControl)
public:
    // The container answers for as long as the executor lives (its owner holds the executor).
    explicit TQCLOverlappedExecutor(IQCLOverlappedControlInfo* AContainer);
    bool AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) override;
    void RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) override;
    void RefreshOverlaps() override;
    // The bands held for a direction (tests and painting).
    IQxRectCache* RectCache(TQCLOverlappingDirection ADirection) const { return fRectCaches[ADirection].get(); }

private:
    bool ContainerVisible();
    void PaintRect(const TRect& ARect, TColor AColor);
    void EraseBand(IQxRectCache* ACache, HWND AHWND, TRect AOld);
    IQCLOverlappedControlInfo* fContainer;
    IPtr<IQxRectCache> fRectCaches[4];
};

// The receiver's executor, made on first use (receivers keep it in a field).
IQCLOverlappedControl* OverlappedExecutorOf(IPtr<IQCLOverlappedControl>& AField, IQCLOverlappedControlInfo* AInfo);
