#include "backend/uDescriptorIterators.h"

#include "platform/rtl/StringList.h"
#include "system/uError.h"

TQxCustomDescriptorIterator::TQxCustomDescriptorIterator(const IPtr<IQxApplicationContext>& AAppContext,
                                                         TQxDescriptorClass AClassOf, const String& AKey)
    : TQxCustomDescriptorIterator(AAppContext, AClassOf, nullptr, AKey) {}

TQxCustomDescriptorIterator::TQxCustomDescriptorIterator(const IPtr<IQxApplicationContext>& AAppContext,
                                                         TQxDescriptorClass AClassOf, TQxCustomDescriptor* AOwner,
                                                         const String& AKey)
    : fKey(AKey), fNames(std::make_unique<TStringList>()), fOwner(AOwner), fClassOf(AClassOf), fAppContext(AAppContext) {
    QX_ASSERT(static_cast<bool>(AAppContext));
}

TQxCustomDescriptorIterator::~TQxCustomDescriptorIterator() = default;

void TQxCustomDescriptorIterator::CreateRepository(std::unique_ptr<TQxRepository>& ARepository) {
    if (ARepository) throw ERepositoryAlreadyAssigned(u"RepositoryAlreadyAssigned");
    ARepository = std::make_unique<TQxRepository>(fAppContext, true);
}

TQxRepository* TQxCustomDescriptorIterator::GetRepository() {
    if (!fRepository) CreateRepository(fRepository);
    fRepository->SetRootKey(ROOT);
    fRepository->OpenKey(fKey, true);
    return fRepository.get();
}

TStringList* TQxCustomDescriptorIterator::Names() {
    // the names are loaded on first use: a constructor cannot reach the descendants' LoadNames
    if (!fNamesLoaded) {
        fNamesLoaded = true;
        LoadNames(fNames.get());
    }
    return fNames.get();
}

void TQxCustomDescriptorIterator::ClearDescriptors() {
    // the descriptors themselves stay in fHandedOut: callers may still hold them
    fCached = nullptr;
    fCachedName.clear();
}

void TQxCustomDescriptorIterator::Refresh() {
    ClearDescriptors();
    fNames->Clear();
    fNamesLoaded = true;
    LoadNames(fNames.get());
}

Integer TQxCustomDescriptorIterator::GetCount() { return Names()->Count(); }

TQxCustomDescriptor* TQxCustomDescriptorIterator::GetItems(Integer AIndex) {
    return GetDescriptor(Names()->Strings(AIndex));
}

TQxCustomDescriptor* TQxCustomDescriptorIterator::ItemByName(const String& AIdent) { return GetDescriptor(AIdent); }

std::unique_ptr<TQxCustomDescriptor> TQxCustomDescriptorIterator::NewDescriptor() {
    if (fClassOf) return std::unique_ptr<TQxCustomDescriptor>(fClassOf->Create(fAppContext));
    return std::unique_ptr<TQxCustomDescriptor>(NewDefaultDescriptor());
}

namespace {

// An item is one subkey of the iterator's key: an empty name would name that key itself, and a name with
// a backslash a path, which the storage reads from the root when it begins with one (a key outside the
// iterator, deleted with its whole tree by DeleteItem).
bool IsItemName(const String& AName) { return !AName.empty() && AName.find(u'\\') == String::npos; }

} // namespace

bool TQxCustomDescriptorIterator::ItemKeyExists(const String& AName) {
    return IsItemName(AName) && GetRepository()->KeyExists(AName);
}

std::unique_ptr<TQxCustomDescriptor> TQxCustomDescriptorIterator::CreateDescriptor(const String& AName) {
    if (!ItemKeyExists(AName)) return nullptr;
    return NewDescriptor();
}

TQxCustomDescriptor* TQxCustomDescriptorIterator::GetDescriptor(const String& AName) {
    if (fCached && fCachedName == AName) return fCached;
    std::unique_ptr<TQxCustomDescriptor> d = CreateDescriptor(AName);
    if (!d) return nullptr;
    fHandedOut.push_back(std::move(d));
    fCached = fHandedOut.back().get();
    fCachedName = AName;
    return fCached;
}

TQxCustomDescriptor* TQxCustomDescriptorIterator::NewItem(const String& AIdent) {
    TStringList* names = Names();
    // the storage also answers True for a key that was there already: the name is listed once
    if (IsItemName(AIdent) && GetRepository()->CreateKey(AIdent) && names->IndexOf(AIdent) < 0) names->Add(AIdent);
    return GetDescriptor(AIdent);
}

bool TQxCustomDescriptorIterator::DeleteItem(const String& AIdent) {
    if (!IsItemName(AIdent)) return false;
    TStringList* names = Names();
    const Integer index = names->IndexOf(AIdent);
    if (index < 0) return false;
    names->Delete(index);
    if (fRepository) fRepository->CloseKey();
    TQxRepository* repository = GetRepository();
    return repository->DeleteKey(AIdent);
}

bool TQxCustomDescriptorIterator::DeleteAllKey() {
    fNames->Clear();
    fNamesLoaded = true;
    if (fRepository) fRepository->CloseKey();
    else CreateRepository(fRepository);
    fRepository->SetRootKey(ROOT);
    return fRepository->DeleteKey(fKey);
}
