// Fills a keys definition from the keys of a business class.
#pragma once

#include "persist/uKeysDefinition.h"

class CfxKeysDefinitionFunc {
public:
    CfxKeysDefinitionFunc() = delete;
    // The descriptions of the keys AKeyNames of the class ACOMCLSID, asked of the class's prototype object
    // in AObjectSpace, replace those of AKeysDefinition. An object without the keys interface raises
    // EInvalidCast; failures leave the definition as it was.
    static void SetKeys(const IPtr<IQxKeysDefinition>& AKeysDefinition, const TGUID& ACOMCLSID, TStrings* AKeyNames,
                        const IPtr<IQxDummyObjectSource>& AObjectSpace);
};
