/*
 * Builds keys definitions through overloads that feed one another: the text form splits its names
 * and calls the list form, which takes a new definition from the plain form and has SetKeys fill
 * it.
 */
#include "persist/iKeysDefinitionFactory.h"

#include "platform/rtl/StringList.h"
#include "runtime/uCoreFunc.h"

IPtr<IQxKeysDefinition> CfxKeysDefinitionFactory::New() {
    return IPtr<IQxKeysDefinition>(static_cast<IQxKeysDefinition*>(QxNew<TQxKeysDefinition>()));
}

IPtr<IQxKeysDefinition> CfxKeysDefinitionFactory::New(const TGUID& ACOMCLSID, TStrings* AKeyNames,
                                                      const IPtr<IQxDummyObjectSource>& AObjectSpace) {
    IPtr<IQxKeysDefinition> result = New();
    // Outlives the SetKeys call, so the pointer that replaces a null AKeyNames stays valid while
    // it is used.
    TStringList none;
    CfxKeysDefinitionFunc::SetKeys(result, ACOMCLSID, AKeyNames ? AKeyNames : &none, AObjectSpace);
    return result;
}

IPtr<IQxKeysDefinition> CfxKeysDefinitionFactory::New(const TGUID& ACOMCLSID, const String& AKeyNames,
                                                      const IPtr<IQxDummyObjectSource>& AObjectSpace) {
    TStringList names;
    StrTokenToStrings(AKeyNames, u';', &names, true);
    return New(ACOMCLSID, &names, AObjectSpace);
}
