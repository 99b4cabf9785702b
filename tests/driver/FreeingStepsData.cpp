// Steps and unreached events of the datasets and their fields.
#include "FreeingSteps.h"

#include "../datasets/AccountObjects.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uRowsDataSet.h"
#include "runtime/iQRLGuids.h"
#include "runtime/uQRLStringList.h"

namespace freeing::data {

using namespace account_test;

// Keeps the accounts' database and object space for the datasets it owns: a dataset whose owner keeps an
// object space reads its objects through it, whatever handler the check puts on its own event.
class TAccountsKeeper : public TComponent, public IQxObjectSpaceKeeper {
    QX_CLASS(TAccountsKeeper, TComponent)
public:
    explicit TAccountsKeeper(TComponent* AOwner) : TComponent(AOwner) { CreateAccounts(H, 5); }
    ~TAccountsKeeper() override {
        // the datasets close while the space they read through still stands
        DestroyComponents();
    }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return IPtr<IQxObjectSpace>(Space.get()); }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
};

} // namespace freeing::data

namespace setups {

bool ShowsBusinessObjects(TComponent* AObject) {
    // the rows dataset shows the rows of a header dataset's object: it is staged without
    return (AObject->InheritsFrom(TQxObjectDataSet::StaticClassInfo()) &&
            !AObject->InheritsFrom(TQxNotPositionedRowsObjectDataSet::StaticClassInfo())) ||
           AObject->InheritsFrom(TQxCompactDataSet::StaticClassInfo());
}

void GiveBusinessRecords(TStage& AStage, TComponent* AObject) {
    using namespace account_test;
    auto* keeper = new freeing::data::TAccountsKeeper(AStage.Form());
    keeper->SetName(u"Accounts1");
    AObject->Owner()->RemoveComponent(AObject);
    keeper->InsertComponent(AObject);
    auto* data = static_cast<TQxCustomObjectDataSet*>(AObject);
    data->SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
    // the fourth account is overdrawn (its store asks whether to go on), the fifth empty (it may be deleted)
    keeper->H.Exec(u"UPDATE ACCOUNTS SET BALANCE = '-4' WHERE ID = '0000000004'");
    keeper->H.Exec(u"UPDATE ACCOUNTS SET BALANCE = '0' WHERE ID = '0000000005'");
    // a calculated field: whether the record is selected
    data->SetSelectFieldName(u"SELECTED");
    const std::vector<String> ids = Column0(keeper->H, u"SELECT ID FROM ACCOUNTS ORDER BY ID");
    if (auto* compact = dynamic_cast<TQxCompactDataSet*>(data)) {
        TQRLStringList keys;
        keys.Add(u"Nazov");
        compact->SetKeyNames(&keys);
        compact->AutoFill = true;
        const std::vector<String> names = Column0(keeper->H, u"SELECT NAME FROM ACCOUNTS ORDER BY ID");
        for (size_t i = 0; i < ids.size(); ++i) compact->Package()->Add(std::vector<String>{ids[i], names[i]}, 0);
    } else if (auto* objects = dynamic_cast<TQxObjectDataSet*>(data)) {
        for (const String& id : ids) objects->AddMoniker(keeper->Space->GetBusinessMoniker(CAccount, id, false));
    }
    data->Open();
    data->First();
}

void GiveMemoryFields(TStage&, TComponent* AObject) {
    auto* d = static_cast<TRxMemoryData*>(AObject);
    d->Close();
    d->FieldDefs()->Add(u"Rate", ftFloat, 0);
    for (Integer i = 0; i < d->FieldDefs()->Count(); ++i) d->FieldDefs()->Items(i)->CreateField(d);
    auto* twice = new TIntegerField(d);
    twice->SetFieldName(u"Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(d);
    d->FieldByName(u"ID")->SetRequired(true);
    d->Open();
    for (Integer i = 1; i <= 5; ++i) d->AppendRecord({IntToStr(i), u"Name " + IntToStr(i), i * 10, i * 0.5});
    d->First();
}

} // namespace setups

namespace freeing {

namespace data {

using setups::TStage;

// The dataset the step drives: the object itself.
TDataSet* DataSetOf(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TDataSet>() ? static_cast<TDataSet*>(o) : nullptr;
}
TQxDataDataSet* DataDataSetOf(TStage& AStage) { return dynamic_cast<TQxDataDataSet*>(DataSetOf(AStage)); }

// Runs the moves while the dataset lives; a refused move is the dataset's answer and the next one goes on.
void Moves(TStage& AStage, std::initializer_list<std::function<void(TDataSet*)>> AMoves) {
    for (const auto& move : AMoves) {
        TDataSet* d = DataSetOf(AStage);
        if (!d) return;
        try {
            move(d);
        } catch (const Exception&) {
        }
    }
}

// The accounts again in a business-object dataset that a close emptied (it forgets the objects it was given).
void Refill(TStage& AStage) {
    auto* d = dynamic_cast<TQxObjectDataSet*>(DataSetOf(AStage));
    auto* keeper = d ? dynamic_cast<TAccountsKeeper*>(d->Owner()) : nullptr;
    if (!keeper || !d->Active() || d->RecordCount() > 0) return;
    for (const String& id : Column0(keeper->H, u"SELECT ID FROM ACCOUNTS ORDER BY ID"))
        d->AddMoniker(keeper->Space->GetBusinessMoniker(CAccount, id, false));
    d->First();
}

// The record of an account of the staged business-object datasets (IDs "0000000001"...).
void ToAccount(TDataSet* AData, Integer ANumber) {
    static_cast<TQxDataDataSet*>(AData)->SeekID(u"000000000" + IntToStr(ANumber));
}

// The staged field, while it lives.
TField* FieldOf(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TField>() ? static_cast<TField*>(o) : nullptr;
}

// Runs the moves on the staged field and its dataset while both live; a refused move is the field's answer and
// the next one goes on.
void FieldMoves(TStage& AStage, std::initializer_list<std::function<void(TDataSet*, TField*)>> AMoves) {
    TField* staged = FieldOf(AStage);
    TDataSet* d = staged ? staged->DataSet() : nullptr;
    if (!d || !d->Active()) return;
    const TSurvival data(d);
    for (const auto& move : AMoves) {
        TField* f = FieldOf(AStage);
        if (!data || !f) return;
        try {
            move(d, f);
        } catch (const Exception&) {
        }
    }
}

// A value each kind of field takes (the records' step sets a number, which only some take).
void SetValueOfItsKind(TField* AField) {
    if (AField->Is<TBooleanField>()) AField->SetAsBoolean(true);
    else if (AField->Is<TDateTimeField>()) AField->SetAsDateTime(45000.5);
    else if (AField->Is<TGuidField>()) AField->SetAsString(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    else AField->SetAsString(u"1");
}

} // namespace data

void AddDataSteps(TSteps& ASteps) {
    using setups::TStage;
    using namespace data;
    // a close empties a memory dataset: its records are given again
    ASteps.push_back({"records given again", [](TStage& s) {
                          auto* d = dynamic_cast<TRxMemoryData*>(DataSetOf(s));
                          if (!d || !d->Active() || d->RecordCount() > 0) return;
                          for (Integer i = 1; i <= 5 && s.Object(); ++i)
                              Moves(s, {[i](TDataSet* d) { d->AppendRecord({IntToStr(i), u"Name " + IntToStr(i), i * 10, i * 0.5}); }});
                          Moves(s, {[](TDataSet* d) { d->First(); }});
                      }});
    ASteps.push_back({"records filtered", [](TStage& s) {
                          Moves(s, {[](TDataSet* d) { d->SetFiltered(true); }, [](TDataSet* d) { d->First(); },
                                    [](TDataSet* d) { d->Next(); }, [](TDataSet* d) { d->SetFiltered(false); }});
                      }});
    ASteps.push_back({"records sorted", [](TStage& s) {
                          TDataSet* d = DataSetOf(s);
                          auto* sort = dynamic_cast<IQRLDataSetSort*>(d);
                          if (!sort || !d->Active() || d->FieldCount() < 2) return;
                          const String name = d->Fields()->Fields(1)->FieldName();
                          TSurvival alive(d);
                          try {
                              sort->SortByField(name, dssDescending);
                              if (alive) sort->SortByField(name, dssAscending);
                          } catch (const Exception&) {
                          }
                      }});
    // what users reach that posts a pending edit first or walks the records: a search, a lookup, a record number
    ASteps.push_back({"records searched and gone to by number with an edit pending", [](TStage& s) {
                          const auto edited = [](TDataSet* d) {
                              const TSurvival alive(d);
                              d->Edit();
                              if (alive) SetValueOfItsKind(d->Fields()->Fields(d->FieldCount() - 1));
                          };
                          const auto key = [](TDataSet* d) { return d->Fields()->Fields(0)->FieldName(); };
                          Moves(s, {edited, [key](TDataSet* d) { d->Locate(key(d), Variant(String(u"3")), 0); },
                                    edited, [key](TDataSet* d) { d->Lookup(key(d), Variant(String(u"2")), key(d)); },
                                    edited, [](TDataSet* d) { d->SetRecNo(2); }, [](TDataSet* d) { d->Cancel(); }});
                      }});
    // the memory datasets refuse a record whose required field is empty
    ASteps.push_back({"a record without its required field posted", [](TStage& s) {
                          if (!dynamic_cast<TRxMemoryData*>(DataSetOf(s))) return;
                          Moves(s, {[](TDataSet* d) { d->Append(); }, [](TDataSet* d) { d->Post(); },
                                    [](TDataSet* d) { d->Cancel(); }, [](TDataSet* d) { d->First(); },
                                    [](TDataSet* d) { d->Delete(); }});
                      }});
    // the business objects refuse an account without a name, ask about an overdrawn one, and refuse to delete
    // one with a balance
    ASteps.push_back({"records stored and deleted against their objects' rules", [](TStage& s) {
                          if (!DataDataSetOf(s)) return;
                          Refill(s);
                          Moves(s, {[](TDataSet* d) { static_cast<TQxDataDataSet*>(d)->FocusControl(u"NAME"); },
                                    [](TDataSet* d) { static_cast<TQxDataDataSet*>(d)->FocusControl(u"OWNER.NAME"); },
                                    [](TDataSet* d) { ToAccount(d, 1); }, [](TDataSet* d) { d->Edit(); },
                                    [](TDataSet* d) { d->Fields()->Fields(0)->SetAsString(String()); },
                                    [](TDataSet* d) { d->Post(); }, [](TDataSet* d) { d->Cancel(); },
                                    [](TDataSet* d) { ToAccount(d, 4); }, [](TDataSet* d) { d->Edit(); },
                                    [](TDataSet* d) { d->Fields()->Fields(1)->SetAsString(u"SK44"); },
                                    [](TDataSet* d) { d->Post(); }, [](TDataSet* d) { d->Cancel(); },
                                    [](TDataSet* d) { ToAccount(d, 2); }, [](TDataSet* d) { d->Delete(); },
                                    [](TDataSet* d) { ToAccount(d, 5); }, [](TDataSet* d) { d->Delete(); }});
                      }});
    // without a validation handler the refusal of a delete is told by its own event
    ASteps.push_back({"a delete refused with no validation handler", [](TStage& s) {
                          TQxDataDataSet* d = DataDataSetOf(s);
                          if (!d) return;
                          const TQxDataDataSetValidateEvent kept = d->OnValidateDelete;
                          d->OnValidateDelete = TQxDataDataSetValidateEvent();
                          TSurvival alive(d);
                          Moves(s, {[](TDataSet* d) { ToAccount(d, 1); }, [](TDataSet* d) { d->Delete(); }});
                          if (alive) d->OnValidateDelete = kept;
                      }});
    // what a data-aware control does with a field: its text edited as the user typed it, a value set
    ASteps.push_back({"a field's text edited and a value of its kind set", [](TStage& s) {
                          FieldMoves(s, {[](TDataSet* d, TField*) { d->Edit(); },
                                         [](TDataSet*, TField* f) { f->SetEditText(u"1"); },
                                         [](TDataSet*, TField* f) { SetValueOfItsKind(f); },
                                         [](TDataSet* d, TField*) { d->Post(); }});
                      }});
    ASteps.push_back({"a record's fields read again and the record hidden", [](TStage& s) {
                          if (!dynamic_cast<TQxCustomObjectDataSet*>(DataSetOf(s))) return;
                          Moves(s, {[](TDataSet* d) { ToAccount(d, 1); },
                                    [](TDataSet* d) { static_cast<TQxCustomObjectDataSet*>(d)->UpdateFields(false, false); },
                                    [](TDataSet* d) { static_cast<TQxCustomObjectDataSet*>(d)->Hide(); }});
                      }});
    // what the grids ask of a filtered dataset as they scroll: whether its records keep their numbers, and
    // whether the bookmarks they hold still lead to a record
    ASteps.push_back({"records filtered, scrolled and their bookmarks asked", [](TStage& s) {
                          auto mark = std::make_shared<TBookmark>();
                          Moves(s, {[](TDataSet* d) { d->SetFiltered(true); }, [](TDataSet* d) { d->First(); },
                                    [mark](TDataSet* d) { *mark = d->Bookmark(); }, [](TDataSet* d) { d->Next(); },
                                    [](TDataSet* d) { if (d->IsSequenced()) d->RecNo(); },
                                    [](TDataSet* d) { d->Last(); },
                                    [mark](TDataSet* d) { if (d->BookmarkValid(*mark)) d->GotoBookmark(*mark); },
                                    [](TDataSet* d) { d->SetFiltered(false); }});
                      }});
    // a data control takes the field's text to edit and gives it back as the user leaves it
    ASteps.push_back({"a field's text read and set back while edited", [](TStage& s) {
                          auto text = std::make_shared<String>();
                          FieldMoves(s, {[](TDataSet* d, TField*) { d->Edit(); },
                                         [text](TDataSet*, TField* f) { *text = f->Text(); },
                                         [text](TDataSet*, TField* f) { f->SetEditText(*text); },
                                         [](TDataSet* d, TField*) { d->Post(); }});
                      }});
    // a record checked before it is stored, as it is edited and as it is inserted; neither is stored
    ASteps.push_back({"a record checked without storing it", [](TStage& s) {
                          if (!DataDataSetOf(s)) return;
                          Refill(s);
                          const auto checked = [](TDataSet* d) { static_cast<TQxDataDataSet*>(d)->ValidateNow(); };
                          Moves(s, {[](TDataSet* d) { ToAccount(d, 2); }, [](TDataSet* d) { d->Edit(); },
                                    [](TDataSet* d) { d->Fields()->Fields(1)->SetAsString(u"SK22"); }, checked,
                                    [](TDataSet* d) { d->Cancel(); }, [](TDataSet* d) { d->Insert(); }, checked,
                                    [](TDataSet* d) { d->Cancel(); }});
                      }});
    // what the memory datasets answer about their fields: whether they hold Unicode, and the business class a
    // DB grid's computed column reads through one
    ASteps.push_back({"fields asked whether they hold Unicode and for their business class", [](TStage& s) {
                          auto* d = dynamic_cast<TQALMemoryDataset*>(DataSetOf(s));
                          if (!d) return;
                          const TSurvival alive(d);
                          std::vector<String> names;
                          for (Integer i = 0; i < d->FieldCount(); ++i) names.push_back(d->Fields()->Fields(i)->FieldName());
                          auto* q = dynamic_cast<TQxMemoryDataset*>(d);
                          for (const String& name : names) {
                              if (alive) d->HasUnicodeData(name);
                              if (alive && q) q->GetCLSIDForField(name);
                          }
                      }});
    // a business-object dataset given a collection's rows anew (each row passes its row filter), then walked
    ASteps.push_back({"records filled anew from a collection of rows", [](TStage& s) {
                          auto* d = dynamic_cast<TQxObjectDataSet*>(DataSetOf(s));
                          auto* keeper = d ? dynamic_cast<TAccountsKeeper*>(d->Owner()) : nullptr;
                          if (!keeper) return;
                          IPtr<TAccountRows> rows(new TAccountRows(keeper->Space.get()));
                          for (const String& id : Column0(keeper->H, u"SELECT ID FROM ACCOUNTS ORDER BY ID"))
                              rows->Rows.push_back(keeper->Space->GetBusinessMoniker(CAccount, id, false));
                          Moves(s, {[rows](TDataSet* d) {
                                        static_cast<TQxObjectDataSet*>(d)->FillFromCollectionMoniker(
                                            IPtr<IQxBusinessMonikerCollection>(rows.get()));
                                    },
                                    [](TDataSet* d) { d->First(); }, [](TDataSet* d) { d->Next(); }});
                      }});
}

void AddDataNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TQxPackageDataSet", u"", "a bare package dataset has no package until its owner hands it one, which the check does not make (the compact dataset, which owns its package, is staged with accounts)"},
        {u"TQxNotPositionedRowsObjectDataSet", u"", "its records are the rows of a header dataset's current object, which the check does not stage"},
        {u"TQxDataDataSet", u"OnCorrectField", "runs over the persistent fields a form file gives the dataset; default fields are made after it ran"},
        {u"TQxDataDataSet", u"OnGetFakeFields", "runs only for persistent fields named FAKE_..., which a form file declares"},
        {u"TQxDataDataSet", u"OnSetFakeFields", "runs only for persistent fields named FAKE_..., which a form file declares"},
        {u"TQxDataDataSet", u"OnSoftValidateAbort", "runs when the validation handler answers no, or the user refuses the question: the check's handler answers nothing and no one answers questions here"},
        {u"TDataSet", u"OnEditError", "an edit runs only the store's InternalEdit, which refuses nothing in the memory and business-object datasets"},
        {u"TDataSet", u"OnDeleteError", "the memory store deletes whatever record it stands on; a business object's refusal is an abort, not a database error"},
        {u"TQxDataDataSet", u"OnPostError", "a business object's refusal is told as an abort, which the error event does not hear"},
        {u"TRxMemoryData", u"OnGetFieldPrecision", "asked only by a multi-grid's numeric cell editor: the grids' steps drive it"},
        {u"TBlobField", u"OnValidate", "a blob is written through its stream, which the memory datasets end with a change, never a validation"},
    });
}

} // namespace freeing
