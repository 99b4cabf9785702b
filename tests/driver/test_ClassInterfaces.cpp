// Every interface a class is documented to implement is answered: after the module's start-up each registered
// class that descends from a class of the table is made as a form makes it, and asked through QueryInterface,
// from another of its interfaces, for each interface of its row. Classes that only their owner makes (columns,
// extenders, edit buttons, tool forms) are made by their owners.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ModuleStartupFixture.h"
#include "business/iBusinessObjects.h"
#include "composite/fRolForm.h"
#include "composite/iQxNavigatorGrid.h"
#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxDBNavigator.h"
#include "composite/uQxRollComboEditPopup.h"
#include "controls/iControls.h"
#include "controls/iDataSet.h"
#include "controls/iQCLOverlapControl.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uDataSetLinks.h"
#include "controls/iImageListACe.h"
#include "controls/uImageListACe.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLMemo.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLRadioGroup.h"
#include "controls/uQxWaitWin.h"
#include "controls/uWaitWinForm.h"
#include "datasets/iDataSet.h"
#include "datasets/uCommonDataSet.h"
#include "datasets/uDataset.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uQALMemoryData.h"
#include "datasets/uQRLDataSetSorter.h"
#include "datasets/uRowsDataSet.h"
#include "frame/iTalmyr.h"
#include "gridbase/uVclComCtrls.h"
#include "grids/iQxGridComponents.h"
#include "grids/uQxColExtender.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridColumns.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "profiler/iProfiler.h"
#include "profilerviews/uProfilingForm.h"
#include "scripteditor/uQALSynEdit.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"
#include "system/uInterfacedObjects.h"

namespace {

// One interface as the table names it: its IID, how an object is seen as it, and how an answer is released.
struct TIntf {
    // Taken from the type by INTF, and used only to name the interface in a failure line.
    std::string Name;
    TGUID IID;
    // Gives null when the object's class does not derive from the interface, because the cast
    // behind it is a dynamic_cast. Nothing is added to the reference count here, so the result
    // must not be released.
    IInterface* (*As)(TObject*);
    // The pointer passed in must be the one QueryInterface gave for this same IID. It arrives as
    // void* and is cast straight back to the interface type, with no adjustment between bases.
    void (*Release)(void*);
};

// Both lambdas capture nothing, so they convert to plain function pointers. This lets interfaces
// of unrelated types sit in one vector, each row entry still knowing its own static type.
template <class I> TIntf Intf(const char* AName) {
    return {AName, I::IID, [](TObject* o) -> IInterface* { return dynamic_cast<I*>(o); },
            [](void* p) { static_cast<I*>(p)->_Release(); }};
}
// The macro spells the type once and uses it twice: INTF(IQxGrid) becomes
// Intf<IQxGrid>("IQxGrid"), so the reported name cannot drift from the type that is asked for.
#define INTF(I) Intf<I>(#I)

// A class and the interfaces it is documented to implement. Without Make, every registered class that descends
// from it is made by name; with Make, the owner's object is made and the row's object taken from it.
struct TSaid {
    // Must not be null: the test dereferences it to match descendants and reads its name for the
    // failure lines.
    TClass Class;
    std::vector<TIntf> Intfs;
    // Whatever is made has to hang on AOwner, directly or through its parent object, since the
    // test keeps bare pointers and deletes nothing itself. An empty function selects the search
    // through the registered classes.
    std::function<TObject*(TComponent* AOwner)> Make;
};

// Works without registration, as it takes the address of the class's static info; a lookup by name
// depends on the class being registered.
template <class T> TClass ClassOf() { return &T::StaticClassInfo(); }
// A class whose header cannot join the others here (the multi grid's names clash with the DB grid's).
TClass Named(const char16_t* AName) { return GetClass(AName); }

// Built on each call and not held in a static, so the lookup by name runs when the test body asks
// for it, after the module's start-up.
std::vector<TSaid> Table() {
    return {
        {ClassOf<TQCLCustLabel>(), {INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLCustEdit>(), {INTF(IQxCorrectDataProtectionAccessible), INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLCustButtonedEdit>(), {INTF(IQCLButtonInCustomEdit)}, {}},
        {ClassOf<TQCLEditButton>(),
         {INTF(IQCLEditButton)},
         [](TComponent* AOwner) -> TObject* { return (new TQCLEdit(AOwner))->Button(); }},
        {ClassOf<TQCLCustMemo>(), {INTF(IQxCorrectDataProtectionAccessible), INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLCustCheckBox>(), {INTF(IQxCorrectDataProtectionAccessible), INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLRadioGroup>(), {INTF(IQxCorrectDataProtectionAccessible), INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLCustComboBox>(), {INTF(IQxCorrectDataProtectionAccessible), INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQxCustRollComboEdit>(),
         {INTF(IQxCorrectDataProtectionAccessible)},
         [](TComponent* AOwner) -> TObject* { return new TQxCustRollComboEdit(AOwner); }},
        {ClassOf<TQxPopupRollListBox>(), {INTF(IQxProfilerProperty)}, {}},
        {ClassOf<TQALSynEdit>(), {INTF(IQxDataLinkControl)}, {}},
        {ClassOf<TQCLCustPanel>(),
         {INTF(IQCLOverlappedControlInfo), INTF(IQCLOverlappedControl), INTF(IQCLCustPanelBackgroundColor),
          INTF(IQxWinControl), INTF(IQxLabelOnPanel)},
         {}},
        {ClassOf<TQCLPageControl>(),
         {INTF(IQCLOverlappedControlInfo), INTF(IQCLOverlappedControl), INTF(IQCLPageControl), INTF(IQxWinControl)},
         {}},
        {ClassOf<TQCLTabSheet>(),
         {INTF(IQCLOverlappedControlInfo), INTF(IQCLOverlappedControl), INTF(IQCLTabSheet), INTF(IQxWinControl),
          INTF(IQxFrameControllerTabSheet)},
         {}},
        {ClassOf<TQCLCustAction>(), {INTF(IQxAppContext)}, {}},
        {ClassOf<TQxDBNavigator>(), {INTF(IQxDataLinkControl)}, {}},
        // the navigator reaches the grids through its grid interface
        {Named(u"TQxMultiGrid"), {INTF(IQxDataLinkControl), INTF(IQxNavigatorGrid)}, {}},
        {ClassOf<TQxDBGrid>(),
         {INTF(IQxAppContext2), INTF(IQxAppContext), INTF(IQxGridToColumnConnector), INTF(IQxGrid),
          INTF(IQxNavigatorGrid)},
         {}},
        {ClassOf<TQxColumn>(),
         {INTF(IQxColumnToColExtenderConnector), INTF(IQxGridColumn)},
         [](TComponent* AOwner) -> TObject* { return (new TQxDBGrid(AOwner))->Columns()->Add(); }},
        {ClassOf<TQxColExtender>(),
         {INTF(IQxColExtenderExt), INTF(IQxColExtender)},
         [](TComponent* AOwner) -> TObject* {
             // Add() is typed more generally than TQxColumn, so the cast is needed to reach
             // ColExtender(). It is unchecked and relies on this grid's columns being TQxColumn
             // objects.
             return static_cast<TQxColumn*>((new TQxDBGrid(AOwner))->Columns()->Add())->ColExtender();
         }},
        {ClassOf<TQxCommonDataSet>(), {INTF(IQxDataSetToEvaluator), INTF(IQxHeldObject), INTF(IQxInstance)}, {}},
        {ClassOf<TQxCustomDataSet>(), {INTF(IQxProfilerProperty)}, {}},
        {ClassOf<TQxCustomObjectDataSet>(),
         {INTF(IQxCustomObjectDataSet), INTF(IQxObjectSpaceKeeper), INTF(IQxDatasetDataProtection),
          INTF(IQxDatasetFields), INTF(IQxDatasetHashOfCurrentObject)},
         {}},
        {ClassOf<TQxPackageDataSet>(), {INTF(IQxPackageDatasetInternals), INTF(IQRLDataSetSort)}, {}},
        {ClassOf<TQxObjectDataSet>(), {INTF(IQRLDataSetSort)}, {}},
        {ClassOf<TQxNotPositionedRowsObjectDataSet>(), {INTF(IQRLDataSetSort)}, {}},
        {ClassOf<TQALMemoryDataset>(), {INTF(IQxDatasetFields), INTF(IQxMoveRecord), INTF(IQRLDataSetSort)}, {}},
        {ClassOf<TQxMemoryDataset>(), {INTF(IQxDataSetToEvaluator)}, {}},
        {ClassOf<TQxCustomModalDialog>(),
         {INTF(IQxModalDialogLook), INTF(IQxCutomModalDialog), INTF(IQxContextualObject2), INTF(IQxAppContext2),
          INTF(IQxAppContext), INTF(IQxContextualObject)},
         {}},
        {ClassOf<TRollPopupForm>(),
         {INTF(IQCLRollPopupForm), INTF(IQxModalDialogLook)},
         [](TComponent* AOwner) -> TObject* { return new TRollPopupForm(AOwner); }},
        {ClassOf<TWaitWinForm>(),
         {INTF(IQxWaitWinProcessMessages)},
         [](TComponent* AOwner) -> TObject* { return new TWaitWinForm(AOwner); }},
        {ClassOf<TQxProfilingForm>(),
         {INTF(IQxProfilingFile), INTF(IQxToolForm)},
         [](TComponent* AOwner) -> TObject* { return new TQxProfilingForm(AOwner); }},
    };
}

// What AObject fails to answer of AIntfs, asked from the first interface it is seen as.
std::vector<std::string> Unanswered(TObject* AObject, const std::vector<TIntf>& AIntfs) {
    // Stays null when the object can be seen as none of the row's interfaces; then each of them is
    // reported as missing.
    IInterface* entry = nullptr;
    // The order of the row decides the entry: for TQxDBGrid, IQxAppContext2 is tried first, and
    // the later ones only if that cast fails.
    for (const TIntf& i : AIntfs)
        if ((entry = i.As(AObject))) break;
    std::vector<std::string> missing;
    // The entry interface is asked for as well. Deriving from an interface is not enough: one that
    // the cast finds but QueryInterface does not return still counts as missing.
    for (const TIntf& i : AIntfs) {
        void* answer = nullptr;
        // S_OK with a null pointer counts as no answer. A successful answer carries its own
        // reference, which is released at once so that the asking leaves the object's count as it
        // was.
        if (entry && entry->QueryInterface(i.IID, &answer) == S_OK && answer)
            i.Release(answer);
        else
            missing.push_back(i.Name);
    }
    return missing;
}

// Controls take their glyphs from the named image lists, which the project's context offers once it runs.
class ClassInterfaces : public ModuleStartupTest {
protected:
    void SetUp() override {
        ModuleStartupTest::SetUp();
        // A context that already exists is used as it is. Only one created here sets fOwnContext,
        // which later decides whether TearDown disposes of it.
        if (!GetTopAppContext()) {
            CreateTopAppContext();
            fOwnContext = true;
        }
        // Registers the image list only when the context does not offer it yet, so an existing one
        // is not replaced. The cast picks the base through which the new object is passed as an
        // IInterface.
        if (!AppContextSupports<IQxImageListACe>(GetTopAppContext()))
            Supports<IQxApplicationContextInternals>(GetTopAppContext())
                ->RegisterExtension(IQxImageListACe::IID,
                                    IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxImageListACe())));
        AppContextGet<IQxImageListACe>(GetTopAppContext());
        // Has to be read before the next call overwrites it, so that TearDown can put the earlier
        // style context back.
        fOldStyleContext = StyleContext();
        SetStyleContext(GetTopAppContext());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the style context is restored and the saved reference dropped
        // before the top context is disposed of, and the base fixture goes last.
        SetStyleContext(fOldStyleContext);
        fOldStyleContext = nullptr;
        if (fOwnContext) DisposeTopAppContext();
        ModuleStartupTest::TearDown();
    }
    bool fOwnContext = false;
    IPtr<IQxApplicationContext> fOldStyleContext;
};

} // namespace

TEST_F(ClassInterfaces, EveryClassAnswersEachInterfaceItIsSaidToImplement) {
    const std::vector<TClass> registered = GetRegisteredClasses();
    std::set<TClass> classes;
    size_t pairs = 0, intfs = 0;
    std::string failures;
    for (const TSaid& row : Table()) {
        // Guards the rows looked up by name, as the lookup may find nothing. A null class ends the
        // test body here, leaving the later rows unasked.
        ASSERT_NE(row.Class, nullptr);
        intfs += row.Intfs.size();
        const std::string rowName = ToUtf8(row.Class->Name);
        // One owner for each row, declared before the list of bare pointers, so the objects live
        // until the row has been asked and go with the form at the end of the pass.
        TForm owner(nullptr);
        std::vector<std::pair<TClass, TObject*>> made;
        if (row.Make) {
            TObject* o = row.Make(&owner);
            if (!o) {
                failures += "\n  " + rowName + ": not made";
                continue;
            }
            // Records the object's actual class, which may be a descendant of the row's class.
            made.push_back({o->ClassType(), o});
        } else {
            for (TClass c : registered) {
                // The second condition is needed because CreateComponent makes components under an
                // owner; registered classes of other kinds are passed over.
                if (!c->InheritsFrom(*row.Class) || !c->InheritsFrom(TComponent::StaticClassInfo())) continue;
                try {
                    made.push_back({c, CreateComponent(c, &owner)});
                } catch (const EClassNotFound&) {
                    // known by name only, made by its owner: its descendants are asked
                } catch (const Exception& e) {
                    // Recorded and not thrown on, so one class that cannot be made does not hide
                    // the results of the others.
                    failures += "\n  " + ToUtf8(c->Name) + ": not made (" + ToUtf8(e.Message()) + ")";
                }
            }
            // Keeps a row from passing without asking anything. It is also reached when candidates
            // were found but each one threw.
            if (made.empty()) failures += "\n  " + rowName + ": no registered class descends from it";
        }
        for (const auto& [cls, object] : made) {
            // A set, because one class can descend from the classes of several rows: it counts
            // once here, while its questions are added for each row.
            classes.insert(cls);
            // Counts questions put, whether answered or not: two classes made for a row of five
            // interfaces add ten.
            pairs += row.Intfs.size();
            for (const std::string& name : Unanswered(object, row.Intfs))
                failures += "\n  " + ToUtf8(cls->Name) + " (as " + rowName + ") does not answer " + name;
        }
    }
    // All failures are gathered first and shown together; as an EXPECT it lets the totals below be
    // printed even when it fails.
    EXPECT_TRUE(failures.empty()) << failures;
    std::cout << "interfaces asked: " << pairs << " answers of " << classes.size() << " classes, " << intfs
              << " interfaces in " << Table().size() << " rows\n";
}
