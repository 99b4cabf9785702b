/*
 * Gives access to a hierarchical store of keys and values through a storage component, taken from
 * a cache or created when the repository is built. Calls go to the storage, while fCachedKey
 * remembers where the storage stands, so that opening the current key again costs no call. In that
 * field "\" is the root and the empty text means unknown; a method that moves the storage has to
 * update or clear it, or later relative opens and exports work on the wrong key. On top of this
 * lie a recursive text export and an adapter that is registered as the frame's repository.
 */
#include "backend/uRepos.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/uHostRepository.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StringList.h"
#include "runtime/iFormatSettings.h"
#include "system/iQRLBuffers.h"
#include "system/iQRLSystem.h"
#include "system/uError.h"

namespace {

// Indexed by TQxStorageDataType, so the entries must stay in the order of that enum. The last one
// is empty: ordinary strings are exported without a type prefix.
const char16_t* const CTypePrefixes[] = {u"unknown:", u"currency:", u"binary:", u"boolean:", u"datetime:",
                                         u"float:",   u"integer:",  u"ansi:",   u""};

// A component that lacks an interface asked of it.
template <class I> IPtr<I> CastTo(const IPtr<IInterface>& AComponent) {
    // A missing component gives an empty result and no error, which lets CreateStorage return
    // null; an exception is kept for a component that is there but lacks the interface.
    if (!AComponent) return {};
    IPtr<I> r = Supports<I>(AComponent);
    if (!r) throw EInvalidCast(u"Interface not supported");
    return r;
}

IPtr<IQxLocalStorageCache> LocalCacheOf(const IPtr<IQxApplicationContext>& AContext) {
    void* p = nullptr;
    if (!AContext->SupportsExtension(IQxLocalStorageACe::IID, &p) || !p)
        throw EInvalidCast(u"Interface not supported");
    // Attach takes over the reference that SupportsExtension handed out in p, so it is released
    // when service goes out of scope. The cache itself can still be null, and the callers test for
    // it.
    IPtr<IQxLocalStorageACe> service = IPtr<IQxLocalStorageACe>::Attach(static_cast<IQxLocalStorageACe*>(p));
    return service->GetLocalStorageCache();
}

// Uses the context's component factory. The factory may leave component null, and that null is
// passed on for CastTo to accept.
IPtr<IInterface> CreateComponent(const IPtr<IQxApplicationContext>& AContext, const TGUID& AClassID) {
    void* p = nullptr;
    if (!AContext->SupportsExtension(IQxComponentFactory::IID, &p) || !p)
        throw EInvalidCast(u"Interface not supported");
    IPtr<IQxComponentFactory> factory = IPtr<IQxComponentFactory>::Attach(static_cast<IQxComponentFactory*>(p));
    IPtr<IInterface> component;
    factory->CreateComponent(AClassID, component);
    return component;
}

// The export is for reading, one value a line: the quotes only mark where the text begins and ends, inner
// quotes stay as they are.
String Quoted(const String& AText) { return u"\"" + AText + u"\""; }

} // namespace

TQxRepository::TQxRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage)
    : fAppContext(AAppContext), fUseLocalStorage(AUseLocalStorage) {
    QX_ASSERT(static_cast<bool>(AAppContext));
    // A null storage does not fail the constructor; the error comes from S() at the first
    // operation that needs the storage.
    fStorage = CreateStorage();
    if (fStorage) fStorage->Open(QRLSystem::GetMachineName(), QRLSystem::GetUserName());
}

TQxRepository::~TQxRepository() {
    // With no storage there is nothing to close or give back. Closing and returning have separate
    // try blocks, so that a failing Close does not keep a local storage from going back to the
    // cache.
    if (!fStorage) return;
    try {
        fStorage->Close();
    } catch (...) {
        // a storage that cannot close is handed back all the same
    }
    if (fUseLocalStorage) {
        try {
            if (IPtr<IQxLocalStorageCache> cache = LocalCacheOf(fAppContext)) cache->ReturnStorage(fStorage);
        } catch (...) {
            // a destructor raises nothing; the storage then just goes
        }
    }
    fStorage = nullptr;
}

IPtr<IQxComStorage> TQxRepository::CreateStorage() {
    IPtr<IQxComStorage> result;
    if (fUseLocalStorage) {
        // The cache is asked first, and a new component is created when there is no cache or it
        // has nothing to give. A local storage obtained here goes back to that cache in the
        // destructor.
        if (IPtr<IQxLocalStorageCache> cache = LocalCacheOf(fAppContext)) cache->GetStorage(result);
        if (!result) result = CastTo<IQxComStorage>(CreateComponent(fAppContext, CLSID_QxLocalStorage));
    } else {
        // The server component has to offer IQxServerComStorage first and is then asked for the
        // common storage interface, so the rest of the class works alike with both kinds.
        IPtr<IQxServerComStorage> server = CastTo<IQxServerComStorage>(CreateComponent(fAppContext, CLSID_QxServerStorage));
        if (server) result = CastTo<IQxComStorage>(Supports<IInterface>(server));
    }
    return result;
}

// The way to the storage for the methods below: a null storage ends in an exception here and not
// in a null dereference.
IQxComStorage& TQxRepository::S() {
    if (!fStorage) throw Exception(u"Repository nemá úložisko.");
    return *fStorage;
}

String TQxRepository::FileName() { return S().Get_FileName(); }
String TQxRepository::CurrentUser() { return S().Get_CurrentUser(); }
String TQxRepository::CurrentMachine() { return S().Get_CurrentMachine(); }

String TQxRepository::CurrentPath() {
    // The storage is asked when the path is unknown, for instance after a delete or a failed open;
    // otherwise the remembered text is returned.
    if (fCachedKey.empty()) fCachedKey = S().Get_CurrentPath();
    return fCachedKey;
}

void TQxRepository::SetRootKey(TQxRootKey AValue) {
    // The storage is switched before the fields, so if it raises they still describe the old root.
    // A new root puts the path back to "\".
    S().Set_RootKey(AValue);
    fCachedRoot = AValue;
    fCachedKey = u"\\";
}

// Works out the path after a successful open. From "\A\B", opening "C" gives "\A\B\C"; from "\" it
// gives "\C", as a separator is added just where none is there; "\X" starts with a backslash and
// replaces the path.
void TQxRepository::FollowOpen(const String& Key) {
    if (!Key.empty() && Key[0] == u'\\') {
        fCachedKey = Key;
        return;
    }
    // an unknown path stays unknown: the storage opened Key below wherever it was, not below the root
    if (fCachedKey.empty()) return;
    String base = fCachedKey;
    if (base.back() != u'\\') base += u'\\';
    fCachedKey = base + Key;
}

bool TQxRepository::OpenKey(const String& Key, bool CanCreate) {
    // The comparison is of plain text, so it saves the call for a full path such as "\A\B"; the
    // relative name "B" still goes to the storage.
    if (Key == fCachedKey) return true;
    const bool r = S().OpenKey(Key, CanCreate);
    if (r) FollowOpen(Key);
    else fCachedKey.clear();
    return r;
}

void TQxRepository::CloseKey() {
    // An unknown path differs from "\" and therefore does reach the storage. Afterwards the root
    // is the known position in either case.
    if (fCachedKey != u"\\") S().CloseKey();
    fCachedKey = u"\\";
}

// Goes up one level, where CloseKey goes to the root. At the root it does nothing and reports
// success.
bool TQxRepository::CloseStorage() {
    if (fCachedKey == u"\\") return true;
    bool r = false;
    try {
        r = S().CloseStorage();
    } catch (...) {
        // After an exception it is uncertain whether the storage moved, so the path becomes
        // unknown.
        fCachedKey.clear();
        throw;
    }
    // the parent of an unknown path is unknown too: "\\" would let the next open of the root ask nothing
    if (fCachedKey.empty()) return r;
    // The parent is found by cutting the last part: "\A\B" has its last backslash at index 2,
    // becomes "\A" and is kept as "\A\". For "\A" the cut is at 0, nothing is left, and the result
    // is "\".
    String p = fCachedKey;
    while (!p.empty() && p.back() == u'\\') p.pop_back();
    const size_t cut = p.rfind(u'\\');
    if (cut == String::npos) {
        fCachedKey = u"\\";
    } else {
        p.erase(cut);
        while (!p.empty() && p.back() == u'\\') p.pop_back();
        fCachedKey = p + u"\\";
    }
    return r;
}

bool TQxRepository::CreateKey(const String& Key) { return S().CreateKey(Key); }

bool TQxRepository::DeleteKey(const String& Key) {
    // Cleared before the call, so the path is unknown even if the storage raises; the key deleted
    // may be the current one or one above it.
    fCachedKey.clear();
    return S().DeleteKey(Key);
}

bool TQxRepository::MoveKey(const String& OldName, const String& NewName, bool Delete) {
    // Cleared for the same reason as in DeleteKey: the move can take the current key away.
    fCachedKey.clear();
    return S().MoveKey(OldName, NewName, Delete);
}

bool TQxRepository::RenameKey(const String& OldName, const String& NewName) { return S().RenameStorage(OldName, NewName); }
bool TQxRepository::KeyExists(const String& Key) { return S().KeyExists(Key); }
bool TQxRepository::HasSubKeys() { return S().HasSubKeys(); }
void TQxRepository::GetKeyNames(TStrings* Strings) { S().GetKeyNames(Strings); }
void TQxRepository::GetValueNames(TStrings* Strings) { S().GetValueNames(Strings); }

bool TQxRepository::GetKeyInfo(TQxKeyInfo& Value) {
    Variant v;
    if (!S().GetKeyInfo(v)) return false;
    // The storage answers with an array whose positions 0 to 4 have these fixed meanings. On a
    // false result Value is left untouched.
    Value.NumSubKeys = VarArrayGet(v, {0}).AsInteger();
    Value.MaxSubKeyLen = VarArrayGet(v, {1}).AsInteger();
    Value.NumValues = VarArrayGet(v, {2}).AsInteger();
    Value.MaxValueLen = VarArrayGet(v, {3}).AsInteger();
    Value.MaxDataLen = VarArrayGet(v, {4}).AsInteger();
    return true;
}

bool TQxRepository::LockKey(bool& WasUnLocked) { return S().LockKey(WasUnLocked); }
bool TQxRepository::UnLockKey() { return S().UnLockKey(); }
bool TQxRepository::LoadKey(const String& FileName) { return S().LoadKey(FileName); }
bool TQxRepository::SaveKey(const String& FileName) { return S().SaveKey(FileName); }
bool TQxRepository::ValueExists(const String& Name) { return S().ValueExists(Name); }
bool TQxRepository::DeleteValue(const String& Name) { return S().DeleteValue(Name); }
bool TQxRepository::RenameValue(const String& OldName, const String& NewName) { return S().RenameValue(OldName, NewName); }

bool TQxRepository::GetDataInfo(const String& ValueName, TQxDataInfo& Value) {
    Variant v;
    if (!S().GetDataInfo(ValueName, v)) return false;
    // Only the low byte is the type: 0x0105 would give 5.
    Value.DataType = static_cast<TQxStorageDataType>(VarArrayGet(v, {0}).AsInteger() & 0xFF);
    Value.DataSize = VarArrayGet(v, {1}).AsInteger();
    return true;
}

Integer TQxRepository::GetDataSize(const String& ValueName) { return S().GetDataSize(ValueName); }
TQxStorageDataType TQxRepository::GetDataType(const String& ValueName) { return S().GetDataType(ValueName); }

bool TQxRepository::ReadBool(const String& Name) { return S().ReadData(Name).AsBoolean(); }
Currency TQxRepository::ReadCurrency(const String& Name) { return S().ReadData(Name).AsCurrency(); }
// Dates and times are read as a day count with the time as its fraction. ReadDate and ReadTime
// return the whole number and cut off neither part.
TDateTime TQxRepository::ReadDate(const String& Name) { return S().ReadData(Name).AsDouble(); }
TDateTime TQxRepository::ReadDateTime(const String& Name) { return S().ReadData(Name).AsDouble(); }
Double TQxRepository::ReadFloat(const String& Name) { return S().ReadData(Name).AsDouble(); }
Integer TQxRepository::ReadInteger(const String& Name) { return S().ReadData(Name).AsInteger(); }
String TQxRepository::ReadString(const String& Name) { return S().ReadData(Name).AsString(); }
TDateTime TQxRepository::ReadTime(const String& Name) { return S().ReadData(Name).AsDouble(); }

void TQxRepository::WriteBool(const String& Name, bool Value) { S().WriteData(Name, Variant(Value)); }
// Currency and the date types have their own conversions so that the variant carries that type; a
// date passed as a plain double would look like a float. ExportKey later picks its format by the
// stored type.
void TQxRepository::WriteCurrency(const String& Name, Currency Value) { S().WriteData(Name, VarFromCurrency(Value)); }
void TQxRepository::WriteDate(const String& Name, TDateTime Value) { S().WriteData(Name, VarFromDateTime(Value)); }
void TQxRepository::WriteDateTime(const String& Name, TDateTime Value) { S().WriteData(Name, VarFromDateTime(Value)); }
void TQxRepository::WriteFloat(const String& Name, Double Value) { S().WriteData(Name, Variant(Value)); }
void TQxRepository::WriteInteger(const String& Name, Integer Value) { S().WriteData(Name, Variant(Value)); }
void TQxRepository::WriteString(const String& Name, const String& Value) { S().WriteData(Name, Variant(Value)); }
void TQxRepository::WriteTime(const String& Name, TDateTime Value) { S().WriteData(Name, VarFromDateTime(Value)); }

// Returns the number of bytes and hands over a block from malloc, which the caller releases with
// std::free, as ExportKey does. Buffer must be null on entry, so that no earlier block is lost,
// and stays null when the result is 0.
Integer TQxRepository::ReadBinaryData(const String& Name, void*& Buffer) {
    if (Buffer != nullptr) throw QxError(1800, u"PointerMustBeNil", esFatal);
    Variant v = S().ReadData(Name);
    // A value that is no array counts as empty, whereas an array of another element type or with
    // more dimensions raises.
    if (!VarIsArray(v)) return 0;
    if (VarType(v) != (varArray | varByte) || VarArrayDimCount(v) != 1)
        throw EVariantTypeCastError(u"Invalid variant type conversion");
    // The arrays start at 0, so a high bound of 9 means 10 bytes. A high bound of -1, as
    // WriteBinaryData makes for no data, gives 0.
    const Integer size = VarArrayHighBound(v, 1) + 1;
    if (size <= 0) return 0;
    void* block = std::malloc(static_cast<size_t>(size));
    if (!block) throw EOutOfMemory(u"Out of memory");
    std::memcpy(block, VarArrayLock(v), static_cast<size_t>(size));
    VarArrayUnlock(v);
    Buffer = block;
    return size;
}

void TQxRepository::WriteBinaryData(const String& Name, const void* Value, Integer Size) {
    QX_ASSERT(Size >= 0 && (Size == 0 || Value != nullptr));
    // A Size of 0 asks for the bounds 0 to -1, an empty array; the copy is then skipped and Value
    // may be null.
    Variant v = VarArrayCreate({0, Size - 1}, varByte);
    if (Size > 0) {
        std::memcpy(VarArrayLock(v), Value, static_cast<size_t>(Size));
        VarArrayUnlock(v);
    }
    S().WriteData(Name, v);
}

void TQxRepository::ReadValues(const String& Names, Variant& Values) { S().ReadValues(Names, Values); }
void TQxRepository::WriteValues(const String& Names, const Variant& Values) { S().WriteValues(Names, Values); }

bool TQxRepository::ReadValuesEx(const String& Key, bool CanCreate, bool StayIn, const String& Names, Variant& Values) {
    const bool r = S().ReadValuesEx(Key, CanCreate, StayIn, Names, Values);
    // With StayIn the storage remains in Key after success, so the remembered path has to follow
    // as it does in OpenKey.
    if (r && StayIn) FollowOpen(Key);
    return r;
}

bool TQxRepository::WriteValuesEx(const String& Key, bool CanCreate, bool StayIn, const String& Names,
                                  const Variant& Values) {
    const bool r = S().WriteValuesEx(Key, CanCreate, StayIn, Names, Values);
    // The path follows here under the same condition as in ReadValuesEx.
    if (r && StayIn) FollowOpen(Key);
    return r;
}

// Writes the key's section, then its values, then its subkeys depth first, and returns to the path
// it started from. AKey is a full path, so a child opens correctly wherever the storage stands:
// "\A" with subkey "B" calls itself with "\A\B".
void TQxRepository::ExportKey(const String& AKey, TStrings* ALines) {
    const String remembered = CurrentPath();
    // a key that another holder deleted after its parent listed it: the storage stays at the parent, whose
    // values and keys would be given again under this name, a level deeper each time, without end
    if (!OpenKey(AKey, false)) {
        OpenKey(remembered, false);
        return;
    }
    ALines->Add(u"[" + AKey + u"]");
    TStringList names;
    // Lists the names of the key just opened, so it has to come after OpenKey.
    GetValueNames(&names);
    const TFormatSettings fs = QRLFormatSettings::New();
    for (Integer i = 0; i < names.Count(); ++i) {
        const String name = names.Strings(i);
        // The stored type decides which reader and which text form are used.
        const TQxStorageDataType kind = GetDataType(name);
        String text;
        switch (kind) {
            case qxCurrency: text = CurrToStr(ReadCurrency(name), FormatSettings); break;
            case qxBinary: {
                // Must start as null, which ReadBinaryData demands. For an empty value it stays
                // null, and std::free accepts that.
                void* buffer = nullptr;
                const Integer size = ReadBinaryData(name, buffer);
                text = QRLBuffer::BinToHex(buffer, size);
                std::free(buffer);
                break;
            }
            // Fixed words and not a locale's, so the export reads the same everywhere.
            case qxBoolean: text = ReadBool(name) ? u"True" : u"False"; break;
            case qxDateTime: text = DateToStr(ReadDateTime(name), fs); break;
            case qxFloat: text = FloatToStr(ReadFloat(name), FormatSettings); break;
            case qxInteger: text = IntToStr(ReadInteger(name)); break;
            case qxAnsiString:
            case qxString: text = Quoted(ReadString(name)); break;
            // Types without a case of their own are read as a plain variant and turned to text by
            // its general conversion.
            default: text = VarToStr(S().ReadData(name)); break;
        }
        // The bound keeps a type above qxString from indexing past the table; it gets the
        // "unknown:" prefix. An integer 5 named Count becomes Count=integer:5, and a string abc
        // named Title becomes Title="abc".
        ALines->Add(name + u"=" + CTypePrefixes[kind <= qxString ? kind : qxUnknown] + text);
    }
    ALines->Add(u"\r\n");
    TStringList keys;
    // The names are collected before going down, since the recursion moves the storage to other
    // keys.
    GetKeyNames(&keys);
    for (Integer i = 0; i < keys.Count(); ++i) ExportKey(AKey + u"\\" + keys.Strings(i), ALines);
    // Puts the caller's level back to where it was, which leaves the storage in the parent key for
    // the next subkey.
    OpenKey(remembered, false);
}

// Exports the current key and everything below it as UTF-8 text. Success returns true; failures
// arrive as exceptions and not as false.
bool TQxRepository::SaveKeyToText(const String& FileName) {
    const String remembered = CurrentPath();
    TStringList lines;
    // Also run after a failed export, so the lines gathered until then are still saved. The export
    // may have stopped in some subkey, hence the return to the remembered path.
    auto finish = [&] {
        lines.SaveToFile(FileName, TEncoding::UTF8());
        OpenKey(remembered, false);
    };
    try {
        ExportKey(remembered, &lines);
    } catch (...) {
        try {
            finish();
        } catch (...) {
            // the export's own failure is the one to report
        }
        throw;
    }
    // Stands outside the try block, so a failure to save reaches the caller and does not start a
    // second save.
    finish();
    return true;
}

namespace {

// The frame's repository operations on this repository.
class TFrameRepository : public TInterfacedObject, public IQxFrameRepository {
    QX_CLASS(TFrameRepository, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxFrameRepository)
public:
    TFrameRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage)
        : fRepository(std::make_unique<TQxRepository>(AAppContext, AUseLocalStorage)) {
        // Set at once, because the frame's interface as implemented here has no way to choose a
        // root; its keys are looked up below ROOT.
        fRepository->SetRootKey(ROOT);
    }
    bool KeyExists(const String& AKey) override { return fRepository->KeyExists(AKey); }
    bool OpenKey(const String& AKey, bool ACanCreate) override { return fRepository->OpenKey(AKey, ACanCreate); }
    void CloseKey() override { fRepository->CloseKey(); }
    void LoadKey(const String& AFileName) override {
        // The file is checked beforehand to give a missing file its own message. A false from
        // LoadKey becomes an exception too, as this method returns nothing.
        if (!FileExists(AFileName)) throw EQxRepository(Format(u"Súbor %s neexistuje.", {AFileName}));
        if (!fRepository->LoadKey(AFileName)) throw EQxRepository(Format(u"Súbor %s nie je možné načítať.", {AFileName}));
    }
    void WriteString(const String& AName, const String& AValue) override { fRepository->WriteString(AName, AValue); }
    String ReadString(const String& AName) override {
        // An absent value reads as the empty text, without an error. A caller who must tell absent
        // from empty asks ValueExists.
        return fRepository->ValueExists(AName) ? fRepository->ReadString(AName) : String();
    }
    bool ValueExists(const String& AName) override { return fRepository->ValueExists(AName); }
    bool DeleteKey(const String& AKey) override { return fRepository->DeleteKey(AKey); }

private:
    // Owned by the adapter, so the storage is closed, and a local one returned to its cache, when
    // the adapter is destroyed.
    std::unique_ptr<TQxRepository> fRepository;
};

IPtr<IQxFrameRepository> NewFrameRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage) {
    void* p = nullptr;
    // a context without the storage services keeps the frame on its own store
    if (!AAppContext || !AAppContext->SupportsExtension(IQxComponentFactory::IID, &p) || !p) return {};
    // The temporary takes the reference and drops it at the end of the statement; the repository
    // fetches the factory again when it needs it.
    IPtr<IQxComponentFactory>::Attach(static_cast<IQxComponentFactory*>(p)); // only asked whether it is there
    return IPtr<IQxFrameRepository>(new TFrameRepository(AAppContext, AUseLocalStorage));
}

} // namespace

// From this call on the frame can obtain its repository through NewFrameRepository.
void InitializeuRepos() { SetFrameRepositoryFactory(&NewFrameRepository); }
// Takes the function pointer back, so the frame no longer calls into this unit after it is
// finalized.
void FinalizeuRepos() { SetFrameRepositoryFactory(nullptr); }
