// Iterators over the descriptors kept one per subkey under a common repository key: they know the item
// names, hand out descriptors for them through a one-entry cache, and create and delete items.
#pragma once

#include <memory>
#include <vector>

#include "backend/uDescriptors.h"

class TStringList;

class TQxCustomDescriptorIterator : public TQxPersistent {
    QX_CLASS(TQxCustomDescriptorIterator, TQxPersistent)
public:
    // AClassOf may be nil (then NewDefaultDescriptor makes the descriptors); AOwner is kept for descendants.
    TQxCustomDescriptorIterator(const IPtr<IQxApplicationContext>& AAppContext, TQxDescriptorClass AClassOf,
                                const String& AKey);
    TQxCustomDescriptorIterator(const IPtr<IQxApplicationContext>& AAppContext, TQxDescriptorClass AClassOf,
                                TQxCustomDescriptor* AOwner, const String& AKey);
    ~TQxCustomDescriptorIterator() override;

    // Made on first use; every call sets the root ROOT and opens the key (created when missing), so
    // item names resolve relative to it.
    TQxRepository* GetRepository();
    TQxRepository* Repository() { return GetRepository(); }
    // Raises ERepositoryAlreadyAssigned when the iterator already has its repository.
    void CreateRepository() { CreateRepository(fRepository); }

    Integer GetCount();
    // The name list's index error outside it.
    TQxCustomDescriptor* GetItems(Integer AIndex);
    TQxCustomDescriptor* ItemByName(const String& AIdent);
    // Creates the item's key; nil when no key of that name exists afterwards.
    TQxCustomDescriptor* NewItem(const String& AIdent);
    // False when the name (without regard to case) is not in the list.
    bool DeleteItem(const String& AIdent);
    // Forgets every name and deletes the iterator's key with all its items.
    bool DeleteAllKey();
    // Forgets the cached descriptor and reloads the names.
    virtual void Refresh();

    // The item names, loaded on first use.
    TStringList* Names();
    const String& Key() const { return fKey; }
    TQxCustomDescriptor* Owner() const { return fOwner; }
    TQxDescriptorClass ClassOf() const { return fClassOf; }
    const IPtr<IQxApplicationContext>& AppContext() const { return fAppContext; }

protected:
    // The descriptor made when the iterator has no class; nil here.
    virtual TQxCustomDescriptor* NewDefaultDescriptor() { return nullptr; }
    // The cached descriptor of an item whose key exists (the cache compares names exactly); owned by the
    // iterator and kept alive until the iterator is destroyed, so a caller may hold it across later calls.
    virtual TQxCustomDescriptor* GetDescriptor(const String& AName);
    // A new descriptor of an item whose key exists, else nil; it belongs to the caller. Descendants that
    // need the descriptor opened on its item open it here; GetDescriptor makes its descriptors through it.
    virtual std::unique_ptr<TQxCustomDescriptor> CreateDescriptor(const String& AName);
    // Fills the list of item names.
    virtual void LoadNames(TStringList* ANames) = 0;
    // Raises ERepositoryAlreadyAssigned when ARepository is set; otherwise a repository over the local storage.
    virtual void CreateRepository(std::unique_ptr<TQxRepository>& ARepository);
    // A blank descriptor of the iterator's class (or the default one); nil when there is none.
    std::unique_ptr<TQxCustomDescriptor> NewDescriptor();
    bool ItemKeyExists(const String& AName);

private:
    void ClearDescriptors();

    String fKey;
    // The one-entry cache: the name and the descriptor handed out last.
    String fCachedName;
    TQxCustomDescriptor* fCached = nullptr;
    // Every descriptor handed out; a replaced cache entry stays here until the iterator goes.
    std::vector<std::unique_ptr<TQxCustomDescriptor>> fHandedOut;
    std::unique_ptr<TStringList> fNames;
    bool fNamesLoaded = false;
    TQxCustomDescriptor* fOwner = nullptr;
    TQxDescriptorClass fClassOf = nullptr;
    std::unique_ptr<TQxRepository> fRepository;
    IPtr<IQxApplicationContext> fAppContext;
};
