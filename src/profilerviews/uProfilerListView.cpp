/*
 * Shows rows of text in columns on top of a virtual string tree, with one root node for each row.
 * The list stores no cell texts: painting and text requests fetch them through OnCellText by the
 * node's index, and OnRowColors may colour a row. Since handlers can free the list while it is
 * still working, the text, paint and message paths hold a TSurvival and test it before touching
 * members again.
 */
#include "profilerviews/uProfilerListView.h"

#include "platform/rtl/Survival.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Windows.h"

namespace {
// The cast through SmallInt keeps the sign, so 0xFFFF becomes -1 and not 65535 for a point left of
// the client area.
Integer LoX(LPARAM l) { return static_cast<SmallInt>(l & 0xFFFF); }
Integer HiY(LPARAM l) { return static_cast<SmallInt>((l >> 16) & 0xFFFF); }
} // namespace

TQxProfilerListView::TQxProfilerListView(TComponent* AOwner) : TQALVirtualStringTree(AOwner) {
    TStringTreeOptions options;
    options.PaintOptions = 0; // no buttons, root lines or tree lines: a report
    options.SelectionOptions = Opt(toFullRowSelect);
    options.MiscOptions = 0;
    SetTreeOptions(options);
    Header()->Options = HdrOpt(hoVisible) | HdrOpt(hoColumnResize) | HdrOpt(hoShowSortGlyphs);
    SetIndent(0);
    // the current row stays visible while another control has the focus
    Colors()->SetColor(cUnfocusedSelectionColor, clBtnShadow);
}

void TQxProfilerListView::AddColumn(const String& ACaption, Integer AWidth, TAlignment AAlignment, Integer ATag) {
    TVirtualTreeColumn* c = Header()->AddColumn(ACaption, AWidth);
    c->Tag = ATag;
    // Alignments are matched to columns by position, so each column has to be added through this
    // method.
    fAlignments.push_back(AAlignment);
}

TAlignment TQxProfilerListView::ColumnAlignment(Integer AColumn) const {
    return AColumn >= 0 && size_t(AColumn) < fAlignments.size() ? fAlignments[size_t(AColumn)] : taLeftJustify;
}

void TQxProfilerListView::SetRowCount(Integer ACount) {
    if (ACount != RowCount()) SetRootNodeCount(Cardinal(ACount < 0 ? 0 : ACount));
    // Done even when the count is unchanged, because the texts behind the rows may have changed.
    Invalidate();
}

PVirtualNode TQxProfilerListView::RowNode(Integer ARow) {
    if (ARow < 0 || ARow >= RowCount()) return nullptr;
    PVirtualNode n = GetFirstChild(RootNode());
    // Walks the siblings, so the cost grows with the row number.
    for (Integer i = 0; n && i < ARow; ++i) n = n->NextSibling;
    return n;
}

Integer TQxProfilerListView::CurrentRow() const {
    PVirtualNode n = FocusedNode();
    return n ? Integer(n->Index) : -1;
}

void TQxProfilerListView::SelectRow(Integer ARow) {
    PVirtualNode n = RowNode(ARow);
    // A row out of range leaves the selection and focus as they were.
    if (!n) return;
    ClearSelection();
    SetSelected(n, true);
    SetFocusedNode(n);
    ScrollIntoView(n);
}

void TQxProfilerListView::ScrollIntoView(PVirtualNode ANode) {
    if (!ANode) return;
    const Integer top = Integer(ANode->Index) * DefaultNodeHeight();
    // Only the part below the header shows rows. With rows 18 high, an area of 180 and offset 0,
    // row 12 ends at 234, so the offset becomes 54 and the row sits at the bottom edge.
    const Integer area = ClientHeight() - (Header()->Visible() ? Header()->Height : 0);
    if (top < TopOffset())
        SetTopOffset(top);
    else if (area > 0 && top + DefaultNodeHeight() > TopOffset() + area)
        SetTopOffset(top + DefaultNodeHeight() - area);
}

String TQxProfilerListView::CellText(Integer ARow, Integer AColumn) {
    return OnCellText && ARow >= 0 && ARow < RowCount() ? OnCellText(ARow, AColumn) : String();
}

void TQxProfilerListView::DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText) {
    // OnGetText may free the list
    const TSurvival self(this);
    // The inherited call still runs OnGetText, but its text is then replaced by the one from
    // CellText.
    TQALVirtualStringTree::DoGetText(ANode, AColumn, ATextType, AText);
    if (self) AText = CellText(Integer(ANode->Index), AColumn);
}

void TQxProfilerListView::DoPaintNode(TCanvas* ACanvas, PVirtualNode ANode, const TRect& ARect, Integer AColumn) {
    TColor font = clWindowText, background = clWindow;
    // the colours' and the text's handlers may free the list, and the canvas with it
    const TSurvival self(this);
    // A selected row does not ask OnRowColors, so its selection colours are not painted over.
    const bool coloured = !Selected(ANode) && OnRowColors && OnRowColors(Integer(ANode->Index), font, background);
    if (!self) return;
    if (coloured) {
        ACanvas->Brush()->SetStyle(bsSolid);
        ACanvas->Brush()->SetColor(background);
        ACanvas->FillRect(ARect);
        ACanvas->Font()->SetColor(font);
    }
    const String text = DoGetNodeText(ANode, AColumn);
    if (!self) return;
    // A clear brush lets the text be drawn without filling over the row's background.
    ACanvas->Brush()->SetStyle(bsClear);
    TRect r(ARect.Left + 2, ARect.Top, ARect.Right - 2, ARect.Bottom);
    // DT_NOPREFIX shows "&" as it is instead of underlining the next letter; text too long for the
    // cell ends in an ellipsis.
    Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    switch (ColumnAlignment(AColumn)) {
    case taRightJustify: flags |= DT_RIGHT; break;
    case taCenter: flags |= DT_CENTER; break;
    default: flags |= DT_LEFT; break;
    }
    ACanvas->TextRect(r, text, flags);
}

void TQxProfilerListView::KeyDown(Word& Key, TShiftState Shift) {
    // The shift state must be Ctrl alone; Ctrl+Shift+C goes on to the tree.
    if (Key == u'C' && Shift == TShiftState{ssCtrl}) {
        if (OnCopy) OnCopy(this);
        // Marks the key as handled, even when no OnCopy is set.
        Key = 0;
        return;
    }
    TQALVirtualStringTree::KeyDown(Key, Shift);
}

void TQxProfilerListView::Dispatch(TMessage& message) {
    // the click's handlers may free the list
    const TSurvival self(this);
    switch (message.Msg) {
    case WM_LBUTTONDBLCLK:
        // The tree handles the message first, so the row handler runs after the tree's own
        // response to the click.
        TQALVirtualStringTree::Dispatch(message);
        if (self && OnRowDblClick) OnRowDblClick(this);
        return;
    case WM_RBUTTONUP:
        TQALVirtualStringTree::Dispatch(message);
        if (self && PopupMenu) {
            PopupMenu->SetPopupComponent(this);
            // The message carries client coordinates, while Popup takes screen coordinates.
            const TPoint at = ClientToScreen(TPoint(LoX(message.LParam), HiY(message.LParam)));
            PopupMenu->Popup(at.X, at.Y);
        }
        return;
    default: TQALVirtualStringTree::Dispatch(message);
    }
}
