// The platform's lists that free their objects, given themselves or a list that holds them.
#include <gtest/gtest.h>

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
