// Makes keys definitions.
#pragma once

#include "persist/iKeysDefinitionFunc.h"

class CfxKeysDefinitionFactory {
public:
    CfxKeysDefinitionFactory() = delete;
    static IPtr<IQxKeysDefinition> New();
    // Filled by SetKeys; without AKeyNames the structure is asked for no names.
    static IPtr<IQxKeysDefinition> New(const TGUID& ACOMCLSID, TStrings* AKeyNames,
                                       const IPtr<IQxDummyObjectSource>& AObjectSpace);
    // AKeyNames separated by ";" (blank parts skipped).
    static IPtr<IQxKeysDefinition> New(const TGUID& ACOMCLSID, const String& AKeyNames,
                                       const IPtr<IQxDummyObjectSource>& AObjectSpace);
};
