/*
 * Wraps one owned description list that exists from construction on; Assign hands it null when no
 * source definition is given, and FillKeyNames walks it in index order into the caller's list.
 */
#include "persist/uKeysDefinition.h"

#include "platform/rtl/StringList.h"

TQxKeysDefinition::TQxKeysDefinition() : fKeyDescriptions(std::make_unique<TQxKeyDescriptions>()) {}

TQxKeysDefinition::~TQxKeysDefinition() = default;

void TQxKeysDefinition::FillKeyNames(TStrings* ANames) {
    QX_ASSERT(ANames != nullptr);
    ANames->Clear();
    for (Integer i = 0; i < fKeyDescriptions->GetCount(); ++i) ANames->Add(fKeyDescriptions->GetItem(i).fName);
}

void TQxKeysDefinition::Assign(const IPtr<IQxKeysDefinition>& AKeyDef) {
    fKeyDescriptions->Assign(AKeyDef ? AKeyDef->GetKeyDescriptions() : nullptr);
}
