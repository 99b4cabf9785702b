/*
 * Uses the object slot of each TStrings line as storage for an integer. The functions that write a
 * slot go through IntToObject and those that read one go through ObjectToInt, so the two must stay
 * exact inverses. The stored pointers lead to no object: nothing may dereference or free them.
 * Looking up a name by value is separate and works on the text of the lines alone.
 */
#include "runtime/uHelperTStrings.h"

namespace {

// Widening through intptr_t keeps the sign: on a 64-bit platform -1 fills all 64 bits. Zero
// becomes a null pointer, so a stored 0 looks the same as a line without an object.
TObject* IntToObject(Integer v) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(v)); }

Integer ObjectToInt(const TObject* o) {
    // The cast to uint32_t drops the upper half before the value is taken as signed again, so a
    // slot with all 64 bits set gives 0xFFFFFFFF and then -1.
    return static_cast<Integer>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o)));
}

} // namespace

Integer TStringsHelper::AddInteger(TStrings& list, const String& s, Integer value) {
    return list.AddObject(s, IntToObject(value));
}

// Linear search for the first match, -1 when there is none. Searching for 0 also stops at a line
// that has no object.
Integer TStringsHelper::IndexOfInteger(const TStrings& list, Integer value) {
    const Integer n = list.Count();
    for (Integer i = 0; i < n; ++i)
        if (ObjectToInt(list.Objects(i)) == value) return i;
    return -1;
}

void TStringsHelper::InsertInteger(TStrings& list, Integer index, const String& s, Integer value) {
    list.InsertObject(index, s, IntToObject(value));
}

Integer TStringsHelper::GetIntegers(const TStrings& list, Integer index) { return ObjectToInt(list.Objects(index)); }

void TStringsHelper::SetIntegers(TStrings& list, Integer index, Integer value) {
    list.SetObjects(index, IntToObject(value));
}

void TStringsHelper::AddStrings(TStrings& list, const std::vector<String>& strings,
                                const std::vector<Integer>& integers) {
    if (strings.size() != integers.size())
        throw EArgumentOutOfRangeException(u"Length of Strings and Integers arrays must be equal");
    list.BeginUpdate();
    try {
        for (size_t i = 0; i < strings.size(); ++i) AddInteger(list, strings[i], integers[i]);
    } catch (...) {
        // BeginUpdate must be matched on failure as well, or the list would stay in its updating
        // state. Lines added before the exception remain in the list.
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

std::vector<Integer> TStringsHelper::ToIntegerArray(const TStrings& list) {
    std::vector<Integer> r;
    const Integer n = list.Count();
    r.reserve(n);
    for (Integer i = 0; i < n; ++i) r.push_back(GetIntegers(list, i));
    return r;
}

// Splits each line at its first separator, so with "=" the line "a=b=c" has the name "a" and the
// value "b=c". A line without a separator is skipped, even when an empty value is sought, while
// "x=" does match an empty value. A line such as "=5" returns an empty name, which the caller
// can't tell from no match.
String TStringsHelper::GetNameFromValue(const TStrings& list, const String& value) {
    const Integer n = list.Count();
    for (Integer i = 0; i < n; ++i) {
        const String s = list.Strings(i);
        const size_t p = s.find(list.NameValueSeparator());
        if (p != String::npos && s.compare(p + 1, String::npos, value) == 0) return s.substr(0, p);
    }
    return String();
}

// Compares with the decimal text of the number, so 5 matches "n=5" but not "n=05"; the integers in
// the object slots are not looked at.
String TStringsHelper::GetNameFromValue(const TStrings& list, Integer value) {
    return GetNameFromValue(list, IntToStr(value));
}
