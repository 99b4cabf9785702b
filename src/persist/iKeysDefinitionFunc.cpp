/*
 * Asks the prototype object for its keys structure and copies that into the definition; Assign
 * comes last, so an exception in an earlier step is raised before the old descriptions are
 * touched.
 */
#include "persist/iKeysDefinitionFunc.h"

void CfxKeysDefinitionFunc::SetKeys(const IPtr<IQxKeysDefinition>& AKeysDefinition, const TGUID& ACOMCLSID,
                                    TStrings* AKeyNames, const IPtr<IQxDummyObjectSource>& AObjectSpace) {
    QX_ASSERT(AKeysDefinition);
    QX_ASSERT(AObjectSpace);
    IPtr<IInterface> dummy = AObjectSpace->GetDummyObject(ACOMCLSID);
    IPtr<IQxBusinessKeys> keys = Supports<IQxBusinessKeys>(dummy);
    if (!keys) throw EInvalidCast(u"Interface not supported");
    IPtr<IQxKeysStructure> structure = keys->GetKeysStructure(AKeyNames);
    AKeysDefinition->GetKeyDescriptions()->Assign(structure);
}
