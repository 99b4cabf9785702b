/*
 * Runs the repository commands on the session's storage and carries them and their replies over a
 * connection. A command is built by New or filled by Deserialize; Run then fetches the storage,
 * walks to the key if the command addresses one, and answers with a message. The storage has one
 * current key, which the commands move, so each walk starts again from the root instead of relying
 * on where the last one stopped. Listing and reading treat a path that cannot be opened as holding
 * nothing, while writing creates the path and raises if it cannot. InitializeBackendRepos
 * registers the classes at start-up.
 */
#include "backend/Backend.Repos.h"

#include "backend/Backend.Op.h"
#include "backend/Backend.ReposPassword.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iDisposable.h"

namespace {

const char16_t* const SOpenKeyFailed = u"Nepodarilo sa otvoriť kľúč v repozitore: %s";
const char16_t* const SDeleteKeyFailed = u"Nepodarilo sa zmazať kľúč v repozitore: %s/%s";

// The count goes first because it is what tells ReadStrings how many strings to take; the two must
// keep the same layout.
void WriteStrings(const IPtr<IQxTCPWriter>& AWriter, const std::vector<String>& AItems) {
    AWriter->WriteInteger(static_cast<Integer>(AItems.size()));
    for (const String& s : AItems) AWriter->WriteString(s);
}

// A list of items with their own wire form: the count, then each item.
template <class T> void WriteItems(const IPtr<IQxTCPWriter>& AWriter, const std::vector<T>& AItems) {
    AWriter->WriteInteger(static_cast<Integer>(AItems.size()));
    for (const T& item : AItems) T::SerializeTo(AWriter, item);
}

// Counterpart of WriteItems: T::DeserializeFrom must consume exactly what T::SerializeTo wrote, or
// the items after it are read from the wrong place.
template <class T> std::vector<T> ReadItems(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = ReadCount(AReader);
    std::vector<T> r;
    for (Integer i = 0; i < n; ++i) r.push_back(T::DeserializeFrom(AReader));
    return r;
}

std::vector<String> ReadStrings(const IPtr<IQxTCPReader>& AReader) {
    const Integer n = ReadCount(AReader);
    std::vector<String> r;
    for (Integer i = 0; i < n; ++i) r.push_back(AReader->ReadString());
    return r;
}

// Lends AFill a temporary string list and copies the lines out, so the result outlives the list
// and does not change when the storage moves to another key. AFill must not keep the pointer.
std::vector<String> ListOf(const std::function<void(TStrings*)>& AFill) {
    TStringList list;
    AFill(&list);
    std::vector<String> r;
    for (Integer i = 0; i < list.GetCount(); ++i) r.push_back(list.Strings(i));
    return r;
}

// Opens the command's key: the root, then each path element below the one before. APathText follows the
// elements opened so far (joined by "\"); on a failure it ends with the element that failed, and AAtRoot
// tells that the root itself failed.
bool OpenPath(const IPtr<IQxComStorage>& AStorage, TQxRootKey ARoot, const std::vector<String>& APath, bool ACanCreate,
              String& APathText, bool& AAtRoot) {
    APathText.clear();
    AAtRoot = false;
    // Setting the root and opening "\" leave behind whatever place an earlier command left the
    // storage at.
    AStorage->Set_RootKey(ARoot);
    if (!AStorage->OpenKey(u"\\", ACanCreate)) {
        AAtRoot = true;
        return false;
    }
    for (const String& element : APath) {
        // The text grows before the open, so it names the failing element too: for {"A", "B"} it
        // is "A" and then "A\B", also when B is refused. An empty path leaves it empty with the
        // root open.
        APathText += APathText.empty() ? element : u"\\" + element;
        if (!AStorage->OpenKey(element, ACanCreate)) return false;
    }
    return true;
}

// The form for commands that must not create keys; they do not need to know whether the root or an
// element failed.
bool OpenPath(const IPtr<IQxComStorage>& AStorage, TQxRootKey ARoot, const std::vector<String>& APath, String& APathText) {
    bool atRoot;
    return OpenPath(AStorage, ARoot, APath, false, APathText, atRoot);
}

template <class T, class I> IPtr<I> Made(T* AObject) { return IPtr<I>(static_cast<I*>(AObject)); }

} // namespace

void WriteReposKey(const IPtr<IQxTCPWriter>& AWriter, TQxRootKey ARoot, const std::vector<String>& APath) {
    AWriter->WriteInteger(static_cast<Integer>(ARoot));
    WriteStrings(AWriter, APath);
}

void ReadReposKey(const IPtr<IQxTCPReader>& AReader, TQxRootKey& ARoot, std::vector<String>& APath) {
    const Integer root = AReader->ReadInteger();
    // Checked while still an integer, so a number outside the range is never cast to TQxRootKey,
    // and ARoot keeps its old value when this raises.
    if (root < static_cast<Integer>(ROOT) || root > static_cast<Integer>(CLASSES_ROOT))
        throw ETCPProtocolError(u"An unknown repository root on the connection");
    ARoot = static_cast<TQxRootKey>(root);
    APath = ReadStrings(AReader);
}

IPtr<IQxComStorage> ReposStorageOf(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> storage = AContext->GetSession()->GetRepository();
    // Raised here, so callers can use the result without testing it for null.
    if (!storage) throw EIntfCastError(u"Interface not supported");
    return storage;
}

// ---- TGetReposKeysCmd ---------------------------------------------------------------------------------

IPtr<IGetReposKeysCmd> TGetReposKeysCmd::New(TQxRootKey ARoot, const std::vector<String>& APath, bool AWithValues,
                                             const std::vector<String>& ANames) {
    auto* c = new TGetReposKeysCmd();
    // Taken before the fields are filled, so the object already has an owner if copying a vector
    // or string throws. The other New functions that fill fields keep the same order.
    IPtr<IGetReposKeysCmd> r = Made<TGetReposKeysCmd, IGetReposKeysCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fWithValues = AWithValues;
    c->fNames = ANames;
    return r;
}

void TGetReposKeysCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    WriteKey(AWriter);
    AWriter->WriteBoolean(fWithValues);
    WriteStrings(AWriter, fNames);
}

void TGetReposKeysCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    ReadKey(AReader);
    fWithValues = AReader->ReadBoolean();
    fNames = ReadStrings(AReader);
}

// Lists the names of the sub keys, or with fWithValues each sub key with its values. The names are
// collected in full first, because reading values moves the storage's current key away from the
// listed one.
IPtr<IMsg> TGetReposKeysCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    // A path that does not open gives an empty list of the kind asked for, so the reply type
    // depends on fWithValues alone.
    if (!OpenPath(s, fRoot, fPath, pathText)) {
        if (fWithValues) return TReposKeysWithValuesMsg::New({});
        return TReposKeysMsg::New({});
    }
    const std::vector<String> keys = ListOf([&](TStrings* L) { s->GetKeyNames(L); });
    if (!fWithValues) return TReposKeysMsg::New(keys);
    // Remembered to find the way back after each sub key: OpenKey takes a plain name relative to
    // the open key, so without returning, the second key would be looked up below the first.
    const String listed = s->Get_CurrentPath();
    std::vector<TReposKeyItem> items;
    for (const String& key : keys) {
        // A key that was just listed but does not open is an error, not an empty item. With an
        // empty path the text reads "\A" for a key A.
        if (!s->OpenKey(key, false)) throw TError(Format(SOpenKeyFailed, {pathText + u"\\" + key}));
        // Requested names are used as given for every key, in their order and without a test that
        // the key has them; an empty list means all values of the key.
        const std::vector<String> names = fNames.empty() ? ListOf([&](TStrings* L) { s->GetValueNames(L); }) : fNames;
        std::vector<TReposValueItem> values;
        for (const String& name : names) values.push_back(TReposValueItem::Create(name, s->ReadData(name)));
        items.push_back(TReposKeyItem::Create(key, values));
        const bool back = s->OpenKey(listed, false);
        QX_ASSERT(back);
    }
    return TReposKeysWithValuesMsg::New(items);
}

// ---- commands with a name -------------------------------------------------------------------------------

IPtr<IDeleteReposKeyCmd> TDeleteReposKeyCmd::New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName) {
    auto* c = new TDeleteReposKeyCmd();
    IPtr<IDeleteReposKeyCmd> r = Made<TDeleteReposKeyCmd, IDeleteReposKeyCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fName = AName;
    return r;
}

IPtr<IMsg> TDeleteReposKeyCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    if (!OpenPath(s, fRoot, fPath, pathText)) return TEmptyMsg::New();
    // no sub key is nameless or has "\" in its name: the storage reads such a name as a path (an empty one
    // as the open key itself, one beginning with "\" from the root), and that key's whole tree would go
    if (fName.empty() || fName.find(u'\\') != String::npos) return TEmptyMsg::New();
    // KeyExists is asked first, so a missing key counts as done and a false from DeleteKey means
    // that an existing key was refused. Path "A\B" and name "C" appear in the message as "A\B/C".
    if (s->KeyExists(fName) && !s->DeleteKey(fName)) throw TError(Format(SDeleteKeyFailed, {pathText, fName}));
    return TEmptyMsg::New();
}

IPtr<IReposValueExistsCmd> TReposValueExistsCmd::New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName) {
    auto* c = new TReposValueExistsCmd();
    IPtr<IReposValueExistsCmd> r = Made<TReposValueExistsCmd, IReposValueExistsCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fName = AName;
    return r;
}

IPtr<IMsg> TReposValueExistsCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    // A value below a path that does not open does not exist either, so the answer is false and
    // not an error.
    if (!OpenPath(s, fRoot, fPath, pathText)) return TValueMsg::New(Variant(false));
    return TValueMsg::New(Variant(s->ValueExists(fName)));
}

IPtr<IReadReposValueCmd> TReadReposValueCmd::New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName) {
    auto* c = new TReadReposValueCmd();
    IPtr<IReadReposValueCmd> r = Made<TReadReposValueCmd, IReadReposValueCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fName = AName;
    return r;
}

IPtr<IMsg> TReadReposValueCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    if (!OpenPath(s, fRoot, fPath, pathText)) return TValueMsg::New(Unassigned());
    return TValueMsg::New(s->ReadData(fName));
}

IPtr<IWriteReposValueCmd> TWriteReposValueCmd::New(TQxRootKey ARoot, const std::vector<String>& APath,
                                                   const String& AName, const Variant& AValue) {
    auto* c = new TWriteReposValueCmd();
    IPtr<IWriteReposValueCmd> r = Made<TWriteReposValueCmd, IWriteReposValueCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fName = AName;
    c->fValue = AValue;
    return r;
}

void TWriteReposValueCmd::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    TReposNamedCmdOf::Serialize(AWriter);
    AWriter->WriteOleVariant(fValue);
}

void TWriteReposValueCmd::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    TReposNamedCmdOf::Deserialize(AReader);
    fValue = AReader->ReadOleVariant();
}

// Creates missing keys along the path and then writes the value, both inside Transaction::Run, so
// they are kept or dropped together when the transaction is opened here.
IPtr<IMsg> TWriteReposValueCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    // the keys of the path made before one that cannot be go back with the refusal (inside the session's
    // open transaction they stay for its owner to keep or roll back)
    return Transaction::Run<IPtr<IMsg>>(
        AContext,
        [&]() -> IPtr<IMsg> {
            String pathText;
            bool atRoot;
            // If the root fails, the path text is still empty, so "\" is shown instead; with {"A",
            // "B"} refused at B the message names "A\B".
            if (!OpenPath(s, fRoot, fPath, true, pathText, atRoot))
                throw TError(Format(SOpenKeyFailed, {atRoot ? String(u"\\") : pathText}));
            s->WriteData(fName, fValue);
            return TEmptyMsg::New();
        },
        false);
}

IPtr<IDeleteReposValueCmd> TDeleteReposValueCmd::New(TQxRootKey ARoot, const std::vector<String>& APath, const String& AName) {
    auto* c = new TDeleteReposValueCmd();
    IPtr<IDeleteReposValueCmd> r = Made<TDeleteReposValueCmd, IDeleteReposValueCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    c->fName = AName;
    return r;
}

IPtr<IMsg> TDeleteReposValueCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    // With no key to open there is no value to delete, and the reply is the same empty message as
    // after a deletion.
    if (OpenPath(s, fRoot, fPath, pathText)) s->DeleteValue(fName);
    return TEmptyMsg::New();
}

// ---- commands without a name ----------------------------------------------------------------------------

IPtr<IGetReposValueNamesCmd> TGetReposValueNamesCmd::New(TQxRootKey ARoot, const std::vector<String>& APath) {
    auto* c = new TGetReposValueNamesCmd();
    IPtr<IGetReposValueNamesCmd> r = Made<TGetReposValueNamesCmd, IGetReposValueNamesCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    return r;
}

IPtr<IMsg> TGetReposValueNamesCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    if (!OpenPath(s, fRoot, fPath, pathText)) return TReposKeysMsg::New({});
    return TReposKeysMsg::New(ListOf([&](TStrings* L) { s->GetValueNames(L); }));
}

IPtr<IGetReposValuesCmd> TGetReposValuesCmd::New(TQxRootKey ARoot, const std::vector<String>& APath) {
    auto* c = new TGetReposValuesCmd();
    IPtr<IGetReposValuesCmd> r = Made<TGetReposValuesCmd, IGetReposValuesCmd>(c);
    c->fRoot = ARoot;
    c->fPath = APath;
    return r;
}

IPtr<IMsg> TGetReposValuesCmd::Run(const IPtr<IContext>& AContext) {
    IPtr<IQxComStorage> s = ReposStorageOf(AContext);
    String pathText;
    if (!OpenPath(s, fRoot, fPath, pathText)) return TReposValuesMsg::New({});
    std::vector<TReposValueItem> values;
    // The names are collected before the first value is read. Reading a value does not open
    // another key, so unlike the listing of sub keys no way back is needed.
    for (const String& name : ListOf([&](TStrings* L) { s->GetValueNames(L); }))
        values.push_back(TReposValueItem::Create(name, s->ReadData(name)));
    return TReposValuesMsg::New(values);
}

IPtr<IUpdateReposTimestampCmd> TUpdateReposTimestampCmd::New() {
    return Made<TUpdateReposTimestampCmd, IUpdateReposTimestampCmd>(new TUpdateReposTimestampCmd());
}

IPtr<IMsg> TUpdateReposTimestampCmd::Run(const IPtr<IContext>& AContext) {
    // The timestamp is a separate interface of the storage object; a storage without it is refused
    // with the same error as a missing storage.
    IPtr<IQxStorageTimestamp> stamp = Supports<IQxStorageTimestamp>(ReposStorageOf(AContext));
    if (!stamp) throw EIntfCastError(u"Interface not supported");
    // A fresh GUID, not a time: it can tell that the stamp changed, but not when or which of two
    // is newer.
    stamp->SetTimestamp(CreateGUID());
    return TEmptyMsg::New();
}

// ---- replies ------------------------------------------------------------------------------------------

IPtr<IReposKeysMsg> TReposKeysMsg::New(const std::vector<String>& AKeys) {
    auto* m = new TReposKeysMsg();
    IPtr<IReposKeysMsg> r = Made<TReposKeysMsg, IReposKeysMsg>(m);
    m->fKeys = AKeys;
    return r;
}

void TReposKeysMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) { WriteStrings(AWriter, fKeys); }

void TReposKeysMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) { fKeys = ReadStrings(AReader); }

IPtr<IEnv> TReposKeysMsg::NewEnv() {
    // The size is converted before 1 is taken away, since an unsigned 0 would wrap around. Three
    // keys give the bounds 0 to 2; no keys give 0 to -1, a range without elements.
    Variant a = VarArrayCreate({0, static_cast<Integer>(fKeys.size()) - 1}, varVariant);
    for (size_t i = 0; i < fKeys.size(); ++i) VarArrayPut(a, Variant(fKeys[i]), {static_cast<Integer>(i)});
    return New::Value(u"Keys", a);
}

IPtr<IReposKeysWithValuesMsg> TReposKeysWithValuesMsg::New(const std::vector<TReposKeyItem>& AKeys) {
    auto* m = new TReposKeysWithValuesMsg();
    IPtr<IReposKeysWithValuesMsg> r = Made<TReposKeysWithValuesMsg, IReposKeysWithValuesMsg>(m);
    m->fKeys = AKeys;
    return r;
}

void TReposKeysWithValuesMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    WriteItems(AWriter, fKeys);
}

void TReposKeysWithValuesMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fKeys = ReadItems<TReposKeyItem>(AReader);
}

IPtr<IReposValuesMsg> TReposValuesMsg::New(const std::vector<TReposValueItem>& AValues) {
    auto* m = new TReposValuesMsg();
    IPtr<IReposValuesMsg> r = Made<TReposValuesMsg, IReposValuesMsg>(m);
    m->fValues = AValues;
    return r;
}

void TReposValuesMsg::Serialize(const IPtr<IQxTCPWriter>& AWriter) {
    WriteItems(AWriter, fValues);
}

void TReposValuesMsg::Deserialize(const IPtr<IQxTCPReader>& AReader) {
    fValues = ReadItems<TReposValueItem>(AReader);
}

IPtr<IEnv> TReposValuesMsg::NewEnv() {
    IPtr<IEnv> env = New::Empty();
    // Each turn extends the environment so far by one more value; with no values the empty
    // environment is returned.
    for (const TReposValueItem& v : fValues) env = New::Extend(New::Value(v.Name, v.Value), env);
    return env;
}

// ---- start-up -----------------------------------------------------------------------------------------

void InitializeBackendRepos() {
    // The two password commands, implemented in Backend.ReposPassword.cpp, are registered here
    // too. A new repository command belongs in this list, and a new reply in the one below.
    TCmd::Register({CmdClassOf<TGetReposKeysCmd>(), CmdClassOf<TDeleteReposKeyCmd>(), CmdClassOf<TReposValueExistsCmd>(),
                    CmdClassOf<TGetReposValueNamesCmd>(), CmdClassOf<TGetReposValuesCmd>(),
                    CmdClassOf<TReadReposValueCmd>(), CmdClassOf<TWriteReposValueCmd>(),
                    CmdClassOf<TDeleteReposValueCmd>(), CmdClassOf<TUpdateReposTimestampCmd>(),
                    CmdClassOf<TVerifyPasswordCmd>(), CmdClassOf<TSetPasswordCmd>()});
    TMsg::Register({MsgClassOf<TReposKeysMsg>(), MsgClassOf<TReposKeysWithValuesMsg>(), MsgClassOf<TReposValuesMsg>()});
}
