#include "frame/uSimpleIOC.h"

#include "platform/rtl/StringList.h"
#include "runtime/uGenericsCollections.h"

namespace {
const Char* const SEmptyTypeName = u"Názov musí byť vyplnený!";
const Char* const SNilProc = u"Prečo pre typ %s musí byť odovzdaná!";
const Char* const SAlreadyRegistered = u"Druhá registrácia triedy %s!";
const Char* const SHaveNotBeenRegistered = u"Trieda %s nebola registrovaná!";
} // namespace

TQxDeprecatedIOC::TQxDeprecatedIOC() {
    fList = MakeIntf<IQxStrings<TItem*>, TQxStrings<TItem*>>();
    fList->SetSorted(true);
    fList->SetDuplicates(dupError);
}

TQxDeprecatedIOC::~TQxDeprecatedIOC() {
    for (Integer i = 0; i < fList->GetCount(); ++i) {
        TItem* item = fList->GetDataValue(i);
        fList->SetDataValue(i, nullptr);
        delete item;
    }
    fList = nullptr;
}

void TQxDeprecatedIOC::Validate(const String& AName, const TIOCFunc& AProc) {
    if (AName.empty()) throw ESimpleIOC_EmptyTypeName(SEmptyTypeName);
    if (!AProc) throw ESimpleIOC_NilProc(Format(SNilProc, {AName}));
}

void TQxDeprecatedIOC::RegisterType(const String& AName, const TIOCFunc& AProc) {
    Validate(AName, AProc);
    auto* item = new TItem;
    item->Proc = AProc;
    try {
        fList->AddData(AName, item);
    } catch (const EStringListError&) {
        delete item;
        throw ESimpleIOC_AlreadyRegistered(Format(SAlreadyRegistered, {AName}));
    } catch (...) {
        delete item;
        throw;
    }
}

IPtr<IInterface> TQxDeprecatedIOC::New(const String& AName) {
    Integer index = -1;
    if (!fList->Find(AName, index)) throw ESimpleIOC_HaveNotBeenRegistered(Format(SHaveNotBeenRegistered, {AName}));
    TItem* item = fList->GetDataValue(index);
    // copied: a factory may exchange itself while it runs
    const TIOCFunc proc = item->OverrideProc ? item->OverrideProc : item->Proc;
    return proc();
}

void TQxDeprecatedIOC::Exchange(const String& AName, const TIOCFunc& AProc) {
    Validate(AName, AProc);
    Integer index = -1;
    if (fList->Find(AName, index))
        fList->GetDataValue(index)->OverrideProc = AProc;
    else
        RegisterType(AName, AProc);
}

void TQxDeprecatedIOC::RestoreAll() {
    for (Integer i = 0; i < fList->GetCount(); ++i) fList->GetDataValue(i)->OverrideProc = nullptr;
}

void TQxSimpleIOC::RegisterType(const String& AName, const TIOCFunc& AProc) {
    TQxDeprecatedIOC::RegisterType(AName, AProc);
}
IPtr<IInterface> TQxSimpleIOC::New(const String& AName) { return TQxDeprecatedIOC::New(AName); }
void TQxSimpleIOC::Exchange(const String& AName, const TIOCFunc& AProc) { TQxDeprecatedIOC::Exchange(AName, AProc); }
void TQxSimpleIOC::RestoreAll() { TQxDeprecatedIOC::RestoreAll(); }

IPtr<IQxSimpleIOC> NewSimpleIOC() { return MakeIntf<IQxSimpleIOC, TQxSimpleIOC>(); }
