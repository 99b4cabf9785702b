// Doubles of the host's business objects, monikers, object space and company cache as the field extensions
// reach them. THostObject keeps its extensions and calls them the way the host does (New, Save, field reads
// and writes); fields that no extension serves live in a plain map.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "BusinessStubs.h"
#include "ContextStubs.h"
#include "business/uBusObjExt.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "system/uAppContext.h"
#include "system/uQxCOMObjects.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Expands to a whole function body, so it follows override without a semicolon. A call that
// reaches such a method throws ENotImplemented, which shows a test that it depends on something
// the double does not model.
#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }

// Resolves nothing by itself: binding changes the identifier and the counter, while Object stays
// whatever the test put there. A test that wants a bound moniker has to set Object as well.
class HostMoniker : public TInterfacedObject, public IQxBusinessMoniker, public IQxBusinessMonikerBinding {
    QX_CLASS(HostMoniker, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxBusinessMoniker, IQxBusinessMonikerBinding)
public:
    HostMoniker(const TGUID& ACLSID, const String& AOID) : CLSID(ACLSID), OID(AOID) {}
    TGUID CLSID;
    String OID;
    String DisplayName;
    IPtr<IQxBusinessObject> Object; // what GetBusinessObject answers
    IPtr<IInterface> Space;         // the object space it was connected to
    int Binds = 0;

    void BindToOID(const String& AOID) override {
        ++Binds;
        OID = AOID;
    }
    // Takes over the identifier alone. CLSID, Object and Space stay as they were and Binds does
    // not count it, so a test can tell this path from BindToOID. AMoniker must not be nil.
    void AssignMoniker(const IPtr<IQxBusinessMoniker>& AMoniker) override { OID = AMoniker->GetOID(); }

    bool GetConnected() override { return static_cast<bool>(Space); }
    void ConnectToObjectSpace(const IPtr<IInterface>& AObjectSpace) override { Space = AObjectSpace; }
    // Depends on Object, not on OID: after BindToOID(u"0000000042") with Object still nil this
    // answers false, although GetIsNull answers false too.
    bool GetBinded() override { return static_cast<bool>(Object); }
    String GetOID() override { return OID; }
    IPtr<IQxBusinessObject> GetBusinessObject() override { return Object; }
    TGUID GetCLSID() override { return CLSID; }
    bool GetIsNull() override { return OID.empty() || OID == u"0000000000"; }
    String GetDisplayName() override { return DisplayName; }
    TQxBusinessObjectStates GetState() override NOT_USED()
    String GetName() override NOT_USED()
    void SetName(const String&) override NOT_USED()
    void Unbind() override NOT_USED()
    void Save() override NOT_USED()
    IPtr<IEntityValues> GetEntityValues() override NOT_USED()
    void SetEntityValues(const IPtr<IEntityValues>&) override NOT_USED()
    bool IsLoaded() override NOT_USED()
};

// The company cache behind an object space: the acting user and the company parameters.
class HostCompany : public StubCompanyCache {
    QX_CLASS(HostCompany, StubCompanyCache)
public:
    TGUID User;
    std::map<String, String> Parameters;
    TGUID GetUserID() override { return User; }
    // Looks up with find rather than the index operator, so asking for an unknown name adds no
    // entry. The caller gets an empty string and cannot tell a missing parameter from one set to
    // empty.
    String GetParameterValue(const String& AName) override {
        auto it = Parameters.find(AName);
        return it == Parameters.end() ? String() : it->second;
    }
};

class HostMonikerFactory : public TInterfacedObject, public IQxMonikerFactory {
    QX_CLASS(HostMonikerFactory, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxMonikerFactory)
public:
    // Makes a new moniker on each call, with no object and no object space; two calls with the
    // same identifier give two separate monikers. The flag is ignored.
    IPtr<IQxBusinessMoniker> NewMoniker(const TGUID& ACLSID, const String& AOID, bool) override {
        return IPtr<IQxBusinessMoniker>(new HostMoniker(ACLSID, AOID));
    }
};

// An object space that answers for its company cache (the host's object space offers it) and hands out a
// real application context with the moniker factory among its services.
class HostSpace : public StubObjectSpace {
    QX_CLASS(HostSpace, StubObjectSpace)
public:
    // The context has to exist before the factory can be registered with it. The result of
    // Supports is used unchecked, so the constructor relies on the context offering its internals
    // interface.
    HostSpace() {
        Company = IPtr<HostCompany>(new HostCompany());
        Company->User = QxGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
        Context = IPtr<IQxApplicationContext>(new TQxApplicationContext());
        Supports<IQxApplicationContextInternals>(Context)->RegisterExtension(
            IQxMonikerFactory::IID, IPtr<IInterface>(static_cast<IQxMonikerFactory*>(new HostMonikerFactory())));
    }
    // Disposes the context in the body, while Company and Context are both still held; the members
    // are released after it. This way the shutdown of the context does not wait for its last
    // reference to go.
    ~HostSpace() override {
        if (auto d = Supports<IQxDisposable>(Context)) d->Dispose();
    }
    IPtr<HostCompany> Company; // nil: the space is no company cache
    IPtr<IQxApplicationContext> Context;
    IPtr<IQxApplicationContext> GetAppContext() override { return Context; }

protected:
    // The company cache is a separate object, so a caller who asks the space for it gets Company
    // and not another face of the space. No reference is added here. With Company set to nil the
    // request goes on to the base class, which lets a test try a space without a cache.
    bool GetInterface(const TGUID& iid, void** obj) override {
        if (iid == IQxCompanyCache::IID && Company) {
            *obj = static_cast<IQxCompanyCache*>(Company.get());
            return true;
        }
        return StubObjectSpace::GetInterface(iid, obj);
    }
};

// Extensions are called in the order they were added, and those without the structure interface
// are passed over. The public fields serve both ways: a test sets the answers (Now, Data, Space,
// LinkValid) and reads back what the extensions did (Updates, OwnedMonikers, LinkValidations).
class THostObject : public StubBusinessObjectOn<TQxCOMObject>,
                    public IQxBusinessObjectExtensionInternals,
                    public IQxObtainObjectSpace,
                    public IQxBOExtensionList,
                    public IQxBOExtensionRegistration,
                    public IQxBODateTimeSource,
                    public IQxBODataStream,
                    public IQxBOFieldAccess {
    QX_CLASS(THostObject, TQxCOMObject)
    QX_INTERFACES(StubBusinessObjectOn<TQxCOMObject>, IQxBusinessObjectExtensionInternals, IQxObtainObjectSpace,
                  IQxBOExtensionList, IQxBOExtensionRegistration, IQxBODateTimeSource, IQxBODataStream,
                  IQxBOFieldAccess)
public:
    TQxBusinessObjectStates State = QxState(osNew);
    int Updates = 0;                    // SetUpdated calls
    TDateTime Now = 0;                  // what CurrentDateTime answers
    std::string Data;                   // the data stream's bytes
    IPtr<IQxObjectSpace> Space;
    // The order decides who answers first in FindExtension, Read and ReadDate. Nothing filters
    // duplicates: an extension added twice is also called twice.
    std::vector<IPtr<IInterface>> Extensions;
    std::vector<IPtr<HostMoniker>> OwnedMonikers;
    std::vector<Integer> LinkValidations; // codes passed to ValidateLinkField
    bool LinkValid = true;

    // ---- what the extensions call
    void SetUpdated() override { ++Updates; }
    // Ignores the code and the text and caches nothing, so each call adds a moniker with an empty
    // identifier. The list and the caller share the same moniker, so a test can set its Object
    // afterwards and the extension sees it.
    IPtr<IQxBusinessMoniker> CreateOwnedCachedMoniker(Integer, const TGUID& ACLSID, const String&) override {
        OwnedMonikers.push_back(IPtr<HostMoniker>(new HostMoniker(ACLSID, String())));
        return IPtr<IQxBusinessMoniker>(OwnedMonikers.back().get());
    }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return Space; }
    bool FindExtension(const TGUID& AIID, IPtr<IInterface>& AExtension) override {
        for (const auto& e : Extensions) {
            void* p = nullptr;
            if (e->QueryInterface(AIID, &p) == S_OK) {
                // A successful QueryInterface has already added a reference. Attach takes that one
                // over; a plain IPtr constructor would add a second that nobody releases.
                AExtension = IPtr<IInterface>::Attach(static_cast<IInterface*>(p));
                return true;
            }
        }
        AExtension = nullptr;
        return false;
    }
    void AddExtension(const IPtr<IInterface>& AExtension) override { Extensions.push_back(AExtension); }
    TDateTime CurrentDateTime() override { return Now; }
    std::unique_ptr<TStream> GetDataStream() override {
        // Builds a new stream with a copy of Data on each call, so writing to the stream does not
        // reach Data, and a later change of Data needs a new stream.
        auto s = std::make_unique<TMemoryStream>();
        s->Write(Data.data(), static_cast<Int64>(Data.size()));
        return s;
    }
    bool ValidateLinkField(Integer ACode, bool) override {
        // Recorded before the answer, so refused codes are in the list too, in call order and with
        // repeats.
        LinkValidations.push_back(ACode);
        return LinkValid;
    }
    TQxBusinessObjectStates GetState() override { return State; }

    // ---- the host's side: it asks its extensions in turn
    template <class F> void EachStructure(F AProc) {
        // Walks the live list, so AProc must not lead to AddExtension: growing the vector would
        // invalidate the loop.
        for (const auto& e : Extensions)
            if (auto s = Supports<IQxBOStructureExtension>(e)) AProc(s);
    }
    // Leaves State alone. A fresh object is new from its initializer, but calling this after Save
    // does not bring osNew back.
    void New() override {
        EachStructure([](const IPtr<IQxBOStructureExtension>& s) { s->InitNewIdentity(); });
    }
    void Connect() {
        EachStructure([](const IPtr<IQxBOStructureExtension>& s) { s->AfterConnect(); });
    }
    void Save() override {
        // Runs while osNew is still set, so an extension can tell the first save from a later one.
        // If one throws, the object stays new.
        EachStructure([](const IPtr<IQxBOStructureExtension>& s) { s->BeforeSaveBlock(); });
        // Clears this one flag and keeps the others: an object that is new and updated is
        // afterwards just updated.
        State = static_cast<TQxBusinessObjectStates>(State & ~QxState(osNew)); // saved: no longer new
    }
    // The field's value as text (date-times as their number of days); empty when no extension serves it.
    String Read(Integer ACode, TQxDataType AType) {
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(AType, u"v"));
        // Stops at the first extension that serves the field; the later ones are not asked.
        for (const auto& e : Extensions)
            if (auto s = Supports<IQxBOStructureExtension>(e); s && s->GetFieldValue(ACode, p.get()))
                return p->AsString();
        return String();
    }
    TDateTime ReadDate(Integer ACode) {
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtDateTime, u"v"));
        for (const auto& e : Extensions)
            if (auto s = Supports<IQxBOStructureExtension>(e); s && s->GetFieldValue(ACode, p.get()))
                return p->AsDateTime();
        // Marks a field that no extension serves, as opposed to a served date of 0. A test should
        // therefore not store -1 as a real value.
        return -1;
    }
    bool WriteDate(Integer ACode, TDateTime AValue) {
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtDateTime, u"v"));
        p->SetAsDateTime(AValue);
        bool served = false;
        // The call stands left of the ||, so each structure extension gets the value even after
        // one has served it. With the operands swapped, a true from the first would keep the
        // second from being called. Answers true, then false, give false || true, so served stays
        // true.
        EachStructure([&](const IPtr<IQxBOStructureExtension>& s) { served = s->SetFieldValue(ACode, p.get()) || served; });
        return served;
    }
    bool WriteText(Integer ACode, const String& AValue) {
        std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtString, u"v"));
        p->SetAsString(AValue);
        bool served = false;
        // Offers the text to all structure extensions in the same way as WriteDate, and answers
        // true if at least one took it.
        EachStructure([&](const IPtr<IQxBOStructureExtension>& s) { served = s->SetFieldValue(ACode, p.get()) || served; });
        return served;
    }
};

#undef NOT_USED
#pragma GCC diagnostic pop
