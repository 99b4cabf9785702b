// A roll over a table of firms in an SQLite file, and a context that hands it out: the roll combo edit
// tests type against real data. Every roll call is counted by name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "SiteDoubles.h"
#include "business/iBusinessObjects.h"
#include "composite/iRoll.h"
#include "composite/uShowRoll.h"
#include "persist/SQLite3DB.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "../persist/PersistTestSupport.h"

namespace rolltest {

// A suggestion with a header band and the firm's name as the second row.
class TFirmItem : public TQxWhispererItem {
    QX_CLASS(TFirmItem, TQxWhispererItem)
public:
    // The header goes to the base class, and the two texts stay here. An empty second text makes
    // GetHasSecondaryRow answer false.
    TFirmItem(const String& AID, const String& ACaption, const String& ASecond, const String& AHeader)
        : TQxWhispererItem(AID, AHeader), fCaption(ACaption), fSecond(ASecond) {}
    String GetCaption() override { return fCaption; }
    String GetSecondaryRow() override { return fSecond; }
    bool GetHasSecondaryRow() override { return !fSecond.empty(); }
    String GetClassIdentification() override { return u"TFirmItem"; }

private:
    String fCaption, fSecond;
};

// Requests and answers travel in the same parameters: "_ID" and "_Text" are read and written,
// "_TextField" picks the column shown and "_MultiChoice" switches to lists. DeprecatedValidate
// dispatches to the lookup methods, and these read the firms through Row. The using lines keep the
// stub's other LookUp and FindExact overloads visible, which the overrides here would otherwise
// hide.
class TSqlRoll : public TRollStub {
    QX_CLASS(TSqlRoll, TRollStub)
public:
    using TRollStub::FindExact;
    using TRollStub::LookUp;
    // The file must not hold a Firm table yet, because SQLite refuses to create one that exists.
    explicit TSqlRoll(const String& AFile) {
        Db.SetFileName(AFile);
        Db.Open();
        Db.ExecSQL(u"CREATE TABLE Firm (ID TEXT PRIMARY KEY, Code TEXT, Name TEXT)");
        // ALFA and ALFBET share a prefix for partial searches, ČABA goes beyond ASCII, and the
        // code "A,B" holds the list separator, so it has to be quoted in a multiple choice.
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"ALFA", u"Alfa s.r.o."}, {u"ALFBET", u"Alfbet a.s."}, {u"BETA", u"Beta a.s."},
            {u"ČABA", u"Čaba a čaj"},   {u"A,B", u"Áčko, Béčko"},    {u"GAMA", u"Gama v.o.s."}};
        Integer n = 0;
        for (const auto& [code, name] : rows) {
            auto s = std::unique_ptr<TSQLite3Statement>(Db.CreateStatement(u"INSERT INTO Firm VALUES (?, ?, ?)"));
            // The counter is padded to ten digits, so ALFA gets 0000000001 and GAMA 0000000006.
            // Counting starts at 1, which keeps 0000000000 free for the null ID.
            s->BindText(1, Format(u"%.10d", {++n}));
            s->BindText(2, code);
            s->BindText(3, name);
            s->Step();
        }
    }
    TSQLite3Database Db;
    // A single vkLookUp raises both "DeprecatedValidate" and "LookUp", while a multiple one sent
    // through DeprecatedValidate raises only the first, as LookUpMulti and FindMulti do not count.
    std::map<String, Integer> Calls;
    bool Whisper = true;
    std::vector<String> Editable{u"Code", u"Name"};
    // The field the roll shows as an entry's text; empty leaves the caller's default.
    String DefaultTextKey;
    // The parameters that the last validation call passed.
    std::unique_ptr<TQxParameters> LastValidated;

    // The first row of a query with one text argument: ID, Code, Name.
    bool Row(const String& ASql, const String& AArg, String& AID, String& ACode, String& AName) {
        // The query must select the columns in the order ID, Code, Name. When there is no row, the
        // three outputs keep what they held.
        auto s = std::unique_ptr<TSQLite3Statement>(Db.CreateStatement(ASql));
        s->BindText(1, AArg);
        if (!s->Step()) return false;
        AID = s->ColumnAsText(0);
        ACode = s->ColumnAsText(1);
        AName = s->ColumnAsText(2);
        return true;
    }
    // Strips the quotes only when they stand at both ends, then halves the doubled ones inside:
    // 'A,B' becomes A,B and 'a''b' becomes a'b. The length check keeps a lone quote from counting
    // as both ends.
    static String Unquote(const String& AText) {
        if (AText.size() >= 2 && AText.front() == u'\'' && AText.back() == u'\'') {
            String inner = AText.substr(1, AText.size() - 2);
            return StringReplace(inner, u"''", u"'", rfReplaceAll);
        }
        return AText;
    }
    // Only the exact value "Name" selects the name; a missing or different "_TextField" gives the
    // code.
    static String Field(TQxParameters* AParams, const String& ACode, const String& AName) {
        return AParams->ParamAsString(u"_TextField", u"Code") == u"Name" ? AName : ACode;
    }

    TQxRollCacheType GetCacheType() override { return ctTemporary; }
    String GetNullID() override { return u"0000000000"; }
    bool IsNullID(const String& AID) override { return AID == u"0000000000"; }
    String GetDefaultTextKey() override { return DefaultTextKey; }
    // The roll's own validation parameter.
    void InitParams(TQxParameters* AParams) override {
        ++Calls[u"InitParams"];
        AParams->GetOrCreateParam(dtString, u"_Scope")->SetAsString(u"Firmy");
    }
    bool DeprecatedValidate(TQxValidate AType, TQxParameters* AParams, TQxPrefillingMethod) override {
        ++Calls[u"DeprecatedValidate"];
        LastValidated = std::make_unique<TQxParameters>();
        // Copied before the dispatch, because the lookups write their answers into AParams and the
        // test wants the request as it came in.
        LastValidated->Assign(AParams);
        switch (AType) {
        case vkLookUp: {
            if (AParams->ParamAsBoolean(u"_MultiChoice", false)) return LookUpMulti(AParams);
            return LookUp(AParams);
        }
        case vkFindExact:
            if (AParams->ParamAsBoolean(u"_MultiChoice", false)) return FindMulti(AParams);
            return FindExact(AParams);
        case vkFindPart: return FindPart(AParams);
        default: return false;
        }
    }
    // Turns IDs separated by semicolons into texts separated by commas: 0000000001;0000000005
    // gives ALFA,'A,B'. One unknown ID fails the whole list, and "_Text" is then left as it was.
    bool LookUpMulti(TQxParameters* AParams) {
        String ids = AParams->ParamAsString(u"_ID", u""), texts;
        if (ids.empty()) return false;
        for (String rest = ids; !rest.empty();) {
            const size_t sep = rest.find(u';');
            String id, code, name;
            // For the last ID sep is npos, and substr then takes all that remains.
            if (!Row(u"SELECT ID, Code, Name FROM Firm WHERE ID = ?", rest.substr(0, sep), id, code, name)) return false;
            String text = Field(AParams, code, name);
            // A text with a comma is quoted so that FindMulti can read it back as one item.
            if (text.find(u',') != String::npos) text = u"'" + text + u"'";
            texts += (texts.empty() ? u"" : u",") + text;
            rest = sep == String::npos ? String() : rest.substr(sep + 1);
        }
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(texts);
        return true;
    }
    // Splits the text into items, finds each by code and collects the IDs. For ALFA,'A,B' the
    // first item ends at the comma at 4; the quote at 5 closes at 9 and yields A,B, so the IDs are
    // 0000000001;0000000005. An unknown or empty item between commas fails the whole call before
    // any parameter is written.
    bool FindMulti(TQxParameters* AParams) {
        // the items as the edit writes them: comma-separated, quoted when they hold a comma
        const String text = AParams->ParamAsString(u"_Text", u"");
        String ids;
        size_t i = 0;
        while (i < text.size()) {
            String item;
            if (text[i] == u'\'') {
                const size_t end = text.find(u'\'', i + 1);
                item = text.substr(i + 1, end - i - 1);
                // Steps over the closing quote and the comma expected right after it. An unclosed
                // quote takes the rest of the text as its item.
                i = end == String::npos ? text.size() : end + 2;
            } else {
                const size_t end = text.find(u',', i);
                item = text.substr(i, end == String::npos ? String::npos : end - i);
                i = end == String::npos ? text.size() : end + 1;
            }
            String id, code, name;
            // NOCASE in SQLite folds ASCII letters only: "alfa" finds ALFA, but "čaba" does not
            // find ČABA.
            if (!Row(u"SELECT ID, Code, Name FROM Firm WHERE Code = ? COLLATE NOCASE", Trim(item), id, code, name))
                return false;
            ids += (ids.empty() ? u"" : u";") + id;
        }
        if (ids.empty()) return false;
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(ids);
        // Looking the IDs up again rewrites "_Text" from the table, so a typed "alfa,beta" comes
        // back as ALFA,BETA when codes are shown.
        return LookUpMulti(AParams);
    }
    String GetDescription() override { return u"Firmy"; }
    TGUID SiteClassID() override { return {}; }
    bool HasSiteCaching() override { return false; }
    IPtr<IQxSite> GetRollSite() override { return nullptr; }
    void SetRollSite(const IPtr<IQxSite>&) override {}
    void EditableFields(TStrings* ANames, TStrings*) override {
        for (const String& name : Editable) ANames->Add(name);
    }
    Integer GetMask() override { return 0; }
    // An unknown ID also empties "_Text", so no text of an earlier entry stays beside it.
    // FindExact and FindPart leave the parameters alone when they fail.
    bool LookUp(TQxParameters* AParams) override {
        ++Calls[u"LookUp"];
        if (AParams->ParamAsBoolean(u"_MultiChoice", false)) return LookUpMulti(AParams);
        String id, code, name;
        if (!Row(u"SELECT ID, Code, Name FROM Firm WHERE ID = ?", AParams->ParamAsString(u"_ID", u""), id, code, name)) {
            AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(String());
            return false;
        }
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(Field(AParams, code, name));
        return true;
    }
    // The text may come quoted, as a list item does. On success "_Text" becomes the stored code,
    // so "beta" turns into BETA.
    bool FindExact(TQxParameters* AParams) override {
        ++Calls[u"FindExact"];
        String id, code, name;
        if (!Row(u"SELECT ID, Code, Name FROM Firm WHERE Code = ? COLLATE NOCASE",
                 Unquote(AParams->ParamAsString(u"_Text", u"")), id, code, name))
            return false;
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(code);
        return true;
    }
    bool FindPart(TQxParameters* AParams) override {
        ++Calls[u"FindPart"];
        String id, code, name;
        const String text = AParams->ParamAsString(u"_Text", u"");
        // An empty text is turned away first, since the pattern would be a bare '%' and match the
        // first firm. Otherwise the order by code decides: "ALF" finds ALFA before ALFBET, and "A"
        // finds "A,B", as a comma sorts before letters.
        if (text.empty() ||
            !Row(u"SELECT ID, Code, Name FROM Firm WHERE Code LIKE ? || '%' ORDER BY Code", text, id, code, name))
            return false;
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(code);
        return true;
    }
    // Matches the value anywhere in the code or the name, so "BET" offers ALFBET and BETA, and an
    // empty value offers every firm. No match gives an empty list, not null.
    IPtr<IQxWhispererItems> GetWhispererItems(const String& AValue, bool AOnlyFirstItem,
                                              const IPtr<IQxBusinessObject>&) override {
        ++Calls[u"GetWhispererItems"];
        auto* items = QxNew<TQxWhispererItems>();
        IPtr<IQxWhispererItems> result(items);
        auto s = std::unique_ptr<TSQLite3Statement>(Db.CreateStatement(
            u"SELECT ID, Code, Name FROM Firm WHERE Code LIKE '%' || ? || '%' OR Name LIKE '%' || ? || '%' ORDER BY Code"));
        s->BindText(1, AValue);
        s->BindText(2, AValue);
        Integer itemCount = 0;
        while (s->Step()) {
            // Only the first item carries the header, so the band "Firmy" appears once above the
            // list.
            items->Add(IPtr<IQxWhispererItem>(QxNew<TFirmItem>(s->ColumnAsText(0), s->ColumnAsText(1), s->ColumnAsText(2),
                                                            itemCount++ == 0 ? u"Firmy" : u"")));
            if (AOnlyFirstItem) break;
        }
        return result;
    }
    Integer GetWhispererMinWidth() override { return 260; }
    bool HasWhisperer() override { return Whisper; }
    bool HasOnlyAutoCompleteDataSource() override { return false; }
    void ConfigWhisperer(const String&, TQxParameters*) override { ++Calls[u"ConfigWhisperer"]; }
};

class TRollContext : public sitetest::TMemoryContext, public IQxRollSupplier {
    QX_CLASS(TRollContext, sitetest::TMemoryContext)
    QX_INTERFACES(sitetest::TMemoryContext, IQxRollSupplier)
public:
    IPtr<IQxRoll> Roll;
    // Hands out the same roll whatever class ID is asked for, and null until the test sets Roll.
    void GetRoll(IPtr<IQxRoll>& ARoll, const TGUID&, Integer) override { ARoll = Roll; }
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

constexpr TGUID cFirmRoll = QxGuid("{0F1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}");

} // namespace rolltest
