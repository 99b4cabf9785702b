/*
 * Measures, restyles, places and searches controls handed in by the caller. Kinds of control are
 * told apart by dynamic_cast and by published property names. Changing a control can run handlers
 * that free it, so the functions that risk this watch it through TSurvival or Kept and stop once
 * it is gone. Stored form placement runs through LoadFormPlacement into SetFormPlacement, and
 * returns through GetFormPlacement to SaveFormPlacement. InitializeCtlFunc hands the read-only
 * setter to the object datasets, and FinalizeCtlFunc withdraws it.
 */
#include "composite/uCtlFunc.h"
#include "composite/uCompositeStartup.h"

#include <algorithm>
#include <limits>

#include "controls/iDPIScaling.h"
#include "controls/iQCLFunc.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQxPanel.h"
#include "gridbase/uVclComCtrls.h"
#include "composite/uQxComponentTreeView.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLGroupBox.h"
#include "controls/uQCLRadioGroup.h"
#include "controls/uQxSpeedButton.h"
#include "controls/uVclSpeedButton.h"
#include "datasets/uObjectDataSet.h"
#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/TreeView.h"
#include "system/uHelperTObject.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Themes.h"
#include "system/iQRLProperties.h"

namespace {

constexpr TColor cl3DLight = TColor(0xFF000016);

// Works through the published property, so it serves any control class; a control that publishes
// no Color is passed over silently.
void ColorControl(TControl* AControl, bool AEditable) {
    if (QRLProperty::HasProperty(AControl, u"Color"))
        QRLProperty::SetOrdProp(AControl, u"Color", Integer(AEditable ? clWindow : cl3DLight));
}

// The platform's measuring set-up: a screen context with the control's font.
struct TMeasuringCanvas {
    // Borrowed from the caller: the destructor detaches the screen context but does not free the
    // canvas.
    TCanvas* Canvas;
    HDC DC;
    TMeasuringCanvas(TCanvas* ACanvas, TControl* AControl, bool APreservePixelsPerInch) : Canvas(ACanvas) {
        DC = GetDC(0);
        Canvas->SetHandle(DC);
        // Comes before Assign, so that the font is taken over at the control's resolution and not
        // at the one the canvas had.
        if (APreservePixelsPerInch) Canvas->Font()->SetPixelsPerInch(AControl->Font()->PixelsPerInch());
        Canvas->Font()->Assign(AControl->Font());
    }
    // Runs on every way out of the measuring functions, early returns included. The canvas lets go
    // of the handle before the context is released, or it would be left holding a dead one.
    ~TMeasuringCanvas() {
        Canvas->SetHandle(nullptr);
        ReleaseDC(0, DC);
    }
};

} // namespace

void CFxCtrls::ChangeTabStyle(TWinControl*) {
    // Owner-drawn side tabs are needed only under the styles of Windows XP, which never run here.
}

// AControl must not be null here, as its font is read at once; the overload without a canvas does
// that check.
Integer CFxCtrls::CharsToPixels(TCanvas* ACanvas, TControl* AControl, Integer ACountChars, TQxAverageSize AAverageSize,
                                bool APreservePixelsPerInch) {
    TMeasuringCanvas m(ACanvas, AControl, APreservePixelsPerInch);
    TTextMetric tm;
    GetTextMetrics(ACanvas->Handle(), tm);
    switch (AAverageSize) {
    case dtMin: return ACountChars * tm.tmAveCharWidth;
    // The division is whole, so wide characters count only per full ten. With an average width of
    // 6 and a maximum of 14, 25 characters give 25 * 6 + 2 * 14 = 178 pixels, while 9 characters
    // give just 54.
    case dtAverage: return ACountChars * tm.tmAveCharWidth + (ACountChars / 10) * tm.tmMaxCharWidth;
    case dtMax: return ACountChars * ACanvas->TextWidth(u"W");
    }
    // Reached only with a value outside the enumeration.
    return -1;
}

Integer CFxCtrls::CharsToPixels(TControl* AControl, Integer ACountChars, TQxAverageSize AAverageSize,
                                bool APreservePixelsPerInch) {
    if (!AControl) return 0;
    // A throwaway canvas is enough, because the measuring set-up lends it a screen context for the
    // length of the call.
    TCanvas canvas;
    return CharsToPixels(&canvas, AControl, ACountChars, AAverageSize, APreservePixelsPerInch);
}

Integer CFxCtrls::TextToPixels(TCanvas* ACanvas, TControl* AControl, const String& AText, bool APreservePixelsPerInch) {
    TMeasuringCanvas m(ACanvas, AControl, APreservePixelsPerInch);
    // One pixel more than the measured width, so even an empty text yields at least 1.
    return ACanvas->TextWidth(AText) + 1;
}

Integer CFxCtrls::TextToPixels(TControl* AControl, const String& AText, bool APreservePixelsPerInch) {
    if (!AControl) return 0;
    TCanvas canvas;
    return TextToPixels(&canvas, AControl, AText, APreservePixelsPerInch);
}

TQxPanel* CFxCtrls::CreateBorderedPanel(TComponent* AOwner, TWinControl* AParent, const String& AName,
                                         Integer ABorderWidth, TAlign AAlign) {
    QX_ASSERT(AOwner);
    // AOwner owns the panel and frees it; the caller gets a plain pointer and must not assume it
    // outlives the owner.
    auto* panel = new TQxPanel(AOwner);
    panel->SetAlign(AAlign);
    panel->SetBevelInner(bvNone);
    panel->SetBevelOuter(bvNone);
    panel->SetBorderWidth(ABorderWidth);
    panel->SetParent(AParent);
    panel->SetName(AName);
    // Cleared after SetName, because a VCL control whose caption still equals its name takes the
    // new name as its caption, and the panel would show it.
    panel->SetCaption(u"");
    return panel;
}

TQxPanel* CFxCtrls::CreateLabelPanel(TComponent* AOwner, TWinControl* AParent, TCustomLabel* ALabel) {
    QX_ASSERT(AOwner);
    QX_ASSERT(AParent);
    QX_ASSERT(ALabel);
    auto* panel = new TQxPanel(AOwner);
    panel->SetParentBackground(true);
    panel->SetBevelInner(bvNone);
    panel->SetBevelOuter(bvNone);
    panel->SetBorderStyle(bsNone);
    panel->SetCaption(u"");
    // Copied while the label still sits in its old parent; once it is moved into the panel its
    // position means something else.
    panel->SetBounds(ALabel->Left(), ALabel->Top(), ALabel->Width(), ALabel->Height());
    panel->SetParent(AParent);
    // the panel stands where the label stood: the label takes its corner, so that it is seen where it was
    ALabel->SetParent(panel);
    ALabel->SetBounds(0, 0, ALabel->Width(), ALabel->Height());
    // Switched on last, when the label is already the panel's child and in its corner, so that the
    // panel fits itself around the label.
    panel->SetAutoSize(true);
    return panel;
}

Integer CFxCtrls::GetToolbarMinWidth(TWinControl* AToolbar) {
    QX_ASSERT(AToolbar);
    Integer result = 0;
    for (Integer i = 0; i < AToolbar->ControlCount(); ++i) {
        TControl* c = AToolbar->Controls(i);
        // Hidden children do not count. Visible buttons at 0 with width 23 and at 30 with width 50
        // give 80, the gap between them included.
        if (c->Visible() && c->Left() + c->Width() > result) result = c->Left() + c->Width();
    }
    return result;
}

bool CFxCtrls::IsDisplayed(TWinControl* AWinControl) {
    TCustomForm* form = AWinControl ? AWinControl->ParentForm() : nullptr;
    // A control without a form is not displayed, and a form asked about itself also gets false.
    if (!form || form == AWinControl) return false;
    for (TControl* c = AWinControl; c; c = c->Parent()) {
        // The walk succeeds on reaching the form, before the form's own Visible and Enabled are
        // tested: only the control and the parents between it and the form decide.
        if (c == form) return true;
        if (!c->Visible() || !c->Enabled()) return false;
        // A sheet that is not its page control's active page hides everything on it, whatever its
        // Visible flag says.
        if (auto* sheet = dynamic_cast<TQvclTabSheet*>(c))
            if (sheet->PageControl() && sheet->Parent() == sheet->PageControl() &&
                sheet->PageControl()->ActivePage() != sheet)
                return false;
    }
    return false;
}

void CFxCtrls::PassPanelUnderAllLabels(TWinControl* AControl) {
    QX_ASSERT(AControl);
    if (!StyleServices()->Enabled()) return;
    // The labels are collected before any is moved: CreateLabelPanel takes a label out of
    // AControl's children and adds a panel, which would upset the index of the loop above. Only
    // direct children are looked at, so labels already inside panels are not wrapped again.
    std::vector<TCustomLabel*> labels;
    for (Integer i = 0; i < AControl->ControlCount(); ++i)
        if (auto* label = dynamic_cast<TCustomLabel*>(AControl->Controls(i))) {
            // The bounds are unscaled before the panel is made, since CreateLabelPanel copies them
            // into the panel.
            label->SetTop(CFxDPIScaling::Unscale(label->Top()));
            label->SetLeft(CFxDPIScaling::Unscale(label->Left()));
            label->SetWidth(CFxDPIScaling::Unscale(label->Width()));
            label->SetHeight(CFxDPIScaling::Unscale(label->Height()));
            labels.push_back(label);
        }
    for (TCustomLabel* label : labels) CreateLabelPanel(AControl, AControl, label);
}

// The first matching branch decides, so the order of the tests matters: edits and lists, combo
// boxes, the history button, the button family, the component tree, then the framework message and
// at last the bare ReadOnly property. The result says which way was taken, and false does not
// always mean that nothing changed.
bool CFxCtrls::SetReadOnly(TControl* AControl, bool AReadOnly) {
    const bool editable = !AReadOnly;
    const bool isList = dynamic_cast<TCustomListBox*>(AControl) || dynamic_cast<TQVclCustomGrid*>(AControl) ||
                        dynamic_cast<TCustomTreeView*>(AControl);
    if (isList || dynamic_cast<TCustomEdit*>(AControl) || dynamic_cast<TCustomSynEdit*>(AControl)) {
        bool result;
        if (QRLProperty::HasProperty(AControl, u"ReadOnly")) {
            // An edit made read-only gets ReadOnly true, TabStop false and the grey colour. A grid
            // gets the same but keeps its TabStop. Made editable again, both have TabStop set to
            // true.
            QRLProperty::SetBooleanProp(AControl, u"ReadOnly", AReadOnly);
            // a list keeps its tab stop so that it can still be scrolled and read
            if (QRLProperty::HasProperty(AControl, u"TabStop") && !(AReadOnly && isList))
                QRLProperty::SetBooleanProp(AControl, u"TabStop", editable);
            result = true;
        } else {
            // disabled, the control loses the focus: its exit handler may free it
            const TSurvival alive(AControl);
            AControl->SetEnabled(editable);
            // Leaves before ColorControl, which would touch a freed control.
            if (!alive) return false;
            result = false;
        }
        ColorControl(AControl, editable);
        return result;
    }
    // The combo box handles the state itself; the answer is false although the state was passed
    // on.
    if (auto* combo = dynamic_cast<TQCLCustComboBox*>(AControl)) {
        combo->SetReadOnly(AReadOnly);
        return false;
    }
    // Must stand before the button family: this class is a TQxSpeedButton too and would be
    // disabled there, whereas here it stays enabled and only its ReadOnly changes.
    if (dynamic_cast<TQxSpeedButton*>(AControl) && AControl->ClassName() == u"TQxDBHistoryEditButton") {
        QRLProperty::SetBooleanProp(AControl, u"ReadOnly", AReadOnly);
        return true;
    }
    // the button family: push buttons, check boxes and radio buttons; group boxes hold other controls and
    // are left alone, a radio group is one control and is disabled
    if (dynamic_cast<TButton*>(AControl) || dynamic_cast<TCustomCheckBox*>(AControl) ||
        dynamic_cast<TRadioButton*>(AControl) || dynamic_cast<TCustomGroupBox*>(AControl) ||
        dynamic_cast<TQxSpeedButton*>(AControl)) {
        // Group boxes still answer true although nothing is changed on them, so that the later
        // branches are not tried.
        if (!dynamic_cast<TGroupBox*>(AControl) && !dynamic_cast<TQCLCustGroupBox*>(AControl))
            AControl->SetEnabled(editable);
        return true;
    }
    if (auto* tree = dynamic_cast<TQxComponentTreeView*>(AControl)) {
        tree->SetReadOnly(AReadOnly);
        return true;
    }
    // Windowed controls of the framework may handle the state themselves. A zero answer means the
    // message was not handled, and the ReadOnly property is tried next.
    if (auto* win = dynamic_cast<TWinControl*>(AControl))
        if (win->Perform(CM_QXSETREADONLY, AReadOnly ? 1 : 0, 0) != 0) return true;
    if (!QRLProperty::HasProperty(AControl, u"ReadOnly")) return false;
    QRLProperty::SetBooleanProp(AControl, u"ReadOnly", AReadOnly);
    ColorControl(AControl, editable);
    // A radio group keeps its tab stop as it was.
    if (!dynamic_cast<TQCLRadioGroup*>(AControl) && QRLProperty::HasProperty(AControl, u"TabStop"))
        QRLProperty::SetBooleanProp(AControl, u"TabStop", editable);
    return true;
}

NativeInt CFxCtrls::ToScriptingInstance() { return TObjectHelper::ToScriptingInstance(nullptr); }

NativeInt CFxCtrls::QxToNativeInt() { return reinterpret_cast<NativeInt>(&StaticClassInfo()); }

void* CFxCtrls::ToPointer() { return const_cast<TClassInfo*>(&StaticClassInfo()); }

Variant CFxCtrls::ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(nullptr); }

Variant CFxCtrls::ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc) {
    return TObjectHelper::ToARCScriptingInstance(nullptr, AARCFreeProc);
}

// Sums the grid as it would be with AWidth in the chosen column, then gives that column the space
// left over. With a client width of 400, an indicator, column lines and three columns of 100, the
// total is 10 + 300 + 3 = 313, so the column becomes 100 + 400 - 313 - 1 = 186 and the grid fills
// 399.
void StretchDBGridColumn(TQVclCustomDBGrid* AGrid, Integer AIndex, Integer AWidth) {
    TDBGridColumns* columns = AGrid->Columns();
    const Integer count = columns->Count();
    if (count == 0) return;
    if (AIndex < 0 || AIndex >= count) AIndex = count - 1;
    TColumn* chosen = columns->Items(AIndex);
    if (AWidth < 0) AWidth = chosen->DefaultWidth();
    const TDBGridOptions options = AGrid->Options();
    // 64-bit sums: widths come from stored layouts
    int64_t total = options.Contains(dgIndicator) ? 10 : 0;
    for (Integer i = 0; i < count; ++i) {
        // AWidth stands in for the chosen column's present width, so the outcome does not depend
        // on an earlier stretch.
        total += i == AIndex ? AWidth : columns->Items(i)->Width();
        if (options.Contains(dgColLines)) ++total;
    }
    const int64_t client = AGrid->ClientWidth();
    if (total < client - 1) chosen->ApplyWidth(static_cast<Integer>(AWidth + client - total - 1));
    else if (client < total) chosen->ApplyWidth(AWidth);
}

void FillComboBoxItems(TCustomComboBox* AComboBox, const std::vector<String>& AItems, bool AIgnoreDataBinding) {
    // Stays null for a combo box that stores no indexes; then only the visible items are filled.
    TStrings* values = nullptr;
    if (auto* combo = dynamic_cast<TQCLComboBox*>(AComboBox))
        if (AIgnoreDataBinding || (!combo->DataField().empty() && combo->DataSource())) values = combo->Values();
    TStrings* items = AComboBox->Items();
    // the combo's change handlers may free it (and its lists): the filling ends there
    const TSurvival alive(AComboBox);
    items->BeginUpdate();
    try {
        items->Clear();
        if (alive && values) values->Clear();
        Integer index = 0;
        for (const String& item : AItems) {
            // Ends without EndUpdate, because the list went with the combo box.
            if (!alive) return;
            items->Add(item);
            // a bound field stores the index of the chosen item
            if (alive && values) values->Add(IntToStr(index));
            ++index;
        }
    } catch (...) {
        // Balances BeginUpdate before the exception goes on, or a surviving combo box would stay
        // frozen.
        if (alive) items->EndUpdate();
        throw;
    }
    if (alive) items->EndUpdate();
}

void SetControlsReadOnly(const std::vector<TControl*>& AControls, bool AReadOnly) {
    // a control's handlers (its focus leaving as it is disabled) may free the others, or their form
    for (const TKept<TControl>& c : Kept<TControl>(AControls))
        if (c.Alive) CFxCtrls::SetReadOnly(c.Object, AReadOnly);
}

namespace {
// Drops the result of SetReadOnly and so gives a plain function whose address can be registered.
void SetReadOnlyForDataSets(TControl* AControl, bool AReadOnly) {
    CFxCtrls::SetReadOnly(AControl, AReadOnly);
}
} // namespace

void InitializeCtlFunc() {
    // the business-object datasets lie below the controls: they mark bound controls read-only through this
    SetObjectDataSetControlReadOnlySetter(&SetReadOnlyForDataSets);
}

void FinalizeCtlFunc() {
    // Withdraws the setter, so that the datasets no longer call into the controls.
    SetObjectDataSetControlReadOnlySetter(nullptr);
}

void SetControlsVisible(const std::vector<TControl*>& AControls, bool AVisible) {
    // a control's handlers (its focus leaving as it hides) may free the others, or their form
    for (const TKept<TControl>& c : Kept<TControl>(AControls))
        if (c.Alive) c.Object->SetVisible(AVisible);
}

namespace {
// Clamps where a plain cast would wrap: 3000000000 becomes 2147483647 and not a negative number.
Integer Narrowed(Int64 v) {
    return static_cast<Integer>(std::clamp<Int64>(v, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}
} // namespace

void SetFormPlacement(TCustomForm* AForm, Integer ATop, Integer ALeft, Integer AWidth, Integer AHeight, Integer AState) {
    const TPoint Z = QCLRect::GetPrimaryMonitorZeroPoint();
    // Stored values may be anything: the sums are taken wide; the rectangle lands in the work area of the
    // active form's monitor.
    AWidth = std::max<Integer>(AWidth, 0);
    AHeight = std::max<Integer>(AHeight, 0);
    Int64 top = Int64(ATop) + Z.Y, left = Int64(ALeft) + Z.X;
    const TRect B = QCLRect::GetScreenBounds();
    // A form larger than the area in either direction is maximised, whatever state was stored.
    if (B.Right - B.Left < AWidth || B.Bottom - B.Top < AHeight) AState = SW_SHOWMAXIMIZED;
    // The far edge is checked after the near one and wins. In an area from 0 to 1920, a width of
    // 800 at 1500 would end at 2300, so left becomes 1120.
    if (top < B.Top) top = B.Top;
    if (top + AHeight > B.Bottom) top = Int64(B.Bottom) - AHeight;
    if (left < B.Left) left = B.Left;
    if (left + AWidth > B.Right) left = Int64(B.Right) - AWidth;
    // Back to values relative to Z, the form in which the cases below combine them with the
    // window's own rectangle.
    ATop = Narrowed(top - Z.Y);
    ALeft = Narrowed(left - Z.X);

    WINDOWPLACEMENT wp;
    GetWindowPlacement(AForm->Handle(), wp);
    // the placement's rectangle is in workspace coordinates
    TRect r = wp.rcNormalPosition;
    // Taken off here and added again after the switch, so that every case works relative to the
    // same point.
    r.Offset(-Z.X, -Z.Y);
    switch (AForm->Position()) {
    // Keeps the window's present size and takes only the stored position, through the case below.
    case poDefaultSizeOnly:
        AWidth = r.Width();
        AHeight = r.Height();
        [[fallthrough]];
    case poDesigned: r = TRect(ALeft, ATop, Narrowed(Int64(ALeft) + AWidth), Narrowed(Int64(ATop) + AHeight)); break;
    // The reverse: the window stays where it is and takes only the stored size.
    case poDefaultPosOnly:
        r = TRect(r.Left, r.Top, Narrowed(Int64(r.Left) + AWidth), Narrowed(Int64(r.Top) + AHeight));
        break;
    // Ignores the stored position. On a screen of 1920 by 1080, a form of 800 by 600 lands at left
    // 560, top 240.
    case poScreenCenter: {
        const Integer top = Narrowed((Int64(Screen()->Height()) - AHeight) / 2),
                      left = Narrowed((Int64(Screen()->Width()) - AWidth) / 2);
        r = TRect(left, top, Narrowed(Int64(left) + AWidth), Narrowed(Int64(top) + AHeight));
        break;
    }
    // For any other Position value the present rectangle is applied again; only the maximised
    // state can still change.
    default: break;
    }
    r.Offset(Z.X, Z.Y);
    // Read before the form is changed. A form that is already maximised stays so even if another
    // state was stored, and a stored minimised state has no effect.
    const bool maximise = AState == SW_SHOWMAXIMIZED || AForm->WindowState() == wsMaximized;
    // maximising and the resize run the form's handlers, which may free it
    const TSurvival alive(AForm);
    if (!AForm->Visible() && AState == SW_SHOWMAXIMIZED) AForm->SetWindowState(wsMaximized);
    if (!alive) return;
    // the restored rectangle first, so that a maximised window comes back to it
    const TControlState saved = AForm->ControlState();
    // Replaces the whole control state while a hidden form is moved; the saved set is put back on
    // success and on an exception alike, provided the form still lives.
    if (!AForm->Visible()) AForm->SetControlState(TControlState{csRecreating});
    try {
        AForm->SetBoundsRect(r);
        if (alive && AForm->Visible() && maximise) AForm->SetWindowState(wsMaximized);
    } catch (...) {
        if (alive) AForm->SetControlState(saved);
        throw;
    }
    if (alive) AForm->SetControlState(saved);
}

void GetFormPlacement(TCustomForm* AForm, Integer& ATop, Integer& ALeft, Integer& AWidth, Integer& AHeight,
                      Integer& AState) {
    WINDOWPLACEMENT wp;
    GetWindowPlacement(AForm->Handle(), wp);
    const TPoint Z = QCLRect::GetPrimaryMonitorZeroPoint();
    // The normal position is the restored rectangle, so a maximised form reports the size it will
    // return to, and showCmd tells that it is maximised.
    ATop = wp.rcNormalPosition.Top - Z.Y;
    ALeft = wp.rcNormalPosition.Left - Z.X;
    AWidth = wp.rcNormalPosition.Width();
    AHeight = wp.rcNormalPosition.Height();
    AState = wp.showCmd;
}

void LoadFormPlacement(TCustomForm* AForm, TQxParameters* AParams) {
    const TPoint Z = QCLRect::GetPrimaryMonitorZeroPoint();
    // A missing parameter falls back to the form's present bounds, and a missing state to 0, which
    // does not maximise. A form without stored settings so keeps its place, apart from the
    // clamping.
    const Integer top = AParams->ParamAsInteger(u"Top", AForm->Top() - Z.Y);
    const Integer left = AParams->ParamAsInteger(u"Left", AForm->Left() - Z.X);
    const Integer width = AParams->ParamAsInteger(u"Width", AForm->Width());
    const Integer height = AParams->ParamAsInteger(u"Height", AForm->Height());
    const Integer state = AParams->ParamAsInteger(u"State", 0);
    SetFormPlacement(AForm, top, left, width, height, state);
}

void SaveFormPlacement(TCustomForm* AForm, TQxParameters* AParams) {
    Integer values[5];
    GetFormPlacement(AForm, values[0], values[1], values[2], values[3], values[4]);
    // The order must match the arguments of GetFormPlacement above, and the names those that
    // LoadFormPlacement reads.
    static const char16_t* const names[5] = {u"Top", u"Left", u"Width", u"Height", u"State"};
    for (int i = 0; i < 5; ++i) AParams->GetOrCreateParam(dtInteger, names[i])->SetAsInteger(values[i]);
}

TControl* FindControlByName(TWinControl* AParent, const String& AName, TClass AClass) {
    if (!AParent) return nullptr;
    for (Integer i = 0; i < AParent->ControlCount(); ++i) {
        TControl* c = AParent->Controls(i);
        // Names are compared without regard to case. A child of the right name but another class
        // does not end the search; its own children are searched next.
        if (CompareText(c->Name(), AName) == 0 && (!AClass || c->ClassType() == AClass)) return c;
        if (auto* win = dynamic_cast<TWinControl*>(c))
            if (TControl* found = FindControlByName(win, AName, AClass)) return found;
    }
    return nullptr;
}

TMenuItem* FindMenuItemByName(const String& AName, TMenuItem* AItem) {
    if (!AItem) return nullptr;
    for (Integer i = 0; i < AItem->Count(); ++i) {
        TMenuItem* item = AItem->Items(i);
        if (CompareText(item->Name(), AName) == 0) return item;
        if (TMenuItem* found = FindMenuItemByName(AName, item)) return found;
    }
    return nullptr;
}

Integer ControlTextToPixels(TControl* AControl, const String& AText) {
    // Passes false, so the canvas keeps its own pixels per inch; a null control gives 0.
    return CFxCtrls::TextToPixels(AControl, AText, false);
}

void FocusControlIfPossible(TWinControl* AControl) {
    if (AControl) TWinControlHelper::SetFocusIfPossible(AControl);
}
