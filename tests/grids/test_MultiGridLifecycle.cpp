// The multi grid as other parts see it: its data-link side switches the grid's link, a change of its image list
// shows at once, the editor's text is reachable through the grid, a button click of a cell is profiled, and a
// grid that always edits shows its editor again when it moves to another parent.
#include <gtest/gtest.h>

#include <algorithm>

#include "MultiGridGridFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "profiler/iProfilerACe.h"
#include "profiler/iProfilerOutput.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"

using namespace multigrid_test;

namespace {

// Counts the pixels of ARect that have exactly AColor. Right and Bottom are excluded, so an empty
// rectangle gives 0. ColorToRGB comes first because a system colour constant would never equal a
// pixel value read from the canvas.
Integer Count(TBitmap* APicture, const TRect& ARect, TColor AColor) {
    Integer n = 0;
    const TColor rgb = ColorToRGB(AColor);
    for (Integer y = ARect.Top; y < ARect.Bottom; ++y)
        for (Integer x = ARect.Left; x < ARect.Right; ++x) n += APicture->Canvas()->Pixel(x, y) == rgb;
    return n;
}

// Adds one solid square of 8 by 8, which is 64 pixels. The image test relies on that number, so
// the size here, the list's SetSize and the expected count must change together.
void AddSquare(TImageList& AImages, TColor AColor) {
    TBitmap b;
    b.SetSize(8, 8);
    b.Canvas()->Brush()->SetColor(AColor);
    b.Canvas()->FillRect(TRect(0, 0, 8, 8));
    AImages.Add(&b);
}

} // namespace

TEST_F(MultiGrid, ItsDataLinkSideSwitchesTheGridsLink) {
    AddColumn(u"Name");
    IPtr<IQxDataLinkControl> control;
    {
        // QueryInterface hands out a reference that is already counted, so the pointer is
        // attached; a counting assignment would leave one reference too many. The cast must name
        // the same interface as the IID asked for.
        void* answer = nullptr;
        ASSERT_EQ(static_cast<IQxDataLinkControl*>(grid)->QueryInterface(IQxDataLinkControl::IID, &answer), S_OK);
        control = IPtr<IQxDataLinkControl>::Attach(static_cast<IQxDataLinkControl*>(answer));
    }
    EXPECT_TRUE(control->IsDataLinkBound());
    EXPECT_TRUE(control->GetDataLinkEnabled());
    control->SetDataLinkEnabled(false);
    EXPECT_FALSE(grid->DataLink()->GetEnabled());
    // The dataset moves while the link is off, so the grid stays at row 0; enabling the link must
    // bring it to row 3 without another move.
    ds->MoveBy(3);
    EXPECT_EQ(grid->RowIndex(), 0) << "a link switched off tells the grid nothing";
    control->SetDataLinkEnabled(true);
    EXPECT_TRUE(control->GetDataLinkEnabled());
    EXPECT_EQ(grid->RowIndex(), 3) << "switched on again, the grid catches up";
}

TEST_F(MultiGrid, AChangeOfItsImageListShowsAtOnce) {
    AddColumn(u"ID", 60);
    TImageList images;
    images.SetSize(8, 8);
    AddSquare(images, clRed);
    grid->SetImages(&images);
    grid->SetImageFieldName(u"ID");
    // Narrows the row to the strip where the image is drawn: past the gap, then 8 + 3 = 11 pixels
    // wide. A count of 64 therefore means the whole square lies inside it.
    TRect cell = grid->GetRowRect(grid->DisplayRow(0));
    cell.Left += grid->GapSize();
    cell.Right = cell.Left + images.Width() + 3;
    EXPECT_EQ(Count(Picture().get(), cell, clRed), 64);
    // Only the list is touched here, not the grid, so the new colour can reach the next picture
    // only through the list's own change notice.
    images.Clear();
    AddSquare(images, clLime);
    auto after = Picture();
    EXPECT_EQ(Count(after.get(), cell, clLime), 64);
    EXPECT_EQ(Count(after.get(), cell, clRed), 0);
    // a list no longer the grid's reaches it no more
    grid->SetImages(nullptr);
    // Painting first settles what SetImages(nullptr) itself left to redraw; a dirty row after the
    // next line could then come only from the list.
    Picture();
    AddSquare(images, clBlue);
    EXPECT_FALSE(grid->ActiveRows()->GetRows(1)->Dirty());
}

TEST_F(MultiGrid, TheEditorsTextIsReachedThroughTheGrid) {
    {
        TQxMultiGrid bare(nullptr);
        ASSERT_EQ(bare.InplaceEdit(), nullptr);
        EXPECT_EQ(bare.InplaceEditText(), u"");
        bare.SetInplaceEditText(u"nikam"); // no editor: nothing happens
        EXPECT_EQ(bare.InplaceEdit(), nullptr);
    }
    AddColumn(u"Name", 120);
    // Edit mode and a current column come first, since the text calls below need an existing
    // editor.
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    EXPECT_EQ(grid->InplaceEditText(), u"Name1");
    grid->SetInplaceEditText(u"Iné meno");
    // Read from the editor and through the grid, so a text kept only on the grid's side would
    // fail.
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"Iné meno");
    EXPECT_EQ(grid->InplaceEditText(), u"Iné meno");
}

TEST_F(MultiGrid, AButtonClickOfACellRunsInItsProfilerSection) {
    AddColumn(u"Name", 120);
    // The name becomes the middle part of the section looked for below,
    // "CPNT.Rows.EditButtonClick".
    grid->SetName(u"Rows");
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    Supports<IQxApplicationContextInternals>(top)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(top);
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    Supports<IQxProfilerACeController>(service)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service);
    // Only work between Start and Stop is measured, so the click has to fall between them.
    handler->Start();
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    grid->EditButtonClick();
    handler->Stop();
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(service)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> methods = Supports<IQxMethodsList>(out);
    // Other sections may be recorded too, so the test searches for the name and expects no fixed
    // count or order.
    std::vector<String> seen;
    for (Integer i = 0; i < methods->GetCount(); ++i) seen.push_back(methods->GetItem(i)->GetDisplayMethod());
    EXPECT_NE(std::find(seen.begin(), seen.end(), String(u"CPNT.Rows.EditButtonClick")), seen.end());
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    store->Dispose();
}

TEST_F(MultiGrid, AGridThatAlwaysEditsShowsItsEditorUnderANewParent) {
    AddColumn(u"Name", 120);
    // The options are taken as a copy, so the change counts only once SetOptions puts them back.
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goAlwaysShowEditor);
    grid->SetOptions(o);
    grid->SetFirstColumn();
    ASSERT_TRUE(grid->EditMode());
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    // Hides the editor while edit mode stays on, so that its visibility at the end can be credited
    // to the change of parent.
    ASSERT_TRUE(grid->HideInplaceEdit());
    ASSERT_FALSE(grid->InplaceEdit()->Visible());
    // The form owns the panel and frees it, so there is no delete here.
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 420, 320);
    grid->SetParent(panel);
    EXPECT_TRUE(grid->EditMode());
    EXPECT_TRUE(grid->InplaceEdit()->Visible());
}

TEST_F(MultiGrid, ItsThreeDLookIsThePlatformsAndFollowsTheParent) {
    // The border style is set before the window is made, and the handle must exist because both
    // checks below read the window's styles.
    grid->SetBorderStyle(bsSingle);
    grid->HandleNeeded();
    // Both lambdas ask for the handle on each call, since a style change can recreate the window
    // and make a stored handle stale.
    const auto sunken = [&] { return (GetWindowLong(grid->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0; };
    const auto framed = [&] { return (GetWindowLong(grid->Handle(), GWL_STYLE) & WS_BORDER) != 0; };
    EXPECT_TRUE(grid->Ctl3D());
    EXPECT_TRUE(sunken());
    form->SetCtl3D(false);
    EXPECT_FALSE(grid->Ctl3D()) << "the parent's flat look reaches the grid";
    EXPECT_FALSE(sunken());
    EXPECT_TRUE(framed());
    // Setting the grid's own value cuts it off from the parent: the form is still flat, yet the
    // sunken edge returns.
    grid->SetCtl3D(true);
    EXPECT_FALSE(grid->ParentCtl3D());
    EXPECT_TRUE(sunken());
    const TControlStyle style = grid->ControlStyle();
    for (TControlStyleItem s : {csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks, csReplicatable,
                                csReflector, csNeedsBorderPaint})
        EXPECT_TRUE(style.Contains(s)) << int(s);
}
