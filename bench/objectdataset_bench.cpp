// The compact (package) dataset over 100,000 packaged business objects against the memory dataset over the
// same rows: opening, sorting by one field and locating 1,000 IDs. The package holds each object as its ID
// and key values; only the records a view shows open a moniker and read an object.
#include <benchmark/benchmark.h>

#include "DatasetUnits.h"

#include <memory>

#include "../tests/business/HostObjects.h"
#include "datasets/RxMemDS.h"
#include "datasets/uPackageDataSet.h"
#include "business/uBusinessStructure.h"
#include "datasets/uDataset.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "runtime/iQRLGuids.h"
#include "platform/rtl/NumText.h"
#include "runtime/uQRLStringList.h"

namespace {

// Times opening, sorting and finding by ID on a compact dataset filled with ID and name pairs, and
// on a memory dataset with equal rows. The compact dataset asks an event for its object space; the
// space hands out monikers, and a moniker makes its row object when first asked for it. Row
// objects hold just their ID and compute the name from it, so they read no storage. Each benchmark
// calls Start before it builds a dataset.
void Start() { StartDatasetUnits(); }

constexpr Integer kRows = 100000;
constexpr Integer kLookups = 1000;
const TGUID CRow = QxGuid("{7E0B4C21-3A95-4D68-8F17-2C6A9D0E5B43}");

// IDs count from 1 and are padded with zeros to ten digits, so text order equals numeric order:
// row 0 is 0000000001 and row 96903 is 0000096904.
String IdOf(Integer i) { return Format(u"%.10d", {i + 1}); }
// Names repeat: 1000 different ones, each on 100 rows, so a sort by name meets many equal keys.
String NameOf(Integer i) { return u"Name" + IntToStr(static_cast<Integer>((Int64(i) * 7919) % 1000)); }

// A row object read from the bench's arrays: its fields are its ID and name.
class TRowObject : public StubBusinessObject, public StubBusinessData, public IQxBusinessKeys {
    QX_CLASS(TRowObject, StubBusinessObject)
    QX_INTERFACES(StubBusinessObject, IQxBusinessData, IQxBusinessKeys)
public:
    explicit TRowObject(const String& AOID) : OID(AOID) {}
    String OID;
    TQxBusinessObjectStates GetState() override { return 0; }
    String GetOID() override { return OID; }
    // The caller decides which parameters are present; each is filled by its name. For ID
    // 0000000003 the row number is 2, so NAME becomes Name838 and a parameter of another name gets
    // the ID.
    void GetFieldValues(TQxParameters* AParams, bool) override {
        // Undoes the shift by one in IdOf. An object without an ID, such as the space's dummy,
        // takes the values of row 0 instead of failing in StrToInt.
        const Integer i = OID.empty() ? 0 : StrToInt(OID) - 1;
        for (Integer k = 0; k < AParams->Count(); ++k)
            AParams->GetParam(k)->SetAsString(AParams->GetParam(k)->Name() == u"NAME" ? NameOf(i) : OID);
    }
    bool ExcludeDisabledFields(TQxParameters*, IPtr<IRc<TQxParameters>>&, bool, bool) override { return false; }
    IPtr<IQxFieldsStructure> GetFieldDescriptions(TStrings*, TQxFieldsSource) override {
        auto* s = QxNew<TQxNewStructure>();
        // The interface reference keeps the structure alive while its fields are registered
        // through def; the raw pointer s holds no reference of its own.
        IPtr<IQxStructure> keep = s->AsStructure();
        IPtr<IQxStructureDefinition> def = Supports<IQxStructureDefinition>(keep);
        Integer code = 0;
        // These names must agree with those in GetFields and with the NAME test in GetFieldValues,
        // since values are matched by name. CODE gets code 1 and NAME code 2.
        for (const char16_t* name : {u"CODE", u"NAME"}) {
            TQxBusinessFieldDescRecord d;
            d.Code = ++code;
            d.Name = name;
            d.DataType = dtString;
            d.Size = 20;
            def->RegisterField(&d);
        }
        return Supports<IQxFieldsStructure>(keep);
    }
    void GetFields(TStrings* ANames, TQxParameters* ARow) override {
        ARow->Clear();
        // A null ANames selects both fields; otherwise only the listed ones are added, still in
        // the order CODE, NAME.
        for (const char16_t* name : {u"CODE", u"NAME"})
            if (!ANames || ANames->IndexOf(name) >= 0) ARow->NewFromDataType(dtString, name);
    }
    IPtr<IQxKeysStructure> GetKeysStructure(TStrings*) override {
        auto* s = QxNew<TQxNewStructure>();
        IPtr<IQxStructure> keep = s->AsStructure();
        TQxBusinessKeyDescRecord k;
        // The key is called Name, as in the list TPackaged passes to SetKeyNames, while its
        // expression refers to the field NAME.
        k.fName = u"Name";
        k.fExpression = u"NAME";
        k.DataType = ktString;
        k.Flags = QxKeyFlag(kfDefault);
        Supports<IQxStructureDefinition>(keep)->RegisterKey(&k);
        return Supports<IQxKeysStructure>(keep);
    }
};

// Stands for one row by its ID and creates the object on demand. GetBinded and IsLoaded both tell
// whether the object is held now; after Unbind the next GetBusinessObject creates a new one.
class TRowMoniker : public TInterfacedObject, public IQxBusinessMoniker {
    QX_CLASS(TRowMoniker, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessMoniker)
public:
    explicit TRowMoniker(const String& AOID) : fOID(AOID) {}
    bool GetConnected() override { return true; }
    void ConnectToObjectSpace(const IPtr<IInterface>&) override {}
    bool GetBinded() override { return static_cast<bool>(fObject); }
    String GetOID() override { return fOID; }
    IPtr<IQxBusinessObject> GetBusinessObject() override {
        if (!fObject) fObject = IPtr<IQxBusinessObject>(new TRowObject(fOID));
        return fObject;
    }
    TGUID GetCLSID() override { return CRow; }
    bool GetIsNull() override { return false; }
    String GetDisplayName() override { return fOID; }
    TQxBusinessObjectStates GetState() override { return 0; }
    String GetName() override { return String(); }
    void SetName(const String&) override {}
    void Unbind() override { fObject = nullptr; }
    void Save() override {}
    IPtr<IEntityValues> GetEntityValues() override { return nullptr; }
    void SetEntityValues(const IPtr<IEntityValues>&) override {}
    bool IsLoaded() override { return static_cast<bool>(fObject); }

private:
    String fOID;
    IPtr<IQxBusinessObject> fObject;
};

// Serves each moniker request with a new moniker, so two requests for one ID do not share a row
// object. The dummy, by contrast, is made once and reused; it has an empty ID.
class TRowSpace : public StubObjectSpace {
    QX_CLASS(TRowSpace, StubObjectSpace)
public:
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override {
        if (!fDummy) fDummy = IPtr<IQxBusinessObject>(new TRowObject(String()));
        return fDummy;
    }
    IPtr<IQxBusinessObject> CreateObject(const String&) override { return IPtr<IQxBusinessObject>(new TRowObject(String())); }
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID&, const String& AOID, bool) override {
        return IPtr<IQxBusinessMoniker>(new TRowMoniker(AOID));
    }

private:
    IPtr<IQxBusinessObject> fDummy;
};

// Holds the space for as long as the events object lives, so each call of Get hands out the same
// space.
struct TSpaceEvents : TObject {
    IPtr<IQxObjectSpace> Space{new TRowSpace()};
    void Get(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
};

// A compact dataset over a package of kRows entries (ID and name), indexed by ID.
struct TPackaged {
    // Declared before DS so that it is destroyed after it: the dataset's event keeps a plain
    // pointer to this member.
    TSpaceEvents Events;
    TQxCompactDataSet DS;
    TPackaged() {
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TSpaceEvents::Get));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CRow));
        TQRLStringList keys;
        keys.Add(u"Name");
        DS.SetKeyNames(&keys);
        DS.AutoFill = true;
        TQxMonikerPackage* p = DS.Package();
        // The ID comes first, followed by the key values in the order of the key names set above.
        for (Integer i = 0; i < kRows; ++i) p->Add(std::vector<String>{IdOf(i), NameOf(i)}, 0);
        // Runs once after the last Add, when all entries are in place, so the indexes cover the
        // whole package.
        p->RebuildIndexes();
    }
};

std::unique_ptr<TRxMemoryData> NewMemory() {
    auto ds = std::make_unique<TRxMemoryData>();
    ds->FieldDefs()->Add(u"CODE", ftWideString, 20);
    ds->FieldDefs()->Add(u"NAME", ftWideString, 20);
    ds->Open();
    ds->DisableControls();
    for (Integer i = 0; i < kRows; ++i) ds->AppendRecord({IdOf(i), NameOf(i)});
    ds->EnableControls();
    return ds;
}

void BM_PackageOpen(benchmark::State& state) {
    Start();
    // The package is filled before the loop, so a pass times only opening, counting and closing.
    TPackaged p;
    for (auto _ : state) {
        p.DS.Open();
        benchmark::DoNotOptimize(p.DS.RecordCount());
        p.DS.Close();
    }
}
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMillisecond);

void BM_MemoryOpen(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        // Here a pass also creates, fills and frees all the rows, unlike the package side, where
        // the filling is not measured.
        auto ds = NewMemory();
        benchmark::DoNotOptimize(ds->RecordCount());
    }
}
BENCHMARK(BM_MemoryOpen)->Unit(benchmark::kMillisecond);

void BM_PackageSortByName(benchmark::State& state) {
    Start();
    TPackaged p;
    p.DS.Open();
    bool descending = false;
    for (auto _ : state) {
        p.DS.SortByField(u"NAME", descending ? dssDescending : dssAscending);
        descending = !descending;
    }
}
BENCHMARK(BM_PackageSortByName)->Unit(benchmark::kMillisecond);

void BM_MemorySortByName(benchmark::State& state) {
    Start();
    auto ds = NewMemory();
    bool descending = false;
    for (auto _ : state) {
        ds->SortOnFields(u"NAME", false, descending);
        descending = !descending;
    }
}
BENCHMARK(BM_MemorySortByName)->Unit(benchmark::kMillisecond);

void BM_PackageLocateID(benchmark::State& state) {
    Start();
    TPackaged p;
    p.DS.Open();
    for (auto _ : state) {
        Integer found = 0;
        // The row numbers run from 0 to 96903 in steps of 97, so each ID exists and found reaches
        // 1000. Formatting the ID is part of the measured time, as it is in the memory lookup.
        for (Integer k = 0; k < kLookups; ++k) found += p.DS.SeekID(IdOf((k * 97) % kRows)) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PackageLocateID)->Unit(benchmark::kMillisecond);

void BM_MemoryLocateID(benchmark::State& state) {
    Start();
    auto ds = NewMemory();
    for (auto _ : state) {
        Integer found = 0;
        for (Integer k = 0; k < kLookups; ++k) found += ds->Locate(u"CODE", Variant(IdOf((k * 97) % kRows)), 0) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
// Fixes the run at a single pass of 1000 lookups instead of letting the library choose the count.
BENCHMARK(BM_MemoryLocateID)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
