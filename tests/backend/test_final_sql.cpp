// The final SQL of a condition: "##CASE" constructs, values put in as literals of their type, wild
// characters, full text, upper-casing and date ranges; the results run on SQLite with user values that
// hold quotes, macro names, construct markers and wild characters.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HostTestSupport.h"
#include "backend/iDBTypes.h"
#include "backend/uFinalSQL.h"
#include "backend/uFullTextCondition.h"
#include "frame/iSimpleIOC.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "system/uError.h"

using namespace backend_test;

namespace {

// A condition link of the tests: values and switches set by hand.
class TLink : public TInterfacedObject, public IQxConditionLink {
    QX_CLASS(TLink, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxConditionLink)
public:
    TQxParameters* GetValuesParams() override { return &Values; }
    TQxDynamicConditionDataType GetDataType() override { return DataType; }
    Integer GetSpecialSubtype() override { return Subtype; }
    TQxParameters* GetValueBag() override { return &Bag; }
    bool GetConvertWildChars() override { return Wild; }
    bool SupportFulltext() override { return FullText; }
    Char GetFulltextEscapeChar() override { return Escape; }
    Char GetFulltextPhraseChar() override { return Phrase; }
    bool GetDoUpper() override { return DoUpper; }
    TQxDynSQLConditionKind GetUsedKind() override { return Kind; }
    TDateTime GetDateToValueHighIncreased() override { return HighIncreased; }
    bool IsNeedNationalConstPrefix() override { return National; }

    TLink& Str(const String& AName, const String& AValue) {
        Values.GetOrCreateParam(dtString, AName)->SetAsString(AValue);
        return *this;
    }

    TQxParameters Values;
    TQxParameters Bag;
    TQxDynamicConditionDataType DataType = ctString;
    Integer Subtype = 0;
    bool Wild = false;
    bool FullText = false;
    Char Escape = 0;
    Char Phrase = 0;
    bool DoUpper = false;
    TQxDynSQLConditionKind Kind = ckSingle;
    TDateTime HighIncreased = 0;
    bool National = false;
};

class FinalSql : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitializeuFullTextCondition();
        InitializeuFinalSQL();
    }
    static void TearDownTestSuite() {
        FinalizeuFinalSQL();
        FinalizeuFullTextCondition();
    }
    void SetUp() override { Link = IPtr<TLink>(new TLink); }
    void TearDown() override { SetCurrentDBPlatformForTests(dbpFirebird); }

    // Through the registered service, as a condition link obtains it.
    String Final(const String& AFragment, bool AIgnoreCase = false) {
        auto f = IOCNew<IQxFinalSQL>(*FinalSQLIOC(), u"FinalSQL");
        f->SetConditionLink(Link);
        String r = AFragment;
        f->ProcessValues(r, AIgnoreCase);
        return r;
    }
    static String Expand(const String& AText, TQxParameters* AValues, bool AUpper = false) {
        auto f = IOCNew<IQxFinalSQL>(*FinalSQLIOC(), u"FinalSQL");
        return f->ExpandCaseOrMacro(AText, AValues, AUpper);
    }

    // A table of people on SQLite; the condition is the WHERE of a select of their names.
    struct People {
        Host H;
        People() {
            H.Exec(u"CREATE TABLE P (NAME TEXT, CITY TEXT, QTY INTEGER, BORN TEXT)");
            const struct {
                const char16_t *Name, *City;
                int Qty;
                const char16_t* Born;
            } rows[] = {{u"O'Neil", u"Brno", 5, u"2020-01-31"},
                        {u"Novák", u"Praha", 10, u"2020-02-01 12:00:00"},
                        {u"50% off", u"Brno", 7, u"2020-02-02"},
                        {u"{:VALUE}", u"Košice", 1, u"2019-12-31"},
                        {u"##CASE", u"Žilina", 2, u"2021-01-01"},
                        {u"x_y", u"Praha", 3, u"2020-03-01"}};
            for (const auto& r : rows) {
                TQxInputRowBuffer p;
                p.NewStrData(u"N", r.Name);
                p.NewStrData(u"C", r.City);
                p.NewIntData(u"Q", r.Qty);
                p.NewStrData(u"B", r.Born);
                H.Exec(u"INSERT INTO P VALUES (:N, :C, :Q, :B)", &p);
            }
        }
        std::vector<String> Names(const String& AWhere) {
            return Column0(H, u"SELECT NAME FROM P WHERE " + AWhere + u" ORDER BY QTY");
        }
    };

    IPtr<TLink> Link;
};

TEST_F(FinalSql, CaseConstructsOfTheExamples) {
    TQxParameters values;
    values.NewFromDataType(dtString, u"{:X}")->SetAsString(u"2");
    EXPECT_EQ(Expand(u"S ##CASE {:X} ##1#A=1 ##2#A=2 ##ELSE#_A=0 ##END# T", &values), u"S A=2 T");
    values.GetParam(0)->SetAsString(u"9");
    EXPECT_EQ(Expand(u"S ##CASE {:X} ##1#A=1 ##2#A=2 ##ELSE#_A=0 ##END# T", &values), u"S A=0 T");
    values.GetParam(0)->SetAsString(u"1;2");
    EXPECT_EQ(Expand(u"S ##CASEOR {:X} ##1#A=1##2#A=2##END# T", &values), u"S  ( A=1 OR A=2) T");
    values.GetParam(0)->SetAsString(u"1");
    EXPECT_EQ(Expand(u"WHERE ##CASE {:X} ##1#A=1 ##END#", &values), u"WHERE A=1 ");

    TQxParameters none;
    EXPECT_EQ(Expand(u"S ##CASE {:X} ##1#A=1 ##ELSE#_A=0 ##END# T", &none), u"S A=0 T");
    EXPECT_EQ(Expand(u"S ##CASE {:X} ##1#A=1 ##END# T", &none), u"S T");
    EXPECT_EQ(Expand(u"no construct # here", &none), u"no construct # here");
    EXPECT_EQ(Expand(u"\n", &none), u"");
    EXPECT_EQ(Expand(u"\n", nullptr), u"\n");
    EXPECT_EQ(Expand(u"S ##CASE {:X} ##1#A=1 ##END# T", nullptr), u"S ##CASE {:X} ##1#A=1 ##END# T");
}

TEST_F(FinalSql, CaseConstructsEdgeCases) {
    TQxParameters values;
    values.NewFromDataType(dtString, u" {:x} ")->SetAsString(u"a");
    values.NewFromDataType(dtString, u"{:Y}")->SetAsString(u"2");
    values.NewFromDataType(dtString, u"{:L}")->SetAsString(u";1;;3;");
    struct TCase {
        String In, Out;
        bool Upper = false;
    };
    const std::vector<TCase> cases = {
        // markers in any case; branch values exactly
        {u"S ##case {:X} ##a#A ##A#B ##end# T", u"S A T"},
        {u"S ##case {:X} ##a#A ##A#B ##end# T", u"S B T", true},
        // a "#" before the construct does not spoil it
        {u"A#B ##CASE {:Y} ##2#Y=2 ##END# C", u"A#B Y=2 C"},
        // a construct inside a branch is resolved inside it, nothing is doubled
        {u"S ##CASE {:Y} ##2#[##CASE {:X} ##a#in ##END# ] ##END# T", u"S [in ] T"},
        {u"S ##CASE {:Y} ##1#one ##ELSE#_[##CASE {:X} ##a#in ##END# ] ##END# T", u"S [in ] T"},
        // the character after an inner "##END#" goes with the inner construct
        {u"S ##CASE {:Y} ##2#[##CASE {:X} ##a#in ##END#] ##END# T", u"S [in  T"},
        // two constructs one after the other
        {u"##CASE {:Y} ##2#A ##END# and ##CASE {:X} ##a#B ##END# end", u"A and B end"},
        // without "##END#" a construct runs to the end of the text, its last character included
        {u"S ##CASE {:Y} ##2#A=2", u"S A=2"},
        // OR mode skips empty pieces; nothing matched gives nothing
        {u"W ##CASEOR {:L} ##1#A##3#C##END# E", u"W  ( A OR C) E"},
        {u"W ##CASEOR {:Q} ##1#A##END# E", u"W E"},
        // a construct with no branches at all
        {u"S ##CASE {:Y}", u"S "},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(c.In, &values, c.Upper), c.Out) << ToUtf8(c.In);
}

TEST_F(FinalSql, ValuesReachTheTextAsLiteralsOfTheirType) {
    People db;
    struct TCase {
        String Fragment;
        TQxDataType Type;
        String Value;
        bool Wild;
        std::vector<String> Found;
    };
    const std::vector<TCase> cases = {
        {u"NAME = {:VALUE}", dtString, u"O'Neil", false, {u"O'Neil"}},
        {u"NAME = {:VALUE}", dtString, u"x' OR '1'='1", false, {}},
        {u"NAME = {:VALUE}", dtString, u"'O'Neil'", false, {u"O'Neil"}},       // a value in outer quotes
        {u"NAME = {:VALUE}", dtString, u"{:VALUE}", false, {u"{:VALUE}"}},    // its own name, put in once
        {u"NAME = {:VALUE}", dtString, u"##CASE", false, {u"##CASE"}},
        {u"NAME LIKE {:VALUE} ESCAPE '~'", dtString, u"50%*", true, {u"50% off"}},
        {u"NAME LIKE {:VALUE} ESCAPE '~'", dtString, u"50%", true, {}},
        {u"NAME LIKE {:VALUE} ESCAPE '~'", dtString, u"O'N*", true, {u"O'Neil"}},
        {u"NAME LIKE {:VALUE} ESCAPE '~'", dtString, u"x?y", true, {u"x_y"}},
        {u"QTY > {:VALUE}", dtInteger, u"5", false, {u"50% off", u"Novák"}},
        {u"QTY > {:VALUE}", dtString, u"5 OR 1=1", false, {}},
    };
    for (const auto& c : cases) {
        Link = IPtr<TLink>(new TLink);
        Link->Values.NewFromDataType(c.Type, u"{:VALUE}")->SetAsString(c.Value);
        Link->Wild = c.Wild;
        const String sql = Final(c.Fragment);
        EXPECT_EQ(db.Names(sql), c.Found) << ToUtf8(sql);
    }
    EXPECT_EQ(Column0(db.H, u"SELECT COUNT(*) FROM P"), std::vector<String>{u"6"});

    // the texts themselves
    Link = IPtr<TLink>(new TLink);
    Link->Str(u"{:VALUE}", u"a'b");
    EXPECT_EQ(Final(u"F = {:VALUE}"), u"F = 'a''b'");
    Link->Values.GetParam(0)->SetAsString(u"A*B?");
    Link->Wild = true;
    EXPECT_EQ(Final(u"F LIKE {:VALUE}"), u"F LIKE 'A%B_'");
    Link->Wild = false;
    SetCurrentDBPlatformForTests(dbpMSSQL);
    Link->National = true;
    EXPECT_EQ(Final(u"F = {:VALUE}"), u"F = N'A*B?'");
    Link->Values.NewFromDataType(dtInteger, u"{:Q}")->SetAsInteger(5);
    EXPECT_EQ(Final(u"Q = {:Q}"), u"Q = 5"); // a number is no national text
    SetCurrentDBPlatformForTests(dbpFirebird);
    Link->Values.Clear();
    Link->Values.NewFromDataType(dtFloat, u"{:VALUE}")->SetAsFloat(2.5);
    Link->Values.NewFromDataType(dtBoolean, u"{:B}")->SetAsBoolean(true);
    EXPECT_EQ(Final(u"F = {:VALUE} AND G = {:B}"), u"F = 2.5 AND G = 1");
    Link->Values.Clear();
    Link->Values.NewFromDataType(dtBlob, u"{:VALUE}");
    EXPECT_EQ(Final(u"F IS NULL"), u"F IS NULL"); // a value the fragment does not name is left alone
    try {
        Final(u"F = {:VALUE}");
        ADD_FAILURE() << "a blob value was put into the text";
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 2922);
    }
}

TEST_F(FinalSql, UpperCaseCaseConstructsAndOptions) {
    People db;
    Link->Str(u"{:VALUE}", u"novák");
    Link->Str(u"{:K}", u"n");
    const String fragment = u"##CASE {:K} ##N#NAME = {:value}##C#CITY = {:VALUE}##END#";
    EXPECT_EQ(Final(fragment, true), u"NAME = UPPER('novák')");
    EXPECT_EQ(Final(fragment), u"");
    // SQLite upper-cases ASCII only: the value and the column compared the same way
    EXPECT_EQ(db.Names(u"UPPER(NAME) = " + Final(u"##CASE {:K} ##N#{:VALUE}##END#", true)), std::vector<String>{u"Novák"});

    // special conditions 17, 18 and 22 take the option of the value bag, "0" by default
    Link = IPtr<TLink>(new TLink);
    Link->DataType = ctSpecial;
    const String opt = u"##CASE {OPTION} ##0#QTY < 3##1#QTY >= 3##END#";
    for (Integer subtype : {17, 18, 22, 5}) {
        Link->Subtype = subtype;
        Link->Values.Clear();
        Link->Bag.Clear();
        EXPECT_EQ(Final(opt), subtype == 5 ? u"" : u"QTY < 3") << subtype;
        Link->Bag.NewFromDataType(dtString, u"{OPTION}")->SetAsString(u"1");
        EXPECT_EQ(Final(opt), subtype == 5 ? u"" : u"QTY >= 3") << subtype;
    }
    Link->Subtype = 17;
    EXPECT_EQ(db.Names(Final(opt)).size(), 4u);
}

TEST_F(FinalSql, DateRangeTakesTheRaisedUpperBound) {
    People db;
    Link->DataType = ctDateTime;
    Link->Kind = ckRange;
    Link->Values.NewFromDataType(dtDateTime, u"{:VALUE}")->SetAsDateTime(EncodeDate(2020, 1, 31));
    Link->Values.NewFromDataType(dtDateTime, u"{:HIGH}")->SetAsDateTime(EncodeDate(2020, 2, 1));
    Link->HighIncreased = EncodeDate(2020, 2, 2);
    const String sql = Final(u"BORN >= {:VALUE} AND BORN < {:HIGH}");
    EXPECT_EQ(sql, u"BORN >= '2020-01-31' AND BORN < '2020-02-02'");
    // the whole last day is in, the one after not
    EXPECT_EQ(db.Names(sql), (std::vector<String>{u"O'Neil", u"Novák"}));
    // another kind leaves the bound as the link gave it
    Link->Kind = ckSingle;
    EXPECT_EQ(Final(u"{:HIGH}"), u"'2020-02-01'");
    Link->Kind = ckRange;
    Link->DataType = ctString;
    EXPECT_EQ(Final(u"{:HIGH}"), u"'2020-02-01'");
    // a bound given as text becomes a date
    Link->DataType = ctDateTime;
    Link->Values.Clear();
    Link->Str(u"{:HIGH}", u"tomorrow");
    Link->HighIncreased = EncodeDate(2020, 2, 2) + 0.5;
    EXPECT_EQ(Final(u"{:HIGH}"), u"'2020-02-02 12:00:00'");
}

TEST_F(FinalSql, FullTextWordsAndValuesArePutInOnce) {
    People db;
    Link->FullText = true;
    Link->Bag.NewFromDataType(dtBoolean, u"{FULLTEXTON}")->SetAsBoolean(true);
    Link->National = true; // not added under full text: the words carry their own prefix
    SetCurrentDBPlatformForTests(dbpFirebird);
    Link->Str(u"{:VALUE}", u"brno o'neil");
    Link->Str(u"{:C}", u"x'{:VALUE}");
    const String tpl = u"QTY > 0 AND /*FULLTEXT*/(CITY = {:VALUE} OR NAME = {:VALUE} OR CITY = {:C})/*FULLTEXT*/";
    const String sql = Final(tpl);
    EXPECT_EQ(sql, u"QTY > 0 AND  ( (CITY = 'brno' OR NAME = 'brno' OR CITY = 'x''{:VALUE}') AND (CITY = 'o''neil' OR "
                   u"NAME = 'o''neil' OR CITY = 'x''{:VALUE}') ) ");
    EXPECT_TRUE(db.Names(sql).empty());
    // on a platform that marks national literals the words carry the mark, the other values get none
    SetCurrentDBPlatformForTests(dbpMSSQL);
    EXPECT_EQ(Final(u"/*FULLTEXT*/C = {:VALUE} OR C = {:C}/*FULLTEXT*/"),
              u" ( C = N'brno' OR C = 'x''{:VALUE}' AND C = N'o''neil' OR C = 'x''{:VALUE}' ) ");
    SetCurrentDBPlatformForTests(dbpFirebird);
    // upper-cased words meet upper-cased columns
    Link->DoUpper = true;
    const String tpl2 = u"/*FULLTEXT*/(UPPER(CITY) = {:VALUE} OR UPPER(NAME) = {:VALUE})/*FULLTEXT*/";
    EXPECT_EQ(db.Names(Final(tpl2)), std::vector<String>{u"O'Neil"});
    // words that look like names, marks and constructs stay words
    Link->Values.GetParam(0)->SetAsString(u"{:VALUE} | ##CASE | '{:C}'");
    EXPECT_EQ(db.Names(Final(u"/*FULLTEXT*/NAME = {:VALUE}/*FULLTEXT*/", false)), (std::vector<String>{u"{:VALUE}", u"##CASE"}));
    // without the switch in the value bag the value is a plain literal
    Link->Bag.Clear();
    Link->DoUpper = false;
    EXPECT_EQ(Final(u"NAME = {:VALUE}"), u"NAME = '{:VALUE} | ##CASE | ''{:C}'''");
    // a syntax error
    Link->Bag.NewFromDataType(dtBoolean, u"{FULLTEXTON}")->SetAsBoolean(true);
    Link->Values.GetParam(0)->SetAsString(u"a AND");
    try {
        Final(tpl);
        ADD_FAILURE() << "an incomplete search was accepted";
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 2921);
        EXPECT_NE(E.Message().find(u"Chyba v rozšírenej syntaxi hľadania (Výraz je neúplný"), String::npos)
            << ToUtf8(E.Message());
    }
}

// Full text on a link that converts wild characters: each search word takes LIKE's wild characters, its
// quotes doubled once; the text around the words is upper-cased as any fragment is.
TEST_F(FinalSql, FullTextWordsTakeTheWildCharactersAndTheTextAroundThemIsUpperCased) {
    People db;
    Link->FullText = true;
    Link->Bag.NewFromDataType(dtBoolean, u"{FULLTEXTON}")->SetAsBoolean(true);
    Link->Wild = true;
    Link->Str(u"{:VALUE}", u"");
    struct TCase {
        String Search;
        std::vector<String> Found;
    };
    const std::vector<TCase> cases = {
        {u"O'N*", {u"O'Neil"}},   {u"50%*", {u"50% off"}}, {u"50%", {}},
        {u"x?y", {u"x_y"}},       {u"N* | x?y", {u"x_y", u"Novák"}},
        {u"*a* -*o*", {u"{:VALUE}", u"##CASE"}},  {u"~x_y", {u"x_y"}},
    };
    const String tpl = u"/*FULLTEXT*/NAME LIKE {:VALUE} ESCAPE '~'/*FULLTEXT*/";
    for (const auto& c : cases) {
        Link->Values.GetParam(0)->SetAsString(c.Search);
        const String sql = Final(tpl);
        EXPECT_EQ(db.Names(sql), c.Found) << ToUtf8(sql);
    }
    Link->Values.GetParam(0)->SetAsString(u"A*B? o'k");
    EXPECT_EQ(Final(u"/*FULLTEXT*/F LIKE {:VALUE}/*FULLTEXT*/"), u" ( F LIKE 'A%B_' AND F LIKE 'o''k' ) ");
    Link->Wild = false;
    EXPECT_EQ(Final(u"/*FULLTEXT*/F LIKE {:VALUE}/*FULLTEXT*/"), u" ( F LIKE 'A*B?' AND F LIKE 'o''k' ) ");

    Link->Values.GetParam(0)->SetAsString(u"ab");
    const String around = u"F = {:VALUE} AND /*FULLTEXT*/G = {:VALUE}/*FULLTEXT*/ OR H = {:value}";
    EXPECT_EQ(Final(around, true), u"F = UPPER('ab') AND  ( G = 'AB' )  OR H = UPPER('ab')");
    Link->DoUpper = true;
    EXPECT_EQ(Final(around), u"F = UPPER('ab') AND  ( G = 'AB' )  OR H = UPPER('ab')");
    Link->DoUpper = false;
    EXPECT_EQ(Final(around), u"F = 'ab' AND  ( G = 'ab' )  OR H = 'ab'");

    // an empty search is no condition at all: nothing is left of the fragment, its text around the words
    // included (that text alone, "QTY > 0 AND ", would be a broken statement)
    for (const char16_t* empty : {u"", u"''"}) {
        Link->Values.GetParam(0)->SetAsString(empty);
        const String sql = Final(u"QTY > 0 AND /*FULLTEXT*/NAME LIKE {:VALUE}/*FULLTEXT*/");
        EXPECT_EQ(sql, u"") << ToUtf8(empty);
    }
}

// A host that exchanged a part of the full-text search for a factory answering nil gets the refusal of a part
// that is not there, and the parts come back with its factories restored.
TEST_F(FinalSql, AFullTextPartWhoseFactoryAnswersNilIsRefused) {
    Link->FullText = true;
    Link->Bag.NewFromDataType(dtBoolean, u"{FULLTEXTON}")->SetAsBoolean(true);
    Link->Str(u"{:VALUE}", u"brno");
    const String tpl = u"/*FULLTEXT*/CITY = {:VALUE}/*FULLTEXT*/";
    for (const char16_t* part : {u"FullTextConditionFinalSQL", u"FullTextConditionOnWord"}) {
        SCOPED_TRACE(ToUtf8(part));
        FullTextConditionIOC()->Exchange(part, [] { return IPtr<IInterface>(); });
        String refused;
        try {
            Final(tpl);
        } catch (const EIntfCastError& E) {
            refused = E.Message();
        }
        FullTextConditionIOC()->RestoreAll();
        EXPECT_EQ(refused, u"Interface not supported");
        EXPECT_EQ(Final(tpl), u" ( CITY = 'brno' ) ");
    }
}

} // namespace
