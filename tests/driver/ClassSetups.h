// The one table of set-ups the checks over every class take an object's surroundings from: a form to stand
// on, a parent of the class its form file gives it, a dataset with records for what shows data, a menu with an
// item for what drops one down, lines for what lists them. A set-up applies to a class by what the class is
// or publishes, never by a copy per class.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "RegisteredClasses.h"
#include "TestTempFolder.h"
#include "composite/uQxRollComboEditPopup.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLFileIterator.h"
#include "datasets/RxMemDS.h"
#include "datasets/uQALMemoryData.h"
#include "platform/db/DB.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace setups {

class TStage;

// The set-ups of the trees and page controls, made beside their steps: their headers name enumerators that
// others name too.
namespace trees {
bool TakesImages(TComponent* AObject);
void GiveImages(TStage& AStage, TComponent* AObject);
bool IsTree(TComponent* AObject);
void GiveHeader(TStage& AStage, TComponent* AObject);
bool IsNodeTree(TComponent* AObject);
void GiveNodes(TStage& AStage, TComponent* AObject);
bool IsComponentTree(TComponent* AObject);
void GiveComponents(TStage& AStage, TComponent* AObject);
bool IsPageControl(TComponent* AObject);
void GivePages(TStage& AStage, TComponent* AObject);
} // namespace trees

// How a control is placed where not alone on its form, as users place controls: the control it goes into (made
// before it, in the form), and what stands beside it (made after its set-ups). The controls a placing makes are
// named on the form, for the steps and the handlers to find.
struct TPlacing {
    std::function<TWinControl*(TCustomForm*)> Around;
    std::function<void(TStage&)> Beside;
};

// An object of a class on a form of its own (or the form itself), with what its set-ups made around it and a
// control of the same form to take the focus from it.
class TStage {
public:
    explicit TStage(TClass AClass, const TPlacing* APlacing = nullptr);
    ~TStage();
    TStage(const TStage&) = delete;
    TStage& operator=(const TStage&) = delete;

    TClass Class() const { return fClass; }
    TComponent* Object() const { return fObjectAlive ? fObject : nullptr; }
    TControl* Control() const { return Object() && fObject->Is<TControl>() ? static_cast<TControl*>(fObject) : nullptr; }
    // The form the object stands on (the object itself for a form); nil once it is gone.
    TCustomForm* Form() const { return fFormAlive ? fForm : nullptr; }
    bool ObjectAlive() const { return static_cast<bool>(fObjectAlive); }
    bool FormAlive() const { return static_cast<bool>(fFormAlive); }
    // A control of the same form, to take the focus from the object.
    TWinControl* Neighbour() const { return fFormAlive && fNeighbourAlive ? fNeighbour : nullptr; }
    // The dataset of the data-aware set-up (owned by the form), or nil.
    TDataSet* Data() const { return fFormAlive && fDataAlive ? fData : nullptr; }
    TRxMemoryData* MakeData();
    // The menus made by the menu set-up: the property that holds each.
    struct TMenuOf {
        String Property;
        TMenu* Menu;
    };
    std::vector<TMenuOf> Menus;
    std::vector<String> Made; // what the set-ups made, for messages

    // Whether a key sent to an edit of another form reaches it (the check that takes the set-ups says which).
    static bool KeyReachesAnotherForm();

private:
    TClass fClass;
    TComponent* fObject = nullptr;
    TCustomForm* fForm = nullptr;
    TWinControl* fNeighbour = nullptr;
    TRxMemoryData* fData = nullptr;
    TSurvival fObjectAlive{nullptr}, fFormAlive{nullptr}, fNeighbourAlive{nullptr}, fDataAlive{nullptr};
};

// One set-up: whom it applies to (by class or by what the class publishes) and what it makes.
struct TSetup {
    const char* What;
    std::function<bool(TComponent*)> Applies;
    std::function<void(TStage&, TComponent*)> Make;
};

inline bool Publishes(TComponent* AObject, const char16_t* AName, TClass ABase = nullptr) {
    const PPropInfo p = GetPropInfo(AObject, AName);
    if (!p) return false;
    if (!ABase) return true;
    return p->PropType->Kind == tkClass && p->PropType->ClassType && p->PropType->ClassType->InheritsFrom(*ABase);
}

// Fills a dataset with fields ID, Name, Amount and five records.
inline void FillData(TRxMemoryData* AData) {
    AData->FieldDefs()->Add(u"ID", ftString, 10);
    AData->FieldDefs()->Add(u"Name", ftString, 20);
    AData->FieldDefs()->Add(u"Amount", ftInteger, 0);
    AData->Open();
    for (Integer i = 1; i <= 5; ++i) AData->AppendRecord({IntToStr(i), u"Name " + IntToStr(i), i * 10});
    AData->First();
}

// A menu of the property's class with one item, in the property.
inline void GiveMenu(TStage& AStage, TComponent* AObject, PPropInfo AProp) {
    TClass cls = AProp->PropType->ClassType;
    TMenu* menu = nullptr;
    if (TClass registered = GetClass(cls->Name))
        menu = static_cast<TMenu*>(CreateComponent(registered, AStage.Form()));
    else if (cls->InheritsFrom(TPopupMenu::StaticClassInfo()) &&
             TPopupMenu::StaticClassInfo().InheritsFrom(*cls))
        menu = new TPopupMenu(AStage.Form());
    if (!menu) return;
    auto* item = new TMenuItem(menu);
    item->SetCaption(u"Item");
    menu->Items()->Add(item);
    SetObjectProp(AObject, AProp, menu);
    AStage.Menus.push_back({AProp->Name, menu});
}

// The grids' set-ups (their headers cannot share a unit with the trees' and the multi-grid's).
namespace grids {
bool IsDataGridWithoutSource(TComponent* AObject);
void GiveDataGridSource(TStage& AStage, TComponent* AObject);
bool IsDrawGrid(TComponent* AObject);
void GiveDrawGridOptions(TStage& AStage, TComponent* AObject);
bool IsStringGrid(TComponent* AObject);
void GiveSortedColumns(TStage& AStage, TComponent* AObject);
bool IsDataGrid(TComponent* AObject);
void GiveTitleButtons(TStage& AStage, TComponent* AObject);
} // namespace grids

// A splitter sizes the control aligned before it (FreeingPlaced.cpp).
namespace placed {
bool IsSplitter(TComponent* AObject);
void GiveSized(TStage& AStage, TComponent* AObject);
} // namespace placed

// The multi-grid and its columns (their headers cannot share a unit with the other grids').
bool IsMultiGridPart(TComponent* AObject);
void GiveMultiGridRows(TStage& AStage, TComponent* AObject);

// A box of buttons on the form, in the controller's ControlBox.
inline void GiveBox(TStage& AStage, TComponent* AController) {
    auto* box = static_cast<TControl*>(CreateComponent(GetClass(u"TQCLControlBox"), AStage.Form()));
    box->SetParentComponent(AStage.Form());
    box->SetBounds(300, 200, 200, 160);
    SetObjectProp(AController, GetPropInfo(AController, u"ControlBox"), box);
}

// A controller of the form that shows the list's actions in a box of buttons.
inline void GiveController(TStage& AStage, TCustomActionList* AList) {
    TComponent* controller = CreateComponent(GetClass(u"TQCLActionListController"), AStage.Form());
    GiveBox(AStage, controller);
    SetObjectProp(controller, GetPropInfo(controller, u"ActionList"), AList);
}

// Records of business objects for a dataset that reads them through an object space: accounts in a SQLite
// file of a temporary folder (made where the datasets' checks are).
bool ShowsBusinessObjects(TComponent* AObject);
void GiveBusinessRecords(TStage& AStage, TComponent* AObject);
// Fields of their own for the memory datasets: each field kept (the first one required), a number to format
// and a calculated field, with five records again.
void GiveMemoryFields(TStage& AStage, TComponent* AObject);

inline const std::vector<TSetup>& Setups() {
    static const std::vector<TSetup> table = {
        {"a place on the form, sized",
         [](TComponent* o) { return o->Is<TControl>() && !o->Is<TCustomForm>(); },
         [](TStage&, TComponent* o) {
             auto* c = static_cast<TControl*>(o);
             c->SetBounds(16, 16, 240, 160);
             c->SetVisible(true);
         }},
        {"a dataset with records in its data source",
         [](TComponent* o) { return Publishes(o, u"DataSource", &TDataSource::StaticClassInfo()); },
         [](TStage& s, TComponent* o) {
             TRxMemoryData* data = s.MakeData();
             auto* source = new TDataSource(s.Form());
             source->SetDataSet(data);
             SetObjectProp(o, GetPropInfo(o, u"DataSource"), source);
             if (Publishes(o, u"DataField")) SetStrProp(o, GetPropInfo(o, u"DataField"), u"Name");
         }},
        {"fields and records of its own",
         [](TComponent* o) { return o->InheritsFrom(TRxMemoryData::StaticClassInfo()); },
         [](TStage&, TComponent* o) { FillData(static_cast<TRxMemoryData*>(o)); }},
        {"a dataset with a field of its kind",
         [](TComponent* o) { return o->Is<TField>(); },
         [](TStage& s, TComponent* o) {
             auto* f = static_cast<TField*>(o);
             auto* data = new TQxMemoryDataset(s.Form());
             f->SetFieldName(u"V");
             f->SetDataSet(data);
             data->Open();
             data->Append();
             data->Post();
             data->First();
         }},
        {"lines to choose from",
         [](TComponent* o) { return Publishes(o, u"Items", &TStrings::StaticClassInfo()); },
         [](TStage&, TComponent* o) {
             auto* items = static_cast<TStrings*>(GetObjectProp(o, GetPropInfo(o, u"Items")));
             for (const char16_t* line : {u"one", u"two", u"three"}) items->Add(line);
         }},
        {"a menu with an item in each menu property",
         [](TComponent* o) {
             for (PPropInfo p : GetPropList(o->ClassType()))
                 if (p->HasSetter && p->PropType->Kind == tkClass && p->PropType->ClassType &&
                     p->PropType->ClassType->InheritsFrom(TMenu::StaticClassInfo()))
                     return true;
             return false;
         },
         [](TStage& s, TComponent* o) {
             for (PPropInfo p : GetPropList(o->ClassType()))
                 if (p->HasSetter && p->PropType->Kind == tkClass && p->PropType->ClassType &&
                     p->PropType->ClassType->InheritsFrom(TMenu::StaticClassInfo()))
                     GiveMenu(s, o, p);
         }},
        {"an item of its own",
         [](TComponent* o) { return o->Is<TMenu>(); },
         [](TStage& s, TComponent* o) {
             auto* menu = static_cast<TMenu*>(o);
             auto* item = new TMenuItem(menu);
             item->SetCaption(u"Item");
             menu->Items()->Add(item);
             s.Menus.push_back({u"Items", menu});
         }},
        {"images for its nodes or tabs", trees::TakesImages, trees::GiveImages},
        {"a header of two columns", trees::IsTree, trees::GiveHeader},
        {"three nodes with check boxes, the first with two children, the second with children made when asked",
         trees::IsNodeTree, trees::GiveNodes},
        {"a root component with children and grandchildren", trees::IsComponentTree, trees::GiveComponents},
        {"three pages with images, their tabs drawn by the control", trees::IsPageControl, trees::GivePages},
        {"a multi-grid with rows of every kind of field, the column in it beside a plain one", IsMultiGridPart,
         GiveMultiGridRows},
        {"a dataset with records in a data grid's source it does not publish", grids::IsDataGridWithoutSource,
         grids::GiveDataGridSource},
        {"more rows than it shows, columns and rows moved by their headers, cells edited, fixed cells clicked",
         grids::IsDrawGrid, grids::GiveDrawGridOptions},
        {"its columns sorted by a click on their header", grids::IsStringGrid, grids::GiveSortedColumns},
        {"a data grid's title buttons, multiple selection and cell hints", grids::IsDataGrid, grids::GiveTitleButtons},
        {"a split part that drops its menu down",
         [](TComponent* o) { return Publishes(o, u"OnDropDownClick") && Publishes(o, u"Style") && Publishes(o, u"DropDownMenu"); },
         [](TStage&, TComponent* o) { SetOrdProp(o, GetPropInfo(o, u"Style"), bsSplitButton); }},
        {"lines of its own height, drawn by its owner",
         [](TComponent* o) { return Publishes(o, u"OnMeasureItem") && Publishes(o, u"Style") && o->Is<TCustomComboBox>(); },
         [](TStage&, TComponent* o) {
             SetOrdProp(o, GetPropInfo(o, u"Style"), csOwnerDrawVariable);
             // the box draws its chosen line itself
             static_cast<TCustomComboBox*>(o)->SetItemIndex(0);
         }},
        {"two children placed by its own alignment",
         [](TComponent* o) { return Publishes(o, u"OnAlignPosition") && o->Is<TWinControl>(); },
         [](TStage& s, TComponent* o) {
             for (Integer i = 0; i < 2; ++i) {
                 auto* child = new TEdit(s.Form());
                 child->SetParent(static_cast<TWinControl*>(o));
                 child->SetBounds(4, 4 + 30 * i, 60, 23);
                 child->SetAlign(alCustom);
             }
         }},
        {"an action list shown by a controller in a box of buttons, and a button with a hint linked to it",
         [](TComponent* o) { return o->Is<TContainedAction>() && GetClass(u"TQCLActionListController"); },
         [](TStage& s, TComponent* o) {
             auto* list = new TActionList(s.Form());
             static_cast<TContainedAction*>(o)->SetActionList(list);
             GiveController(s, list);
             auto* button = new TButton(s.Form());
             button->SetName(u"ActionButton");
             button->SetParent(s.Form());
             button->SetBounds(300, 380, 80, 25);
             button->SetAction(static_cast<TBasicAction*>(o));
             button->SetHint(u"Hint");
             button->SetShowHint(true);
         }},
        {"a folder with two files and a folder of one",
         [](TComponent* o) { return dynamic_cast<TQCLCustFileIterator*>(o) != nullptr; },
         [](TStage&, TComponent* o) {
             // one folder for the whole run, made the first time
             static const std::string folder = [] {
                 std::string path = TestTempTemplate("kb-iterate-");
                 if (!mkdtemp(path.data())) return std::string();
                 std::filesystem::create_directory(path + "/sub");
                 for (const char* name : {"/a.txt", "/b.txt", "/sub/c.txt"}) std::ofstream(path + name) << "x";
                 return path;
             }();
             static struct TGone {
                 ~TGone() {
                     std::error_code e;
                     if (!folder.empty()) std::filesystem::remove_all(folder, e);
                 }
             } gone;
             static_cast<TQCLCustFileIterator*>(o)->SetRootFolder(FromUtf8(folder));
         }},
        {"lines in a drop-down list of its own",
         [](TComponent* o) { return dynamic_cast<TQxPopupRollListBox*>(o) && !Publishes(o, u"Items"); },
         [](TStage&, TComponent* o) {
             for (const char16_t* line : {u"one", u"two", u"three"}) static_cast<TQxPopupRollListBox*>(o)->Items()->Add(line);
         }},
        {"its button shown",
         [](TComponent* o) { return dynamic_cast<TQCLCustButtonedEdit*>(o) && Publishes(o, u"OnButtonClick"); },
         [](TStage&, TComponent* o) { static_cast<TQCLCustButtonedEdit*>(o)->Button()->SetVisible(true); }},
        {"an action list with an action, shown in a box of buttons",
         [](TComponent* o) { return Publishes(o, u"ActionList", &TCustomActionList::StaticClassInfo()) && Publishes(o, u"ControlBox"); },
         [](TStage& s, TComponent* o) {
             auto* list = new TActionList(s.Form());
             auto* action = static_cast<TContainedAction*>(CreateComponent(GetClass(u"TQCLAction"), s.Form()));
             action->SetCaption(u"Action");
             action->SetActionList(list);
             GiveBox(s, o);
             SetObjectProp(o, GetPropInfo(o, u"ActionList"), list);
         }},
        {"business objects as its records, through an object space", ShowsBusinessObjects, GiveBusinessRecords},
        {"a required field, a number and a calculated field",
         [](TComponent* o) { return o->InheritsFrom(TRxMemoryData::StaticClassInfo()); }, GiveMemoryFields},
        {"a panel aligned before it, which its drag sizes", placed::IsSplitter, placed::GiveSized},
        {"a dataset with records behind it",
         [](TComponent* o) { return o->Is<TDataSource>(); },
         [](TStage& s, TComponent* o) { static_cast<TDataSource*>(o)->SetDataSet(s.MakeData()); }},
    };
    return table;
}

inline TRxMemoryData* TStage::MakeData() {
    if (fData) return fData;
    fData = new TQxMemoryDataset(fForm);
    fData->SetName(u"Data1");
    fDataAlive = TSurvival(fData);
    FillData(fData);
    return fData;
}

inline TStage::TStage(TClass AClass, const TPlacing* APlacing) : fClass(AClass) {
    if (AClass->InheritsFrom(TCustomForm::StaticClassInfo())) {
        fObject = CreateComponent(AClass, nullptr);
        fForm = static_cast<TCustomForm*>(fObject);
        fObject->SetName(u"F1");
    } else {
        fForm = new TFormFileRoot(nullptr);
        fForm->SetName(u"Form1");
        TComponent* inside = APlacing ? static_cast<TComponent*>(APlacing->Around(fForm)) : fForm;
        TComponent* parent = inside;
        for (const registered::TChildOf& k : registered::kChildrenOf)
            if (registered::Inherits(AClass, k.ClassName)) {
                parent = CreateComponent(GetClass(k.ParentClassName), fForm);
                parent->SetName(u"P1");
                parent->SetParentComponent(inside);
                if (parent->Is<TControl>()) static_cast<TControl*>(parent)->SetBounds(8, 8, 300, 200);
            }
        fObject = CreateComponent(AClass, fForm);
        fObject->SetName(u"O1");
        fObject->SetParentComponent(parent);
    }
    fObjectAlive = TSurvival(fObject);
    fFormAlive = TSurvival(fForm);
    fForm->SetBounds(0, 0, 640, 480);
    auto* neighbour = new TEdit(fForm);
    neighbour->SetParent(fForm);
    neighbour->SetBounds(400, 420, 100, 23);
    fNeighbour = neighbour;
    fNeighbourAlive = TSurvival(neighbour);
    for (const TSetup& s : Setups())
        if (fObjectAlive && s.Applies(fObject)) {
            Made.push_back(FromUtf8(s.What));
            s.Make(*this, fObject);
        }
    if (APlacing && APlacing->Beside && fObjectAlive) APlacing->Beside(*this);
    fForm->Show();
}

inline TStage::~TStage() {
    // the form owns the object and what the set-ups made
    if (fFormAlive) delete fForm;
    else if (fObjectAlive) delete fObject;
}

} // namespace setups
