/*
 * Continues a strip of tabs sideways through the surrounding parents by painting coloured bands on
 * their windows. The producer side walks up the parent chain and hands each receiver the rectangle
 * the previous one painted, until one refuses or takes no bands. The receiver side checks a band
 * against its content area, paints it and remembers it per direction under the producer's window
 * handle. That memory decides what is erased later, what is skipped as unchanged and which
 * producers are asked to apply again.
 */
#include "controls/uQCLOverlapControl.h"

#include "controls/iControls.h"
#include "platform/vcl/Windows.h"

bool TQxRectCache::TryGetValue(HWND AKey, TRect& AValue) {
    auto it = fItems.find(AKey);
    if (it == fItems.end()) return false;
    AValue = it->second;
    return true;
}

std::vector<HWND> TQxRectCache::Keys() {
    std::vector<HWND> keys;
    keys.reserve(fItems.size());
    for (const auto& [key, value] : fItems) keys.push_back(key);
    return keys;
}

// ---- Overlapper --------------------------------------------------------------------------------------------------
namespace {
IQCLOverlappedControl* OverlappedOf(TControl* AControl) {
    return QxControlIntf<IQCLOverlappedControl>(AControl);
}
} // namespace

void TQCLOverlapper::ApplyToParents(TControl* AControl, TQCLOverlappingDirection ADirection, TColor AColor) {
    TRect r = fScreenTabsRect;
    TControl* p = AControl ? AControl->Parent() : nullptr;
    while (p) {
        IQCLOverlappedControl* o = OverlappedOf(p);
        // r goes in by reference: an accepting receiver replaces it with its own band, so the next
        // parent continues from there.
        if (!o || !o->AddOverlap(fHWND, r, ADirection, AColor)) break;
        p = p->Parent();
    }
    // Where the band was refused it ends: the ancestors from there on lose what they held of it.
    for (; p; p = p->Parent()) {
        IQCLOverlappedControl* o = OverlappedOf(p);
        if (!o) break;
        o->RemoveOverlap(fHWND, ADirection);
    }
}

void TQCLOverlapper::RemoveFromParents(TControl* AControl, TQCLOverlappingDirection ADirection) {
    for (TControl* p = AControl ? AControl->Parent() : nullptr; p; p = p->Parent()) {
        IQCLOverlappedControl* o = OverlappedOf(p);
        if (!o) break;
        o->RemoveOverlap(fHWND, ADirection);
    }
}

// ---- Executor ----------------------------------------------------------------------------------------------------
TQCLOverlappedExecutor::TQCLOverlappedExecutor(IQCLOverlappedControlInfo* AContainer) : fContainer(AContainer) {
    for (auto& cache : fRectCaches) cache = MakeIntf<IQxRectCache, TQxRectCache>();
}

bool TQCLOverlappedExecutor::ContainerVisible() {
    HWND h = fContainer->GetOverlapHandle();
    return h && IsWindowVisible(h);
}

void TQCLOverlappedExecutor::PaintRect(const TRect& ARect, TColor AColor) {
    HWND h = fContainer->GetOverlapHandle();
    // A window DC starts at the window's corner, so the rectangles must be relative to
    // GetScreenOrigin, as AddOverlap makes them.
    HDC dc = GetWindowDC(h);
    if (!dc) return;
    FillRectColor(dc, ARect, AColor);
    ReleaseDC(h, dc);
}

void TQCLOverlappedExecutor::EraseBand(IQxRectCache* ACache, HWND AHWND, TRect AOld) {
    // What other producers' bands of this direction cover stays theirs.
    for (HWND other : ACache->Keys()) {
        if (other == AHWND) continue;
        TRect x;
        ACache->TryGetValue(other, x);
        TRect i(std::max(AOld.Left, x.Left), std::max(AOld.Top, x.Top), std::min(AOld.Right, x.Right),
                std::min(AOld.Bottom, x.Bottom));
        if (i.Right <= i.Left || i.Bottom <= i.Top) continue;
        // Example: the old band runs from 10 down to 40 and another of equal width from 30 to 60.
        // The overlap starts at 30, so Bottom becomes 30 and only 10 to 30 is repainted.
        if (AOld.Top < i.Top) AOld.Bottom = i.Top;
        if (i.Bottom < AOld.Bottom) AOld.Top = i.Bottom;
        if (AOld.Left < i.Left) AOld.Right = i.Left;
        if (i.Right < AOld.Right) AOld.Left = i.Right;
    }
    PaintRect(AOld, fContainer->GetOverlapColor());
}

bool TQCLOverlappedExecutor::AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection,
                                        TColor AColor) {
    if (!ContainerVisible()) return false;
    const TPoint origin = fContainer->GetScreenOrigin();
    TRect b = ARect;
    b.Offset(-origin.X, -origin.Y);
    b = fContainer->GetOverlapBand(b, ADirection);
    const TRect content = fContainer->GetContentArea();
    const TRect i(std::max(b.Left, content.Left), std::max(b.Top, content.Top), std::min(b.Right, content.Right),
                  std::min(b.Bottom, content.Bottom));
    // A band that would touch the content is refused with cache and ARect unchanged;
    // ApplyToParents then removes what this receiver still holds.
    if (i.Right > i.Left && i.Bottom > i.Top) return false;
    IQxRectCache* cache = fRectCaches[ADirection].get();
    TRect old;
    if (cache->TryGetValue(AHWND, old)) {
        if (!(old == b)) {
            EraseBand(cache, AHWND, old);
            cache->AddOrSetValue(AHWND, b);
            PaintRect(b, AColor);
        }
    } else {
        cache->AddOrSetValue(AHWND, b);
        PaintRect(b, AColor);
    }
    // Back to screen coordinates: at origin 100 a band from 0 to 20 goes on as 100 to 120, and the
    // next receiver measures from 100.
    ARect = b;
    ARect.Offset(origin.X, origin.Y);
    return true;
}

void TQCLOverlappedExecutor::RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) {
    IQxRectCache* cache = fRectCaches[ADirection].get();
    TRect b;
    if (!cache->TryGetValue(AHWND, b)) return;
    // The entry goes even when the container is hidden; only the painting needs a visible window.
    cache->Remove(AHWND);
    if (ContainerVisible()) PaintRect(b, fContainer->GetOverlapColor());
}

void TQCLOverlappedExecutor::RefreshOverlaps() {
    // The messages are posted, so the producers answer after the caches are cleared. With the old
    // entries still there, AddOverlap would find equal bands and paint nothing.
    for (Integer d = odLeft; d <= odBottom; ++d)
        for (HWND producer : fRectCaches[d]->Keys()) PostMessage(producer, QM_REAPPLYOVERLAP, 0, LPARAM(d));
    for (auto& cache : fRectCaches) cache->Clear();
}

IQCLOverlappedControl* OverlappedExecutorOf(IPtr<IQCLOverlappedControl>& AField, IQCLOverlappedControlInfo* AInfo) {
    if (!AField) AField = MakeIntf<IQCLOverlappedControl, TQCLOverlappedExecutor>(AInfo);
    return AField.get();
}
