#include "backend/uDynamicSQLDescriptors.h"

#include <algorithm>

#include "backend/uSql.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLStrings.h"
#include "system/uLogs.h"

namespace {

const char16_t* const cLegislativeCodes[] = {u"CZ", u"SK", u"CH"};
// The empty set: the empty text stands for every legislative.
const String cNoLegislative = u"NONE";

template <class T> void EraseOwned(std::vector<std::unique_ptr<T>>& AList, T* AItem) {
    auto it = std::find_if(AList.begin(), AList.end(), [&](const std::unique_ptr<T>& p) { return p.get() == AItem; });
    if (it != AList.end()) AList.erase(it);
}

void JoinLog(TQxFineLogLevel ALevel, const String& AText) {
    if (TQxCustomLog* log = GetNamedLog(u"DataProtectionReportExport")) CFxLog::Log(log, ALevel, AText);
}

} // namespace

TQxLegislatives LegislativesFromText(const String& AText) {
    TQxLegislatives r;
    if (AText.empty()) return r.set();
    if (SameText(Trim(AText), cNoLegislative)) return r;
    size_t from = 0;
    for (;;) {
        const size_t comma = AText.find(u',', from);
        const String piece = Trim(AText.substr(from, comma == String::npos ? String::npos : comma - from));
        bool known = false;
        for (size_t i = 0; i < 3; ++i)
            if (SameText(piece, cLegislativeCodes[i])) {
                r.set(i);
                known = true;
            }
        QX_ASSERT(known);
        if (comma == String::npos) break;
        from = comma + 1;
    }
    return r;
}

String LegislativesToText(const TQxLegislatives& ASet) {
    if (ASet.all()) return String();
    if (ASet.none()) return cNoLegislative;
    String r;
    for (size_t i = 0; i < 3; ++i)
        if (ASet.test(i)) r += (r.empty() ? String() : String(u", ")) + cLegislativeCodes[i];
    return r;
}

bool TQxSQLJoin::FindParentBinding(const String& AFragment, TQxSQLJoinBindingResult& ABindingResult) {
    JoinLog(llDebug, u"Parse SQL JOIN Fragment: \"" + AFragment + u"\"");
    ABindingResult = {};
    try {
        String joined, foundField, foundAlias;
        String slots[4];
        Integer used = 0;
        bool afterOn = false;
        auto bind = [&] {
            foundField.clear();
            if (SameText(joined, slots[0])) {
                foundAlias = slots[2];
                foundField = slots[3];
            } else if (SameText(joined, slots[2])) {
                foundAlias = slots[0];
                foundField = slots[1];
            }
        };
        auto tooMany = [&] {
            foundField.clear();
            foundAlias.clear();
            for (String& s : slots) s.clear();
        };
        bool stopped = false;
        for (auto t = TQxSqlTokenizer::New(AFragment); !t->GetEOF() && !stopped; t->Next()) {
            const TQxSqlToken kind = t->GetCurrent()->GetToken();
            if (!afterOn) {
                if (kind == nstIdent) joined = t->GetCurrent()->GetValue();
                else if (kind == nstOn) afterOn = true;
                continue;
            }
            switch (kind) {
            case nstWhiteSpace: break;
            case nstAnd:
            case nstOr:
                bind();
                used = 0;
                break;
            case nstIdent:
            case nstString:
                if (used >= 4) {
                    tooMany();
                    stopped = true;
                } else {
                    slots[used++] = t->GetCurrent()->GetValue();
                }
                break;
            case nstParameter:
                // a parameter stands for an alias and a field that bind to nothing
                if (used > 2) {
                    tooMany();
                    stopped = true;
                } else {
                    slots[used++].clear();
                    slots[used++].clear();
                }
                break;
            default: break;
            }
        }
        if (Trim(foundField).empty()) bind();
        ABindingResult.Alias = foundAlias;
        ABindingResult.FieldName = foundField;
        return true;
    } catch (const Exception&) {
        ABindingResult = {};
        JoinLog(llException, u"Parse SQL JOIN Error.");
        return false;
    }
}

TQxSQLJoinBindingResult TQxDynamicSQLAliasDesc::SQLJoinBinding() {
    if (fTryMakeMater) return fBinding;
    if (Trim(JoinSQL).empty()) {
        fTryMakeMater = true;
        fBinding = {};
        return fBinding;
    }
    IPtr<IQxSQLJoin> join(new TQxSQLJoin);
    fTryMakeMater = join->FindParentBinding(JoinSQL, fBinding);
    return fBinding;
}

TQxDynamicSQLDatasetDesc::TQxDynamicSQLDatasetDesc() = default;

TQxDynamicSQLDatasetDesc::~TQxDynamicSQLDatasetDesc() {
    fFields.clear();
    fAliases.clear();
}

TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::GetFields(Integer AIndex) const {
    QX_ASSERT(AIndex >= 0 && AIndex < FieldCount());
    return fFields[AIndex].get();
}

TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::NewField() {
    fFields.push_back(std::make_unique<TQxDynamicSQLFieldDesc>());
    fFields.back()->Expression = QRLString::Random(8);
    return fFields.back().get();
}

void TQxDynamicSQLDatasetDesc::DeleteField(TQxDynamicSQLFieldDesc* AField) { EraseOwned(fFields, AField); }

TQxDynamicSQLFieldDesc* TQxDynamicSQLDatasetDesc::FieldByName(const String& AName) const {
    for (const auto& f : fFields)
        if (SameText(f->FieldName, AName)) return f.get();
    return nullptr;
}

TQxDynamicSQLAliasDesc* TQxDynamicSQLDatasetDesc::GetAliases(Integer AIndex) const {
    QX_ASSERT(AIndex >= 0 && AIndex < AliasCount());
    return fAliases[AIndex].get();
}

TQxDynamicSQLAliasDesc* TQxDynamicSQLDatasetDesc::NewAlias() {
    fAliases.push_back(std::make_unique<TQxDynamicSQLAliasDesc>());
    return fAliases.back().get();
}

void TQxDynamicSQLDatasetDesc::DeleteAlias(TQxDynamicSQLAliasDesc* AAlias) { EraseOwned(fAliases, AAlias); }

bool TQxDynamicSQLDatasetDesc::MatchingJoinWhereMarks() const {
    std::vector<int> blocks;
    Integer depth = 0;
    for (auto t = TQxSqlTokenizer::New(SQL); !t->GetEOF(); t->Next()) {
        const TQxSqlToken kind = t->GetCurrent()->GetToken();
        if (kind == nstLeftParen) ++depth;
        else if (kind == nstRightParen) --depth;
        else if (kind == nstFrom && depth == 0) blocks.push_back(0);
        else if (kind == nstReplacement2 && depth == 0 && !blocks.empty()) {
            const String v = t->GetCurrent()->GetValue();
            if (SameText(v, u"{WHERE}") || SameText(v, u"{ANDWHERE}")) blocks.back() |= 1;
            else if (SameText(v, u"{JOIN}")) blocks.back() |= 2;
        }
    }
    return std::all_of(blocks.begin(), blocks.end(), [](int b) { return b == 3; });
}

String TQxDynamicSQLDatasetDesc::MasterFields() const {
    auto nameChar = [](Char c) {
        return c == u'$' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    std::vector<String> names;
    for (size_t i = 0; i < SQL.size(); ++i) {
        if (SQL[i] != u':') continue;
        size_t j = i + 1;
        while (j < SQL.size() && nameChar(SQL[j])) ++j;
        String name = SQL.substr(i + 1, j - i - 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        i = j - 1;
    }
    String r;
    for (size_t i = 0; i < names.size(); ++i) r += (i ? u"," : u"") + names[i];
    return r;
}

TQxDynamicSQLConditionKindParamDesc::TQxDynamicSQLConditionKindParamDesc(TQxDynSQLConditionKind AKind)
    : fKind(AKind), fSQL(std::make_unique<TStringList>()) {}

TQxDynamicSQLConditionKindParamDesc::~TQxDynamicSQLConditionKindParamDesc() = default;

TStrings* TQxDynamicSQLConditionKindParamDesc::SQL() const { return fSQL.get(); }

void TQxDynamicSQLConditionKindParamDesc::SetSQL(TStrings* AValue) {
    if (AValue) fSQL->Assign(AValue);
    else fSQL->Clear();
}

TQxDynamicSQLConditionDesc::TQxDynamicSQLConditionDesc()
    : fParams(std::make_unique<TStringList>()), fDescription(std::make_unique<TStringList>()) {}

TQxDynamicSQLConditionDesc::~TQxDynamicSQLConditionDesc() = default;

TStrings* TQxDynamicSQLConditionDesc::Params() const { return fParams.get(); }

void TQxDynamicSQLConditionDesc::SetParams(TStrings* AValue) {
    if (AValue) fParams->Assign(AValue);
    else fParams->Clear();
}

TStrings* TQxDynamicSQLConditionDesc::Description() const { return fDescription.get(); }

void TQxDynamicSQLConditionDesc::SetDescription(TStrings* AValue) {
    if (AValue) fDescription->Assign(AValue);
    else fDescription->Clear();
}

TQxDynamicSQLConditionKindParamDesc* TQxDynamicSQLConditionDesc::GetKindParams(TQxDynSQLConditionKind AKind) const {
    for (const auto& k : fKindParams)
        if (k->Kind() == AKind) return k.get();
    return nullptr;
}

TQxDynamicSQLConditionKindParamDesc* TQxDynamicSQLConditionDesc::NewKindParams(TQxDynSQLConditionKind AKind) {
    if (auto* existing = GetKindParams(AKind)) return existing;
    fKindParams.push_back(std::make_unique<TQxDynamicSQLConditionKindParamDesc>(AKind));
    return fKindParams.back().get();
}
