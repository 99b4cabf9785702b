/*
 * Keeps two parallel tables of script data types, names and captions, so one row and column pair
 * addresses the same type in both. Names are built on first use and stay; captions hold text only
 * between the first initialisation and the last matching finalisation, and are empty strings
 * otherwise.
 */
#include "business/aScriptingDataTypes.h"

const String ScriptingNamespace = u"ZELVOR_Scripting";

TQxScriptingDataTypeTable ScriptingDataTypeCaptions;

namespace {
int gScriptingDataTypesRefCount = 0;
}

const TQxScriptingDataTypeTable& ScriptingDataTypeNames() {
    static const TQxScriptingDataTypeTable names = {{
        {u"Byte", u"Integer", u"TDateTime", u"Double", u"Extended", u"String", u"TQxSOAPBusinessObject"},
        {u"TByteDynArray", u"TIntegerDynArray", u"TDateTimeDynArray", u"TDoubleDynArray", u"TDoubleDynArray",
         u"TStringDynArray", u"TQxSOAPBusinessObjects"},
    }};
    return names;
}

void InitializeaScriptingDataTypes() {
    if (gScriptingDataTypesRefCount++ > 0) return;
    ScriptingDataTypeCaptions = {{
        {u"Malé číslo", u"Celé číslo", u"Dátum a čas", u"Desatinné číslo s dvojitou presnosťou",
         u"Veľké desatinné číslo", u"Reťazec", u"Business object"},
        {u"Pole (Malé číslo)", u"Pole (Celé číslo)", u"Pole (Dátum a čas)",
         u"Pole (Desatinné číslo s dvojitou presnosťou)", u"Pole (Veľké desatinné číslo)", u"Pole (Reťazec)",
         u"Pole (Business object)"},
    }};
}

void FinalizeaScriptingDataTypes() {
    // An unmatched call leaves the count at 0 instead of making it negative, which would keep a
    // later initialisation from being balanced.
    if (gScriptingDataTypesRefCount == 0 || --gScriptingDataTypesRefCount > 0) return;
    for (auto& row : ScriptingDataTypeCaptions)
        for (auto& s : row) s.clear();
}
