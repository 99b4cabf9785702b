// The platform's lists that free their objects, given themselves or a list that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "HoldingCases.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/StringList.h"

// named: the test files are compiled together
namespace platform_holding {

using namespace holding;

std::string StringsText(const TObject* AList) {
    const auto* l = static_cast<const TStringList*>(AList);
    std::string out;
    for (Integer i = 0; i < l->Count(); ++i) out += ToUtf8(l->Strings(i)) + (l->Objects(i) ? "*;" : ";");
    return out;
}

std::string ObjectsText(const TObject* AList) {
    const auto* l = static_cast<const TObjectList<TObject>*>(AList);
    std::string out;
    for (TObject* o : *l) out += o ? "*;" : "-;";
    return out;
}

const TKind kStrings = {"TStringList(true)",
                        [] {
                            auto* l = new TStringList(true);
                            l->AddObject(u"a", new TObject);
                            return static_cast<TObject*>(l);
                        },
                        [](TObject* o, TObject* c) { static_cast<TStringList*>(o)->AddObject(u"held", c); },
                        StringsText};

const TKind kObjects = {"TObjectList(true)",
                        [] {
                            auto* l = new TObjectList<TObject>(true);
                            l->Add(new TObject);
                            return static_cast<TObject*>(l);
                        },
                        [](TObject* o, TObject* c) { static_cast<TObjectList<TObject>*>(o)->Add(c); }, ObjectsText};

// Given with the container in a range, it stays out too: the list never frees it.
TObject& Plain() {
    static TObject plain;
    return plain;
}

TStringList* S(TObject* AObject) { return static_cast<TStringList*>(AObject); }
TObjectList<TObject>* L(TObject* AObject) { return static_cast<TObjectList<TObject>*>(AObject); }

template <class F> std::function<TAnswer(TObject*, TObject*)> Taking(F ACall) {
    return [ACall](TObject* AInto, TObject* AGiven) {
        ACall(AInto, AGiven);
        return aTaken;
    };
}

// Copies of another string list's lines with their objects: only a string list is given.
template <class F> std::function<TAnswer(TObject*, TObject*)> Copying(F ACall) {
    return [ACall](TObject* AInto, TObject* AGiven) {
        auto* from = dynamic_cast<TStringList*>(AGiven);
        if (!from) return aSkipped;
        ACall(S(AInto), from);
        return aTaken;
    };
}

TEST(HoldingItselfTest, AnOwningListRefusesItselfAndWhatHoldsIt) {
    const auto stringsError = Is<EStringListError>;
    const auto listError = Is<EListError>;
    const TMember members[] = {
        {&kStrings, "AddObject", Taking([](TObject* l, TObject* g) { S(l)->AddObject(u"x", g); }), stringsError},
        {&kStrings, "InsertObject", Taking([](TObject* l, TObject* g) { S(l)->InsertObject(0, u"x", g); }),
         stringsError},
        {&kStrings, "PutObject", Taking([](TObject* l, TObject* g) { S(l)->SetObjects(0, g); }), stringsError},
        {&kStrings, "Assign", Copying([](TStringList* l, TStringList* g) { l->Assign(g); }), stringsError, false},
        {&kStrings, "AddStrings", Copying([](TStringList* l, TStringList* g) { l->AddStrings(*g); }), stringsError,
         false},
        {&kObjects, "Add", Taking([](TObject* l, TObject* g) { L(l)->Add(g); }), listError},
        {&kObjects, "Insert", Taking([](TObject* l, TObject* g) { L(l)->Insert(0, g); }), listError},
        {&kObjects, "AddRange", Taking([](TObject* l, TObject* g) { L(l)->AddRange({&Plain(), g}); }), listError},
        {&kObjects, "InsertRange",
         Taking([](TObject* l, TObject* g) { L(l)->InsertRange(0, std::vector<TObject*>{g}); }), listError},
        {&kObjects, "SetItems", Taking([](TObject* l, TObject* g) { L(l)->SetItems(0, g); }), listError},
    };
    for (const TMember& m : members) Check(m, {&kStrings, &kObjects});
}

TEST(HoldingItselfTest, AListThatFreesNothingTakesItselfAsBefore) {
    TStringList strings;
    strings.AddObject(u"self", &strings);
    EXPECT_EQ(strings.Objects(0), &strings);
    TObjectList<TObject> objects(false);
    objects.Add(&objects);
    EXPECT_EQ(objects.Items(0), &objects);
}

} // namespace platform_holding

namespace platform_holding {

// Its own objects once more, or starting to own while it holds itself or what holds it: each object would be
// freed twice. Lines alone are copied as before.
TEST(HoldingItselfTest, AListRefusesToOwnItsObjectsTwice) {
    struct TCase {
        const char* Name;
        std::function<TObject*()> Make;
        std::function<void(TObject*)> Call;
        bool Refused;
        std::function<void(TObject*)> Free = nullptr; // when deleting it is not enough
    };
    const auto ownsItself = [](bool AOwns) {
        return [AOwns] {
            auto* l = new TStringList(AOwns);
            l->AddObject(u"self", AOwns ? new TObject : l);
            return static_cast<TObject*>(l);
        };
    };
    const TCase cases[] = {
        {"TStringList(true).AddStrings(itself)", ownsItself(true), [](TObject* l) { S(l)->AddStrings(*S(l)); },
         true},
        {"TStringList(true) of lines only .AddStrings(itself)",
         [] {
             auto* l = new TStringList(true);
             l->Add(u"a");
             return static_cast<TObject*>(l);
         },
         [](TObject* l) { S(l)->AddStrings(*S(l)); }, false},
        {"TStringList(false) holding itself .SetOwnsObjects(true)", ownsItself(false),
         [](TObject* l) { S(l)->SetOwnsObjects(true); }, true},
        {"TStringList(false) holding a list that holds it .SetOwnsObjects(true)",
         [] {
             auto* l = new TStringList(false);
             auto* o = new TObjectList<TObject>(true);
             o->Add(l);
             l->AddObject(u"owner", o);
             return static_cast<TObject*>(l);
         },
         [](TObject* l) { S(l)->SetOwnsObjects(true); }, true, [](TObject* l) { delete S(l)->Objects(0); }},
        {"TObjectList(true).AddRange(itself)", [] { return kObjects.Make(); }, [](TObject* l) { L(l)->AddRange(*L(l)); },
         true},
        {"TObjectList(true).InsertRange(0, itself)", [] { return kObjects.Make(); },
         [](TObject* l) { L(l)->InsertRange(0, static_cast<const TEnumerable<TObject*>&>(*L(l))); }, true},
        {"TObjectList(false) holding itself .SetOwnsObjects(true)",
         [] {
             auto* l = new TObjectList<TObject>(false);
             l->Add(l);
             return static_cast<TObject*>(l);
         },
         [](TObject* l) { L(l)->SetOwnsObjects(true); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TObject* l = c.Make();
        auto* strings = dynamic_cast<TStringList*>(l);
        const std::string before = strings ? StringsText(l) : ObjectsText(l);
        const bool ownedBefore = strings ? strings->OwnsObjects() : L(l)->OwnsObjects();
        int changes = 0;
        struct TCount {
            int* N;
            void Changed(TObject*) { ++*N; }
        } count{&changes};
        if (strings) strings->OnChange = TNotifyEvent(&count, &TCount::Changed);
        bool refused = false;
        try {
            c.Call(l);
        } catch (const EListError&) {
            refused = true;
        } catch (const EStringListError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.Refused);
        if (!refused) {
            EXPECT_EQ(StringsText(l), "a;a;");
            delete l;
            continue;
        }
        EXPECT_EQ(strings ? StringsText(l) : ObjectsText(l), before);
        EXPECT_EQ(strings ? strings->OwnsObjects() : L(l)->OwnsObjects(), ownedBefore);
        EXPECT_EQ(changes, 0);
        if (c.Free) {
            c.Free(l);
            continue;
        }
        if (strings && !strings->OwnsObjects()) strings->Clear(); // it held itself: freed once, below
        if (!strings && !L(l)->OwnsObjects()) L(l)->Clear();
        delete l;
    }
}

// One container of many containers given to another: the walk grows with their number, not its square.
TEST(HoldingItselfTest, AHolderOfManyHoldersIsWalkedInLinearTime) {
    // the time to take a holder of N holders, the best of three; growth is compared, not seconds, so that a slow
    // or busy machine does not decide
    auto seconds = [](int AHolders) {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            auto* wide = new TObjectList<TObject>(true);
            for (int i = 0; i < AHolders; ++i) wide->Add(new TObjectList<TObject>(true));
            TStringList top(true);
            const auto start = std::chrono::steady_clock::now();
            top.AddObject(u"wide", wide);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double small = seconds(5000), large = seconds(20000);
    // four times the holders: about four times the time; walked with a list of the seen ones it was sixteen
    EXPECT_LT(large, 8 * small + 0.005) << small << " s for 5,000, " << large << " s for 20,000";
}

} // namespace platform_holding

namespace platform_holding {

// The list's OnChanging handler puts the list into the object being stored: the list refuses it, or the two
// would free each other.
TEST(HoldingItselfTest, AnOwningListRefusesWhatItsChangingHandlerMadeHoldIt) {
    struct THandler {
        TStringList* List;
        TStringList* Given;
        void Changing(TObject*) {
            if (Given->Count() == 0) Given->AddObject(u"list", List);
        }
    };
    const struct {
        const char* Name;
        std::function<void(TStringList*, TStringList*)> Call;
    } cases[] = {
        {"AddObject", [](TStringList* l, TStringList* g) { l->AddObject(u"x", g); }},
        {"InsertObject", [](TStringList* l, TStringList* g) { l->InsertObject(0, u"x", g); }},
        {"PutObject", [](TStringList* l, TStringList* g) { l->SetObjects(0, g); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* list = new TStringList(true);
        list->Add(u"a");
        auto* given = new TStringList(true);
        THandler handler{list, given};
        list->OnChanging = TNotifyEvent(&handler, &THandler::Changing);
        EXPECT_THROW(c.Call(list, given), EStringListError);
        list->OnChanging = nullptr;
        EXPECT_EQ(StringsText(list), "a;");
        delete given; // frees the list
    }
}

} // namespace platform_holding
