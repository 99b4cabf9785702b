// Calling into scripts from the host: single functions with arguments, expressions evaluated and assigned
// in the script's language. A procedure that is running further up the stack keeps its variables: they are
// saved before the inner call and written back after it. The entry points are methods of TfsScript; this
// unit gives them and the saved-variable list.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/Generics.h"
#include "platform/rtl/Variants.h"

class TfsScript;

// One saved variable.
class TQxVariableDescriptor : public TObject {
    QX_CLASS(TQxVariableDescriptor, TObject)
public:
    TQxVariableDescriptor(const String& AName, const Variant& AValue) : Name(AName), Value(AValue) {}
    String Name;
    Variant Value;
};

// The saved variables of one procedure activation; owns its descriptors.
class TQxTempVariables : public TObjectList<TQxVariableDescriptor> {
public:
    TQxTempVariables() : TObjectList<TQxVariableDescriptor>(true) {}
    // The first descriptor named exactly AName (letter case counts), -1 when there is none.
    Integer IndexOfVarName(const String& AName) const;
};

using TScriptValues = std::vector<std::pair<String, Variant>>;

// Evaluate with values: each named value is a variable that the expression sees (before the script's own
// names), so a host passes data it was given as values instead of writing them into the source text.
Variant EvaluateScriptWithValues(TfsScript* AScript, const String& AExpression, const TScriptValues& AValues);

// Assigns AValue, as a value, to the script expression AExpression (Pascal syntax) in the scope that
// Evaluate sees, and answers the expression's new value; a compile error answers its message. Unlike
// Modify, which takes the new value as source text, nothing of AValue is ever compiled, so a host can
// forward data it was given.
Variant ModifyScriptValue(TfsScript* AScript, const String& AExpression, const Variant& AValue);
