#include "runtime/uQRLStringList.h"

bool TQRLStringList::FindComparer(const String& s, Integer& index, const IPtr<IComparerString>& comparer) const {
    QX_ASSERT(comparer);
    bool result = false;
    Integer lo = 0, hi = GetCount() - 1;
    while (lo <= hi) {
        const Integer mid = static_cast<Integer>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
        const Integer c = comparer->Compare(Get(mid), s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                result = true;
                if (Duplicates() != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return result;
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
