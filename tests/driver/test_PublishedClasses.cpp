// Classes by name after the module's start-up: every class that forms and scripts name is found by GetClass
// with the published members they set, and a form naming each component class and setting its stored
// members reads and writes again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <any>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "ModuleStartupFixture.h"
#include "composite/iRoll.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQCLStringGrid.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataPkg.h"
#include "driver/aConsts.h"
#include "gridbase/uGridBaseStartup.h"
#include "platform/db/DB.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StyleHooks.h"
#include "persist/uPersistent.h"
#include "backend/uHostStorage.h"
#include "backend/uRepos.h"
#include "frame/uHostRepository.h"
#include "system/uAppContext.h"
#include "scripting/uFsScript.h"
#include "system/uLogs.h"
#include "uStartup.h"

namespace fs = std::filesystem;

// the tree's class, whose header the driver's tests do not need
class TBaseVirtualTree;

namespace {

// The classes forms and scripts name, each with the published members they reach.
struct TNamedClass {
    // Looked up with GetClass. The same name may stand in several rows, as TQVclPageControl,
    // TQVclDBGrid and TQCLEdit do; MembersByClass joins them.
    const char16_t* ClassName;
    // Property and event names separated by blanks, split by Words. Where a list runs over several
    // adjacent literals, the compiler joins them without adding anything, so each literal but the
    // last has to end in a blank; otherwise two names fuse into one that no class has.
    const char16_t* Members;
};

// Two tests walk this table. A new row must name a class that GetClass finds and members that
// GetPropInfo finds, and if the class is a component that can be created, the members a form can
// set also have to survive the form file round trip further down.
const TNamedClass kNamedClasses[] = {
    {u"TSQLite3Database", u"FileName Active"},
    {u"TSQLite3Statement", u"Database SQL"},
    {u"TDomImplementation",
     u"ResourceResolver OnAttrModified OnCharacterDataModified OnError OnNodeClearing OnNodeInserted "
     u"OnNodeRemoving OnRequestXPathVariable"},
    {u"TXmlWFTestHandler", u"NextHandler"},
    {u"TXmlNamespaceSignalGenerator", u"NextHandler PrefixMapping SuppressXmlns"},
    {u"TXmlDomBuilder",
     u"BuildIDList DocTypeDeclTreatment ErrorReportingEnabled KeepCDATASections KeepComments "
     u"KeepEntityRefs"},
    {u"TXmlStreamBuilder", u"IncludeXmlDecl UseByteOrderMark OnAfterWrite OnBeforeWrite"},
    {u"TXmlCustomReader", u"DOMImpl NextHandler ErrorReportingEnabled"},
    {u"TXmlStandardDomReader", u"IgnoreUnspecified"},
    {u"TXmlCustomParser", u"DOMImpl ErrorReportingEnabled"},
    {u"TXmlToDomParser", u"BufferSize KeepCDATASections KeepComments KeepEntityRefs"},
    {u"TDtdToDtdModelParser", u"BufferSize"},
    {u"TXPathExpression", u"Expression OnLookupNamespaceURI"},
    {u"TDomToXmlParser",
     u"BufferSize UseActiveCodePage WriteLFOption IgnoreUnspecified IncludeXmlDecl UseByteOrderMark "
     u"OnBeforeWrite OnAfterWrite StrictErrorChecking"},
    {u"TQVclDrawGrid", u"BevelEdges BevelInner BevelKind BevelOuter BevelWidth"},
    {u"TQVclPageControl",
     u"HotTrack Images OwnerDraw RaggedRight ScrollOpposite Style TabIndex StyleElements OnChange "
     u"OnChanging OnDrawTab OnGetImageIndex"},
    {u"TQVclPageControl", u"ActivePage"},
    {u"TQvclTabSheet", u"ImageName OnHide OnShow PageIndex"},
    {u"TColumnTitle", u"Alignment Caption Color Font"},
    {u"TColumn", u"Alignment ButtonStyle Color DropDownRows Expanded FieldName Font ImeMode ImeName PickList "
                 u"PopupMenu ReadOnly Title Width Visible"},
    {u"TColumnsWrapper", u"Columns"},
    {u"TQVclDBGrid",
     u"Columns DataSource DefaultDrawing Options ReadOnly TitleFont OnCellClick OnColEnter OnColExit "
     u"OnColumnMoved OnDrawDataCell OnDrawColumnCell OnEditButtonClick OnTitleClick BorderStyle Color "
     u"DrawingStyle FixedColor GradientStartColor GradientEndColor ImeMode ImeName ParentColor TabStop "
     u"StyleElements StyleName"},
    {u"TQVclDBGrid",
     u"BiDiMode Constraints Ctl3D DragCursor DragKind DragMode ParentBiDiMode ParentCtl3D ParentShowHint PopupMenu "
     u"Touch OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock OnEndDrag OnEnter OnExit OnGesture "
     u"OnKeyDown OnKeyPress OnKeyUp OnMouseActivate OnMouseDown OnMouseEnter OnMouseLeave OnMouseMove OnMouseUp "
     u"OnMouseWheelDown OnMouseWheelUp OnStartDock OnStartDrag"},
    {u"TVCLSpeedButton",
     u"Action Align AllowAllUp Anchors BiDiMode Constraints GroupIndex Down DisabledImageIndex "
     u"DisabledImageName Caption ImageIndex ImageName Images Enabled HotImageIndex HotImageName Flat "
     u"Font Layout Margin NumGlyphs ParentFont ParentShowHint ParentBiDiMode PopupMenu "
     u"PressedImageIndex PressedImageName ShowHint SelectedImageIndex SelectedImageName Spacing "
     u"Transparent Visible StyleElements StyleName OnClick OnDblClick OnMouseActivate OnMouseDown "
     u"OnMouseEnter OnMouseLeave OnMouseMove OnMouseUp"},
    {u"TSeStyleSource",
     u"Name AuthorURL Version Author AuthorEMail MobilePlatform RetinaDisplay Description"},
    {u"TseBitmapLink", u"Name Left Top Right Bottom"},
    {u"TSeStyleObject",
     u"Align Kind Left Top Width Height TextAlign TextMarginRight TextMarginLeft TextMarginTop "
     u"TextEffect DrawIfOwner MarginLeft MarginTop MarginBottom MarginRight Masked "
     u"TextMarginRightStretch TextShiftSysIton FixPosition CornerRadius FocusEffect Params Color Font "
     u"Name Tag"},
    {u"TSeActiveObject", u"ActiveColor ActiveFont DisabledFont"},
    {u"TSeBitmapObject", u"Bitmap BorderTileStyle MaskedBorder MaskedAngles TileStyle"},
    {u"TSeActiveBitmap", u"ActiveBitmap ActiveFont"},
    {u"TSeSystemButton", u"Action BitmapHot BitmapPressed"},
    {u"TSeButtonObject", u"BitmapHot BitmapFocused BitmapPressed BitmapDisabled"},
    {u"TSeTextObject", u"FontHot FontFocused FontPressed FontDisabled"},
    {u"TSeLinkStyleObject", u"LinkControl"},
    {u"TSeActiveStyleObject", u"ActiveColor ActiveFont"},
    {u"TSeColorButtonObject",
     u"HotColor HotFont PressedColor PressedFont FocusedColor FocusedFont DisabledColor DisabledFont"},
    {u"TSeRollPanelObject", u"RollKind RollValue"},
    {u"TQCLForm", u"SuppressIconAndTitle"},
    {u"TQCLPanel", u"AutoSize BevelEdges BevelKind"},
    {u"TQCLImage", u"ImageListName ImageIndex Picture"},
    {u"TQCLSpeedButton", u"DropDownMenu MarkDropDown ImageListName ImageIndex Glyph"},
    {u"TQCLFileIterator", u"Options RootFolder OnAddFile OnAddFileQuery OnActivate OnTerminate"},
    {u"TQCLCustAction", u"ShortCut OnExecute OnHint OnUpdate OnPrepare"},
    {u"TQCLButton",
     u"DisabledImageIndex HotImageIndex ImageAlignment ImageIndex ImageMargins Images PressedImageIndex "
     u"SelectedImageIndex StylusHotImageIndex"},
    {u"TQCLCustPopupMenu", u"PopupMenu Style OnGetControlClass OnExitMenu"},
    {u"TModalDialog", u"HelpContext"},
    {u"TQCLDirectoryEdit", u"DialogOptions InitialDir OnBeforeDialog OnAfterDialog"},
    {u"TQCLSplitter", u"AutoSnap MinSize Color ParentColor SplitterColor"},
    {u"TQCLStringGrid", u"ResizeCol ResizeSpace ClickSort VisibleCursor DefaultHeaderHeight OnAlignHoriz OnClickSort"},
    {u"TQCLToolBar", u"Caption"},
    {u"TQCLEdit", u"DataField DataSource ReadOnly"},
    {u"TQCLEditButton", u"Hint Width"},
    {u"TQCLEdit",
     u"Align Anchors AutoSelect AutoSize BevelEdges BevelInner BevelOuter BevelKind BevelWidth "
     u"BorderStyle Button CharCase Color Constraints Ctl3D DragCursor DragKind DragMode Enabled "
     u"EditMask Font HideSelection ImeMode ImeName MaxLength OEMConvert ParentColor ParentCtl3D "
     u"ParentFont ParentShowHint PasswordChar PopupMenu ShowHint TabOrder TabStop Text Visible "
     u"OnButtonClick OnChange OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock "
     u"OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseActivate OnMouseDown OnMouseEnter "
     u"OnMouseLeave OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {u"TQCLMemo",
     u"Align Alignment Anchors AutoDisplay BevelEdges BevelInner BevelOuter BevelKind BevelWidth "
     u"BorderStyle Color Constraints Ctl3D DataField DataSource DragCursor DragKind DragMode Enabled "
     u"Font HideSelection ImeMode ImeName Lines MaxLength ParentColor ParentCtl3D ParentFont "
     u"ParentShowHint PopupMenu ReadOnly ScrollBars ShowHint TabOrder TabStop Visible WantReturns "
     u"WantTabs WordWrap OnChange OnClick OnContextPopup OnDblClick OnDragDrop OnDragOver OnEndDock "
     u"OnEndDrag OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnMouseActivate OnMouseDown OnMouseEnter "
     u"OnMouseLeave OnMouseMove OnMouseUp OnStartDock OnStartDrag"},
    {u"TQCLListBox", u"ItemHeight"},
    {u"TQCLBevel", u"VisualStyle"},
    {u"TQCLProgressBar", u"Height"},
    {u"TQCLTreeView", u"UseDragImages"},
    {u"TQCLCheckBox",
     u"Alignment AllowGrayed TabStop DataField DataSource ReadOnly ValueChecked ValueUnchecked Checked "
     u"State Caption Transparent PageHeader"},
    {u"TQCLRadioGroup",
     u"DataField DataSource ReadOnly Items Values OnChange Columns ItemIndex TabStop Caption"},
    {u"TQCLComboBox",
     u"AutoComplete AutoDropDown AutoCloseUp CharCase MaxLength Sorted ItemHeight Items OnCloseUp "
     u"OnSelect OnDropDown OnDrawItem OnMeasureItem DataField DataSource Values EnableValues "
     u"OnValueChanged DroppedWidth CorrectCaseByList DropDownCount ItemIndex"},
    {u"TQCLMultiAction",
     u"Items ShortCutCtrlNumber SubItemsDelimiter ExtendedShortCuts ForcedMenu EnableShiftModify "
     u"OnExecuteItem OnPopup"},
    {u"TQCLCustComboButton", u"OnClick"},
    {u"TQCLComboButton",
     u"Items ForcedMenu PopupOnly SubItemsDelimiter DoNotPopupMenu OnClick OnPopup ParentFont Font "
     u"PopupMenu Action Caption Cancel Default ModalResult Enabled Visible TabOrder TabStop ShowHint "
     u"ParentShowHint Anchors Constraints WordWrap CaptionAlignment PaintStyle"},
    {u"TQCLCustActionListController",
     u"ActionList ControlBox MenuItem HiddenControlBox ButtonHeight SeparatorHeight MarginWidth "
     u"ControlsDistance OnPrepare"},
    {u"TQCLActionListController",
     u"ActionList ControlBox MenuItem HiddenControlBox ButtonHeight SeparatorHeight MarginWidth "
     u"ControlsDistance OnPrepare"},
    {u"TQxVersionStreamedDescriptor", u"ID"},
    {u"TQxClassDescriptor", u"Remote RelativePath Description Name"},
    {u"TQxDefRollDescriptor",
     u"System BOName BOUserName DynSQLName SiteUserDescription RollUserName SiteUserName ProgPointName "
     u"RollName SiteName SiteDefaultPage SiteDefaultPosition BOCLSIDPacked HideSystemFields "
     u"SiteDefaultPath BOWebAPICollectionName SiteCLSIDPacked DynSQLIDPacked ProgPointIDPacked "
     u"BitmapIDPacked"},
    {u"TfsScript", u"OnGetILUnit OnGetUnit OnRunLine OnGetVarValue OnError OnCallStackChange"},
    {u"TQxCommonDataSet", u"LoadCache"},
    {u"TQxCustomDataSet", u"DirectFieldReading Filtered MasterSource MasterFields OnFilterRecord"},
    {u"TQxDataDataSet",
     u"BeforeOpen OnPostError AutoCalcFields OnFocusControl OnBeforeFocusControl CachedUpdates Options "
     u"ReadOnly GroupFieldName GroupKeyName Grouped SelectFieldName OnChangeOrder OnValidate "
     u"OnValidateDelete OnGetFakeFields OnSetFakeFields InteractiveErrorMessages OnCorrectField "
     u"OnSoftValidateAbort OnItemValidateCannotDeleteMessage OnParentForm"},
    {u"TQxCustomObjectDataSet",
     u"ForcedFieldUpdates ForcedRefresh RefreshBeforeEdit RefreshBeforeDelete OnOpen OnClose "
     u"OnInsertObject OnBeforePrefillObject OnFinalPrefillObject OnDeleteObject FieldsSource "
     u"AutomaticRecover OnValidateHide OnAfterUpdateFields InteractiveMode"},
    {u"TQxPackageDataSet", u"Mappings OnCanAddIndex OnAddIndex OnAfterSort"},
    {u"TQxCompactDataSet",
     u"AutoFill BusinessObjectCLSID MaxMonikers MinMonikers KeyNames OnGetBusinessObject"},
    {u"TQxNotPositionedRowsObjectDataSet",
     u"HeaderSource OnGetRowsCollection OnFilterRowEvent HeaderDatasetBeforeSet HeaderDatasetAfterSet "
     u"OnLinkedDatasetNotificationEvent HideDeletedDependentRows OnAfterSort"},
    {u"TQxObjectDataSet", u"BusinessObjectCLSID Mappings"},
    {u"TRxMemoryData", u"FieldDefs"},
    {u"TQCLDBGrid",
     u"ScrollBars RowsHeight FixedCols MultiSelect Options TitleButtons OnGetBtnParams OnGetCellProps "
     u"OnGetCellParams OnTopLeftChanged BorderStyle SuppressIndicatorColumn"},
    {u"TQxDBGrid",
     u"InfoGridPanel Images AfterSelectionChanged OnAcceptKey QxOptions OnChangeColumnsDefinition "
     u"OnShowCellHint OnGetAdditionalFieldsForFindDialog Columns AfterRebuildTitleMenu"},
    {u"TQxColumn", u"Alignment FieldName ColExtender Hint"},
    {u"TQxColExtender",
     u"Active IsSystem IsDesign ColumnID ColumnType DisplayType FieldName Expression DisplayLinkedField "
     u"ConditionalFormat Condition IsCondForeColor CondForeColor IsCondBackColor CondBackColor "
     u"ExpressionBackColor BackFillRectangle CondBold CondItalic IsForeColor ForeColor IsBackColor "
     u"BackColor Bold Italic DisplayMask DisplayPercent IsOver100Color Over100Color BusinessObjectCLSID"},
    {u"TQxMultiGridRollColumn", u"OnAfterLoadRoll OnBeforeValidate OnAfterValidate"},
    {u"TQxMultiGridObjectRollColumn", u"OnAfterLoadRoll OnBeforeValidate OnAfterValidate"},
    {u"TQxMultiGrid", u"Constraints ParentCtl3D OnEnter OnExit OnKeyDown OnKeyPress OnKeyUp OnDblClick"},
    {u"TQxPageControl",
     u"ActivePage OnGetFirstFocus OnSetPageVisible ExpandTabsToTop TabSpecialColor ForcedBorderLeft "
     u"ForcedBorderRight ForcedBorderTop ForcedBorderBottom StyledTabUnderlineThickness "
     u"StyledTabUnderlineToClientOffset StyledTabHighlightTopOffset StyledTabTextTopOffset "
     u"StyledTabFontSize StyledTabUnderlineOverLapPct StyledTabHeight StyledTabPadding"},
    {u"TQxPopupRollListBox", u"IsOnlyAutoCompleteDataSource"},
    {u"TQxRadioGroup", u"DrawFrameFromTop"},
    {u"TQxLabel", u"OnGetObjectSpace"},
    {u"TQALVirtualStringTree", u"TreeOptions OnShowScrollbar"},
    {u"TQxComponentTreeView",
     u"ReadOnly AfterAddComponent AfterCreateComponent OnNodeHasChildren OnNodeIsHidden"},
    {u"TQALSynEdit", u"PopupMenu Keystrokes"},
    {u"TQxProfilerAreaForm", u"DockTo"},
};

// The text goes through UTF-8 because std::istringstream reads char, and each word is converted
// back. Extraction with >> skips any run of whitespace, so doubled blanks do no harm and an empty
// text gives an empty vector.
std::vector<String> Words(const char16_t* AText) {
    std::vector<String> out;
    std::istringstream in(ToUtf8(AText));
    for (std::string w; in >> w;) out.push_back(FromUtf8(w));
    return out;
}

// The listed members of each class, rows of one class joined in order.
std::vector<std::pair<String, std::vector<String>>> MembersByClass() {
    // A vector of pairs instead of a map keeps the order of the table, so failures are reported
    // and forms are written in the order in which a maintainer reads the rows.
    std::vector<std::pair<String, std::vector<String>>> out;
    for (const TNamedClass& row : kNamedClasses) {
        // A later row of a known class adds to its entry. For TQVclPageControl the first row gives
        // twelve members and the second appends ActivePage as the thirteenth.
        auto it =
            std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == row.ClassName; });
        // The iterator has to be taken from insert, since growing the vector may move its elements
        // and leave the old one invalid.
        if (it == out.end()) it = out.insert(out.end(), {String(row.ClassName), {}});
        // A name already in the entry is left out, whether it is repeated in one row or across
        // rows. A repeated name would otherwise be counted twice and assigned twice in the same
        // form.
        for (const String& m : Words(row.Members))
            if (std::find(it->second.begin(), it->second.end(), m) == it->second.end())
                it->second.push_back(m);
    }
    return out;
}

using PublishedClassesTest = ModuleStartupTest;

// Collects what is absent over the whole table and fails once at the end, so that one run names
// all the missing classes and members instead of stopping at the first.
TEST_F(PublishedClassesTest, EveryClassIsFoundByNameWithItsPublishedMembers) {
    size_t listed = 0, offered = 0;
    std::string missing;
    // The range-for keeps the vector returned by MembersByClass alive for the whole loop, so the
    // references bound to name and members stay valid.
    for (const auto& [name, members] : MembersByClass()) {
        const TClass cls = GetClass(name);
        // Counted before the class is known to exist. A class with three listed members that
        // GetClass does not find thus leaves offered three short of listed.
        listed += members.size();
        if (!cls) {
            // Only the class is named here; its members are not listed one by one, because without
            // the class there is nothing to ask for them.
            missing += "\n  class " + ToUtf8(name);
            continue;
        }
        // The comparison is exact, including letter case, so a class that is registered under
        // another spelling than the table's is reported even if the lookup accepts it.
        EXPECT_EQ(ToUtf8(cls->Name), ToUtf8(name));
        for (const String& m : members) {
            if (GetPropInfo(cls, m))
                ++offered;
            else
                missing += " " + ToUtf8(name) + "." + ToUtf8(m);
        }
    }
    // The text names the culprits, while the count below states the same result as a number.
    EXPECT_TRUE(missing.empty()) << "missing:" << missing;
    EXPECT_EQ(offered, listed);
    std::cout << "published members offered: " << offered << " of " << listed << "\n";
}

// The library's controls that paint under a style through a hook of their own have it from the start-up.
TEST_F(PublishedClassesTest, ControlsWithAHookOfTheirOwnHaveItFromTheStartUp) {
    // Each element is spelled std::pair so that both literals decay to const char16_t* and the
    // braces form a list of one element type, whatever the length of the names.
    for (auto [control, hook] : {std::pair{u"TQCLStringGrid", u"TQCLScrollingStyleHook"},
                                 std::pair{u"TQCLToolBar", u"TQCLToolBarStyleHook"},
                                 std::pair{u"TQCLDirectoryEdit", u"TQCLCustEditStyleHook"},
                                 std::pair{u"TQxEdit", u"TQCLCustEditStyleHook"},
                                 std::pair{u"TQxDirectoryEdit", u"TQCLCustEditStyleHook"},
                                 std::pair{u"TQxListBox", u"TListBoxStyleHook"},
                                 std::pair{u"TQxComboButton", u"TQCLCustComboButtonStyleHook"}}) {
        // A control that is not registered ends the test here, as the hook lookup below needs its
        // class.
        const TClass cls = GetClass(control);
        ASSERT_NE(cls, nullptr) << ToUtf8(control);
        // The answer can be null as well as an empty list, so both are ruled out, in that order,
        // before back() is called, which is undefined on an empty vector.
        const std::vector<TStyleHookClass>* hooks = TCustomStyleEngine::RegisteredHooks(cls);
        ASSERT_TRUE(hooks && !hooks->empty()) << ToUtf8(control);
        // A class can have several hooks in its list. The last one is compared, so hooks placed
        // before it do not matter, but one registered after it changes the result.
        EXPECT_EQ(ToUtf8(hooks->back().HookClass->Name), ToUtf8(hook));
    }
}

// Forms name the framework's controls by class: the driver's dialogs its edits, the code-completion form its
// list box, the page control the buttons and boxes its action-list controller makes.
TEST_F(PublishedClassesTest, TheFrameworkControlsOfTheDialogsAreFoundByName) {
    // Only the lookup and the exact name are checked for these classes. They are not in
    // kNamedClasses, so their members are not covered by the member test or the form test.
    for (const char16_t* name : {u"TQxEdit", u"TQxDirectoryEdit", u"TQxListBox", u"TQxMultiAction",
                                 u"TQxActionListController", u"TQxComboButton", u"TQxControlBox", u"TQxPanel"}) {
        const TClass cls = GetClass(name);
        ASSERT_NE(cls, nullptr) << ToUtf8(name);
        EXPECT_EQ(ToUtf8(cls->Name), ToUtf8(name));
    }
}

// Descriptors are read back from their streams by persistent class ID: the module's start-up registers the
// IDs of the class, SQL class, module, extra-field, roll, application-module, site, bitmap and about descriptors.
TEST_F(PublishedClassesTest, DescriptorStreamsAreReadableAfterTheStartUp) {
    // Pairs an ID with the class that has to answer to it, for example 82 with
    // TQxDefRollDescriptor. Since streams are read back by these numbers, changing one in the
    // program would cut off streams that already carry it.
    struct Case {
        Integer ClassID;
        const char16_t* ClassName;
    } cases[] = {{77, u"TQxPersistSQLClassDescriptor"}, {80, u"TQxClassDescriptor"},
                 {81, u"TQxBOExtraFieldsDescriptor"},    {84, u"TQxPersistModuleDescriptor"},
                 {82, u"TQxDefRollDescriptor"},          {24, u"TQxAppModulDescriptor"},
                 {61, u"TQxSiteDescriptor"},             {83, u"TQxBitmapDescriptor"},
                 {86, u"TQxAboutJwDescriptor"}};
    for (const Case& c : cases) {
        TQxPersistentClass cls = nullptr;
        // An exception for one ID is turned into a non-fatal failure with its number and message,
        // and the loop goes on, so that the remaining IDs are still checked in the same run.
        try {
            cls = FindPersistentClass(c.ClassID);
        } catch (const Exception& e) {
            ADD_FAILURE() << c.ClassID << ": " << ToUtf8(e.Message());
            continue;
        }
        EXPECT_EQ(ToUtf8(cls->ClassName()), ToUtf8(c.ClassName)) << c.ClassID;
    }
}

// The frame installs a foreign-language branch through its own repository: after the module's start-up a
// context that offers the host's storage has it served by the backend's repository, so the branch lands in
// the storage, not in the frame's in-process store.
TEST_F(PublishedClassesTest, TheFramesRepositoryReachesTheHostsStorage) {
    IPtr<IQxApplicationContext> context(new TQxApplicationContext());
    // The services are registered before either repository is made, because both take the context
    // in their constructors. The two database files lie in the fixture's directory, which keeps
    // the test off the machine's real storage.
    RegisterHostStorageServices(context, FromUtf8((fDir / "local.db").string()), FromUtf8((fDir / "server.db").string()));
    {
        // The inner block ends the life of the writing repository before the reading one is made.
        // What is read below therefore comes from what the write left behind, not from the state
        // of the same object.
        TQxHostRepository frame(context, true);
        // The branch is opened with true here because nothing has written it yet; the reader
        // further down passes false, so that it has to find the branch and does not make an empty
        // one itself.
        ASSERT_TRUE(frame.OpenKey(u"\\LANG\\cs", true));
        frame.WriteString(u"MachineName", u"PC");
        frame.CloseKey();
    }
    {
        // A second repository of the backend's own class looks at the storage directly. If the
        // frame had kept the value in its in-process store, the branch or its MachineName value
        // would not be found here.
        TQxRepository repo(context, true);
        // The path given to OpenKey is taken under the root key, so the root is chosen first.
        repo.SetRootKey(ROOT);
        ASSERT_TRUE(repo.OpenKey(u"\\LANG\\cs", false));
        EXPECT_EQ(repo.ReadString(u"MachineName"), u"PC");
    }
    // The context is disposed of last, after both repositories made from it have been destroyed at
    // the ends of their blocks.
    Supports<IQxDisposable>(context)->Dispose();
}

// The data grids' shared indicator pictures are freed with the module.
TEST(ModuleUnitsTest, TheDataGridsSharedPicturesGoWithTheModule) {
    // This is a plain TEST without the start-up fixture: it looks at the table of units alone and
    // runs none of its functions.
    const auto& units = ModuleUnits();
    // Both function pointers have to stand in the same entry. Finding the initialization in one
    // unit and the finalization in another would not show that the pair belongs together.
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), [](const TQxUnitStartup& u) {
        return u.Initialize == &InitializeVclDBGrids && u.Finalize == &FinalizeVclDBGrids;
    }));
}

// Handlers of every signature the events below take.
class TPublishedEventsHandlers : public TObject {
    // What counts in these methods is their signatures: each has to fit the event type it is bound
    // to in kNewlyPublishedEvents, or the table does not compile. The test binds them and compares
    // what is read back; it does not fire the events itself.
    QX_CLASS(TPublishedEventsHandlers, TObject)
public:
    Integer Calls = 0;
    void RunLine(TfsScript*, const String&, const String&) { ++Calls; }
    void GetUnit(TfsScript*, const String&, String&) { ++Calls; }
    Variant GetVarValue(const String&, TfsVarType, const Variant&) { return Variant(++Calls); }
    void Error(TfsScript*, const String&, const String&, const String&) { ++Calls; }
    void CallStack(TfsScript*, const String&) { ++Calls; }
    void RollLoaded(TObject*, const IPtr<IQxRoll>&) { ++Calls; }
    void Validate(TObject*, bool, TQxParameters*, TQxValidate) { ++Calls; }
    // The one handler here without parameters. It returns a form pointer, and null is enough
    // because only the binding is tested.
    TQxForm* ParentForm() {
        ++Calls;
        return nullptr;
    }
    void BusinessObject(const String&, IPtr<IQxBusinessObject>&) { ++Calls; }
    void DrawItem(TWinControl*, Integer, const TRect&, TOwnerDrawState) { ++Calls; }
    void MeasureItem(TWinControl*, Integer, Integer&) { ++Calls; }
    void ControlClass(TQCLCustActionPopupMenuEx*, std::unique_ptr<TQCLMenuItemControl>&) { ++Calls; }
    // The forward declaration of TBaseVirtualTree near the top suffices for this signature, since
    // the pointer is passed but the object behind it is not touched.
    void ShowScrollBar(TBaseVirtualTree*, Integer, bool) { ++Calls; }
    void Notify(TObject*) { ++Calls; }
    void AlignHoriz(TObject*, Integer, Integer, TQVclAlignHoriz&) { ++Calls; }
    void ClickSort(TObject*, Integer, Integer) { ++Calls; }
};

// The tree's scroll-bar event, as the tree declares it.
using TPublishedTreeScrollBarEvent = TMethodEvent<TBaseVirtualTree*, Integer, bool>;

// One event and a handler of its type, as code binds it.
struct TPublishedEvent {
    // Given to GetClass; the class must also be a component that CreateComponent can make, because
    // the test works on two instances of it.
    const char16_t* ClassName;
    const char16_t* Member;
    // Makes the event for the handler object passed in. The events have different C++ types, so
    // the result travels as std::any, which keeps the concrete type with the value. A function is
    // stored instead of a ready event because the handler object exists only while the test runs.
    std::any (*Handler)(TPublishedEventsHandlers*);
};

using H = TPublishedEventsHandlers;
// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// TPublishedEvent. The event type written in a row must be the one the member is declared with,
// since a handler of another type is refused when it is set.
const TPublishedEvent kNewlyPublishedEvents[] = {
    {u"TfsScript", u"OnGetILUnit", [](H* h) { return std::any(TfsGetUnitEvent(h, &H::GetUnit)); }},
    {u"TfsScript", u"OnGetUnit", [](H* h) { return std::any(TfsGetUnitEvent(h, &H::GetUnit)); }},
    {u"TfsScript", u"OnRunLine", [](H* h) { return std::any(TfsRunLineEvent(h, &H::RunLine)); }},
    {u"TfsScript", u"OnGetVarValue",
     [](H* h) { return std::any(TfsGetVariableValueEvent(h, &H::GetVarValue)); }},
    {u"TfsScript", u"OnError", [](H* h) { return std::any(TfsErrorEvent(h, &H::Error)); }},
    {u"TfsScript", u"OnCallStackChange", [](H* h) { return std::any(TfsCallStackEvent(h, &H::CallStack)); }},
    {u"TQxMultiGridRollColumn", u"OnAfterLoadRoll",
     [](H* h) { return std::any(TEventRoll(h, &H::RollLoaded)); }},
    {u"TQxMultiGridRollColumn", u"OnBeforeValidate",
     [](H* h) { return std::any(TEventValidate(h, &H::Validate)); }},
    {u"TQxMultiGridRollColumn", u"OnAfterValidate",
     [](H* h) { return std::any(TEventValidate(h, &H::Validate)); }},
    {u"TQxMultiGridObjectRollColumn", u"OnAfterLoadRoll",
     [](H* h) { return std::any(TEventRoll(h, &H::RollLoaded)); }},
    {u"TQxMultiGridObjectRollColumn", u"OnBeforeValidate",
     [](H* h) { return std::any(TEventValidate(h, &H::Validate)); }},
    {u"TQxMultiGridObjectRollColumn", u"OnAfterValidate",
     [](H* h) { return std::any(TEventValidate(h, &H::Validate)); }},
    {u"TQxObjectDataSet", u"OnParentForm",
     [](H* h) { return std::any(TQxDataDataParentFormEvent(h, &H::ParentForm)); }},
    {u"TQxCompactDataSet", u"OnGetBusinessObject",
     [](H* h) { return std::any(TQxGetBusinessObjectEvent(h, &H::BusinessObject)); }},
    {u"TQCLComboBox", u"OnDrawItem", [](H* h) { return std::any(TDrawItemEvent(h, &H::DrawItem)); }},
    {u"TQCLComboBox", u"OnMeasureItem", [](H* h) { return std::any(TMeasureItemEvent(h, &H::MeasureItem)); }},
    {u"TQCLCustPopupMenu", u"OnGetControlClass",
     [](H* h) { return std::any(TGetControlClassEvent(h, &H::ControlClass)); }},
    {u"TQCLStringGrid", u"OnAlignHoriz", [](H* h) { return std::any(TQCLAlignHorizEvent(h, &H::AlignHoriz)); }},
    {u"TQCLStringGrid", u"OnClickSort", [](H* h) { return std::any(TQCLClickSortEvent(h, &H::ClickSort)); }},
    {u"TQALVirtualStringTree", u"OnShowScrollbar",
     [](H* h) { return std::any(TPublishedTreeScrollBarEvent(h, &H::ShowScrollBar)); }},
};

// Handlers are bound in code: by name a script or a form's owner sets a component's handler, reads it and
// gives it to another, and clears it again; a handler of another type is refused.
TEST_F(PublishedClassesTest, NewlyPublishedEventsAreReadAndWrittenByName) {
    // Declared outside the loop so that it outlives the components bound to it, which are
    // destroyed at the end of each pass.
    TPublishedEventsHandlers handlers;
    for (const TPublishedEvent& e : kNewlyPublishedEvents) {
        SCOPED_TRACE(ToUtf8(e.ClassName) + "." + ToUtf8(e.Member));
        const TClass cls = GetClass(e.ClassName);
        ASSERT_NE(cls, nullptr);
        // Two instances of the class: the first gets the handler from code, the second gets what
        // was read from the first. With no owner passed, the unique_ptr alone is responsible for
        // deleting them.
        std::unique_ptr<TComponent> from(CreateComponent(cls, nullptr));
        std::unique_ptr<TComponent> to(CreateComponent(cls, nullptr));
        // Looked up once on the first instance and used for both, which holds because both are of
        // the same class.
        const PPropInfo p = GetPropInfo(from.get(), e.Member);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->PropType->Kind, tkMethod);
        // A new component has to start without a handler; otherwise the non-null Code expected
        // after the assignment would prove nothing.
        EXPECT_EQ(GetMethodProp(from.get(), p).Code, nullptr);
        TMethod handler;
        // Code is left alone: the caller supplies the object and the typed event, and Code is
        // looked at only in what GetMethodProp returns.
        handler.Data = &handlers;
        handler.Event = e.Handler(&handlers);
        ASSERT_NO_THROW(SetMethodProp(from.get(), p, handler));
        const TMethod bound = GetMethodProp(from.get(), p);
        EXPECT_NE(bound.Code, nullptr);
        EXPECT_EQ(bound.Data, &handlers);
        // The value goes on exactly as it was read, without being rebuilt from the handler, which
        // shows that reading gives a complete method that can be set elsewhere.
        ASSERT_NO_THROW(SetMethodProp(to.get(), p, bound));
        const TMethod copied = GetMethodProp(to.get(), p);
        EXPECT_EQ(copied.Data, &handlers);
        // A bound handler must count as a value other than the default, and this has to be asked
        // before the handler is cleared below.
        EXPECT_FALSE(IsDefaultPropValue(to.get(), p));
        // An empty TMethod is the way to unbind; afterwards Code is null again, as on a new
        // component.
        SetMethodProp(to.get(), p, TMethod());
        EXPECT_EQ(GetMethodProp(to.get(), p).Code, nullptr);
        // None of the events in the table is of type TNotifyEvent, so the refusal can be expected
        // for all of them. A member that does take a TNotifyEvent would accept this handler and
        // cannot be added to the table without changing this step.
        TMethod wrong;
        wrong.Event = TNotifyEvent(&handlers, &H::Notify);
        EXPECT_THROW(SetMethodProp(to.get(), p, wrong), EPropertyConvertError);
    }
}

// ---- the form file

// Components a member of class kind can refer to, made in the form when the member's class cannot be.
const char16_t* const kReferenceClasses[] = {u"TDataSource",       u"TPopupMenu",      u"TImageList",
                                             u"TAction",           u"TActionList",     u"TDomImplementation",
                                             u"TXmlStreamBuilder", u"TSQLite3Database"};

// Writes a string literal as form text has it: enclosed in apostrophes, with those inside doubled,
// so that O'Neil becomes 'O''Neil'. Without the doubling the literal would end at the inner
// apostrophe.
String Quoted(const String& AText) {
    return u"'" + StringReplace(AText, u"'", u"''", rfReplaceAll) + u"'";
}

// A member's value as text, for comparing what was read with what was written.
String ValueText(TObject* AObject, PPropInfo AProp) {
    // The text has to be comparable between different instances, as the test holds it against a
    // fresh object, the object read from the form and the one read again. So no pointers or
    // addresses go into it.
    switch (AProp->PropType->Kind) {
    case tkMethod:
        // Handlers give the same empty text whatever is bound, as the form text contains none.
        return String();
    case tkClass: {
        TObject* o = GetObjectProp(AObject, AProp);
        if (!o) return u"nil";
        // A component is identified by its name. The two form roots contain separate instances of
        // the referenced component, so the name is what they have in common, for example @Ref1.
        if (o->Is<TComponent>()) return u"@" + static_cast<TComponent*>(o)->Name();
        String text;
        // An owned object is described by its simple settable members, as in Name=value; for each.
        // Nested objects and events are passed over, so the recursion goes one level deep and
        // cannot run in circles.
        for (PPropInfo p : GetPropList(o->ClassType()))
            if (p->PropType->Kind != tkClass && p->PropType->Kind != tkMethod && p->HasSetter)
                text += p->Name + u"=" + ValueText(o, p) + u";";
        // The lines are added to the simple members, so a list that was filled differs from an
        // empty one even if all its other members agree.
        if (o->Is<TStrings>()) text += static_cast<TStrings*>(o)->Text();
        return text;
    }
    default:
        return VarToStr(GetPropValue(AObject, AProp->Name));
    }
}

// Writes the text of a form for one class under test. Assignment returns the lines for the tested
// object, and as a side effect Reference collects in fObjects the components those lines name. The
// caller must therefore make all the assignments before it takes fObjects, and use a new instance
// for each class.
class TFormText {
public:
    explicit TFormText(const fs::path& ADir) : fDir(ADir) {}

    // The lines that set AMember of AObject away from its present value; empty when a form cannot set it.
    String Assignment(TObject* AObject, PPropInfo AProp, const String& APath, Integer ADepth = 0) {
        // Without a getter the present value is unknown, so there is nothing to move away from.
        if (!AProp->HasGetter) return String();
        const PTypeInfo type = AProp->PropType;
        // The path may have a dot in it when a member of an owned object is set. The four blanks
        // are the indentation inside the tested object's block.
        const String line = u"    " + APath + u" = ";
        switch (type->Kind) {
        case tkMethod:
            return String(); // handlers are bound in code, never by a form file
        case tkClass: {
            TObject* current = GetObjectProp(AObject, AProp);
            // A string list is tested first because it is also an object that is not a component;
            // the branch below would set one of its simple members and leave its lines empty.
            if (current && current->Is<TStrings>())
                return u"    " + APath + u".Strings = (\n      'alfa'\n      'beta')\n";
            // An owned object, such as a font, is not replaced as a whole: the form sets one of
            // its members through a dotted path. This works without a setter on the outer member,
            // which is why the setter is not asked for until later.
            if (current && !current->Is<TComponent>()) {
                if (ADepth > 0) return String();
                // one member of the owned object
                for (PPropInfo p : GetPropList(current->ClassType())) {
                    if (p->PropType->Kind == tkClass || p->PropType->Kind == tkMethod || !p->HasSetter)
                        continue;
                    // The first member that gives a line is enough to show that the owned object
                    // is read and written. Were Size the first settable member of a Font, the line
                    // would set Font.Size.
                    const String sub = Assignment(current, p, APath + u"." + p->Name, ADepth + 1);
                    if (!sub.empty()) return sub;
                }
                return String();
            }
            // controls a member refers to are its pages, dock sites and tools: set where they are made
            if (!AProp->HasSetter || type->ClassType->InheritsFrom(TControl::StaticClassInfo()))
                return String();
            // The declared class of the member decides what is made, not the present value, which
            // at this point is null or a component.
            const String target = Reference(type->ClassType);
            // Without a component to refer to there is no line, and the caller then leaves the
            // member out of its comparison.
            return target.empty() ? String() : line + target + u"\n";
        }
        default:
            break;
        }
        // From here on the member is a simple value, which a form can change only through a
        // setter.
        if (!AProp->HasSetter) return String();
        const Variant now = GetPropValue(AObject, AProp->Name);
        switch (type->Kind) {
        case tkEnumeration: {
            // The next value in the range, going back to the lowest after the highest: with a
            // range of 0 to 3, 1 becomes 2 and 3 becomes 0. An ordinal past the end would have no
            // identifier to write.
            const Integer v = static_cast<Integer>(GetOrdProp(AObject, AProp));
            const Integer next = v + 1 <= type->MaxValue ? v + 1 : static_cast<Integer>(type->MinValue);
            const String ident = GetEnumName(type, next);
            return ident.empty() ? String() : line + ident + u"\n";
        }
        case tkSet: {
            // Only the lowest bit matters for the choice. If the first element is in the set, the
            // empty set is written, otherwise the first element alone: bits 101 give [] and bits
            // 110 give the first element. Both differ from the present value.
            const uint32_t bits = static_cast<uint32_t>(GetOrdProp(AObject, AProp));
            const String first = type->CompType ? GetEnumName(type->CompType, 0) : String();
            if (first.empty()) return String();
            return line + (bits & 1 ? u"[]" : u"[" + first + u"]") + u"\n";
        }
        // Integers go up by one, so -1 becomes 0 and 0 becomes 1. Names that begin with Fixed go
        // down by one and stop at 0: 1 becomes 0. The test goes by the name alone, so an integer
        // FixedColor takes that path too, and a negative one becomes 0.
        case tkInteger:
        case tkInt64:
            // fixed columns and rows must stay below the grid's count: one less
            if (StartsText(u"Fixed", AProp->Name))
                return line + IntToStr(std::max<Int64>(GetOrdProp(AObject, AProp) - 1, 0)) + u"\n";
            return line + IntToStr(GetOrdProp(AObject, AProp) + 1) + u"\n";
        case tkFloat:
            // 2.5 has an exact binary form, so no rounding can creep in between the text, the two
            // streams and the comparison.
            return line + u"2.5\n";
        case tkChar:
        case tkWChar:
            return line + u"'*'\n";
        // The string kinds share one treatment. A FileName gets a path in the directory passed to
        // the constructor, because a made-up name would be relative to the working directory. Any
        // other gets its own name with a v in front, so SQL is set to 'vSQL' and no two members
        // receive the same text.
        case tkUString:
        case tkLString:
        case tkWString:
        case tkString:
            if (SameText(AProp->Name, u"FileName"))
                return line + Quoted(FromUtf8((fDir / "form.db").string())) + u"\n";
            // a class identifier is checked text: no other value is made up for it
            if (EndsText(u"CLSID", AProp->Name)) return String();
            return line + Quoted(u"v" + AProp->Name) + u"\n";
        case tkVariant:
            return line + u"'v'\n";
        default:
            (void)now;
            // Kinds not handled above give no line, which takes the member out of the form instead
            // of failing the test.
            return String();
        }
    }

    // The name of a component in the form that a member of class AClass can refer to (made on first use).
    String Reference(TClass AClass) {
        // Members of the same declared class share one component. An empty name is remembered as
        // well, so a class for which nothing could be made is not searched for again.
        auto found = fReferences.find(AClass);
        if (found != fReferences.end()) return found->second;
        String name;
        TClass made = nullptr;
        // The declared class itself comes first, if it is registered and can be created. Otherwise
        // the first entry of kReferenceClasses that descends from it is taken, so the order of
        // that list decides when several would fit.
        if (const TClass own = GetClass(AClass->Name); own && Creatable(own)) made = own;
        for (const char16_t* candidate : kReferenceClasses) {
            if (made) break;
            const TClass c = GetClass(candidate);
            // The registration is tested first, since a candidate unknown to GetClass gives null
            // and must not be asked for its ancestors.
            if (c && c->InheritsFrom(*AClass) && Creatable(c)) made = c;
        }
        if (made) {
            // The number comes from the size of the map, which grows with each class looked up, so
            // names do not repeat within a form. Classes without a component count too: if the
            // first lookup finds nothing, the next component is called Ref2.
            name = u"Ref" + IntToStr(static_cast<Int64>(fReferences.size() + 1));
            // a menu item lives in a menu, which writes it
            if (made->InheritsFrom(TMenuItem::StaticClassInfo()))
                fObjects += u"  object " + name + u"Menu: TPopupMenu\n    object " + name + u": " + made->Name +
                            u"\n    end\n  end\n";
            else
                fObjects += u"  object " + name + u": " + made->Name + u"\n  end\n";
        }
        // Stored only after the name is built, because the name's number is derived from the size
        // before this entry.
        fReferences[AClass] = name;
        return name;
    }

    // Whether a class can be created is found out by creating it without an owner and deleting it
    // at once. A null result and an Exception both count as no, which keeps classes that cannot
    // stand alone out of the form. Each call runs the constructor and destructor of the class.
    static bool Creatable(TClass AClass) {
        try {
            std::unique_ptr<TComponent> c(CreateComponent(AClass, nullptr));
            return c != nullptr;
        } catch (const Exception&) {
            return false;
        }
    }

    // Finished object blocks in form syntax, indented as children of the root. It grows as
    // Assignment is called and is complete only after the last call for the class.
    String fObjects; // the components made for references
private:
    fs::path fDir;
    // From the declared class of a member to the name of the component that serves it, or to an
    // empty string when none could be made.
    std::map<TClass, String> fReferences;
};

// One form per class: the class's object with its listed stored members set away from their values after
// creation, and the components its references name.
TEST_F(PublishedClassesTest, AFormNamingEachClassReadsAndWritesAgain) {
    // The references need these five classes by name twice: Reference finds them through GetClass
    // to write them, and the form reader looks them up to create the objects.
    RegisterClass<TDataSource>();
    RegisterClass<TPopupMenu>();
    RegisterClass<TImageList>();
    RegisterClass<TAction>();
    RegisterClass<TActionList>();
    size_t components = 0, set = 0;
    // Holds Class.Member for each member that went into a form, for the check of particular
    // members at the end.
    std::set<std::string> setNames;
    for (const auto& [name, members] : MembersByClass()) {
        SCOPED_TRACE(ToUtf8(name));
        const TClass cls = GetClass(name);
        ASSERT_NE(cls, nullptr);
        // Classes that are not components, such as parts of a grid or a style, cannot be an object
        // of their own in a form, and those that cannot be created have no values to start from.
        if (!cls->InheritsFrom(TComponent::StaticClassInfo()) || !TFormText::Creatable(cls)) continue;
        // forms are roots of their own files, not children of another form; style objects live in style files
        if (cls->InheritsFrom(TCustomForm::StaticClassInfo()) ||
            cls->InheritsFrom(*GetClass(u"TSeStyleObject")))
            continue;
        // Made anew for each class, so the references start at Ref1 again and a form contains none
        // that belong to the class before.
        TFormText text(fDir);
        // Stays as it was created: the assignments are worked out from its values, and after
        // reading it is the measure of whether the form changed anything.
        std::unique_ptr<TComponent> fresh(CreateComponent(cls, nullptr));
        std::vector<String> setMembers;
        String body;
        for (const String& m : members) {
            const PPropInfo p = GetPropInfo(cls, m);
            ASSERT_NE(p, nullptr) << ToUtf8(m);
            // an action takes over the control's own members, and a Parent... flag follows the member it
            // names
            if (m == u"Action" || (StartsText(u"Parent", m) && p->PropType == BooleanTypeInfo())) continue;
            // an image list is named among those the application registers
            if (m == u"ImageListName") continue;
            // the data grid's selection mode rides in its Options, and its row height follows the layout
            if (name == u"TQCLDBGrid" && (m == u"MultiSelect" || m == u"RowsHeight")) continue;
            // An empty line means a form cannot set the member. It then stays out of setMembers
            // too, so only members really written in the text are compared.
            const String line = text.Assignment(fresh.get(), p, m);
            if (line.empty()) continue;
            body += line;
            setMembers.push_back(m);
        }
        // nothing a form can set (handlers only): the start-up test covers it
        if (setMembers.empty()) continue;
        ++components;
        set += setMembers.size();
        for (const String& m : setMembers) setNames.insert(ToUtf8(name) + "." + ToUtf8(m));
        // The references stand before the tested object as its siblings under the root. For
        // TQCLProgressBar, were its Height 150 after creation, the block of O1 would contain the
        // single line Height = 151.
        const String form = u"object Form1: TFormFileRoot\n" + text.fObjects + u"  object O1: " + name +
                            u"\n" + body + u"  end\nend\n";
        // Both roots are declared outside the try block because the components found in them are
        // still compared after it.
        TFormFileRoot read(nullptr);
        TFormFileRoot again(nullptr);
        try {
            // The way through the streams is text to binary, binary to the first root, the first
            // root to a second stream, and that stream to the second root. A member lost in
            // reading shows on the first root, one lost in writing on the second.
            TMemoryStream binary;
            ObjectTextToBinary(form, &binary);
            // Writing leaves the position at the end of the stream, so it has to go back to the
            // start before reading; the same holds for the second stream.
            binary.SetPosition(0);
            ReadComponentFromStream(&binary, &read);
            TMemoryStream written;
            WriteComponentToStream(&written, &read);
            written.SetPosition(0);
            ReadComponentFromStream(&written, &again);
        } catch (const Exception& e) {
            // The whole form text goes into the message, since it is generated and appears nowhere
            // else. The loop then goes on with the next class.
            ADD_FAILURE() << ToUtf8(e.Message()) << "\n" << ToUtf8(form);
            continue;
        }
        TComponent* a = read.FindComponent(u"O1");
        TComponent* b = again.FindComponent(u"O1");
        // If the first root lacks O1, reading the text failed; if only the second lacks it, the
        // object was lost in writing or in reading it again.
        if (!a || !b) {
            ADD_FAILURE() << (a ? "not written again" : "not read");
            continue;
        }
        EXPECT_EQ(ToUtf8(b->ClassName()), ToUtf8(name));
        for (const String& m : setMembers) {
            // a member the object does not store with the value read is carried by something else
            if (!IsStoredProp(a, GetPropInfo(a, m))) continue;
            // Taken from the first root and compared both ways: it must differ from the fresh
            // object, which shows that the form's value arrived, and equal the value in the second
            // root. Without the first comparison, a member ignored on reading would pass, as both
            // roots would hold the default.
            const String readValue = ValueText(a, GetPropInfo(a, m));
            // what the form set took effect, and what was written reads back the same
            EXPECT_NE(ToUtf8(readValue), ToUtf8(ValueText(fresh.get(), GetPropInfo(fresh.get(), m))))
                << ToUtf8(m) << " kept its value after creation";
            EXPECT_EQ(ToUtf8(ValueText(b, GetPropInfo(b, m))), ToUtf8(readValue))
                << ToUtf8(m) << " was not written again";
        }
    }
    std::cout << "form members set and read again: " << set << " in " << components << " components\n";
    // the stored members that the controls gained last are among them
    for (const char* m :
         {"TQVclDrawGrid.BevelEdges", "TQVclDrawGrid.BevelInner", "TQVclDrawGrid.BevelKind",
          "TQVclDrawGrid.BevelOuter", "TQVclDrawGrid.BevelWidth", "TQCLPanel.AutoSize", "TQCLPanel.BevelEdges",
          "TQCLPanel.BevelKind", "TQCLEdit.AutoSize", "TQCLButton.DisabledImageIndex", "TQCLButton.HotImageIndex",
          "TQCLButton.ImageAlignment", "TQCLButton.ImageIndex", "TQCLButton.ImageMargins", "TQCLButton.Images",
          "TQCLButton.PressedImageIndex", "TQCLButton.SelectedImageIndex", "TQCLButton.StylusHotImageIndex",
          "TQCLComboBox.CharCase", "TQCLComboBox.ItemHeight", "TQALVirtualStringTree.TreeOptions"})
        EXPECT_TRUE(setNames.count(m)) << m << " was not set by the form";
    // The loop passes over classes and members for several reasons without failing. These lower
    // bounds, at least 41 components and 301 members, make the test fail if so many are passed
    // over that it no longer checks much.
    EXPECT_GT(components, 40u);
    EXPECT_GT(set, 300u);
}

} // namespace
