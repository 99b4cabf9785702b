// What the draw grid publishes: every property and event its form files may carry, in an order that lets the
// counts come before the fixed counts, and a form setting the less common ones reads back and writes them again.
#include <gtest/gtest.h>

#include <algorithm>

#include "gridbase/uVclGrids.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

namespace {

// Follows a dotted path one object at a time: for "Constraints.MinWidth" it fetches the
// Constraints object, then calls itself on that with "MinWidth". Every part before the last must
// therefore name a property holding an object. The last value comes back as text: names for
// enumerations, comma-separated names without brackets for sets, plain numbers for colours and
// cursors.
String ValueOf(TObject* o, const String& path) {
    const size_t dot = path.find(u'.');
    if (dot == String::npos) return VarToStr(GetPropValue(o, path));
    return ValueOf(GetObjectProp(o, FindPropInfo(o, path.substr(0, dot))), path.substr(dot + 1));
}

} // namespace

TEST(PublishedDrawGrid, EveryNameOfItsListIsPublishedAndTheCountsComeFirst) {
    const TClass cls = &TQVclDrawGrid::StaticClassInfo();
    for (const char16_t* name :
         {u"Align", u"Anchors", u"BiDiMode", u"BorderStyle", u"Color", u"ColCount", u"Constraints", u"Ctl3D",
          u"DefaultColWidth", u"DefaultColAlignment", u"DefaultRowHeight", u"DefaultDrawing", u"DoubleBuffered",
          u"DragCursor", u"DragKind", u"DragMode", u"DrawingStyle", u"Enabled", u"FixedColor", u"FixedCols",
          u"RowCount", u"FixedRows", u"Font", u"GradientEndColor", u"GradientStartColor", u"GridLineWidth", u"Options",
          u"ParentBiDiMode", u"ParentColor", u"ParentCtl3D", u"ParentDoubleBuffered", u"ParentFont", u"ParentShowHint",
          u"PopupMenu", u"ScrollBars", u"ShowHint", u"TabOrder", u"Touch", u"Visible", u"StyleElements", u"StyleName",
          u"VisibleColCount", u"VisibleRowCount", u"OnClick", u"OnColumnMoved", u"OnContextPopup", u"OnDblClick",
          u"OnDragDrop", u"OnDragOver", u"OnDrawCell", u"OnEndDock", u"OnEndDrag", u"OnEnter", u"OnExit",
          u"OnFixedCellClick", u"OnGesture", u"OnGetEditMask", u"OnGetEditText", u"OnKeyDown", u"OnKeyPress",
          u"OnKeyUp", u"OnMouseActivate", u"OnMouseDown", u"OnMouseEnter", u"OnMouseLeave", u"OnMouseMove",
          u"OnMouseUp", u"OnMouseWheelDown", u"OnMouseWheelUp", u"OnRowMoved", u"OnSelectCell", u"OnSetEditText",
          u"OnStartDock", u"OnStartDrag", u"OnTopLeftChanged"})
        EXPECT_NE(GetPropInfo(cls, name), nullptr) << ToUtf8(name);
    // The list keeps the order in which the properties are enumerated, which the position checks
    // below compare.
    std::vector<String> order;
    for (PPropInfo p : GetPropList(cls)) order.push_back(p->Name);
    // A name not found gives the size of the list, so a missing FixedCols would pass the
    // comparison as if it came last; the loop over the names above is what reports it.
    const auto at = [&](const char16_t* name) { return std::find(order.begin(), order.end(), String(name)) - order.begin(); };
    // The fixed columns must stay fewer than the columns, so a reader that sets properties one by
    // one needs the larger count in place first, as with the 8 columns and 6 fixed ones of the
    // next test.
    EXPECT_LT(at(u"ColCount"), at(u"FixedCols"));
    EXPECT_LT(at(u"RowCount"), at(u"FixedRows"));
    // the visible counts are read only
    EXPECT_FALSE(GetPropInfo(cls, u"VisibleColCount")->HasSetter);
}

TEST(PublishedDrawGrid, AFormSettingTheNewPropertiesReadsBackAndWritesThemAgain) {
    // The reader creates the grid from the class name in the stream, so the class has to be
    // registered before the first read.
    RegisterClass<TQVclDrawGrid>();
    TMemoryStream text;
    ObjectTextToBinary(u"object Form1: TForm\n"
                       u"  object Grid1: TQVclDrawGrid\n"
                       u"    BiDiMode = bdRightToLeft\n    ColCount = 8\n    Constraints.MinWidth = 100\n"
                       u"    Ctl3D = False\n    DefaultColAlignment = taCenter\n    DoubleBuffered = True\n"
                       u"    DragCursor = crHandPoint\n    DragKind = dkDock\n    FixedCols = 6\n"
                       u"    FixedColor = clWindow\n    GradientStartColor = clBlack\n    GradientEndColor = clWhite\n"
                       u"    ParentShowHint = False\n    StyleElements = [seClient, seBorder]\n"
                       u"    StyleName = 'Windows10'\n    Touch.InteractiveGestures = [igPan]\n"
                       u"    Touch.ParentTabletOptions = False\n  end\nend\n",
                       &text);
    // Holds more than the text sets: ParentBiDiMode, ParentCtl3D and ParentDoubleBuffered are
    // expected False because giving the grid its own value ends the following of its parent. Named
    // constants read back as signed numbers: clWindow is 0xFF000005, hence -16777211, and clWhite
    // is 0xFFFFFF, hence 16777215.
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"BiDiMode", u"bdRightToLeft"}, {u"ParentBiDiMode", u"False"}, {u"ColCount", u"8"},
        {u"Constraints.MinWidth", u"100"}, {u"Ctl3D", u"False"}, {u"ParentCtl3D", u"False"},
        {u"DefaultColAlignment", u"taCenter"}, {u"DoubleBuffered", u"True"}, {u"ParentDoubleBuffered", u"False"},
        {u"DragCursor", u"-21"}, {u"DragKind", u"dkDock"}, {u"FixedCols", u"6"}, {u"ParentShowHint", u"False"},
        {u"FixedColor", u"-16777211"}, {u"GradientStartColor", u"0"}, {u"GradientEndColor", u"16777215"},
        {u"StyleElements", u"seClient,seBorder"}, {u"StyleName", u"Windows10"},
        {u"Touch.InteractiveGestures", u"igPan"}, {u"Touch.ParentTabletOptions", u"False"}};
    TForm form;
    // The conversion leaves the position at the end of what it wrote, and reading starts at the
    // current position.
    text.SetPosition(0);
    ReadComponentFromStream(&text, &form);
    TComponent* grid = form.FindComponent(u"Grid1");
    // Stops the test here, as the loop below would otherwise look up properties on a null pointer.
    ASSERT_NE(grid, nullptr);
    for (const auto& [name, value] : expected) EXPECT_EQ(ToUtf8(ValueOf(grid, name)), ToUtf8(value)) << ToUtf8(name);
    TMemoryStream written;
    WriteComponentToStream(&written, &form);
    // A fresh form, so the values checked on its grid can come only from the written stream and
    // not from the first read.
    TForm again;
    written.SetPosition(0);
    ReadComponentFromStream(&written, &again);
    TComponent* grid2 = again.FindComponent(u"Grid1");
    ASSERT_NE(grid2, nullptr);
    // The same table again finds a property that is read but left out on writing, including those
    // inside Constraints and Touch.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(ToUtf8(ValueOf(grid2, name)), ToUtf8(value)) << ToUtf8(name) << " written and read again";
}
