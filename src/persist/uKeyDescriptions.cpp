/*
 * Fills key description records and keeps ordered lists of copies of them. SQL text passes through
 * one process-wide preparer at the moment SetSQL runs, so the preparer must be set before records
 * are filled; setting it later leaves stored text unchanged. Both Assign methods build the new
 * list aside and swap it in, so an exception while copying leaves the old list intact.
 */
#include "persist/uKeyDescriptions.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/uCoreFunc.h"

namespace {
TQxKeySQLPreparer gKeySQLPreparer = nullptr;
}

// Passing null returns SetSQL to storing text as given.
void SetKeySQLPreparer(TQxKeySQLPreparer APreparer) { gKeySQLPreparer = APreparer; }

// Assigning a new record restores the declared defaults, including 2147483647 in
// fCheckClearKeyStructure, which zeroing would lose.
void TQxBusinessKeyDescRecord::Clear() { *this = TQxBusinessKeyDescRecord(); }

void TQxBusinessKeyDescRecord::InitializeIDKey() {
    Clear();
    SetName(u"ID");
    DataType = ktString;
    SetDisplayName(u"Interný identifikátor");
    fExpression = u"ID";
    SetSQL(u"A.ID");
    // Assigned, not or-ed: kfInternal is 1, so Flags becomes 1 << 1 = 2.
    Flags = QxKeyFlag(kfInternal);
}

// IndexOfName compares the shortened name, so searching for a longer one finds nothing.
void TQxBusinessKeyDescRecord::SetName(const String& AValue) { fName = AValue.substr(0, 30); }

void TQxBusinessKeyDescRecord::SetDisplayName(const String& AValue) { fDisplayName = AValue.substr(0, 30); }

void TQxBusinessKeyDescRecord::SetSQL(const String& AValue) { fSQL = gKeySQLPreparer ? gKeySQLPreparer(AValue) : AValue; }

Integer TQxKeyDescriptions::Add(const TQxBusinessKeyDescRecord& AItem) {
    fItems.push_back(AItem);
    return GetCount() - 1;
}

void TQxKeyDescriptions::Assign(const TQxKeyDescriptions* ASource) {
    if (ASource == this) return;
    std::vector<TQxBusinessKeyDescRecord> items;
    // A null source leaves the list empty.
    if (ASource) items = ASource->fItems;
    fItems.swap(items);
}

void TQxKeyDescriptions::Assign(const IPtr<IQxKeysStructure>& ASource) {
    std::vector<TQxBusinessKeyDescRecord> items;
    if (ASource) {
        const Integer n = ASource->GetCount();
        for (Integer i = 0; i < n; ++i) {
            const TQxBusinessKeyDescRecord* d = ASource->GetDesc(i);
            QX_ASSERT(d != nullptr);
            items.push_back(*d);
        }
    }
    fItems.swap(items);
}

TQxBusinessKeyDescRecord TQxKeyDescriptions::GetItem(Integer AIndex) const {
    // An empty list rejects even index 0.
    if (AIndex < 0 || AIndex >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {AIndex}));
    return fItems[static_cast<size_t>(AIndex)];
}

Integer TQxKeyDescriptions::IndexOfName(const String& AKeyName) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (CFxString::AnsiSame(fItems[i].fName, AKeyName)) return static_cast<Integer>(i);
    return -1;
}

Integer TQxKeyDescriptions::IndexOfExpression(const String& AKeyExpression) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (CFxString::AnsiSame(fItems[i].fExpression, AKeyExpression)) return static_cast<Integer>(i);
    return -1;
}
