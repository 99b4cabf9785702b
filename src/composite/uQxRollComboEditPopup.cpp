/*
 * Shows suggestions under an edit while the keyboard stays with that edit. UpdateWhisperer asks
 * the roll for items matching the text, keeps them in fData and writes only their identifications
 * into the list's lines; measuring, drawing and GetValue look each item up again by that
 * identification. Rows have different heights, so the list keeps them in fHeights and does its own
 * scrolling, hit testing and painting from fTopIndex. Lines must therefore be measured after they
 * are filled and before they are scrolled into view. Keys reach the list through the popup's
 * KeyDown, which sets Key to 0 when the edit should not see them.
 */
#include "composite/uQxRollComboEditPopup.h"

#include <algorithm>

#include "controls/iImageListACe.h"
#include "controls/iQCLFunc.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Hints.h"
#include "profiler/iProfilerACe.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/uCoreFunc.h"
#include "system/iAppContext.h"

namespace {

// Cuts at single spaces and drops empty pieces, so "AB  C " gives "AB" and "C". After a trailing
// space start equals the size, which substr still accepts; the empty rest is skipped and the loop
// ends.
std::vector<String> SplitWords(const String& AText) {
    std::vector<String> words;
    size_t start = 0;
    while (start <= AText.size()) {
        const size_t space = AText.find(u' ', start);
        const String word = AText.substr(start, space == String::npos ? String::npos : space - start);
        if (!word.empty()) words.push_back(word);
        if (space == String::npos) break;
        start = space + 1;
    }
    return words;
}

// Matching ignores case and accents only if both sides pass through here: the filter's words as
// well as the text they are searched in.
String Folded(const String& AText) { return UpperCase(QRLEncoding::RemoveDiacritics(AText)); }

} // namespace

// ---- TQxPopupRollListBox ----------------------------------------------------------------------------------------

TQxPopupRollListBox::TQxPopupRollListBox(TComponent* AOwner) : TQCLListBox(AOwner) {
    SetControlStyle(TControlStyle{csDoubleClicks, csReplicatable});
    // Disabled so that the list does not take the keyboard; CreateParams removes the matching
    // window style again, or mouse clicks would be lost too.
    TWinControl::SetEnabled(false);
    SetTabStop(false);
    SetHighLightRow(true);
    SetStyle(lbOwnerDrawVariable);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetSize(10);
    fFindImg = std::make_unique<TBitmap>();
    LoadImageListGlyph(fFindImg.get(), u"DBNavigatorImages", 6);
    // Cuts the glyph to a square; it is drawn in the header band while suggestions are loading.
    fFindImg->SetWidth(fFindImg->Height());
}

TQxPopupRollListBox::~TQxPopupRollListBox() = default;

HRESULT TQxPopupRollListBox::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQxProfilerProperty::IID) {
        *obj = static_cast<IQxProfilerProperty*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

// Looked up on first use and then kept. Without a profiler in the context the result is null and
// the next call asks again, so callers test it before use.
IPtr<IQxProfiler> TQxPopupRollListBox::GetProfiler() {
    if (!fProfiler)
        if (auto ace = AppContextSupports<IQxProfilerACe>(GetTopAppContext())) fProfiler = ace->GetCPNTProfiler();
    return fProfiler;
}

void TQxPopupRollListBox::CreateParams(TCreateParams& Params) {
    TQCLListBox::CreateParams(Params);
    // disabled for the keyboard, yet it takes mouse input
    Params.Style &= ~(WS_DISABLED | WS_TABSTOP);
}

void TQxPopupRollListBox::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_MOUSEACTIVATE: {
        TQCLListBox::Dispatch(message);
        // Set after the base has answered: the click is still delivered to the list, but its
        // window is not activated and the edit keeps the focus.
        message.Result = MA_NOACTIVATE;
        return;
    }
    // Swallowed before the base sees it, so no focus handling runs in the list.
    case WM_SETFOCUS:
        return;
    case WM_MOUSEWHEEL: {
        // the list draws its own rows, so it scrolls them itself: three a notch, as a list box does
        if (WheelTakenByHandlers(message)) return;
        // The wheel movement is the signed high word of WParam, 120 for a notch; without the cast
        // to a signed type, scrolling down would read as a large positive number.
        const Integer delta = static_cast<SmallInt>((message.WParam >> 16) & 0xFFFF);
        // A delta of 120 gives -3 rows (up) and -240 gives 6 rows down. Fine-grained wheels send
        // less: 30 gives -90 / 120 = 0, which the next line turns into one row up so that small
        // movements still scroll.
        Integer rows = -delta * 3 / 120;
        if (rows == 0 && delta != 0) rows = delta > 0 ? -1 : 1;
        const Integer top = std::clamp(fTopIndex + rows, 0, MaxTopIndex());
        if (top != fTopIndex) {
            fTopIndex = top;
            Invalidate();
        }
        // Reported as handled even at either end of the list, where nothing moved.
        message.Result = 1;
        return;
    }
    case CM_ENABLEDCHANGED:
        // the window follows the control, except while it is being read
        if (HandleAllocated() && !ComponentState().Contains(csLoading)) EnableWindow(Handle(), Enabled());
        TQCLListBox::Dispatch(message);
        return;
    default:
        TQCLListBox::Dispatch(message);
    }
}

// The filter affects only which words are drawn bold; it does not remove lines, so a repaint is
// enough and heights stay valid.
void TQxPopupRollListBox::SetFilterText(const String& AValue) {
    if (AValue == fFilter) return;
    fFilter = AValue;
    Invalidate();
}

void TQxPopupRollListBox::SetIsLoading(bool AValue) {
    if (AValue == fIsLoading) return;
    fIsLoading = AValue;
    Invalidate();
}

// Measured once on a one-pixel bitmap, so it works before the list has a window. A negative field
// means not yet measured.
Integer TQxPopupRollListBox::NormalHeight() {
    if (fNormalHeightFont < 0) {
        TBitmap b;
        b.SetSize(1, 1);
        b.Canvas()->Font()->Assign(Font());
        b.Canvas()->Font()->SetSize(fNormalFontSize);
        fNormalHeightFont = b.Canvas()->TextHeight(u"W");
    }
    return fNormalHeightFont;
}

Integer TQxPopupRollListBox::SmallHeight() {
    if (fSmallHeightFont < 0) {
        TBitmap b;
        b.SetSize(1, 1);
        b.Canvas()->Font()->Assign(Font());
        b.Canvas()->Font()->SetSize(fSmallFontSize);
        fSmallHeightFont = b.Canvas()->TextHeight(u"W");
    }
    return fSmallHeightFont;
}

Integer TQxPopupRollListBox::MeasureItem(Integer AIndex) {
    Integer height = NormalHeight() + 10;
    if (!OnGetDataItemEvent) return height;
    IPtr<IQxWhispererItem> item = OnGetDataItemEvent(Items()->Strings(AIndex));
    // A line whose item is not found still gets the height of a plain row.
    if (!item) return height;
    if (item->GetHasSecondaryRow()) height += SmallHeight();
    if (!Trim(item->GetHaderCaption()).empty() && !fIsOnlyAutoCompleteDataSource) height += SmallHeight() + 3;
    return height;
}

// Measures every line, since scrolling needs all heights, but returns the sum of only the first
// AMaxCalculateItem: heights 26, 39, 26 with a maximum of 2 give 65. Call it whenever the lines
// change, as fHeights is matched to them by position.
Integer TQxPopupRollListBox::MeasureItems(Integer AMaxCalculateItem) {
    IPtr<IQxProfiler> profiler = GetProfiler();
    if (profiler) profiler->EnterProc(ClassName(), u"MeasureItems", nullptr);
    Integer sum = 0;
    try {
        fHeights.assign(size_t(Items()->Count()), 0);
        for (Integer i = 0; i < Items()->Count(); ++i) {
            fHeights[size_t(i)] = MeasureItem(i);
            if (i < AMaxCalculateItem) sum += fHeights[size_t(i)];
        }
        Invalidate();
    } catch (...) {
        // The profiler's entry is closed on the failing path too, so that its calls stay paired.
        if (profiler) profiler->ExitProc(ClassName(), u"MeasureItems", nullptr);
        throw;
    }
    if (profiler) profiler->ExitProc(ClassName(), u"MeasureItems", nullptr);
    return sum;
}

// Coordinates are relative to the first visible row: with heights 26, 39, 26 and fTopIndex 1, row
// 2 spans 39 to 65. A row above fTopIndex gets a top of 0, so test for that first, as
// ScrollIntoView does.
TRect TQxPopupRollListBox::ItemRect(Integer AIndex) const {
    Integer y = 0;
    for (Integer i = fTopIndex; i < AIndex && i < Integer(fHeights.size()); ++i) y += fHeights[size_t(i)];
    const Integer h = AIndex < Integer(fHeights.size()) ? fHeights[size_t(AIndex)] : ItemHeight();
    return TRect(0, y, ClientWidth(), y + h);
}

// Walks the same heights as ItemRect, so a hit matches what is painted. Gives -1 outside the
// client area and below the last row.
Integer TQxPopupRollListBox::ItemAt(const TPoint& APoint) const {
    if (!ClientRect().Contains(APoint)) return -1;
    Integer y = 0;
    for (Integer i = fTopIndex; i < Items()->Count(); ++i) {
        const Integer h = i < Integer(fHeights.size()) ? fHeights[size_t(i)] : ItemHeight();
        if (APoint.Y < y + h) return i;
        y += h;
    }
    return -1;
}

// Walks back from the last row while whole rows still fit. With heights 26, 39, 26 and a client
// height of 70, the last two take 65 and the first would make 91, so the result is 1.
Integer TQxPopupRollListBox::MaxTopIndex() const {
    const Integer count = Items()->Count();
    Integer top = count, height = 0;
    while (top > 0) {
        const Integer h = top - 1 < Integer(fHeights.size()) ? fHeights[size_t(top - 1)] : ItemHeight();
        if (height + h > ClientHeight()) break;
        height += h;
        --top;
    }
    // Covers a last row taller than the client area, where top is still count, and an empty list,
    // where count - 1 is -1. The result is at least 0, which the clamps of the callers rely on.
    return std::max(0, std::min(top, count - 1));
}

void TQxPopupRollListBox::ScrollIntoView() {
    // the lines or the height may have changed since the list was scrolled: no room is left below the last line
    fTopIndex = std::clamp(fTopIndex, 0, MaxTopIndex());
    const Integer index = ItemIndex();
    if (index >= 0) {
        // A selected row above the view becomes the first one. For a row below it, the top
        // advances until the row's bottom fits, stopping at the row itself if it is taller than
        // the client area.
        if (index < fTopIndex) fTopIndex = index;
        while (fTopIndex < index && ItemRect(index).Bottom > ClientHeight()) ++fTopIndex;
    }
    Invalidate();
}

// Moves the selection within the list's bounds without wrapping; with no selection (-1), Down and
// Up both land on row 0. Key is left unchanged for handled keys: the popup decides whether the
// edit sees them.
void TQxPopupRollListBox::KeyDown(Word& Key, TShiftState Shift) {
    const Integer count = Items()->Count();
    if (count == 0) return;
    Integer index = ItemIndex();
    switch (Key) {
    case VK_UP: index = std::max(index - 1, 0); break;
    case VK_DOWN: index = std::min(index + 1, count - 1); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = count - 1; break;
    // Page keys move by five rows whatever the number of visible ones.
    case VK_PRIOR: index = std::max(index - 5, 0); break;
    case VK_NEXT: index = std::min(index + 5, count - 1); break;
    default: TWinControl::KeyDown(Key, Shift); return;
    }
    // the OnChange may free the list
    const TSurvival self(this);
    SetItemIndex(index);
    if (self) ScrollIntoView();
}

// Returns the text in order as pieces, true meaning bold. AWords must already be folded: "New
// York" with "YO" gives "New " plain, "Yo" bold and "rk" plain. Positions come from the folded
// text but cut the original, so accents and case are kept on screen.
std::vector<std::pair<String, bool>> TQxPopupRollListBox::SplitEmphasis(const String& AText,
                                                                          const std::vector<String>& AWords) {
    std::vector<std::pair<String, bool>> pieces;
    String rest = AText;
    while (!rest.empty()) {
        const String folded = Folded(rest);
        size_t best = String::npos, bestLength = 0;
        for (const String& word : AWords) {
            // An empty word would match at position 0 with length 0; the rest would never get
            // shorter and the loop would not end.
            if (word.empty()) continue;
            const size_t at = folded.find(word);
            // at equal positions the later word wins
            if (at != String::npos && (best == String::npos || at <= best)) {
                best = at;
                bestLength = word.size();
            }
        }
        // folding keeps the length of the letters this list writes; a change makes the match unusable
        if (best == String::npos || folded.size() != rest.size()) break;
        if (best > 0) pieces.push_back({rest.substr(0, best), false});
        pieces.push_back({rest.substr(best, bestLength), true});
        rest.erase(0, best + bestLength);
    }
    // The remainder after the last match, or the whole text when nothing matched.
    if (!rest.empty()) pieces.push_back({rest, false});
    return pieces;
}

// Draws the pieces side by side. Each is measured with the style it was drawn in, because bold
// text is wider and the next piece would otherwise overlap it. While loading, everything is italic
// as well.
void TQxPopupRollListBox::WriteLine(const String& AText, const std::vector<String>& AWords, Integer X, Integer Y) {
    TCanvas* c = Canvas();
    TFontStyles base;
    if (fIsLoading) base.Include(fsItalic);
    for (const auto& [piece, bold] : SplitEmphasis(AText, AWords)) {
        TFontStyles style = base;
        if (bold) style.Include(fsBold);
        c->Font()->SetStyle(style);
        c->TextOut(X, Y, piece);
        X += c->TextWidth(piece);
    }
    c->Font()->SetStyle(base);
}

// Draws an optional header band and below it the caption and second line. ARect is a copy, so the
// band can be cut off its top. Without an item it returns early and leaves the background painted
// by PaintWindow.
void TQxPopupRollListBox::DrawRollItem(Integer AIndex, TRect ARect, TOwnerDrawState AState) {
    if (!OnGetDataItemEvent) return;
    TCanvas* c = Canvas();
    IPtr<IQxWhispererItem> item = OnGetDataItemEvent(Items()->Strings(AIndex));
    if (!item) return;
    std::vector<String> words;
    // An error's text is shown without bold words, as it is not a match for the filter.
    if (!item->GetIsError()) words = SplitWords(Folded(fFilter));
    c->Brush()->SetStyle(bsSolid);
    if (!Trim(item->GetHaderCaption()).empty() && !fIsOnlyAutoCompleteDataSource) {
        const TColor oldBrush = c->Brush()->Color(), oldFont = c->Font()->Color();
        auto styles = AppContextSupports<IQxZelvorStyleManagerACe>(GetTopAppContext());
        // Colours come from the style manager when the context has one, otherwise from the system
        // colours.
        c->Brush()->SetColor(styles ? styles->GetZELVORColor(u"zcl_ActiveRecordWithoutFocusBack") : cl3DLight);
        c->Font()->SetColor(styles ? styles->GetZELVORColor(u"zcl_ActiveRecordWithoutFocusFont") : clWindowText);
        c->Font()->SetSize(fSmallFontSize);
        const TRect band(ARect.Left, ARect.Top, ARect.Right, ARect.Top + SmallHeight() + 5);
        c->FillRect(band);
        c->TextOut(ARect.Left + 20, ARect.Top + 3, item->GetHaderCaption());
        if (fIsLoading && fFindImg && !fFindImg->Empty()) c->Draw(ARect.Left + 1, ARect.Top + 1, fFindImg.get());
        // The rest of the row starts under the band, so the selection colour does not cover the
        // header.
        ARect.Top = band.Bottom;
        c->Brush()->SetColor(oldBrush);
        c->Font()->SetColor(oldFont);
        c->Font()->SetSize(fNormalFontSize);
    }
    SetItemColors(AIndex, AState, true);
    // Comes after SetItemColors so that the row's colours do not replace the red.
    if (item->GetIsError()) c->Font()->SetColor(clRed);
    c->FillRect(ARect);
    // Text is written over the filled row without a background of its own; the solid brush is put
    // back at the end for the next fill.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetSize(fNormalFontSize);
    Integer y = ARect.Top + 5;
    WriteLine(item->GetCaption(), words, ARect.Left + 10, y);
    y += NormalHeight();
    if (!Trim(item->GetSecondaryRow()).empty()) {
        c->Font()->SetSize(fSmallFontSize);
        WriteLine(item->GetSecondaryRow(), words, ARect.Left + 10, y);
    }
    c->Font()->SetSize(fNormalFontSize);
    c->Brush()->SetStyle(bsSolid);
}

// Paints from the first visible row down to the first one that starts below the client area.
void TQxPopupRollListBox::PaintWindow(HDC dc) {
    TCanvas* c = Canvas();
    c->SetHandle(dc);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // a row's handler may free the list
    const TSurvival alive(this);
    // The survival test comes first in the condition: after a handler has freed the list, neither
    // its lines nor its canvas may be touched.
    for (Integer i = fTopIndex; alive && i < Items()->Count(); ++i) {
        const TRect r = ItemRect(i);
        if (r.Top >= ClientHeight()) break;
        TOwnerDrawState state;
        if (i == ItemIndex()) state.Include(odSelected);
        // Reset for each row, because DrawRollItem changes the font's size, style and colour and
        // the brush.
        c->Font()->Assign(Font());
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(i == ItemIndex() ? clHighlight : Color());
        c->Font()->SetColor(i == ItemIndex() ? clHighlightText : Font()->Color());
        DrawRollItem(i, r, state);
    }
    if (alive) c->SetHandle(nullptr);
}

// ---- TQxRollComboEditPopup --------------------------------------------------------------------------------------

TQxRollComboEditPopup::TQxRollComboEditPopup(TComponent* AOwner) : TQCLPopupWindow(AOwner) {
    // Starts with an empty item set, so lookups work before the first update.
    fData = IPtr<IQxWhispererItems>(QxNew<TQxWhispererItems>());
    // Created without an owner: the popup's destructor deletes it.
    fControl = new TQxPopupRollListBox(nullptr);
    fControl->SetAlign(alClient);
    fControl->SetTabStop(true);
    fControl->SetTabOrder(0);
    fControl->SetColor(clWindow);
    fControl->SetParent(this);
    fControl->OnMouseDown = TMouseEvent(this, &TQxRollComboEditPopup::ListMouse);
    fControl->OnMouseUp = TMouseEvent(this, &TQxRollComboEditPopup::ListMouse);
    // Lets the list find its items in fData without knowing the popup's type. The callback holds a
    // plain pointer to the popup, which is valid because the popup deletes the list.
    fControl->OnGetDataItemEvent = [this](const String& AID) { return GetDataItem(AID); };
    SetTabStop(false);
    TWinControl::SetEnabled(false);
}

TQxRollComboEditPopup::~TQxRollComboEditPopup() {
    // The list goes before the data, since its callback reads fData through the popup.
    delete fControl;
    fData = nullptr;
}

HRESULT TQxRollComboEditPopup::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQxOnGetRollEventInjection::IID) {
        *obj = static_cast<IQxOnGetRollEventInjection*>(this);
        return S_OK;
    }
    if (iid == IQxOnSetTextToEditEventInjection::IID) {
        *obj = static_cast<IQxOnSetTextToEditEventInjection*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

void TQxRollComboEditPopup::CreateParams(TCreateParams& Params) {
    TQCLPopupWindow::CreateParams(Params);
    // never active: the keyboard stays with the edit's form while the list shows and after it goes (a display
    // without a window manager gives its keyboard to every window it maps)
    Params.ExStyle |= WS_EX_NOACTIVATE;
}

IPtr<IQxProfiler> TQxRollComboEditPopup::Profiler() { return fControl ? fControl->GetProfiler() : nullptr; }

Integer TQxRollComboEditPopup::ItemCount() const { return fControl->Items()->Count(); }

IPtr<IQxWhispererItem> TQxRollComboEditPopup::GetDataItem(const String& AItemID) {
    return fData ? fData->FindItem(AItemID) : nullptr;
}

void TQxRollComboEditPopup::StartUpdateWhisperer() {
    if (fControl) fControl->SetIsLoading(true);
}

void TQxRollComboEditPopup::StopUpdateWhisperer() {
    if (fControl) fControl->SetIsLoading(false);
}

// Refills the list for AText and returns whether the roll had suggestions. A call made while
// another is running returns false and leaves the lines alone.
bool TQxRollComboEditPopup::UpdateWhisperer(const String& AText, const IPtr<IInterface>& ADataObject) {
    fControl->SetIsLoading(false);
    if (fUpdatingWhisperer) return false;
    fUpdatingWhisperer = true;
    bool result;
    try {
        result = InternalUpdateWhisperer(AText, ADataObject);
        // The bold words follow what the roll really searched for when it reports that, otherwise
        // the typed text. With no suggestions the previous filter stays.
        if (result) fControl->SetFilterText(fUseActuallySearched ? fActuallySearched : AText);
    } catch (...) {
        // Without this reset, one failing roll would make every later update return false.
        fUpdatingWhisperer = false;
        throw;
    }
    fUpdatingWhisperer = false;
    return result;
}

bool TQxRollComboEditPopup::InternalUpdateWhisperer(const String& AText, const IPtr<IInterface>& ADataObject) {
    IPtr<IQxProfiler> profiler = Profiler();
    if (profiler) profiler->EnterProc(ClassName(), u"InternalUpdateWhisperer", nullptr);
    bool result = false;
    try {
        // Read before the lines are cleared, as clearing them loses the selection.
        const Integer oldIndex = fControl->ItemIndex();
        fControl->Items()->BeginUpdate();
        // Cleared before the roll is asked, so the list stays empty when there is no roll or it
        // returns no data.
        fControl->Items()->Clear();
        fControl->Items()->EndUpdate();
        fUseActuallySearched = false;
        fActuallySearched.clear();
        IPtr<IQxRoll> roll = fOnGetRoll ? fOnGetRoll() : nullptr;
        if (roll) {
            if (IPtr<IQxWhispererItems> data = roll->GetWhispererItems(AText, false, Supports<IQxBusinessObject>(ADataObject))) {
                // Must be replaced before the lines are measured or drawn: the new identifications
                // are looked up in this set.
                fData = data;
                if (auto searched = Supports<IQxWhispererActuallySearched>(fData)) {
                    fUseActuallySearched = searched->GetUseActuallySearched();
                    if (fUseActuallySearched) fActuallySearched = searched->GetActuallySearched();
                }
                fControl->SetIsOnlyAutoCompleteDataSource(roll->HasOnlyAutoCompleteDataSource());
                fData->First();
                result = !fData->Eof();
                fControl->Items()->BeginUpdate();
                try {
                    while (!fData->Eof()) {
                        if (IPtr<IQxWhispererItem> item = fData->GetItem())
                            fControl->Items()->Add(item->GetIdentification());
                        fData->Next();
                    }
                } catch (...) {
                    // a failing suggestion source must not leave the list frozen in its update
                    fControl->Items()->EndUpdate();
                    throw;
                }
                fControl->Items()->EndUpdate();
                if (result) {
                    const Integer count = fControl->Items()->Count();
                    // The selection is kept by position, not by item: index 4 stays 4 in a list of
                    // six, but becomes 0 in a list of three.
                    fControl->SetItemIndex(oldIndex == -1 || oldIndex >= count ? 0 : oldIndex);
                    // The popup is sized to its first fDisplayCount rows; if those are 26 and 39
                    // high, it becomes 69. Scrolling into view follows because it needs both the
                    // new heights and the new size.
                    const Integer height = fControl->MeasureItems(fDisplayCount) + 4;
                    if (height != Height()) SetHeight(height);
                    // the selection kept through the refresh stays where the person sees it
                    fControl->ScrollIntoView();
                }
            }
        }
    } catch (...) {
        if (profiler) profiler->ExitProc(ClassName(), u"InternalUpdateWhisperer", nullptr);
        throw;
    }
    if (profiler) profiler->ExitProc(ClassName(), u"InternalUpdateWhisperer", nullptr);
    return result;
}

// Does not return null: with no selection, or when the selected line's item is not found, the
// caller gets a placeholder with blank texts.
IPtr<IInterface> TQxRollComboEditPopup::GetValue() {
    const Integer index = fControl->ItemIndex();
    IPtr<IQxWhispererItem> item;
    if (index >= 0 && index < fControl->Items()->Count()) item = GetDataItem(fControl->Items()->Strings(index));
    if (!item) item = IPtr<IQxWhispererItem>(QxNew<TQxWhispererItemAutoComplete>(u"0000000000", String(), String()));
    return IPtr<IInterface>(item.get());
}

void TQxRollComboEditPopup::Show(const TPoint& AOrigin) {
    // Each showing starts at the first line, or with no selection when the list is empty, whatever
    // was chosen before.
    fControl->SetItemIndex(-1);
    if (fControl->Items()->Count() > 0) fControl->SetItemIndex(0);
    fControl->ScrollIntoView();
    // the showing's resize handlers and the roll's handler may free the popup (its edit's form closed)
    const TSurvival alive(this);
    TQCLPopupWindow::Show(AOrigin);
    if (!alive) return;
    if (IPtr<IQxRoll> roll = fOnGetRoll ? fOnGetRoll() : nullptr) {
        const Integer width = roll->GetWhispererMinWidth();
        // A width of 0 or less from the roll leaves the present width.
        if (alive && width > 0) SetWidth(width);
    }
    if (alive && fControl->Items()->Count() > fDisplayCount) fControl->Invalidate();
}

// Shares the keys between list and edit: a key set to 0 is used up, one left unchanged goes on to
// the edit.
void TQxRollComboEditPopup::KeyDown(Word& Key, TShiftState Shift) {
    // its OnKeyDown may free the popup (its form closed): the key goes no further
    const TSurvival alive(this);
    TQCLPopupWindow::KeyDown(Key, Shift);
    if (!alive || !fControl || Key == 0) return;
    const bool ctrl = Shift & (1u << ssCtrl);
    if ((Key == VK_END || Key == VK_HOME) && ctrl) {
        Word plain = Key;
        Key = 0;
        // Passed on without Ctrl, as the list's plain Home and End: Ctrl with these keys moves the
        // selection, while without it they belong to the edit.
        fControl->KeyDown(plain, TShiftState());
        return;
    }
    if (Key == VK_END) {
        const Integer index = fControl->ItemIndex();
        if (Visible() && fOnSetTextToEditEvent && fControl->Items()->Count() > 0 && index >= 0) {
            IPtr<IQxWhispererItem> item = GetDataItem(fControl->Items()->Strings(index));
            // Plain End takes the selected caption into the edit, except for items with an empty
            // ID. Key is kept, so the edit handles End as well.
            if (item && !IsEmptyOID(item->GetID())) fOnSetTextToEditEvent(this, item->GetCaption());
        }
        return;
    }
    // These move the caret in the edit, so the list does not see them.
    if (Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT) return;
    // the list is disabled for the keyboard: the key goes to its handler directly
    Word key = Key;
    // A change handler may free the popup during this call, so only the caller's Key is touched
    // afterwards and no member.
    fControl->KeyDown(key, Shift);
    // Delete and Insert stay the edit's keys too (delete, cut, copy, paste), as they would after the list
    if (Key != VK_DELETE && Key != VK_INSERT) Key = 0;
}

// Serves both press and release of a button. A click on a row selects it and asks to close; one on
// the blank area gives -1, which clears the selection and leaves the popup open.
void TQxRollComboEditPopup::ListMouse(TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    const Integer index = fControl->ItemAt(TPoint(X, Y));
    fControl->SetItemIndex(index);
    if (index >= 0) RequestCloseUp(true);
}

const TPublishedInfo* TQxPopupRollListBox::QxPublishedInfo() {
    return QxPublish<TQxPopupRollListBox>([](TPublisher<TQxPopupRollListBox>& p) {
        p.Property(u"IsOnlyAutoCompleteDataSource", &TQxPopupRollListBox::IsOnlyAutoCompleteDataSource,
                   &TQxPopupRollListBox::SetIsOnlyAutoCompleteDataSource)
            .Default(false);
        // what the constructor gives, so that a form file keeps the other values
        p.Property(u"Enabled", &TQxPopupRollListBox::Enabled, &TQxPopupRollListBox::SetEnabled).Default(false);
        p.Property(u"TabStop", &TQxPopupRollListBox::TabStop, &TQxPopupRollListBox::SetTabStop).Default(false);
        p.Property(u"Style", &TQxPopupRollListBox::Style, &TQxPopupRollListBox::SetStyle).Default(lbOwnerDrawVariable);
        p.Property(u"ParentFont", &TQxPopupRollListBox::ParentFont, &TQxPopupRollListBox::SetParentFont)
            .Default(false);
    });
}
