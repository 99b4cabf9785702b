/*
 * Passes the dataset's notifications on to the grid and keeps one list of row marks for all grids.
 * The link's constructor binds its private methods to the link's events, and each of them does
 * nothing to the grid while none is set. The modified flag decides whether a request for data
 * makes the grid write its text back. The mark list is counted, so acquires and releases must pair
 * up.
 */
#include "grids/uQxMultiGridDataLink.h"

#include <memory>

#include "controls/uQxImageList.h"
#include "grids/uQxMultiGrid.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Resources.h"

// ---- the grid link ------------------------------------------------------------------------------------------------
TQxGridLink::TQxGridLink() {
    OnActiveChanged = TNotifyEvent(this, &TQxGridLink::GridActiveChanged);
    OnDataSetChanged = TNotifyEvent(this, &TQxGridLink::GridDataSetChanged);
    OnDataSetScrolled = TQxDataSetScrollEvent(this, &TQxGridLink::GridScrolled);
    OnFocusControl = TQxDataSetFocusControlEvent(this, &TQxGridLink::GridFocusControl);
    OnEditingChanged = TNotifyEvent(this, &TQxGridLink::GridEditingChanged);
    OnRecordChanged = TFieldNotifyEvent(this, &TQxGridLink::GridRecordChanged);
    OnUpdateData = TNotifyEvent(this, &TQxGridLink::GridUpdateData);
    SetVisualControl(true);
}

void TQxGridLink::Reset() {
    // The grid's cancel action calls this and then cancels the dataset itself, so a modified
    // link's record is cancelled there too.
    if (FModified) TQxDataLink::RecordChanged(nullptr);
    else if (TDataSet* ds = DataSet()) ds->Cancel();
}

void TQxGridLink::GridActiveChanged(TObject*) { if (FGrid) (void)FGrid->LinkActive(); }
void TQxGridLink::GridDataSetChanged(TObject*) { if (FGrid) FGrid->DataChanged(); }
void TQxGridLink::GridScrolled(Integer ADistance) { if (FGrid) FGrid->Scroll(ADistance); }
void TQxGridLink::GridFocusControl(TField** AField) { if (FGrid) FGrid->FocusControl(AField); }
void TQxGridLink::GridEditingChanged(TObject*) { if (FGrid) FGrid->EditingChanged(); }
void TQxGridLink::GridRecordChanged(TField* AField) { if (FGrid) FGrid->RecordChanged(AField); }

void TQxGridLink::GridUpdateData(TObject*) {
    FInUpdateData = true;
    // the link goes with its grid, which the column's handler may free with its form
    const TSurvival self(this);
    // Clears the flag on a normal return and on an exception alike. It tests Self first because
    // Flag refers to a member of the link, which may be gone by then.
    struct TReset {
        const TSurvival& Self;
        bool& Flag;
        ~TReset() {
            if (Self) Flag = false;
        }
    } reset{self, FInUpdateData};
    // If the grid's write throws, FModified stays set and the next request tries again.
    if (FModified && FGrid) FGrid->UpdateData();
    if (self) FModified = false;
}

// ---- sinks -------------------------------------------------------------------------------------------------------
void TQxGridEventCustomSink::ColumnLayoutChanged() { throw EAbstractError(u"Abstract Error"); }

// ---- the shared indicator images ------------------------------------------------------------------------------
namespace {

// Above zero exactly while gIndicators holds a finished list.
Integer gIndicatorUsers = 0;
std::unique_ptr<TQxImageList> gIndicators;

// The five marks, 6 x 11 pixels, black on white ('#' black).
const char* const cMarks[5][11] = {
    {"      ", "#     ", "##    ", "###   ", "####  ", "##### ", "####  ", "###   ", "##    ", "#     ", "      "},
    {"      ", "## ## ", "  #   ", "  #   ", "  #   ", "  #   ", "  #   ", "  #   ", "  #   ", "## ## ", "      "},
    {"      ", "      ", "  #   ", "# # # ", " ###  ", "  #   ", " ###  ", "# # # ", "  #   ", "      ", "      "},
    {"      ", "      ", "      ", " ##   ", "####  ", "####  ", "####  ", " ##   ", "      ", "      ", "      "},
    {"      ", "#     ", "##    ", "# #   ", "#  #  ", "#   # ", "#  #  ", "# #   ", "##    ", "#     ", "      "}};
// Same order as cMarks: name i is drawn from cMarks[i], and the images are added to the list in
// this order.
const char16_t* const cMarkNames[5] = {u"GRDARROW", u"GRDEDIT", u"GRDINSERT", u"GRDMULTIDOT", u"GRDMULTIARROW"};

void DrawMark(TBitmap* ABitmap, Integer AMark) {
    ABitmap->SetSize(6, 11);
    for (Integer y = 0; y < 11; ++y)
        for (Integer x = 0; x < 6; ++x)
            ABitmap->Canvas()->SetPixel(x, y, cMarks[AMark][y][x] == '#' ? clBlack : clWhite);
}

void RegisterMarks() {
    // A bitmap already present under the name is kept, so a rebuild after the last release
    // registers nothing twice.
    for (Integer i = 0; i < 5; ++i)
        if (!FindBitmapResource(HInstance(), cMarkNames[i]))
            RegisterBitmapResource(HInstance(), cMarkNames[i], [i](TBitmap* b) { DrawMark(b, i); });
}

} // namespace

void AcquireMultiGridIndicators() {
    if (gIndicatorUsers > 0) {
        ++gIndicatorUsers;
        return;
    }
    // the user counts once the list is whole: a failed build leaves no user behind and no list half made
    RegisterMarks();
    TBitmap first;
    // Loaded here only for its size, since a bitmap found under that name need not be 6 x 11.
    LoadBitmapResource(&first, HInstance(), cMarkNames[0]);
    auto list = std::make_unique<TQxImageList>(first.Width(), first.Height());
    for (const char16_t* name : cMarkNames) {
        TBitmap b;
        LoadBitmapResource(&b, HInstance(), name);
        // White is the mask colour, matching the background DrawMark paints.
        list->AddMasked(&b, TColor(0xFFFFFF));
    }
    gIndicators = std::move(list);
    gIndicatorUsers = 1;
}

void ReleaseMultiGridIndicators() {
    // A surplus release is ignored, so the count cannot go negative.
    if (gIndicatorUsers <= 0) return;
    if (--gIndicatorUsers == 0) gIndicators.reset();
}

// The list stays owned here: the pointer dangles after the last release.
TCustomImageList* MultiGridIndicators() { return gIndicators.get(); }
