/*
 * Sorts and searches a string list by keys that are compared according to their data type.
 * SetKeyDataType selects a comparison function, KeyCompare calls it, and both SortWithData and
 * FindEx go through KeyCompare, so they agree on the order. The search halves the list and relies
 * on that order: the key type has to be set before the lines are put in order, because setting it
 * only swaps the function and moves no lines.
 */
#include "runtime/uKeyStrings.Collections.h"

#include <cfloat>
#include <climits>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLStrings.h"

namespace {

// Comparison functions may return any negative or positive number; this reduces them to -1, 0 or
// 1.
Integer Sign(Integer c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Case sensitivity is read from the list on each call, so changing it changes the order that these
// comparisons give.
Integer CompareAsText(const TQxKeyStringsKeys& AList, const String& a, const String& b) {
    return AList.CaseSensitive() ? QRLString::CompareStrWithStringSort(a, b, true)
                                 : QRLString::CompareTextWithStringSort(a, b, true);
}

Integer CompareAsAscii(const TQxKeyStringsKeys& AList, const String& a, const String& b) {
    return AList.CaseSensitive() ? CompareStr(a, b) : CompareText(a, b);
}

// Orders by number, so "9" comes before "10", where text would put it after. Resetting the value
// after a failed conversion makes the result independent of what TryStrToInt left in it. Two
// unreadable keys compare equal, for instance "" and "abc".
Integer CompareAsInteger(const TQxKeyStringsKeys&, const String& a, const String& b) {
    Integer x = INT32_MAX, y = INT32_MAX;
    if (!TryStrToInt(a, x)) x = INT32_MAX; // an empty or unreadable key sorts after every number
    if (!TryStrToInt(b, y)) y = INT32_MAX;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Works like the integer comparison, with DBL_MAX standing for an unreadable key. The text is read
// with the global FormatSettings, so which keys count as numbers depends on them.
Integer CompareAsFloat(const TQxKeyStringsKeys&, const String& a, const String& b) {
    Extended x = DBL_MAX, y = DBL_MAX;
    if (!TryStrToFloat(a, x, FormatSettings)) x = DBL_MAX;
    if (!TryStrToFloat(b, y, FormatSettings)) y = DBL_MAX;
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

// KeyCompare calls the pointer without a null test, so it has to be set from the start.
TQxKeyStringsKeys::TQxKeyStringsKeys() : fKeyCompareFunc(&CompareAsText) {}

void TQxKeyStringsKeys::SetKeyDataType(TQxKeyDataType AValue) {
    switch (AValue) {
    case ktString: fKeyCompareFunc = &CompareAsText; break;
    case ktASCIIString: fKeyCompareFunc = &CompareAsAscii; break;
    case ktInteger: fKeyCompareFunc = &CompareAsInteger; break;
    // amounts compare as numbers, as the business keys do
    case ktFloat:
    case ktCurrency:
    case ktDateTime: fKeyCompareFunc = &CompareAsFloat; break;
    case ktUnknown: QX_ASSERT(false); break;
    }
    // Kept beside the function because FindEx uses the type to decide whether partial matching is
    // allowed.
    fKeyDataType = AValue;
}

Integer TQxKeyStringsKeys::KeyCompare(const String& AKey1, const String& AKey2) const {
    return Sign(fKeyCompareFunc(*this, AKey1, AKey2));
}

void TQxKeyStringsKeys::SortWithData(const IPtr<IQxKeyStringsDataComparer>& ADataComparer) {
    // A list that is already sorted is left as it is, so ADataComparer has a say only in a list
    // that is not kept sorted.
    if (Sorted() || GetCount() < 2) return;
    Changing();
    try {
        QxQuickSort(
            0, GetCount() - 1,
            [&](Integer i, Integer j) {
                Integer c = KeyCompare(Get(i), Get(j));
                // The data comparer breaks ties between equal keys, and only when duplicates are
                // accepted. It gets line positions, not values, and lines move during the sort, so
                // it must read the current contents at i and j on each call.
                if (c == 0 && Duplicates() == dupAccept && ADataComparer) c = ADataComparer->Compare(i, j);
                return c;
            },
            [&](Integer i, Integer j) { ExchangeItems(i, j); });
    } catch (...) {
        // Some lines may have been exchanged before the failure, and Changing needs its matching
        // Changed, so the notification goes out before the exception travels on.
        Changed();
        throw;
    }
    Changed();
}

bool TQxKeyStringsKeys::Find(const String& s, Integer& index) const {
    QX_ASSERT(Sorted());
    return TQRLStringList::Find(s, index);
}

// Returns true with the first matching line. Otherwise Index is -1 or, with sfApprox, the first
// line after the sought key. With the integer keys 10, 20, 30, seeking "20" gives true and 1; an
// approximate search for "25" gives false and 2, and one for "35" gives false and -1, as no line
// follows.
bool TQxKeyStringsKeys::FindEx(const String& S, Integer& Index, TQxSeekFlags AFlags) const {
    QX_ASSERT(Sorted());
    Index = -1;
    const Integer n = GetCount();
    if (n == 0) return false;
    // A shortened number is a different number: "123" cut to the length of "12" would match it.
    // AFlags is a copy, so the caller's flags stay as they were.
    if (fKeyDataType == ktInteger || fKeyDataType == ktFloat || fKeyDataType == ktCurrency ||
        fKeyDataType == ktDateTime)
        AFlags.Exclude(sfPartial);
    try {
        Integer l = 0, h = n - 1, m = 0, c = 0;
        while (l <= h) {
            m = (l + h) / 2;
            String line = Get(m);
            // Cutting the line to the length of S makes a line that begins with S compare equal;
            // an empty S therefore matches the first line.
            if (AFlags.Contains(sfPartial) && line.size() > S.size()) line.resize(S.size());
            c = KeyCompare(line, S);
            if (c < 0) {
                l = m + 1;
            } else {
                // A match doesn't end the search: it goes on to the left, so among equal keys
                // Index ends at the first one.
                h = m - 1;
                if (c == 0) Index = m;
            }
        }
        const bool found = Index >= 0;
        // Without a match c is never 0 here, and m is the last line probed: if that line is
        // smaller than S, the next line is the nearest larger one, otherwise m itself is.
        if (!found && AFlags.Contains(sfApprox)) Index = c < 0 ? m + 1 : m;
        // Applies only to an approximate search past the last key, where m + 1 equals n.
        if (Index >= n) Index = -1;
        return found;
    } catch (const Exception&) {
        // An Exception raised while comparing counts as not found, and resetting Index discards a
        // match noted before it.
        Index = -1;
        return false;
    }
}
