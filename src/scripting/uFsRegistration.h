// The items that the host's type, enumeration and set registrations make (the registration operations
// themselves are methods of TfsScript).
#pragma once

#include "scripting/uFsVariables.h"

// A registered type name standing for a base type.
class TfsTypeVariable : public TfsCustomVariable {
    QX_CLASS(TfsTypeVariable, TfsCustomVariable)
public:
    using TfsCustomVariable::TfsCustomVariable;
};

// An enumeration type with the names of its values (comma text).
class TfsEnumVariable : public TfsCustomVariable {
    QX_CLASS(TfsEnumVariable, TfsCustomVariable)
public:
    TfsEnumVariable(const String& ATyp, const String& ANames)
        : TfsCustomVariable(ATyp, fvtEnum, ATyp), fNames(ANames) {}
    const String& Names() const { return fNames; }

private:
    String fNames;
};

// A set type with the names of its elements (comma text).
class TfsEnumSetVariable : public TfsEnumVariable {
    QX_CLASS(TfsEnumSetVariable, TfsEnumVariable)
public:
    using TfsEnumVariable::TfsEnumVariable;
};

// A set type over an enumeration registered before.
class TfsEnumSetExVariable : public TfsCustomVariable {
    QX_CLASS(TfsEnumSetExVariable, TfsCustomVariable)
public:
    TfsEnumSetExVariable(const String& ATyp, const String& AEnumName)
        : TfsCustomVariable(ATyp, fvtEnum, ATyp), fEnumName(AEnumName) {}
    const String& EnumName() const { return fEnumName; }

private:
    String fEnumName;
};
