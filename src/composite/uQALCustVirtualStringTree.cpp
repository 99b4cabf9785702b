/*
 * Adapts the virtual string tree to custom styles. CreateColors gives the tree a colour object
 * whose GetColor asks the active style or the style manager, and falls back to the tree's standard
 * colours when no custom style is active. The expand buttons are painted over the ones the base
 * class prepares. Dispatch adds a repaint to the framework's own message and to the vertical
 * navigation keys.
 */
#include "composite/uQALCustVirtualStringTree.h"

#include "controls/uQCLTreeView.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"

namespace {

bool CustomStyle() { return TStyleManager::IsCustomStyleActive(); }

// The style manager of the top context; a missing service is the runtime's interface-cast error.
IPtr<IQxZelvorStyleManagerACe> StyleManager() {
    auto styles = AppContextSupports<IQxZelvorStyleManagerACe>(GetTopAppContext());
    // Raised here so that callers can use the result without a null check.
    if (!styles) throw EIntfCastError(u"Interface not supported");
    return styles;
}

// A colour of a styled element; the style's system colour AFallback when the style has none for it.
TColor ElementColor(TCustomStyleServices* AStyle, const TThemedElementDetails& ADetails, TElementColor AKind,
                    TColor AFallback) {
    TColor color = clNone;
    if (AStyle->GetElementColor(ADetails, AKind, color)) return color;
    // The fallback is resolved through the style too, so clGrayText becomes the style's grey and
    // not the system's.
    return AStyle->GetSystemColor(AFallback);
}

} // namespace

TColor TQALVTColors::GetColor(Integer AIndex) {
    if (!CustomStyle()) return TVTColors::GetColor(AIndex);
    TCustomStyleServices* s = StyleServices();
    switch (AIndex) {
    case cDisabledColor: return ElementColor(s, s->GetElementDetails(ttItemDisabled), ecTextColor, clGrayText);
    case cDropMarkColor:
    case cDropTargetColor:
    case cFocusedSelectionColor:
    case cFocusedSelectionBorderColor:
    case cSelectionRectangleBlendColor:
    // Six indexes share this colour, so the border of a focused selection has the same colour as
    // its fill.
    case cSelectionRectangleBorderColor: return StyleManager()->GetZELVORColor(u"zcl_ActiveRecordHavingFocusBack");
    case cGridLineColor:
    case cBorderColor:
    case cDropTargetBorderColor: return s->GetSystemColor(clBtnFace);
    case cTreeLineColor: return ElementColor(s, s->GetElementDetails(ttBranch), ecBorderColor, clBtnShadow);
    case cUnfocusedSelectionColor:
    case cUnfocusedSelectionBorderColor:
        return StyleManager()->GetZELVORColor(u"zcl_ActiveSelectedRecordWithoutFocusBack");
    case cHotColor: {
        // the style's hot item text only where it is the plain window text; else the nodes' own font colour
        TColor hot = clNone;
        if (s->GetElementColor(s->GetElementDetails(ttItemHot), ecTextColor, hot) && hot == clWindowText) return hot;
        // A colour object without an owning tree has no font to ask and answers with the window
        // text colour.
        return Owner() ? Owner()->Font()->Color() : clWindowText;
    }
    // Uses the normal header item, not a hot one, so header text takes the style's normal text
    // colour under the mouse.
    case cHeaderHotColor: return ElementColor(s, s->GetElementDetails(thHeaderItemNormal), ecTextColor, clBtnText);
    case cSelectionTextColor: return StyleManager()->GetZELVORColor(u"zcl_ActiveRecordHavingFocusFont");
    case cUnfocusedColor: return StyleManager()->GetZELVORColor(u"zcl_ActiveRecordWithoutFocusFont");
    default: return TVTColors::GetColor(AIndex);
    }
}

bool TQALCustVirtualStringTree::VclStyleEnabled() { return CustomStyle(); }

std::unique_ptr<TVTColors> TQALCustVirtualStringTree::CreateColors() { return std::make_unique<TQALVTColors>(this); }

void TQALCustVirtualStringTree::PrepareButtonBitmaps(TBitmap* APlusBM, TBitmap* AMinusBM, TBitmap* AHotPlusBM,
                                                     TBitmap* AHotMinusBM) {
    // The base class goes first, since the glyphs are drawn onto its bitmaps. Hot and normal
    // buttons get the same glyph, and a null bitmap is skipped.
    TCustomVirtualStringTree::PrepareButtonBitmaps(APlusBM, AMinusBM, AHotPlusBM, AHotMinusBM);
    for (auto [bitmap, expanded] : {std::pair{APlusBM, false}, std::pair{AHotPlusBM, false},
                                    std::pair{AMinusBM, true}, std::pair{AHotMinusBM, true}})
        if (bitmap) DrawNodeGlyph(bitmap, expanded, false);
}

void TQALCustVirtualStringTree::Dispatch(TMessage& message) {
    if (message.Msg == QM_TREE_REPAINT) {
        // Marks the tree for repainting before the message goes on to the base class; this path
        // returns without the survival check below.
        Invalidate();
        TCustomVirtualStringTree::Dispatch(message);
        return;
    }
    // a handler of the key may free the tree
    const TSurvival self(this);
    TCustomVirtualStringTree::Dispatch(message);
    // Once the tree has been freed no member may be touched, so Update must not be reached.
    if (!self) return;
    if (message.Msg == WM_KEYDOWN) {
        switch (message.WParam) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        // Windows delivers WM_PAINT only when no other messages wait, so a held key could delay
        // the drawing; Update paints the invalid area at once.
        case VK_DOWN: Update(); break;
        default: break;
        }
    }
}
