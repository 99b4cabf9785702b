/*
 * Draws the lines of a list box in the style manager's named colours and lets a highlighted row
 * follow the mouse. MouseMove and Dispatch keep fHighLightIndex up to date and invalidate the box;
 * the repaint then reaches DrawItem, which has SetItemColors prepare the canvas before the
 * platform draws the line.
 */
#include "controls/uQCLListBox.h"

#include "controls/uQCLEdit.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ScrollingStyleHook.h"
#include "styles/iZELVORStylesACe.h"

const TPublishedInfo* TQCLCustListBox::QxPublishedInfo() {
    return QxPublish<TQCLCustListBox>([](TPublisher<TQCLCustListBox>& p) {
        p.Property(u"ItemHeight", &TQCLCustListBox::ItemHeight, &TQCLCustListBox::SetItemHeight)
            .Stored(&TQCLCustListBox::IsItemHeightStored);
    });
}

TQCLCustListBox::TQCLCustListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

// Windows draws the lines of a standard list box itself and would never ask for DrawItem. The
// owner-draw flag changes that, so the colours take effect under a custom style.
void TQCLCustListBox::CreateParams(TCreateParams& Params) {
    TCustomListBox::CreateParams(Params);
    if (QCLCustomStyleActive() && Style() == lbStandard) Params.Style |= LBS_OWNERDRAWFIXED;
}

// The highlight goes before the selection, and the selection before the plain colours. Without a
// custom style only the highlighted line is changed; the others keep the colours the canvas
// already has.
void TQCLCustListBox::SetItemColors(Integer Index, TOwnerDrawState State, bool AForceFocused) {
    TCanvas* c = Canvas();
    IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
    // The test for zero or more is needed because -1 means no highlight: a call with Index -1
    // would otherwise match it.
    bool highlighted = fHighLightIndex >= 0 && fHighLightIndex == Index;
    if (!QCLCustomStyleActive()) {
        if (!highlighted) return;
        c->Brush()->SetColor(styles ? styles->GetZELVORColor(u"zcl_InactiveSelectedRecordHavingFocusBack") : clHighlight);
        c->Font()->SetColor(styles ? styles->GetZELVORColor(u"zcl_InactiveSelectedRecordHavingFocusFont")
                                   : clHighlightText);
        return;
    }
    TCustomStyleServices* s = StyleServices();
    if (highlighted) {
        c->Brush()->SetColor(styles ? styles->GetZELVORColor(u"zcl_InactiveSelectedRecordHavingFocusBack")
                                    : s->GetSystemColor(clHighlight));
        c->Font()->SetColor(styles ? styles->GetZELVORColor(u"zcl_InactiveSelectedRecordHavingFocusFont")
                                   : s->GetStyleFontColor(sfListItemTextHot));
    } else if (Index >= 0 && State.Contains(odSelected) && styles) {
        bool focused = Focused() || AForceFocused;
        c->Brush()->SetColor(styles->GetZELVORColor(focused ? u"zcl_ActiveRecordHavingFocusBack"
                                                            : u"zcl_ActiveSelectedRecordWithoutFocusBack"));
        c->Font()->SetColor(styles->GetZELVORColor(focused ? u"zcl_ActiveRecordHavingFocusFont"
                                                           : u"zcl_InactiveSelectedRecordHavingFocusFont"));
    } else {
        c->Brush()->SetColor(s->GetStyleColor(scListBox));
        c->Font()->SetColor(s->GetStyleFontColor(sfListItemTextNormal));
    }
}

void TQCLCustListBox::DrawItem(Integer Index, TRect Rect, TOwnerDrawState State) {
    SetItemColors(Index, State, false);
    TCustomListBox::DrawItem(Index, Rect, State);
}

void TQCLCustListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    // the OnMouseMove may free the box
    const TSurvival self(this);
    TCustomListBox::MouseMove(Shift, X, Y);
    if (!self || !fHighLightRow) return;
    Integer i = ItemAtPos(TPoint(X, Y));
    // The box is repainted only when the row changes, not on each move. The whole box is
    // invalidated, so the row left behind loses its colours too.
    if (i != fHighLightIndex) {
        fHighLightIndex = i;
        Invalidate();
    }
}

void TQCLCustListBox::Dispatch(TMessage& message) {
    const TSurvival alive(this);
    TCustomListBox::Dispatch(message);
    if (!alive) return;
    // Only a tracked row goes with the mouse; one a descendant marked itself stays.
    if (message.Msg == CM_MOUSELEAVE && fHighLightRow && fHighLightIndex >= 0) {
        fHighLightIndex = -1;
        Invalidate();
    }
}

namespace {
Integer gListBoxInitCount = 0;
}

// Calls are counted: after two calls here, the first finalize only lowers the count from 2 to 1,
// and the second removes the hook. The class registration stays.
void InitializeQCLListBox() {
    if (gListBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLListBox, TListBoxStyleHook>();
    RegisterClass<TQCLListBox>();
}

void FinalizeQCLListBox() {
    // The test for zero keeps a call without a matching initialize from driving the count below
    // zero.
    if (gListBoxInitCount == 0 || --gListBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLListBox, TListBoxStyleHook>();
}
