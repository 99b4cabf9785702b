#include "business/uBOLinkManager.h"

#include <memory>
#include <mutex>

#include "backend/iReposStorage.h"
#include "backend/uRepos.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/uClasses.h"
#include "runtime/uQRLStringList.h"
#include "system/iAppContext.h"
#include "system/uError.h"

namespace {

const String cLinkManagersKey = u"\\BOLinkManagers";

// The table and the one lock that guards every read and write of it.
std::mutex gLock;
std::unique_ptr<TQxObjectStringList> gTable;

String PairKey(const TGUID& ASource, const TGUID& ATarget) { return QRLGuid::Pack(ASource) + QRLGuid::Pack(ATarget); }

// Several managers of one pair keep a fixed order: by their own class ID.
Integer CompareRecords(TStringList& AList, Integer AIndex1, Integer AIndex2) {
    const Integer byKey = AList.CompareStrings(AList.Strings(AIndex1), AList.Strings(AIndex2));
    if (byKey != 0) return byKey;
    const auto* r1 = static_cast<TQxBOLinkManagerRecord*>(AList.Objects(AIndex1));
    const auto* r2 = static_cast<TQxBOLinkManagerRecord*>(AList.Objects(AIndex2));
    return CompareStr(QRLGuid::Pack(r1->fCLSID), QRLGuid::Pack(r2->fCLSID));
}

// Reads the registered managers into a new table; the caller holds the lock. A table is kept only when it
// was read whole, so a failure leaves nothing half-read behind for later lookups.
std::unique_ptr<TQxObjectStringList> ReadLinkManagers() {
    auto table = std::make_unique<TQxObjectStringList>();
    table->SetDuplicates(dupAccept);
    TQxRepository repository(GetTopAppContext(), true);
    repository.SetRootKey(CLASSES_ROOT);
    TQRLStringList names;
    if (repository.OpenKey(cLinkManagersKey, false)) {
        repository.GetKeyNames(&names);
        repository.CloseKey();
    }
    for (Integer i = 0; i < names.Count(); ++i) {
        const String name = names.Strings(i);
        QX_ASSERT(repository.OpenKey(cLinkManagersKey + u"\\" + name, false));
        auto record = std::make_unique<TQxBOLinkManagerRecord>();
        record->fSourceCLSID = QRLGuid::Unpack(repository.ReadString(u"SourceCLSID"));
        record->fTargetCLSID = QRLGuid::Unpack(repository.ReadString(u"TargetCLSID"));
        record->fCLSID = QRLGuid::Unpack(name);
        const String key = PairKey(record->fSourceCLSID, record->fTargetCLSID);
        table->AddObject(key, record.release());
        repository.CloseKey();
    }
    table->CustomSort(&CompareRecords); // Find needs the order; ties keep it by class ID
    return table;
}

} // namespace

TGUID CQxBOLinkManager::FindLinkManagerClass(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID) {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gTable) gTable = ReadLinkManagers();
    const String key = PairKey(ASourceCLSID, ATargetCLSID);
    Integer index = -1;
    if (!gTable->Find(key, index))
        throw QxError(19402, u"Nepodarilo sa nájsť manažéra väzieb pre zdrojové CLSID %s a cieľové CLSID %s.", esSerious,
                      {QRLGuid::Pack(ASourceCLSID), QRLGuid::Pack(ATargetCLSID)});
    return static_cast<TQxBOLinkManagerRecord*>(gTable->Objects(index))->fCLSID;
}

IPtr<IQxBOLinkManager> CQxBOLinkManager::New(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID) {
    const IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(GetTopAppContext());
    if (!factory) throw EIntfCastError(u"Interface not supported");
    const TGUID clsid = FindLinkManagerClass(ASourceCLSID, ATargetCLSID);
    IPtr<IInterface> component;
    factory->CreateComponent(clsid, component);
    IPtr<IQxBOLinkManager> manager = Supports<IQxBOLinkManager>(component);
    if (!manager) throw EIntfCastError(u"Interface not supported");
    return manager;
}

void CQxBOLinkManager::FreeCache() {
    std::unique_ptr<TQxObjectStringList> table;
    std::lock_guard<std::mutex> guard(gLock);
    table.swap(gTable); // freed after the lock is given back
}

void InitializeuBOLinkManager() {}

void FinalizeuBOLinkManager() { CQxBOLinkManager::FreeCache(); }
