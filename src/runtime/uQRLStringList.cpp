/*
 * Runs the list's binary search with a comparer object in place of the list's own comparison, and
 * wraps a plain function as such a comparer.
 */
#include "runtime/uQRLStringList.h"

bool TQRLStringList::FindComparer(const String& s, Integer& index, const IPtr<IComparerString>& comparer) const {
    QX_ASSERT(comparer);
    // The line goes left and the key right, so a negative answer means that the line sorts before
    // the key.
    return FindWith(s, index, [&comparer](const String& line, const String& key) { return comparer->Compare(line, key); });
}

namespace {

class TComparerString : public TInterfacedObject, public IComparerString {
    QX_INTERFACES(TInterfacedObject, IComparerString, IComparer<String>)
public:
    explicit TComparerString(std::function<Integer(const String&, const String&)> fn) : fFn(std::move(fn)) {}
    Integer Compare(const String& left, const String& right) override { return fFn(left, right); }

private:
    std::function<Integer(const String&, const String&)> fFn;
};

} // namespace

IPtr<IComparerString> NewComparerString(std::function<Integer(const String&, const String&)> compare) {
    QX_ASSERT(compare);
    return MakeIntf<IComparerString, TComparerString>(std::move(compare));
}
