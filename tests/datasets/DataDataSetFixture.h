// A data dataset of the tests over a collection of TTestItem: fields "Name" (text), "Amount" (integer) and
// "Code" (read-only text), dialog answers scripted, and a log of what reached the items.
#pragma once

#include <deque>

#include "DataColTestItems.h"
#include "business/uBusinessStructure.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataSetUtils.h"
#include "platform/rtl/Interaction.h"
#include "runtime/iQRLMessageBox.h"

// Runs a real data dataset over items in memory, with field descriptions, inserted items and
// message-box answers under the test's control. The dataset asks the overrides for its structure,
// for new items and for where to put them, and the items report later calls to the log behind
// LogPtr. Descs drives both the structure and the rows, so a test that alters the fields should do
// so before opening. The scripted dialogs are static state shared by all tests that install them.
class TTestDataDataSet : public TQxDataDataSet {
    QX_CLASS(TTestDataDataSet, TQxDataDataSet)
public:
    explicit TTestDataDataSet(TComponent* AOwner = nullptr) : TQxDataDataSet(AOwner) {
        Descs.push_back(Desc(1, u"Name", dtString, 20, true));
        Descs.push_back(Desc(2, u"Amount", dtInteger, 0, true));
        Descs.push_back(Desc(3, u"Code", dtString, 10, false));
    }
    // Closed here, while the overrides and members of this class still exist; in the base
    // destructor virtual calls would no longer reach them.
    ~TTestDataDataSet() override { CloseOnDestroy(); }

    static TQxBusinessFieldDescRecord Desc(Integer code, const String& name, TQxDataType type, Integer size,
                                           bool persistent) {
        TQxBusinessFieldDescRecord d;
        d.Code = code;
        d.Name = name;
        d.DataType = type;
        d.Size = size;
        d.Kind = persistent ? QxFieldKind(fkPersistent) : 0;
        return d;
    }
    TTestItem* Add(const String& key, const String& id, const String& name, Integer amount) {
        // The item takes LogPtr as it is now, so redirecting the log affects only items made
        // later.
        auto* i = new TTestItem(key, id, LogPtr);
        i->Values[u"Name"] = name;
        i->Values[u"Amount"] = IntToStr(amount);
        i->Values[u"Code"] = u"C" + id;
        // Goes straight to the collection, past CreateInsertedItem, so no "Create" entry is
        // logged.
        Collection()->AddItem(i);
        return i;
    }
    TTestItem* Item(Integer index) { return static_cast<TTestItem*>(Collection()->GetItem(index)); }

    std::vector<TQxBusinessFieldDescRecord> Descs;
    TTestItemLog Log;
    TTestItemLog* LogPtr = &Log; // a test may point the items to a log that outlives the dataset
    Integer NextID = 100;
    bool FailGetFields = false;
    bool NewItemsFailSave = false;

protected:
    IPtr<IQxCustomDataCollection> CreateCollection() override {
        return MakeIntf<IQxCustomDataCollection, TQxDataCollection>(this);
    }
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings* ANames) override {
        auto* s = QxNew<TQxNewStructure>();
        IPtr<IQxStructure> keep = s->AsStructure();
        IPtr<IQxStructureDefinition> def = Supports<IQxStructureDefinition>(keep);
        // No names or an empty list registers every description.
        for (const auto& d : Descs)
            if (!ANames || ANames->Count() == 0 || ANames->IndexOf(d.Name) >= 0) def->RegisterField(&d);
        return Supports<IQxFieldsStructure>(keep);
    }
    void GetFields(TStrings* ANames, TQxParameters* ARow) override {
        // Thrown before the row is cleared, so a forced failure leaves it intact.
        if (FailGetFields) throw Exception(u"fields unavailable");
        ARow->Clear();
        for (const auto& d : Descs)
            if (ANames->IndexOf(d.Name) >= 0) ARow->NewFromDataType(d.DataType, d.Name);
    }
    TQxDataItem* CreateInsertedItem() override {
        // IDs count up from 100: the first inserted item has ID "100" and key "k100", away from
        // small IDs that a test gives its own items.
        const String id = IntToStr(NextID++);
        LogPtr->Add("Create " + TTestItem::Narrow(id));
        auto* item = new TTestItem(u"k" + id, id, LogPtr);
        item->SaveFails = NewItemsFailSave;
        return item;
    }
    void AddItemToCollection(TQxDataItem* AItem, bool AAppend) override {
        // Without a current row there is no position to insert at, so at the end of the data an
        // insert becomes an append.
        if (AAppend || Navigator()->IsEOF())
            Collection()->AddItem(AItem);
        else
            Collection()->InsertItem(Navigator()->GetCurrent(), AItem);
    }
    void DiscardInsertedItem(TQxDataItem* AItem) override { LogPtr->Add("Discard " + TTestItem::Narrow(AItem->GetID())); }
};

// Scripted answers of the message boxes; every shown text is kept.
struct TScriptedDialogs {
    static inline std::vector<String> Shown;
    static inline std::deque<Integer> Answers;
    static Integer Show(const String& c, const String& t, QRLMessageBox::TMsgDlgType, QRLMessageBox::TMsgDlgButtons,
                        Integer, QRLMessageBox::TMsgDlgParams, bool, TQxForm*, Integer) {
        Shown.push_back(c + u"|" + t);
        // An unscripted question is answered with mrNo, so a test never waits for a user; its text
        // is still in Shown.
        if (Answers.empty()) return mrNo;
        const Integer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    static void Message(const String& c, const String& t, QRLMessageBox::TMsgDlgType, bool, TQxForm*, Integer) {
        Shown.push_back(c + u"|" + t);
    }
    static Integer Modal(TQxForm*, TQxForm*) { return 0; }
    static void Simple(const String& t, TQxForm*) { Shown.push_back(t); }
    static void Install() {
        // Static because it is registered by address and must outlive this call.
        static TQxDialogServices services;
        services.ShowModal = &Modal;
        services.Show = &Show;
        services.ShowMessage = &Message;
        services.ShowSimpleMessage = &Simple;
        RegisterDialogServices(&services);
        // Clears what an earlier test left behind. Answers must therefore be queued after Install,
        // not before it.
        Shown.clear();
        Answers.clear();
    }
};
