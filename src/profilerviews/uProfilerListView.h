// The report list of the profiler's views: a virtual string tree of rows only (no levels), with aligned
// columns whose tags name what they sort by, rows coloured by whoever owns the list, and the double click,
// Ctrl+C and context menu that the views act on.
#pragma once

#include <functional>
#include <vector>

#include "composite/uQALVirtualStringTree.h"
#include "platform/rtl/Classes.h"

class TPopupMenu;

class TQxProfilerListView : public TQALVirtualStringTree {
    QX_CLASS(TQxProfilerListView, TQALVirtualStringTree)
public:
    explicit TQxProfilerListView(TComponent* AOwner);

    void AddColumn(const String& ACaption, Integer AWidth, TAlignment AAlignment, Integer ATag);
    TAlignment ColumnAlignment(Integer AColumn) const;

    // Rows: their number, and the row of a node (its index).
    Integer RowCount() const { return Integer(RootNodeCount()); }
    void SetRowCount(Integer ACount);
    PVirtualNode RowNode(Integer ARow);
    // The focused row, -1 when none.
    Integer CurrentRow() const;
    // Selects the row alone, focuses it and scrolls it into view.
    void SelectRow(Integer ARow);
    void ScrollIntoView(PVirtualNode ANode);
    String CellText(Integer ARow, Integer AColumn);

    // The cell texts of a row, the colours of a row (false: the list's own), and the actions of the user.
    std::function<String(Integer ARow, Integer AColumn)> OnCellText;
    std::function<bool(Integer ARow, TColor& AFont, TColor& ABackground)> OnRowColors;
    std::function<void(TQxProfilerListView*)> OnRowDblClick;
    std::function<void(TQxProfilerListView*)> OnCopy;
    TPopupMenu* PopupMenu = nullptr;

    void Dispatch(TMessage& message) override;

protected:
    void DoGetText(PVirtualNode ANode, Integer AColumn, TVSTTextType ATextType, String& AText) override;
    void DoPaintNode(TCanvas* ACanvas, PVirtualNode ANode, const TRect& ARect, Integer AColumn) override;
    void KeyDown(Word& Key, TShiftState Shift) override;

private:
    std::vector<TAlignment> fAlignments;
};
