// The final SQL of a dynamic-SQL condition: the SQL fragment of the kind in use with its values put in as
// literals of their data type, wild characters converted, full-text search expanded, upper-casing applied
// and the "##CASE" constructs resolved.
#pragma once

#include "backend/iDynamicSQL.h"
#include "system/uInterfacedObjects.h"

class IQxSimpleIOC;
class TQxParameter;
class TQxParameters;

class IQxFinalSQL : public IInterface {
public:
    QX_INTERFACE_ID("{4003891C-5539-4661-BE63-8FD97AD4DF9B}")
    virtual void ProcessValues(String& AResult, bool AIgnoreCase) = 0;
    virtual String ExpandCaseOrMacro(const String& AText, TQxParameters* AValues, bool AnUpperCase) = 0;
    virtual IPtr<IQxConditionLink> GetConditionLink() = 0;
    virtual void SetConditionLink(const IPtr<IQxConditionLink>& ALink) = 0;
};

class TQxFinalSQL : public TQxInterfacedObject, public IQxFinalSQL {
    QX_CLASS(TQxFinalSQL, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFinalSQL)
public:
    // AResult holds the condition's fragment on entry and the final SQL on return. Every value reaches the
    // text once, as a literal of its data type (texts quoted with their quotes doubled), after every other
    // step: no value or search word is ever read again as a name, a "##CASE" construct or a template mark.
    void ProcessValues(String& AResult, bool AIgnoreCase) override;
    // Resolves "##CASE name #...##value#text...##ELSE#_text##END#_" and "##CASEOR"; the values only select
    // branches, their text never enters the result.
    String ExpandCaseOrMacro(const String& AText, TQxParameters* AValues, bool AnUpperCase) override;
    IPtr<IQxConditionLink> GetConditionLink() override { return ConditionLink; }
    void SetConditionLink(const IPtr<IQxConditionLink>& ALink) override { ConditionLink = ALink; }

    IPtr<IQxConditionLink> ConditionLink;
};

// The SQL literal of a condition value: NULL-free texts quoted (quotes doubled; a value in outer quotes
// is the text inside them), with LIKE's wild characters when AWild, with the national prefix when
// ANational; integers and floats as invariant numbers; Booleans 1 and 0; dates as quoted ISO text
// ("YYYY-MM-DD", with " HH:NN:SS" when there is a time). Other types raise QxError 2922.
String ConditionValueLiteral(TQxParameter* AParam, bool AWild, bool ANational);

// The container of "FinalSQL"; nil outside start-up and shutdown.
IQxSimpleIOC* FinalSQLIOC();
void InitializeuFinalSQL();
void FinalizeuFinalSQL();
