// What the component library's label, panel, button, edit and memo publish: every property and event a form
// file of theirs may carry, and a form that sets the less common ones reads back and writes them again.
#include <gtest/gtest.h>

#include <functional>

#include "ControlsFixture.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPanel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Checks five component classes row by row from one table, kCases. A row gives a maker, the names
// to look up in the run-time type information, and a form text with the values it should produce.
// The first test looks the names up on bare instances. The second turns the text into binary,
// reads it into a form, compares the values, writes that form and compares again on a second one,
// so a property has to survive both directions. The last builds a panel in code and shows that
// values taken over from the parent stay out of the stream.
struct TPublishedCase {
    // Used for failure messages and traces; the control itself comes from Make or from the class
    // name inside Form.
    const char* ClassName;
    // Returns a new control without an owner, so whoever calls it has to delete it.
    std::function<TComponent*()> Make;
    std::vector<const char16_t*> Names;
    // a form of the class that sets properties away from their defaults, and the values read back
    const char16_t* Form;
    // Names may be dotted paths into an owned object. Values are written the way VarToStr gives
    // them: a cursor as its number, a set as element names joined by commas without brackets.
    std::vector<std::pair<const char16_t*, const char16_t*>> Expected;
};

// The control of the case on a form read from Stream (forms own what they read, as the original files do).
TComponent* ReadOnForm(TForm& form, TStream* stream) {
    // Callers hand over a stream they have just filled, and reading starts at the current
    // position, so it must go back to the beginning first.
    stream->SetPosition(0);
    ReadComponentFromStream(stream, &form);
    // A stream that brought no component gives null, which the callers assert on. The control
    // belongs to the form: don't delete it, and don't use it once the form is gone.
    return form.ComponentCount() > 0 ? form.Components(0) : nullptr;
}

// Puts the object text of one control inside a form's text, indenting its lines by two blanks.
// "object Edit1: TQCLEdit\nend\n" becomes "object Form1: TForm\n  object Edit1: TQCLEdit\n
// end\nend\n".
String OnAForm(const char16_t* control) {
    String text = u"object Form1: TForm\n";
    for (const char16_t* p = control; *p;) {
        // One pass takes one line, from p up to e. A last line without a line break is taken too,
        // because the search also stops at the terminator.
        const char16_t* e = p;
        while (*e && *e != u'\n') ++e;
        text += u"  " + String(p, e) + u"\n";
        // Steps over the line break, but stays on the terminator when that ended the line.
        // Stepping over it as well would make the loop read past the end of the text.
        p = *e ? e + 1 : e;
    }
    return text + u"end\n";
}

// A property's value as text; "Constraints.MaxWidth" reaches into an owned object.
String ValueOf(TObject* o, const String& path) {
    // For "Constraints.MaxWidth" the dot is at 11: the object held by Constraints is fetched and
    // the function calls itself on it with "MaxWidth", which has no dot and is read directly.
    // Every part before the last has to name a published property that holds an object.
    const size_t dot = path.find(u'.');
    if (dot == String::npos) return VarToStr(GetPropValue(o, path));
    return ValueOf(GetObjectProp(o, FindPropInfo(o, path.substr(0, dot))), path.substr(dot + 1));
}

void CheckValues(TComponent* root, const TPublishedCase& c, const char* when) {
    // EXPECT rather than ASSERT, so that one wrong value doesn't hide the others of the same
    // control. The word in when tells whether the first or the second reading failed.
    for (const auto& [name, value] : c.Expected)
        EXPECT_EQ(ToUtf8(ValueOf(root, name)), ToUtf8(value)) << c.ClassName << " " << ToUtf8(name) << " " << when;
}

// Some expected values are not in the form text but follow from it. Ctl3D = False also turns
// ParentCtl3D off, DoubleBuffered = True turns ParentDoubleBuffered off, and the edit's Text 'abc'
// reads back as ABC under ecUpperCase. A new property needs its name in Names, and a line in both
// Form and Expected if its streaming is to be checked.
const TPublishedCase kCases[] = {
    {"TQCLLabel", [] { return new TQCLLabel(nullptr); },
     {u"DataField", u"DataSource", u"Align", u"Alignment", u"Anchors", u"AutoSize", u"Caption", u"Color",
      u"Constraints", u"DragCursor", u"DragKind", u"DragMode", u"Enabled", u"FocusControl", u"Font", u"Layout",
      u"ParentColor", u"ParentFont", u"ParentShowHint", u"PopupMenu", u"Transparent", u"ShowHint", u"ShowAccelChar",
      u"Visible", u"WordWrap", u"OnClick", u"OnContextPopup", u"OnDblClick", u"OnDragDrop", u"OnDragOver",
      u"OnEndDock", u"OnEndDrag", u"OnMouseActivate", u"OnMouseDown", u"OnMouseEnter", u"OnMouseLeave",
      u"OnMouseMove", u"OnMouseUp", u"OnStartDock", u"OnStartDrag", u"EllipsisPosition", u"VerticalUp",
      u"VerticalDown", u"Style"},
     u"object Label1: TQCLLabel\n  AutoSize = False\n  Constraints.MaxWidth = 300\n  DragCursor = crHandPoint\n"
     u"  DragKind = dkDock\n  DragMode = dmAutomatic\n  ParentShowHint = False\n  EllipsisPosition = epEndEllipsis\nend\n",
     {{u"Constraints.MaxWidth", u"300"}, {u"DragCursor", u"-21"}, {u"DragKind", u"dkDock"},
      {u"DragMode", u"dmAutomatic"}, {u"ParentShowHint", u"False"}, {u"EllipsisPosition", u"epEndEllipsis"}}},
    {"TQCLPanel", [] { return new TQCLPanel(nullptr); },
     {u"Align", u"Alignment", u"Anchors", u"BevelInner", u"BevelOuter", u"BevelWidth", u"BorderWidth",
      u"BorderStyle", u"Caption", u"Color", u"Constraints", u"Ctl3D", u"UseDockManager", u"DockSite",
      u"DoubleBuffered", u"DragCursor", u"DragKind", u"DragMode", u"Enabled", u"FullRepaint", u"Font", u"Locked", u"Padding", u"ParentBackground",
      u"ParentColor", u"ParentCtl3D", u"ParentDoubleBuffered", u"ParentFont", u"ParentShowHint", u"PopupMenu",
      u"ShowCaption", u"ShowHint", u"TabOrder", u"TabStop", u"VerticalAlignment", u"Visible", u"OnAlignInsertBefore", u"OnAlignPosition",
      u"OnCanResize", u"OnClick", u"OnConstrainedResize", u"OnContextPopup", u"OnDockDrop", u"OnDockOver",
      u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnEndDock", u"OnEndDrag", u"OnEnter", u"OnExit",
      u"OnGetSiteInfo", u"OnMouseActivate", u"OnMouseDown", u"OnMouseEnter", u"OnMouseLeave", u"OnMouseMove",
      u"OnMouseUp", u"OnResize", u"OnStartDock", u"OnStartDrag", u"OnUnDock", u"PanelColor", u"ColorStyleDefName",
      u"PaintBorder", u"BottomInModalDialog", u"OnWndProc"},
     u"object Panel1: TQCLPanel\n  Ctl3D = False\n  UseDockManager = True\n  DockSite = True\n"
     u"  DoubleBuffered = True\n  DragKind = dkDock\n  ParentBackground = True\n  ParentShowHint = False\n"
     u"  Constraints.MinHeight = 40\n  FullRepaint = False\n  Locked = True\n  Padding.Left = 4\n  Padding.Bottom = 6\n  VerticalAlignment = taAlignTop\nend\n",
     {{u"Ctl3D", u"False"}, {u"ParentCtl3D", u"False"}, {u"UseDockManager", u"True"}, {u"DockSite", u"True"},
      {u"DoubleBuffered", u"True"}, {u"ParentDoubleBuffered", u"False"}, {u"DragKind", u"dkDock"},
      {u"ParentBackground", u"True"}, {u"ParentShowHint", u"False"}, {u"Constraints.MinHeight", u"40"},
      {u"FullRepaint", u"False"}, {u"Locked", u"True"}, {u"Padding.Left", u"4"}, {u"Padding.Bottom", u"6"}, {u"VerticalAlignment", u"taAlignTop"}}},
    {"TQCLButton", [] { return new TQCLButton(nullptr); },
     {u"Action", u"Align", u"Anchors", u"Cancel", u"Caption", u"CommandLinkHint", u"Constraints", u"Default",
      u"DoubleBuffered", u"DragCursor", u"DragKind", u"DragMode", u"DropDownMenu", u"ElevationRequired", u"Enabled",
      u"Font", u"ModalResult", u"ParentDoubleBuffered", u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ShowHint",
      u"Style", u"TabOrder", u"TabStop", u"Visible", u"WordWrap", u"OnClick", u"OnContextPopup", u"OnDragDrop",
      u"OnDragOver", u"OnDropDownClick", u"OnEndDock", u"OnEndDrag", u"OnEnter",
      u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseActivate", u"OnMouseDown", u"OnMouseEnter",
      u"OnMouseLeave", u"OnMouseMove", u"OnMouseUp", u"OnStartDock", u"OnStartDrag", u"CaptionAlignment",
      u"PaintStyle", u"AutoSize"},
     u"object Button1: TQCLButton\n  DoubleBuffered = True\n  DragMode = dmAutomatic\n  ParentShowHint = False\n"
     u"  ShowHint = True\n  Style = bsCommandLink\n  CommandLinkHint = 'Pozri'\n  ElevationRequired = True\nend\n",
     {{u"Style", u"bsCommandLink"}, {u"CommandLinkHint", u"Pozri"}, {u"ElevationRequired", u"True"},
      {u"DoubleBuffered", u"True"}, {u"ParentDoubleBuffered", u"False"}, {u"DragMode", u"dmAutomatic"},
      {u"ParentShowHint", u"False"}, {u"ShowHint", u"True"}}},
    {"TQCLEdit", [] { return new TQCLEdit(nullptr); },
     {u"DataField", u"DataSource", u"Align", u"Anchors", u"AutoSelect", u"BevelEdges", u"BevelInner", u"BevelOuter",
      u"BevelKind", u"BevelWidth", u"BorderStyle", u"Button", u"CharCase", u"Color", u"Constraints", u"Ctl3D",
      u"DragCursor", u"DragKind", u"DragMode", u"Enabled", u"EditMask", u"Font", u"HideSelection", u"ImeMode",
      u"ImeName", u"MaxLength", u"OEMConvert", u"ParentColor", u"ParentCtl3D", u"ParentFont", u"ParentShowHint", u"PasswordChar",
      u"PopupMenu", u"ReadOnly", u"ShowHint", u"TabOrder", u"TabStop", u"Text", u"Visible", u"OnButtonClick",
      u"OnChange", u"OnClick", u"OnContextPopup", u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnEndDock",
      u"OnEndDrag", u"OnEnter", u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseActivate",
      u"OnMouseDown", u"OnMouseEnter", u"OnMouseLeave", u"OnMouseMove", u"OnMouseUp", u"OnStartDock",
      u"OnStartDrag"},
     u"object Edit1: TQCLEdit\n  BevelEdges = [beLeft, beBottom]\n  BevelKind = bkFlat\n  CharCase = ecUpperCase\n"
     u"  Ctl3D = False\n  HideSelection = False\n  ImeMode = imClose\n  ImeName = 'Slovak'\n  OEMConvert = True\n  Text = 'abc'\nend\n",
     {{u"BevelEdges", u"beLeft,beBottom"}, {u"BevelKind", u"bkFlat"}, {u"CharCase", u"ecUpperCase"},
      {u"Ctl3D", u"False"}, {u"HideSelection", u"False"}, {u"ImeMode", u"imClose"}, {u"ImeName", u"Slovak"}, {u"OEMConvert", u"True"},
      {u"Text", u"ABC"}}},
    {"TQCLMemo", [] { return new TQCLMemo(nullptr); },
     {u"Align", u"Alignment", u"Anchors", u"AutoDisplay", u"BevelEdges", u"BevelInner", u"BevelOuter", u"BevelKind",
      u"BevelWidth", u"BorderStyle", u"Color", u"Constraints", u"Ctl3D", u"DataField", u"DataSource", u"DragCursor",
      u"DragKind", u"DragMode", u"Enabled", u"Font", u"HideSelection", u"ImeMode", u"ImeName", u"Lines",
      u"MaxLength", u"ParentColor", u"ParentCtl3D", u"ParentFont", u"ParentShowHint", u"PopupMenu", u"ReadOnly",
      u"ScrollBars", u"ShowHint", u"TabOrder", u"TabStop", u"Visible", u"WantReturns", u"WantTabs", u"WordWrap",
      u"OnChange", u"OnClick", u"OnContextPopup", u"OnDblClick", u"OnDragDrop", u"OnDragOver", u"OnEndDock",
      u"OnEndDrag", u"OnEnter", u"OnExit", u"OnKeyDown", u"OnKeyPress", u"OnKeyUp", u"OnMouseActivate",
      u"OnMouseDown", u"OnMouseEnter", u"OnMouseLeave", u"OnMouseMove", u"OnMouseUp", u"OnStartDock",
      u"OnStartDrag"},
     u"object Memo1: TQCLMemo\n  Alignment = taRightJustify\n  BevelInner = bvNone\n  BevelWidth = 2\n"
     u"  HideSelection = False\n  ImeMode = imOpen\n  ParentCtl3D = False\nend\n",
     {{u"Alignment", u"taRightJustify"}, {u"BevelInner", u"bvNone"}, {u"BevelWidth", u"2"},
      {u"HideSelection", u"False"}, {u"ImeMode", u"imOpen"}, {u"ParentCtl3D", u"False"}}},
};

} // namespace

TEST(PublishedLists, EveryNameOfTheListsIsPublished) {
    for (const TPublishedCase& c : kCases) {
        // The control has no owner, so the smart pointer is what frees it at the end of the pass.
        std::unique_ptr<TComponent> o(c.Make());
        // A null result means the name is not published. The loop goes on after a failure, so one
        // run reports every missing name.
        for (const char16_t* name : c.Names) EXPECT_NE(GetPropInfo(o.get(), name), nullptr) << c.ClassName << " " << ToUtf8(name);
    }
    // what TQCLCustMemo offers in public
    TQCLMemo memo(nullptr);
    // OEMConvert is not among the memo's names above, so it is reached through its methods. The
    // two checks after it look at a fresh memo: the frame on focus is on, and there is no field
    // without a data source.
    memo.SetOEMConvert(true);
    EXPECT_TRUE(memo.OEMConvert());
    EXPECT_TRUE(memo.ShowFrameOnFocus());
    EXPECT_EQ(memo.Field(), nullptr);
}

TEST(PublishedLists, AFormSettingTheNewPropertiesReadsBackAndWritesThemAgain) {
    // The reader creates child components from the class names in the stream, so the classes must
    // be registered before the first form is read. TForm needs no registration here, because the
    // form to fill is passed in ready made.
    RegisterClass<TQCLLabel>();
    RegisterClass<TQCLPanel>();
    RegisterClass<TQCLButton>();
    RegisterClass<TQCLEdit>();
    RegisterClass<TQCLMemo>();
    for (const TPublishedCase& c : kCases) {
        SCOPED_TRACE(c.ClassName);
        TMemoryStream text;
        ObjectTextToBinary(OnAForm(c.Form), &text);
        // A new form for every case: ReadOnForm returns component 0, which would be the control of
        // an earlier case if the form were shared.
        TForm form;
        TComponent* read = nullptr;
        try {
            read = ReadOnForm(form, &text);
        } catch (const Exception& e) {
            // A form that can't be read counts as a failure of its own class, and the loop goes on
            // with the next one.
            ADD_FAILURE() << c.ClassName << ": " << ToUtf8(e.Message());
            continue;
        }
        // Unlike the catch above, this leaves the whole test, since the checks below would use the
        // null pointer.
        ASSERT_NE(read, nullptr);
        CheckValues(read, c, "read");
        TMemoryStream written;
        WriteComponentToStream(&written, &form);
        // An empty second form, so its values can come from nowhere but the written stream. A
        // property the writer left out would show its default here and fail.
        TForm again;
        TComponent* reread = ReadOnForm(again, &written);
        ASSERT_NE(reread, nullptr);
        CheckValues(reread, c, "written and read again");
    }
}

TEST(PublishedLists, PropertiesThatFollowTheParentAreWrittenOnlyWhenSetOnTheControl) {
    TForm form;
    // Both values are set against what a panel has by itself, so the panel can show them only by
    // following the form.
    form.SetShowHint(true);
    form.SetCtl3D(false);
    auto* panel = new TQCLPanel(&form);
    panel->SetName(u"Panel1");
    // Setting the parent is what passes the form's values on; the panel's own ShowHint and Ctl3D
    // are never set.
    panel->SetParent(&form);
    EXPECT_TRUE(panel->ShowHint());
    EXPECT_FALSE(panel->Ctl3D());
    TMemoryStream written;
    WriteComponentToStream(&written, panel);
    // The copy has no parent to take values from. Had Ctl3D = False been in the stream, it would
    // read False here and ParentCtl3D would be off as well, as in the panel's row of kCases.
    TQCLPanel copy(nullptr);
    written.SetPosition(0);
    ReadComponentFromStream(&written, &copy);
    // neither was written: the copy keeps its own defaults and still follows a parent
    EXPECT_TRUE(copy.ParentShowHint());
    EXPECT_TRUE(copy.ParentCtl3D());
    EXPECT_TRUE(copy.Ctl3D());
}
