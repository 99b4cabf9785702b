/*
 * Builds name lookups out of small immutable environments that wrap one another. An empty variant
 * means that a name is unknown, and the combining classes rely on that to pass the question on or
 * to give up.
 */
#include "backend/Backend.Env.h"

namespace {

class TEmptyEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TEmptyEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    Variant Apply(const String&) override { return Unassigned(); }
};

class TValueEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TValueEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    TValueEnv(const String& AName, const Variant& AValue) : fName(AName), fValue(AValue) {}
    Variant Apply(const String& AName) override { return AName == fName ? fValue : Unassigned(); }

private:
    String fName;
    Variant fValue;
};

// Asks on every call and stores no answers. Extensions can be chained, and the outermost one wins.
class TExtendedEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TExtendedEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    TExtendedEnv(const IPtr<IEnv>& AExt, const IPtr<IEnv>& AOrig) : fExt(AExt), fOrig(AOrig) {}
    Variant Apply(const String& AName) override {
        Variant v = fExt->Apply(AName);
        // Tests for empty and not for null, so a null in the extension hides a value of the same
        // name in the original.
        return v.IsEmpty() ? fOrig->Apply(AName) : v;
    }

private:
    IPtr<IEnv> fExt;
    IPtr<IEnv> fOrig;
};

class TNestedEnv : public TInterfacedObject, public IEnv {
    QX_CLASS(TNestedEnv, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IEnv)
public:
    TNestedEnv(const String& AName, const IPtr<IEnv>& AEnv) : fName(AName), fEnv(AEnv) {}
    Variant Apply(const String& AName) override {
        const size_t dot = AName.find(u'.');
        // Splits at the first dot only: with the name "P", "P.Partner" asks the inner environment
        // for "Partner" and "P.A.B" asks for "A.B". "P" alone and "PX.Partner" stay unknown.
        if (dot == String::npos || AName.compare(0, dot, fName) != 0 || dot != fName.size()) return Unassigned();
        return fEnv->Apply(AName.substr(dot + 1));
    }

private:
    String fName;
    IPtr<IEnv> fEnv;
};

} // namespace

IPtr<IEnv> New::Empty() { return MakeIntf<IEnv, TEmptyEnv>(); }

IPtr<IEnv> New::Extend(const IPtr<IEnv>& AExt, const IPtr<IEnv>& AOrig) {
    QX_ASSERT(AExt && AOrig);
    return MakeIntf<IEnv, TExtendedEnv>(AExt, AOrig);
}

IPtr<IEnv> New::Value(const String& AName, const Variant& AValue) { return MakeIntf<IEnv, TValueEnv>(AName, AValue); }

IPtr<IEnv> New::Nested(const String& AName, const IPtr<IEnv>& AEnv) {
    QX_ASSERT(AEnv);
    return MakeIntf<IEnv, TNestedEnv>(AName, AEnv);
}
