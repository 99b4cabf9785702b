/*
 * Keeps a persistent definition under one repository key, either as named values taken from a
 * parameter list or as one binary stream. Opening stores the root and the key, marks the
 * descriptor open and, in read-only mode, reads the data at once; writing is left to Flush, which
 * the outermost EndUpdate calls. Repository use is counted, so nested steps share one repository
 * object and the last EndRepository frees it. Errors on the way in or out are raised as QxError
 * with the key in the message.
 */
#include "backend/uDescriptors.h"

#include "frame/uNonNativeClient.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "system/uError.h"

namespace {

// The repository use of one internal step: EndRepository also when the step fails.
class TRepositoryUse {
public:
    // Without a repository this makes one at count 1 and the destructor frees it again. Inside an
    // outer use the count only goes 1, 2, 1, and the outer user's repository survives.
    explicit TRepositoryUse(TQxCustomDescriptor* ADescriptor) : fDescriptor(ADescriptor) { fDescriptor->BeginRepository(); }
    ~TRepositoryUse() { fDescriptor->EndRepository(); }
    // A copy would end the same use twice and free the repository under an outer user.
    TRepositoryUse(const TRepositoryUse&) = delete;
    TRepositoryUse& operator=(const TRepositoryUse&) = delete;

private:
    TQxCustomDescriptor* fDescriptor;
};

[[noreturn]] void RaiseWriteFailed(const String& AKey) {
    throw QxError(1806, u"Nie je možné zapísať kľúč %s.", esFatal, {AKey});
}

// A descriptor that is not open has no key, and the storage reads an empty key as its root.
void RequireOpenForWrite(TQxCustomDescriptor* ADescriptor) {
    if (!ADescriptor->IsOpen() || ADescriptor->DefaultKey().empty())
        throw QxError(1806, u"Deskriptor %s nie je otvorený.", esFatal, {String(ADescriptor->ClassName())});
}

} // namespace

IPtr<IQxApplicationContext> DescriptorStreamContext() {
    IPtr<IQxApplicationContext> context = GetTopAppContext();
    if (!context) throw EDescriptor(u"A stream names a descriptor, but there is no application context to make it in");
    return context;
}

// ---- TQxCustomDescriptor

TQxCustomDescriptor::TQxCustomDescriptor(const IPtr<IQxApplicationContext>& AAppContext) : fAppContext(AAppContext) {
    QX_ASSERT(static_cast<bool>(AAppContext));
    fParams = std::make_unique<TQxParameters>();
}

TQxCustomDescriptor::~TQxCustomDescriptor() = default;

TQxRepository* TQxCustomDescriptor::Repository() {
    if (!fRepository) {
        fRepository = std::make_unique<TQxRepository>(fAppContext, UseLocalStorage());
        // The creating call counts as a use itself, so a caller that came here without
        // BeginRepository still owes one EndRepository.
        ++fRepositoryCount;
    }
    fRepository->SetRootKey(fDefaultRoot);
    return fRepository.get();
}

// Adds exactly one use on either path. Repository() already counts the creation, so another
// increment there would leave 2 and keep the repository alive after its last EndRepository.
bool TQxCustomDescriptor::BeginRepository() {
    if (fRepository) ++fRepositoryCount;
    else Repository();
    return true;
}

void TQxCustomDescriptor::EndRepository() {
    // A surplus call is ignored and the count never drops below zero. Once it reaches zero,
    // pointers obtained from Repository() are no longer valid.
    if (fRepositoryCount <= 0) return;
    if (--fRepositoryCount == 0) fRepository.reset();
}

void TQxCustomDescriptor::BeginUpdate() {
    // Read-only is also the mode of a newly made descriptor, so an open in another mode has to
    // come before the first update.
    if (fTypeOpen == toReadOnly) throw QxError(1801, u"TypeOpenInBeginUpdate", esFatal);
    ++fUpdateCount;
}

// Only the call that brings the count to zero writes: after two BeginUpdate calls it goes 2, 1, 0
// and the first EndUpdate stores nothing. A call without a matching BeginUpdate returns quietly.
void TQxCustomDescriptor::EndUpdate() {
    if (fTypeOpen == toReadOnly) throw QxError(1802, u"TypeOpenInEndUpdate", esFatal);
    if (fUpdateCount <= 0) return;
    if (--fUpdateCount > 0) return;
    TRepositoryUse use(this);
    Flush();
}

// Sends the whole list in one WriteValuesEx call. The names form one text with a semicolon after
// each, such as "A;B;" for parameters A and B, and the value of parameter i stands at index i of
// the variant array.
void TQxCustomDescriptor::Flush() {
    const Integer count = fParams->Count();
    // This return precedes the open check, so a closed descriptor without parameters can be
    // flushed and nothing happens.
    if (count == 0) return;
    RequireOpenForWrite(this);
    TRepositoryUse use(this);
    String names;
    Variant values = VarArrayCreate({0, count}, varVariant);
    for (Integer i = 0; i < count; ++i) {
        TQxParameter* p = fParams->GetParam(i);
        names += p->Name() + u";";
        Variant v;
        switch (p->GetDataType()) {
            case dtString: v = Variant(p->GetAsString()); break;
            case dtInteger: v = Variant(p->GetAsInteger()); break;
            case dtBoolean: v = Variant(p->GetAsBoolean()); break;
            case dtFloat: v = Variant(p->GetAsFloat()); break;
            case dtCurrency: v = VarFromCurrency(p->GetAsCurrency()); break;
            case dtDateTime: v = VarFromDateTime(p->GetAsDateTime()); break;
            default: v = p->GetAsVariant(); break;
        }
        VarArrayPut(values, v, {i});
    }
    TQxRepository* repository = Repository();
    repository->SetRootKey(fDefaultRoot);
    // a refused write is never reported as done
    if (!repository->WriteValuesEx(fDefaultKey, true, true, names, values)) RaiseWriteFailed(fDefaultKey);
}

bool TQxCustomDescriptor::OpenParams(TQxTypeOpen ATypeOpen, TQxRootKey ADefaultRoot, const String& ADefaultKey) {
    const TQxRootKey root = fDefaultRoot;
    const String key = fDefaultKey;
    const TQxTypeOpen typeOpen = fTypeOpen;
    const bool wasOpen = fIsOpen;
    // DoOpen and Refresh read the root and the key from the fields, so the new ones must be in
    // place before the call.
    fDefaultRoot = ADefaultRoot;
    fDefaultKey = ADefaultKey;
    const String message = u"Nie je možné otvoriť kľúč %s.\r\n%s";
    try {
        try {
            return DoOpen(ATypeOpen);
        } catch (...) {
            // A refused open leaves the descriptor as it found it; only a refused read has closed an open one.
            fTypeOpen = typeOpen;
            // If the descriptor is still open, DoOpen raised before it touched the open state, and
            // the old root and key belong back. If it was closed before, they go back too. In the
            // remaining case Close has cleared both, and restoring them would give a closed
            // descriptor a key.
            if (fIsOpen || !wasOpen) {
                fDefaultRoot = root;
                fDefaultKey = key;
            }
            throw;
        }
    } catch (const QxError& e) {
        if (e.ErrorCode() == 1711) throw;
        // The message takes the argument, because by now fDefaultKey holds the earlier key again
        // or nothing.
        throw QxError(1805, message, esFatal, {ADefaultKey, e.Message()});
    } catch (const Exception& e) {
        throw QxError(e, 1805, message, esFatal, {ADefaultKey, e.Message()});
    }
}

// An empty key is no error: the result is false and the descriptor stays closed. Only read-only
// mode touches stored data here; the other modes just mark the descriptor open.
bool TQxCustomDescriptor::DoOpen(TQxTypeOpen ATypeOpen) {
    fTypeOpen = ATypeOpen;
    // This refusal must come before fIsOpen is cleared: OpenParams tells by that flag whether an
    // earlier open state survived.
    if (ATypeOpen == toWriteOnly && SupportsNonNativeClient() && CFxNonNativeClient::IsNonNativeClient())
        throw Exception(Format(u"Descriptor %s nepodporuje zápis v režime cudzojazyčného klienta", {String(ClassName())}));
    fIsOpen = false;
    if (!fDefaultKey.empty()) {
        // Set ahead of Refresh, because DoRefresh may call Close when the data cannot be read; the
        // final return then answers false.
        fIsOpen = true;
        if (ATypeOpen == toReadOnly) {
            try {
                Refresh();
            } catch (...) {
                // a descriptor whose data could not be read does not count as open
                Close();
                throw;
            }
        }
    }
    return fIsOpen;
}

// For a supporting class in a foreign-language client, a key beginning with a backslash is first
// looked up in the language branch: \A\B with the language XX becomes \LANG\XX\A\B when that key
// exists, and stays \A\B otherwise.
void TQxCustomDescriptor::Refresh() {
    if (!SupportsNonNativeClient() || !CFxNonNativeClient::IsNonNativeClient()) {
        DoRefresh();
        return;
    }
    QX_ASSERT_MSG(fDefaultRoot == ROOT,
                  u"Deskriptor, ktorý podporuje cudzojazyčné verzie, musí mať nastavený ROOT ako DefaultRootKey");
    if (!fDefaultKey.empty() && fDefaultKey[0] == u'\\') {
        const String key = u"\\LANG\\" + CFxNonNativeClient::ClientLanguage() + fDefaultKey;
        bool exists;
        {
            TRepositoryUse use(this);
            exists = Repository()->KeyExists(key);
        }
        // The redirect is kept in fDefaultKey, so DoRefresh and later uses of the key work on the
        // language branch.
        if (exists) fDefaultKey = key;
    }
    DoRefresh();
}

// Resets the root, key, open flag and parameters without flushing. The open mode, the update count
// and the repository count are left as they are.
void TQxCustomDescriptor::Close() {
    fDefaultRoot = ROOT;
    fDefaultKey.clear();
    fIsOpen = false;
    fParams->Clear();
}

// The kind of each published property decides the parameter type. Booleans appear as enumerations
// in the type information, hence the inner test; other enumerations go out by name. An unsupported
// property raises midway, and parameters added before it remain in ACrate.
void TQxCustomDescriptor::ExportProperties(TQxParameters* ACrate) {
    if (!ACrate) throw EDescriptorParamIsNil(u"Prepravka je nil!");
    for (PPropInfo prop : GetPropList(&ClassInfo())) {
        const String& name = prop->Name;
        switch (prop->PropType->Kind) {
            case tkInteger: ACrate->NewFromDataType(dtInteger, name)->SetAsInteger(static_cast<Integer>(GetOrdProp(this, prop))); break;
            case tkFloat: ACrate->NewFromDataType(dtFloat, name)->SetAsFloat(GetFloatProp(this, prop)); break;
            case tkEnumeration:
                if (prop->PropType == BooleanTypeInfo())
                    ACrate->NewFromDataType(dtBoolean, name)->SetAsBoolean(GetOrdProp(this, prop) != 0);
                else
                    ACrate->NewFromDataType(dtString, name)->SetAsString(GetEnumProp(this, prop));
                break;
            case tkChar:
            case tkWChar:
                ACrate->NewFromDataType(dtString, name)->SetAsString(String(1, static_cast<Char>(GetOrdProp(this, prop))));
                break;
            case tkString:
            case tkLString:
            case tkWString:
            case tkUString: ACrate->NewFromDataType(dtString, name)->SetAsString(GetStrProp(this, prop)); break;
            // Two kinds of object can be carried: a string list as its text and a single parameter
            // as its saved bytes. A nil object raises instead of being skipped.
            case tkClass: {
                TObject* obj = GetObjectProp(this, prop);
                if (!obj) throw EDescriptorObjectDataTypeIsNil(Format(u"Objektová vlastnosť %s je nil!", {name}));
                if (auto* strings = dynamic_cast<TStrings*>(obj))
                    ACrate->NewFromDataType(dtString, name)->SetAsString(strings->Text());
                else if (auto* param = dynamic_cast<TQxParameter*>(obj))
                    ACrate->NewFromDataType(dtVarBytes, name)->SetAsBytes(param->SaveToBytes());
                else
                    throw EDescriptorUnsupportedObjectDataType(Format(u"Typ %0:s objektové vlastnosti %1:s nie je podporovaný!",
                                                                      {String(obj->ClassName()), name}));
                break;
            }
            default: throw EDescriptorUnsuportedDataType(Format(u"Properta %s je nepodporovaného typu!", {name}));
        }
    }
}

// ---- TQxVersionStreamedDescriptor

const TPublishedInfo* TQxVersionStreamedDescriptor::QxPublishedInfo() {
    return QxPublish<TQxVersionStreamedDescriptor>([](TPublisher<TQxVersionStreamedDescriptor>& p) {
        p.Property(u"ID", &TQxVersionStreamedDescriptor::ID, &TQxVersionStreamedDescriptor::SetID);
    });
}

TQxVersionStreamedDescriptor::TQxVersionStreamedDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDescriptor(AAppContext) {}

void TQxVersionStreamedDescriptor::ReadData(TQxReader* Reader) {
    TQxCustomDescriptor::ReadData(Reader);
    // The version directly follows the inherited data, so a descendant that calls this method
    // first can use ReadVersion() to decide which of its own fields to read.
    fReadVersion = Reader->ReadInteger();
}

void TQxVersionStreamedDescriptor::WriteData(TQxWriter* Writer) {
    TQxCustomDescriptor::WriteData(Writer);
    // Writes the class's current version, not the one last read: an old stream that is loaded and
    // flushed is stored in the new layout.
    Writer->WriteInteger(Version());
}

// There are three outcomes: an array is loaded, a value that is no array resets the fields and
// leaves the descriptor open, and a refused read closes it.
void TQxVersionStreamedDescriptor::DoRefresh() {
    TQxCustomDescriptor::DoRefresh();
    bool read;
    Variant values;
    {
        TRepositoryUse use(this);
        read = Repository()->ReadValuesEx(DefaultKey(), false, false, u"Data", values);
        if (read) {
            const Variant data = VarArrayGet(values, {0});
            if (VarIsArray(data)) LoadAllOrNothing(data);
            else ClearData();
        }
    }
    if (!read) Close();
}

// A stream that breaks off half-way would leave the values read before the break: the descriptor's own stream
// taken beforehand puts back what it held. Taking it is only a safeguard, so a descriptor that cannot stream
// itself is still read.
void TQxVersionStreamedDescriptor::LoadAllOrNothing(const Variant& AData) {
    const Integer readVersion = fReadVersion;
    Variant before;
    try {
        before = SaveToVariant();
    } catch (const Exception&) {
        before = Variant();
    }
    try {
        LoadFromVariant(AData);
    } catch (...) {
        if (VarIsArray(before)) {
            try {
                LoadFromVariant(before);
            } catch (const Exception&) {
                // the failure of the load itself is the one to report
            }
        }
        // Loading the snapshot has set the read version to the one SaveToVariant wrote, so the
        // earlier number is put back last.
        fReadVersion = readVersion;
        throw;
    }
}

void TQxVersionStreamedDescriptor::Flush() {
    RequireOpenForWrite(this);
    TRepositoryUse use(this);
    Variant values = VarArrayCreate({0, 0}, varVariant);
    VarArrayPut(values, SaveToVariant(), {0});
    // Copied because Close clears the default key before the error message needs it.
    const String key = DefaultKey();
    if (!Repository()->WriteValuesEx(key, true, false, u"Data", values)) {
        Close();
        // a refused write is never reported as done
        RaiseWriteFailed(key);
    }
}

String TQxVersionStreamedDescriptor::KeyOf(const String& AID) {
    String key = DescriptorKey();
    if (key.empty() || key.back() != u'\\') key += u'\\';
    return key + AID;
}

bool TQxVersionStreamedDescriptor::Open(const String& AID, TQxTypeOpen ATypeOpen) {
    const String id = fID;
    fID = AID;
    bool r;
    try {
        r = OpenParams(ATypeOpen, GetDescriptorRootKey(), KeyOf(AID));
    } catch (...) {
        // a refused open keeps the ID the descriptor had
        fID = id;
        throw;
    }
    // OpenParams answers false without raising when DoRefresh has closed the descriptor for lack
    // of readable data; a closed descriptor keeps no ID.
    if (!r) fID.clear();
    return r;
}

bool TQxVersionStreamedDescriptor::Delete(const String& AID) {
    // An ID names one key below the class's parent key: the storage reads an empty one as the parent itself
    // and one holding "\" as a path, so the class's every descriptor, or a key of another one, went with it.
    if (AID.empty() || AID.find(u'\\') != String::npos) return false;
    TRepositoryUse use(this);
    TQxRepository* repository = Repository();
    // Repository() has set the root of this instance, which may be closed or opened elsewhere; the
    // deletion needs the root of the class.
    repository->SetRootKey(GetDescriptorRootKey());
    return repository->DeleteKey(KeyOf(AID));
}
