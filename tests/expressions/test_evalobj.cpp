// The object, parameter and field-list evaluators over business objects, dataset rows, parameters and
// field lists with object links.
#include "expressions/EvalFixture.h"
#include "expressions/FieldObjects.h"

#include "controls/iDataSet.h"
#include "expressions/uEvalObj.h"
#include "persist/uParamsScalar.h"
#include "runtime/uClasses.h"

namespace {

// An object without any business interface. A path that leads through it ends in the typecast
// error instead of an unknown variable.
class TPlain : public TObject {
    QX_CLASS(TPlain, TObject)
};

// A business object with a title, a number and a protected field.
IPtr<IQxBusinessObject> NewObject(const String& ATitle, FieldsObject** AObject = nullptr) {
    // The returned interface pointer holds the object. What AObject receives is a plain pointer
    // for looking inside, valid only as long as that interface is kept.
    auto* o = new FieldsObject();
    // The title is captured by value because the function runs later, when a field is read, and
    // the argument may be gone by then.
    o->Fields.Add(u"Title", dtString, [ATitle](TQxParameter* p) { p->SetAsString(ATitle); });
    o->Fields.Add(u"N", dtInteger, [](TQxParameter* p) { p->SetAsInteger(100); });
    // Leaves the parameter as it is, without a value. The evaluators report such a field as
    // protected data.
    o->Fields.Add(u"Secret", dtString, [](TQxParameter*) {});
    if (AObject) *AObject = o;
    return IPtr<IQxBusinessObject>(static_cast<IQxBusinessObject*>(o));
}

// A dataset's current row as the evaluators read it.
class RowData : public TInterfacedObject, public IQxDataSetToEvaluator {
    QX_CLASS(RowData, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDataSetToEvaluator)
public:
    // The keys must be in upper case, since the lookup raises the asked name before searching. A
    // key in mixed case would never be found.
    std::map<String, TFieldToEvaluatorData> Fields;
    TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override {
        auto it = Fields.find(AnsiUpperCase(AFieldName));
        // A field that is not there is answered with default data and not with an exception; the
        // evaluator then treats the name as an unknown variable.
        return it == Fields.end() ? TFieldToEvaluatorData() : it->second;
    }
    String GetFieldDisplayText(const String& AFieldName) override { return GetFieldToEvaluatorData(AFieldName).DataString; }
};

// Gives each test an evaluator on the fixture's channel and a parameter N = 7. The business object
// made above has a field N = 100, so the number in a result shows where it came from.
class ObjectEvalTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        Obj.SetReportChannel(Channel);
        Params.reset(new TQxParameters());
        Params->NewFromDataType(dtInteger, u"N")->SetAsInteger(7);
    }
    // The bindings are set back to nil after each call.
    void ExpectUnbound() {
        // A binding that survived a call would let the next evaluation resolve names in an object
        // or list that may no longer exist.
        EXPECT_EQ(Obj.BusinessObject(), nullptr);
        EXPECT_EQ(Obj.DataSet(), nullptr);
        EXPECT_EQ(Obj.Variables(), nullptr);
    }
    TQxObjectEvaluator Obj;
    std::unique_ptr<TQxParameters> Params;
};

TEST_F(ObjectEvalTest, ParametersFirstThenTheObjectsFields) {
    IPtr<IQxBusinessObject> object = NewObject(u"Faktúra");
    String s, e;
    ASSERT_TRUE(Obj.TryEvalObjectAsString(object, Params.get(), u"N", s, e)) << Utf8(e);
    EXPECT_EQ(s, u"7"); // the parameter, not the field of the same name
    ExpectUnbound();
    EXPECT_EQ(Obj.EvalObjectAsString(object, u"N"), u"100");
    // The same field is named plainly and in brackets, in different case, and is found both times.
    EXPECT_EQ(Obj.EvalObjectAsString(object, Params.get(), u"Title + ' ' + [title]"), u"Faktúra Faktúra");
    const TQREvResult unknown = Obj.EvalObject(object, u"Nope");
    EXPECT_EQ(unknown.Kind, resError);
    EXPECT_EQ(unknown.strResult, u"Neznáma premenná: NOPE");
    // data protection: an error value, or raised where the caller asks for it
    EXPECT_EQ(Obj.EvalObject(object, u"Secret").strResult, u"Údaj je chránený");
    EXPECT_THROW(Obj.EvalObjectExcept(object, u"Secret"), EDataProtection);
    ExpectUnbound();
    // A condition reports the protected field in its result and does not raise it, so a caller can
    // tell the reasons for a failure apart by the type.
    const TQxEvalConditionResult c = Obj.EvalCondition(object, Params.get(), u"Secret = 'x'");
    EXPECT_EQ(c.ExceptionType, QxEvETDataProtection);
    ExpectUnbound();
    // The parameter wins in both notations: 7 * 2 + 7 = 21. The object's field would have given
    // 300.
    EXPECT_EQ(Obj.EvalDisplay(object, Params.get(), u"N * 2 + [N]", u"").Data, u"21");
    EXPECT_TRUE(Obj.EvalObjectAsBoolean(object, Params.get(), u"N < 10"));
    // The text 'x' cannot become an integer, so the default is returned.
    EXPECT_EQ(Obj.EvalObjectAsIntegerDef(object, u"'x'", -1), -1);
    EXPECT_DOUBLE_EQ(Obj.EvalAmount(object, Params.get(), u"N / 2").Data, 3.5);
    ExpectUnbound();
    // an integer parameter gives its 32-bit value, also when it holds a full 64-bit one (an object's handle)
    const struct {
        Int64 Stored;
        const char16_t* Expected;
    } integers[] = {{0x100000007LL, u"7"}, {-2, u"-2"}, {0x7FFFFFFFFFFFFFFELL, u"-2"}};
    for (const auto& c : integers) {
        static_cast<TQxIntegerParameter*>(Params->NewFromDataType(dtInteger, u"FULL"))->SetAsFullInt64(c.Stored);
        EXPECT_EQ(Obj.EvalObjectAsString(object, Params.get(), u"FULL"), c.Expected) << c.Stored;
        // Starts a new list for the next round, because the name FULL is added again each time. N
        // is gone after this as well.
        Params.reset(new TQxParameters());
    }
}

TEST_F(ObjectEvalTest, DottedPathsThroughParametersAndTheirObjects) {
    auto* com = new FieldsCOMObject();
    // Holds the object for the whole test. The parameters refer to it by a plain pointer, and one
    // of them only by a number.
    IPtr<IQxBusinessData> keep(static_cast<IQxBusinessData*>(com));
    com->Fields.Add(u"Name", dtString, [](TQxParameter* p) { p->SetAsString(u"Zelvor s.r.o."); });
    com->Fields.Add(u"Secret", dtString, [](TQxParameter*) {});
    TPlain plain;
    Params->NewFromDataType(dtObject, u"P")->SetAsObject(com);
    Params->NewFromDataType(dtObject, u"EMPTY");
    Params->NewFromDataType(dtObject, u"PLAIN")->SetAsObject(&plain);
    // The same path exists twice with different values, here as one dotted name with 2 and below
    // as member B of the list A with 1, so the result shows which is looked up first.
    Params->NewFromDataType(dtInteger, u"A.B")->SetAsInteger(2);
    // A list parameter is itself a parameter list, which is what allows members to be added to it.
    auto* a = static_cast<TQxParameters*>(Params->NewFromDataType(dtList, u"A"));
    a->NewFromDataType(dtInteger, u"B")->SetAsInteger(1);
    a->NewFromDataType(dtInteger, u"C")->SetAsInteger(3);
    auto* handle = static_cast<TQxIntegerParameter*>(Params->NewFromDataType(dtInteger, u"H"));
    // The full 64-bit setter is needed because a handle or an address may not fit in 32 bits.
    handle->SetAsFullInt64(com->QxHandle());
    auto* address = static_cast<TQxIntegerParameter*>(Params->NewFromDataType(dtInteger, u"ADDR"));
    address->SetAsFullInt64(static_cast<Int64>(reinterpret_cast<intptr_t>(com)));
    Params->NewFromDataType(dtInteger, u"SMALL")->SetAsInteger(5);

    struct Case {
        const char16_t* Expr;
        const char16_t* Result; // the text, or the error message
    };
    const Case cases[] = {
        {u"A.B", u"2"},                // the parameter of that whole name first
        {u"A.C", u"3"},                // then the member of the list
        {u"P.Name", u"Zelvor s.r.o."}, // then the field of the object a parameter holds
        {u"H.Name", u"Zelvor s.r.o."}, // an integer holding the object's handle
        {u"P.Nope", u"Neznáma premenná: P.NOPE"},
        {u"EMPTY.Name", u"Neznáma premenná: EMPTY.NAME"},
        {u"ADDR.Name", u"Neznáma premenná: ADDR.NAME"}, // an address is no handle
        {u"A.X", u"Neznáma premenná: A.X"},
        {u"Q.Name", u"Neznáma premenná: Q.NAME"},
        {u"PLAIN.Name", u"Invalid class typecast"},
        {u"P.Secret", u"Údaj je chránený"},
    };
    // No business object is bound here, so whatever resolves does so through the parameters alone.
    for (const Case& c : cases) {
        String s, e;
        const bool ok = Obj.TryEvalObjectAsString(nullptr, Params.get(), c.Expr, s, e);
        EXPECT_EQ(ok ? s : e, c.Result) << Utf8(c.Expr);
    }
    // Three paths reach an existing field: P.Name, H.Name and P.Secret. P.Nope finds no field and
    // creates no parameter.
    EXPECT_EQ(com->Fields.Created, 3); // each temporary field parameter is freed (the sanitizer sees leaks)
    String s, e;
    // An integer that was stored as an ordinary small number is not taken for a handle. This
    // failure arrives wrapped in the general evaluation message, with the expression in upper
    // case.
    EXPECT_FALSE(Obj.TryEvalObjectAsString(nullptr, Params.get(), u"SMALL.Name", s, e));
    EXPECT_EQ(e, u"Pri vyhodnocovaní výrazu došlo k chybe:\r\nTry evaluate object as integer on 64b. platform\r\n\r\n"
                 u"Výraz:\r\nSMALL.NAME");
    // Done while com and plain still exist: both are locals, whereas the parameters belong to the
    // fixture and would outlive them.
    Params.reset(); // the parameters never free the object they hold
}

TEST_F(ObjectEvalTest, DatasetRowsByFieldType) {
    // The plain pointer is for filling the row; the interface pointer on the next line keeps it
    // alive.
    auto* row = new RowData();
    IPtr<IQxDataSetToEvaluator> dataSet(row);
    // Sets all the value members at once. The evaluator picks one by the type, so each row below
    // gives a meaningful value only where its type needs it.
    auto field = [](TFieldType t, Int64 i, double d, const String& s, bool b) {
        TFieldToEvaluatorData f;
        f.DataType = t;
        f.DataInt = i;
        f.DataDouble = d;
        f.DataString = s;
        f.DataBoolean = b;
        return f;
    };
    row->Fields[u"NAME"] = field(ftWideString, 0, 0, u"Ján", false);
    row->Fields[u"QTY"] = field(ftInteger, 12, 0, u"", false);
    row->Fields[u"PAID"] = field(ftBoolean, 0, 0, u"", true);
    row->Fields[u"PRICE"] = field(ftCurrency, 0, 2.5, u"", false);
    // Holds both forms of the date, the day number and the display text, so the two kinds of
    // evaluation below can be told apart.
    row->Fields[u"DUE"] = field(ftDate, 0, 45356, u"05.03.2024", false);
    row->Fields[u"BIG"] = field(ftLargeint, 5, 0, u"", false);
    row->Fields[u"NOTE"] = field(ftWideMemo, 0, 0, u"poznámka", false);
    row->Fields[u"CODE"] = field(ftFixedChar, 0, 0, u"AB", false);
    struct Case {
        const char16_t* Expr;
        const char16_t* Display;
    };
    // Qty * Price is 12 * 2.5 = 30, shown without decimals. A date read in the ordinary way is its
    // day number. Types that the evaluator does not handle give an error naming the data type,
    // even though the row holds a value.
    const Case cases[] = {
        {u"Name", u"Ján"},
        {u"Qty * Price", u"30"},
        {u"Paid", u"Áno"},
        {u"Due", u"45356"},
        {u"Big", u"Neznámy dátový typ: dtInt64"},
        {u"Note", u"Neznámy dátový typ: dtMemo"}, // the type the datasets give such a field
        {u"Code", u"Neznámy dátový typ: dtUnknown"},
        {u"Missing", u"Neznáma premenná: MISSING"},
    };
    for (const Case& c : cases) {
        const TQxEvalDisplayResult r = Obj.EvalDisplay(dataSet, Params.get(), c.Expr, u"");
        EXPECT_EQ(r.IsError() ? r.ExceptionError : r.Data, c.Display) << Utf8(c.Expr);
    }
    // With this option the same field gives the display text. The option applies to one call only,
    // and the next line checks that it was switched back.
    EXPECT_EQ(Obj.EvalDisplayWithDateTimeOption(dataSet, Params.get(), u"Due", u"").Data, u"05.03.2024");
    EXPECT_FALSE(Obj.DateAsString());
    // A field and a parameter meet in one expression: 12 > 7.
    EXPECT_TRUE(Obj.EvalCondition(dataSet, Params.get(), u"Qty > N").Data);
    ExpectUnbound();
}

TEST_F(ObjectEvalTest, AssignCopiesTheBindings) {
    // The copy takes over the channel. No variables were bound in the source, so there are none in
    // the copy.
    TQxObjectEvaluator copy;
    copy.Assign(Obj);
    EXPECT_EQ(copy.ReportChannel(), Channel);
    EXPECT_EQ(copy.Variables(), nullptr);
}

// ---- Field lists ------------------------------------------------------------------------------------------

constexpr TGUID CLSID_Partner = QxGuid("{5B0C2C66-2E0F-4C1B-9F64-0A9E7D6B1C01}");
// The tests rely only on the two identifiers being different.
constexpr TGUID CLSID_Item = QxGuid("{5B0C2C66-2E0F-4C1B-9F64-0A9E7D6B1C02}");

// Creates an object for each request and keeps count, so a test can see whether the evaluator
// reused its object or asked for another. The name an object gives is built from its class and its
// current identifier.
class LinkSpace : public StubObjectSpace {
    QX_CLASS(LinkSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
    IPtr<IQxBusinessObject> CreateObject(const TGUID& AClass) override {
        ++Creates;
        auto* o = new FieldsObject();
        // The identifier is read when the field is read, not when the object is created, so the
        // same object answers "Partner P1" and, after another load, "Partner P2". A plain pointer
        // is enough because the function lives inside the object it points to; a counted reference
        // would keep the object alive for good.
        o->Fields.Add(u"Name", dtString, [o, AClass](TQxParameter* p) {
            p->SetAsString((AClass == CLSID_Partner ? u"Partner " : u"Item ") + o->OID);
        });
        o->Fields.Add(u"Secret", dtString, [](TQxParameter*) {});
        // Plain pointers in order of creation. They keep nothing alive and may be used only while
        // the evaluator's cache still holds the objects.
        Made.push_back(o);
        return IPtr<IQxBusinessObject>(static_cast<IQxBusinessObject*>(o));
    }
    int Creates = 0;
    std::vector<FieldsObject*> Made;
};

// Prepares a list with two object links and two plain values, and an evaluator whose channel leads
// to the counting object space. The links store identifiers as text; the objects are loaded only
// when a path asks for a field.
class FieldListTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        Links = new LinkSpace();
        // Keeps the space alive for the test, while Links is the plain pointer used to read the
        // counters.
        LinkSpaceRef = IPtr<IQxObjectSpace>(static_cast<IQxObjectSpace*>(Links));
        // The evaluator knows the space only through the name of this channel.
        LinkChannel = AppContextGet<IQxReportChannels>(GetTopAppContext())->CreateChannel(LinkSpaceRef);
        Fields.SetReportChannel(LinkChannel);
        List.AddObjectLink(u"PARTNER", u"Odberateľ", CLSID_Partner)->SetAsString(u"P1");
        List.AddObjectLink(u"ITEM", u"Položka", CLSID_Item)->SetAsString(u"I1");
        List.Add(u"QTY", u"Množstvo", dtInteger)->SetAsInteger(3);
        List.Add(u"Unit Price", u"Cena", dtFloat)->SetAsFloat(2.5);
    }
    void TearDown() override {
        // Lets go of the cached objects before the base fixture is taken down.
        Fields.Objects()->Clear();
        EvalTest::TearDown();
    }
    LinkSpace* Links = nullptr;
    IPtr<IQxObjectSpace> LinkSpaceRef;
    String LinkChannel;
    TQxFieldList List;
    TQxFieldListEvaluator Fields;
};

TEST_F(FieldListTest, ListsAreSortedAndRefuseANameTwice) {
    // The names were added as PARTNER, ITEM, QTY, Unit Price and come back as ITEM, PARTNER, QTY,
    // Unit Price at 0 to 3.
    EXPECT_EQ(List.Count(), 4);
    EXPECT_EQ(List.GetItems(0)->Name(), u"ITEM");
    EXPECT_EQ(List.GetItems(2)->Name(), u"QTY");
    EXPECT_EQ(List.IndexOfName(u"QTY"), 2);
    EXPECT_EQ(List.IndexOfName(u"unit price"), 3); // names without regard to case
    EXPECT_EQ(List.IndexOfName(u"NONE"), -1);
    EXPECT_TRUE(List.GetItems(1)->ObjectLink());
    // A link has the data type of its identifier, a text; the class it leads to is kept beside it.
    EXPECT_EQ(List.GetItems(1)->DataType(), dtString);
    EXPECT_EQ(List.GetItems(1)->ClassID(), CLSID_Partner);
    EXPECT_EQ(List.GetItems(1)->Description(), u"Odberateľ");
    // A second name is refused in the same and in different case, and the unchanged count shows
    // that a refused item leaves nothing behind.
    EXPECT_ANY_THROW(List.Add(u"QTY", u"again", dtString));
    EXPECT_ANY_THROW(List.Add(u"qty", u"again", dtString));
    EXPECT_EQ(List.Count(), 4);

    TQxFieldList copy;
    // An item of its own, which has to be gone after Assign: the content is replaced, not added
    // to.
    copy.Add(u"OLD", u"", dtString);
    copy.Assign(&List);
    // Stops here on a wrong count, as the loop below indexes all four items.
    ASSERT_EQ(copy.Count(), 4);
    for (Integer i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.GetItems(i)->Name(), List.GetItems(i)->Name());
        EXPECT_EQ(copy.GetItems(i)->Value()->AsString(), List.GetItems(i)->Value()->AsString());
        EXPECT_EQ(copy.GetItems(i)->ClassID(), List.GetItems(i)->ClassID());
        // Equal content in separate value objects, so a change in one list does not reach the
        // other.
        EXPECT_NE(copy.GetItems(i)->Value(), List.GetItems(i)->Value());
    }
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(FieldListTest, LinksLoadTheirObjectsFromOneCachedObjectPerClass) {
    // Partner is met first in the expression, which makes it Made[0] in the checks that follow.
    EXPECT_EQ(Fields.EvalFieldsAsString(&List, u"Partner.Name + ', ' + Item.Name + ' x' + Qty"),
              u"Partner P1, Item I1 x3");
    EXPECT_EQ(Links->Creates, 2); // one object per class
    EXPECT_EQ(Fields.Variables(), nullptr);
    // without load caching every access loads
    const int before = Links->Made[0]->Loads;
    Fields.EvalFields(&List, u"Partner.Name");
    Fields.EvalFields(&List, u"Partner.Name");
    EXPECT_EQ(Links->Made[0]->Loads, before + 2);
    // with it, only a changed identifier loads
    Fields.SetLoadCaching(true);
    // The object already holds P1 from the evaluations above, so the two that follow need no load
    // at all.
    const int cached = Links->Made[0]->Loads;
    Fields.EvalFields(&List, u"Partner.Name");
    Fields.EvalFields(&List, u"Partner.Name");
    EXPECT_EQ(Links->Made[0]->Loads, cached);
    // The new identifier costs one load at the next access. The evaluation after it finds P2 in
    // place, so the total grows by exactly 1.
    List.GetItems(List.IndexOfName(u"PARTNER"))->Value()->SetAsString(u"P2");
    EXPECT_EQ(Fields.EvalFieldsAsString(&List, u"Partner.Name"), u"Partner P2");
    Fields.EvalFields(&List, u"Partner.Name");
    EXPECT_EQ(Links->Made[0]->Loads, cached + 1);
    EXPECT_EQ(Links->Creates, 2);

    struct Case {
        const char16_t* Expr;
        const char16_t* Result;
    };
    // An unknown link, an unknown field and an empty field name end in the same message, which
    // repeats the whole path.
    const Case cases[] = {
        {u"Partner.", u"Neznáma premenná: PARTNER."},
        {u"Partner.Nope", u"Neznáma premenná: PARTNER.NOPE"},
        {u"Nobody.Name", u"Neznáma premenná: NOBODY.NAME"},
        {u"Partner.Secret", u"Údaj je chránený"},
        {u"Qty * 2", u"6"},
        {u"[Unit Price] * Qty", u"Neznáma premenná: UnitPrice"}, // the blank goes in brackets too
    };
    for (const Case& c : cases) {
        String s, e;
        const bool ok = Fields.TryEvalFieldsAsString(&List, c.Expr, s, e);
        EXPECT_EQ(ok ? s : e, c.Result) << Utf8(c.Expr);
    }
    EXPECT_THROW(Fields.EvalFieldsExcept(&List, u"Partner.Secret"), EDataProtection);
    EXPECT_TRUE(Fields.EvalCondition(&List, u"Qty = 3").Data);
    // no list bound: nothing resolves
    EXPECT_EQ(Fields.Eval(u"Qty").strResult, u"Neznáma premenná: QTY");
}

TEST_F(FieldListTest, TheCallersListIsNeverFreed) {
    // the evaluator owns a list of its own
    auto* owned = new TQxFieldList();
    // Qty is 9 here and 3 in the caller's list, so each result tells which list was used.
    owned->Add(u"QTY", u"", dtInteger)->SetAsInteger(9);
    Fields.SetVariables(owned);
    // From here on the evaluator frees this list, and the test must not.
    Fields.SetOwnsVariables(true);
    // The second round would fail if the first had lost or freed either list. The default variant
    // in the loop adds a call whose conversion fails, after which the owned list must be back in
    // place as well.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Fields.EvalFieldsAsInteger(&List, u"Qty"), 3);
        EXPECT_EQ(Fields.EvalFieldsAsIntegerDef(&List, u"'x'", -1), -1);
    }
    // the caller's list is whole (a freed one would be a use after free) and the owned one is kept
    EXPECT_EQ(List.Count(), 4);
    EXPECT_EQ(Fields.Variables(), owned);
    EXPECT_EQ(Fields.EvalAsInteger(u"Qty"), 9);
    // a list that is not owned is used only until the next per-call operation
    TQxFieldListEvaluator other;
    // Contrast to the evaluator above: here the bound list is not owned, and after the call
    // nothing is bound any more.
    other.SetReportChannel(LinkChannel);
    other.SetVariables(&List);
    EXPECT_EQ(other.EvalFieldsAsString(&List, u"Qty"), u"3");
    EXPECT_EQ(other.Variables(), nullptr);
}

TEST_F(FieldListTest, AssignCopiesAnOwnedListAndSharesAnotherOne) {
    auto* owned = new TQxFieldList();
    owned->Assign(&List);
    Fields.SetVariables(owned);
    Fields.SetOwnsVariables(true);
    Fields.SetLoadCaching(true);
    (void)Fields.EvalAsString(u"Partner.Name"); // fills the cache
    TQxFieldListEvaluator copy;
    // Ownership decides how the list is taken over. An owned list is duplicated, because two
    // evaluators freeing the same one would free it twice; the cache entries are taken over as
    // well.
    copy.Assign(Fields);
    EXPECT_TRUE(copy.OwnsVariables());
    EXPECT_TRUE(copy.LoadCaching());
    ASSERT_NE(copy.Variables(), nullptr);
    EXPECT_NE(copy.Variables(), owned);
    EXPECT_EQ(copy.Variables()->Count(), 4);
    EXPECT_EQ(copy.Objects()->GetCount(), 1);
    // P1 is answered from the cached object, without the object space creating another one.
    EXPECT_EQ(copy.EvalAsString(u"Partner.Name"), u"Partner P1");
    EXPECT_EQ(Links->Creates, 1); // the cached object is shared
    // a second Assign meets the same class in its cache: the duplicate is refused
    EXPECT_ANY_THROW(copy.Assign(Fields));

    TQxFieldListEvaluator shared;
    shared.SetVariables(&List);
    TQxFieldListEvaluator sharedCopy;
    sharedCopy.Assign(shared);
    EXPECT_FALSE(sharedCopy.OwnsVariables());
    // The very same list, not a copy: it belongs to the test and has to outlive both evaluators.
    EXPECT_EQ(sharedCopy.Variables(), &List);
    // TearDown clears only the cache of the fixture's own evaluator, so this one is emptied here.
    copy.Objects()->Clear();
}

TEST_F(FieldListTest, AChannelWithoutObjectSpaceIsAnAssertion) {
    // Walks through the three states of a channel: a name that no channel has, a channel created
    // without a space, and one with a space. After each failure the evaluator can be given another
    // channel and used further.
    TQxFieldListEvaluator ev;
    ev.SetReportChannel(u"NOCHANNEL");
    EXPECT_THROW(ev.GetObjectSpace(), EAssertionFailed);
    ev.SetReportChannel(AppContextGet<IQxReportChannels>(GetTopAppContext())->CreateChannel(nullptr));
    EXPECT_THROW(ev.GetObjectSpace(), EAssertionFailed);
    ev.SetReportChannel(LinkChannel);
    EXPECT_EQ(ev.GetObjectSpace(), LinkSpaceRef);
}

} // namespace
