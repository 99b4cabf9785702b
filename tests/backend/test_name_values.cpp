// Macro replacement of names by values and the property wrappers.
#include <gtest/gtest.h>

#include <memory>

#include "backend/uNameValues.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/SizeConstraints.h"
#include "system/uInterfacedObjects.h"
#include "system/uRTTI.h"

namespace {

std::unique_ptr<TStringList> Lines(std::initializer_list<const char16_t*> lines) {
    auto l = std::make_unique<TStringList>();
    for (const char16_t* s : lines) l->Add(s);
    return l;
}

class TPropHolder : public TInterfacedObject {
    QX_CLASS(TPropHolder, TInterfacedObject)
    QX_PUBLISHED
public:
    bool Enabled = false;
    Integer Level = 0;
    String Caption;
    TObject* Target = nullptr;
};

const TPublishedInfo* TPropHolder::QxPublishedInfo() {
    return QxPublish<TPropHolder>([](TPublisher<TPropHolder>& p) {
        p.Property(u"Enabled", &TPropHolder::Enabled, &TPropHolder::Enabled);
        p.Property(u"Level", &TPropHolder::Level, &TPropHolder::Level);
        p.Property(u"Caption", &TPropHolder::Caption, &TPropHolder::Caption);
        p.Property(u"Target", &TPropHolder::Target, &TPropHolder::Target);
    });
}

TEST(NameValues, FormMinimumSizeByKind) {
    struct Case {
        Byte Kind;
        Integer MinWidth;
        Integer MinHeight;
    };
    for (const Case& c : {Case{0, 900, 550}, Case{1, 400, 300}, Case{2, 900, 550}, Case{3, 900, 550},
                          Case{4, 10, 20}, Case{7, 10, 20}, Case{255, 10, 20}}) {
        TSizeConstraints constraints;
        constraints.SetMinWidth(10);
        constraints.SetMinHeight(20);
        constraints.SetMaxWidth(300); // below the new minimum: still left alone
        constraints.SetMaxHeight(2000);
        SetFormMinSize(&constraints, c.Kind);
        EXPECT_EQ(constraints.MinWidth(), c.MinWidth) << int(c.Kind);
        EXPECT_EQ(constraints.MinHeight(), c.MinHeight) << int(c.Kind);
        EXPECT_EQ(constraints.MaxWidth(), 300);
        EXPECT_EQ(constraints.MaxHeight(), 2000);
    }
    SetFormMinSize(nullptr, 1); // nothing to set
}

} // namespace

TEST(NameValues, ReplacesNamesByValues) {
    struct Case {
        const char16_t* Text;
        std::initializer_list<const char16_t*> List;
        bool Upper;
        const char16_t* Expected;
    };
    const Case cases[] = {
        {u"select a{FieldNames} from T", {u"{FieldNames}=,A,B"}, false, u"select a,A,B from T"},
        // Other letter case still matches, anywhere in the text.
        {u"x {fieldnames} y{FIELDNAMES}", {u"{FieldNames}=,a"}, false, u"x ,a y,a"},
        // Only the values are upper-cased.
        {u"set {F} where z", {u"{F}=a=b"}, true, u"set A=B where z"},
        // The first line of a name gives its value.
        {u"{X}", {u"{X}=one", u"{X}=two"}, false, u"one"},
        {u"no macros", {u"{X}=1"}, false, u"no macros"},
        {u"{A}{B}", {}, false, u"{A}{B}"},
        // A line without a name replaces nothing.
        {u"a=b", {u"=zzz"}, false, u"a=b"},
    };
    for (const Case& c : cases) {
        auto l = Lines(c.List);
        EXPECT_EQ(ReplaceNamesByValues(c.Text, l.get(), c.Upper), c.Expected) << ToUtf8(String(c.Text));
    }
    EXPECT_EQ(ReplaceNamesByValues(u"{A}", nullptr, false), u"{A}");
}

TEST(NameValues, SubstitutedValuesAreNeverRescanned) {
    // A value holding its own name, two values holding each other's names, and a value that brings in a
    // later line's name: each ends after one pass and keeps the values as they are.
    auto own = Lines({u"{A}=x{A}y"});
    EXPECT_EQ(ReplaceNamesByValues(u"1{A}2{A}", own.get(), false), u"1x{A}y2x{A}y");
    auto mutual = Lines({u"{A}={B}", u"{B}={A}"});
    EXPECT_EQ(ReplaceNamesByValues(u"{A}|{B}", mutual.get(), false), u"{B}|{A}");
    auto later = Lines({u"{A}=<{B}>", u"{B}=b"});
    EXPECT_EQ(ReplaceNamesByValues(u"{A}", later.get(), false), u"<{B}>");
    // A value holding quotes and wildcards is pasted as it is: quoting is the caller's.
    auto quoted = Lines({u":P='%x''y%'"});
    EXPECT_EQ(ReplaceNamesByValues(u"a like :P", quoted.get(), false), u"a like '%x''y%'");
}

TEST(NameValues, ReplacesParameterNamesByValues) {
    TQxParameters params;
    params.NewFromDataType(dtString, u":Name")->SetAsString(u"k:Name");
    params.NewFromDataType(dtInteger, u":N")->SetAsInteger(42);
    EXPECT_EQ(ReplaceParamNamesByValues(u"where a=:name and b=:N", &params, true), u"where a=K:NAME and b=42");
    EXPECT_EQ(ReplaceParamNamesByValues(u"x", nullptr, false), u"x");
}

TEST(NameValues, PropertyWrappers) {
    TPropHolder o;
    TPropHolder other;
    EXPECT_TRUE(PropExists(&o, u"Caption"));
    EXPECT_FALSE(PropExists(&o, u"Missing"));
    PropSetOrd(&o, u"Level", 7);
    PropSetStr(&o, u"Caption", u"Účet");
    PropSetBoolean(&o, u"Enabled", true);
    PropSetObject(&o, u"Target", &other);
    EXPECT_EQ(PropGetOrd(&o, u"Level"), 7);
    EXPECT_EQ(PropGetStr(&o, u"Caption"), u"Účet");
    EXPECT_TRUE(o.Enabled);
    EXPECT_EQ(PropGetObject(&o, u"Target"), &other);
    // Missing properties read as empty and are not written.
    PropSetOrd(&o, u"Missing", 1);
    PropSetStr(&o, u"Missing", u"x");
    EXPECT_EQ(PropGetOrd(&o, u"Missing"), 0);
    EXPECT_EQ(PropGetStr(&o, u"Missing"), u"");
    EXPECT_EQ(PropGetObject(&o, u"Missing"), nullptr);
}
