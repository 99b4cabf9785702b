/*
 * Keeps a tree of service containers, in which services are registered by GUID and, if they
 * support it, initialised on first lookup. A lookup tries the context's own services and then goes
 * up through the parents. A service's Init first looks up its dependencies, which initialises
 * those in turn, so the recorded order puts a dependency before its user; Dispose walks it
 * backwards. fLock guards a context's lists and is held during initialisation and disposal. One
 * top context sits in a global, which is null until CreateTopAppContext has run.
 */
#include "system/uAppContext.h"

#include <mutex>

#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"

namespace {

const Char* const SDisposed = u"Operácia nie je vykonateľná, pretože inštancia už uvoľnila svoje zdroje!";
const Char* const SAlreadyRegistered = u"Doplnok %s je už zaregistrovaný.";
const Char* const SInParent = u"Doplnok %s obsahuje rodičovský kontext.";
const Char* const SNotRegistered = u"Doplnok %s nie je zaregistrovaný.";
const Char* const SDependence = u"Inicializácia vyžaduje doplnok %s.";
const Char* const SCycle = u"Doplnok %s sa pri inicializácii vyžaduje sám.";

String GuidText(const TGUID& AGuid) { return QRLGuid::ToString(AGuid); }

void DisposeQuietly(const IPtr<IInterface>& AIntf) {
    if (!AIntf) return;
    try {
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(AIntf)) d->Dispose();
    } catch (...) {
        // one failing service must not keep the others from being disposed
    }
}

// Guards just the pointer below and is not re-entrant, so it must not be held while services run.
std::mutex gTopLock;
IPtr<IQxApplicationContext> gTopAppContext;

} // namespace

// --- TQxApplicationContext ----------------------------------------------------------------------------------

TQxApplicationContext::TQxApplicationContext(const IPtr<IQxApplicationContext>& AParent) : fParent(AParent) {
    if (fParent) fParentInternals = Supports<IQxApplicationContextInternals>(fParent);
}

TQxApplicationContext::~TQxApplicationContext() {
    // The count is 0 here: keep calls of the services that touch this object from freeing it again.
    fRefCount = 1;
    TQxApplicationContext::Dispose();
}

// Own interfaces win; any other GUID is treated as a service, so even a plain interface query can
// initialise one.
HRESULT TQxApplicationContext::QueryInterface(const TGUID& iid, void** obj) {
    const HRESULT r = TInterfacedObject::QueryInterface(iid, obj);
    if (r == S_OK) return r;
    return Lookup(iid, obj);
}

void TQxApplicationContext::CheckNotDisposed() {
    if (fDisposed) throw EApplicationContext(SDisposed);
}

void TQxApplicationContext::RegisterExtension(const TGUID& AGuid, const IPtr<IInterface>& AExtension) {
    CheckNotDisposed();
    if (fParentInternals) fParentInternals->CheckNotRegistered(AGuid);
    std::lock_guard<TCriticalSection> g(fLock);
    // Added first, so that its index is the last one: with three entries present it is 3. A GUID
    // that is already taken leaves the map alone, and the entry is withdrawn again.
    fExtensions.push_back(AExtension);
    if (!fIdentifiers.emplace(AGuid, static_cast<Integer>(fExtensions.size() - 1)).second) {
        fExtensions.pop_back();
        throw EApplicationContext(Format(SAlreadyRegistered, {GuidText(AGuid)}));
    }
}

void TQxApplicationContext::UnregisterExtension(const TGUID& AGuid, bool ADispose) {
    CheckNotDisposed();
    IPtr<IInterface> found;
    {
        std::lock_guard<TCriticalSection> g(fLock);
        const auto it = fIdentifiers.find(AGuid);
        if (it != fIdentifiers.end()) {
            found = fExtensions[it->second];
            // The slot is emptied, not erased, because fIdentifiers holds indexes: erasing slot 1
            // of three would make index 2 point past the end.
            fExtensions[it->second] = nullptr;
            fIdentifiers.erase(it);
            for (auto i = fInitOrder.begin(); i != fInitOrder.end(); ++i)
                if (i->get() == found.get()) {
                    fInitOrder.erase(i);
                    break;
                }
        }
    }
    // Runs after the lock is released, and unlike in DisposeQuietly an exception reaches the
    // caller.
    if (ADispose && found)
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(found)) d->Dispose();
}

IPtr<IQxApplicationContext> TQxApplicationContext::CreateChildContext() {
    return MakeIntf<IQxApplicationContext, TQxApplicationContext>(IPtr<IQxApplicationContext>(this));
}

void TQxApplicationContext::CheckNotRegistered(const TGUID& AGuid) {
    if (fParentInternals) fParentInternals->CheckNotRegistered(AGuid);
    std::lock_guard<TCriticalSection> g(fLock);
    if (fIdentifiers.count(AGuid)) throw EApplicationContext(Format(SInParent, {GuidText(AGuid)}));
}

HRESULT TQxApplicationContext::Lookup(const TGUID& AGuid, void** AIntf) {
    *AIntf = nullptr;
    IPtr<IQxApplicationContext> parent;
    {
        std::lock_guard<TCriticalSection> g(fLock);
        const auto it = fIdentifiers.find(AGuid);
        if (it != fIdentifiers.end()) {
            const IPtr<IInterface> service = fExtensions[it->second];
            // A null registered under this GUID ends the search; the parent is not asked.
            if (!service) return E_NOINTERFACE;
            if (IPtr<IQxApplicationContextExtensionInternals> internals =
                    Supports<IQxApplicationContextExtensionInternals>(service)) {
                if (!internals->GetInitialized()) {
                    // The lock is re-entrant: a service that needs itself, directly or through others,
                    // would come back here on this thread for ever.
                    if (!fInitializing.insert(AGuid).second)
                        throw EApplicationContext(Format(SCycle, {GuidText(AGuid)}));
                    bool done;
                    try {
                        // Runs under fLock, so another thread asking for a service here waits
                        // until Init has ended. Services looked up meanwhile finish first: when A
                        // needs B, fInitOrder gets B, then A.
                        done = internals->Init(IPtr<IQxApplicationContext>(this));
                    } catch (...) {
                        // Without this a later lookup would report a cycle instead of trying Init
                        // again.
                        fInitializing.erase(AGuid);
                        throw;
                    }
                    fInitializing.erase(AGuid);
                    if (done) fInitOrder.push_back(service);
                }
            }
            return service->QueryInterface(AGuid, AIntf);
        }
        parent = fParent;
    }
    // Asked after the lock is released; a service found further up is initialised with the context
    // that holds it, not with this one.
    if (parent) return parent->QueryExtension(AGuid, AIntf);
    return E_NOINTERFACE;
}

HRESULT TQxApplicationContext::QueryExtension(const TGUID& AGuid, void** AIntf) { return Lookup(AGuid, AIntf); }

bool TQxApplicationContext::SupportsExtension(const TGUID& AGuid, void** AIntf) {
    return QueryExtension(AGuid, AIntf) == S_OK;
}

void TQxApplicationContext::GetExtension(const TGUID& AGuid, void** AIntf) {
    if (Lookup(AGuid, AIntf) != S_OK) throw EApplicationContext(Format(SNotRegistered, {GuidText(AGuid)}));
}

void TQxApplicationContext::Dispose() {
    // Set first, so that registering and unregistering are refused from here on; lookups are not.
    fDisposed = true;
    {
        std::lock_guard<TCriticalSection> g(fLock);
        std::vector<IPtr<IInterface>> order;
        // Swapped out because a lookup during disposal may initialise a further service and append
        // to fInitOrder.
        order.swap(fInitOrder);
        // a service being disposed may still look up those disposed after it
        for (auto it = order.rbegin(); it != order.rend(); ++it) DisposeQuietly(*it);
        fIdentifiers.clear();
        fInitOrder.clear();
        order.clear();
        std::vector<IPtr<IInterface>> extensions;
        extensions.swap(fExtensions);
        // Covers services that were not initialised, and those of the first pass once more, so
        // their Dispose must bear a second call.
        for (auto it = extensions.rbegin(); it != extensions.rend(); ++it) DisposeQuietly(*it);
    }
    // Dropped last, so that services can still reach the parent while being disposed.
    fParentInternals = nullptr;
    fParent = nullptr;
}

// --- TQxApplicationContextExtension -------------------------------------------------------------------------

bool TQxApplicationContextExtension::Init(const IPtr<IQxApplicationContext>& AAppContext) {
    if (fInitialized) return false;
    // Needed by CheckDependencies. fInitialized is set last, so an exception leaves the service
    // open to another attempt.
    fAppContext = AAppContext;
    CheckDependencies();
    DoInitialize();
    fInitialized = true;
    return true;
}

void TQxApplicationContextExtension::CheckDependencies() {
    TStringList list;
    GetDependencies(&list);
    for (Integer i = 0; i < list.Count(); ++i) {
        const TGUID guid = QRLGuid::ToGuid(list.Strings(i));
        void* p = nullptr;
        const bool found = fAppContext && fAppContext->SupportsExtension(guid, &p);
        // Only presence counts here, so the reference handed out by the lookup is given back.
        if (p) static_cast<IInterface*>(p)->_Release();
        if (!found) throw EApplicationContextDependenceNotFound(Format(SDependence, {GuidText(guid)}));
    }
}

void TQxApplicationContextExtension::Dispose() {
    DoDispose();
    fAppContext = nullptr;
}

// --- Top application context --------------------------------------------------------------------------------

IPtr<IQxApplicationContext> GetTopAppContext() {
    std::lock_guard<std::mutex> g(gTopLock);
    return gTopAppContext;
}

void CreateTopAppContext() {
    IPtr<IQxApplicationContext> ctx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    std::lock_guard<std::mutex> g(gTopLock);
    gTopAppContext = ctx;
}

void DisposeTopAppContext() {
    IPtr<IQxApplicationContext> ctx;
    {
        std::lock_guard<std::mutex> g(gTopLock);
        ctx = gTopAppContext;
    }
    // The global stays set meanwhile, so services being disposed can still call GetTopAppContext.
    if (ctx)
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(ctx)) d->Dispose();
    std::lock_guard<std::mutex> g(gTopLock);
    if (gTopAppContext == ctx) gTopAppContext = nullptr;
}

void InitializeAppContext() { CreateTopAppContext(); }
void FinalizeAppContext() { DisposeTopAppContext(); }
