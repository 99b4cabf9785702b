/*
 * Streams the persistence layer's descriptors to and from the repository and looks up the table of
 * a class. Each descriptor pairs ReadData with WriteData, which must handle the same fields in the
 * same order after calling the base, and ClearData, which resets them. GUID-based descriptors turn
 * their ID into packed text for the key, while the extra-fields descriptor builds its key from a
 * connection and an upper-cased table name. The iterator's static lookups open a temporary SQL
 * class descriptor read-only and copy out its table and constraint.
 */
#include "backend/uPersistDescriptors.h"

#include <vector>

#include "persist/uParams.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

namespace {

// The packed GUID of a text, the null GUID for anything else.
TGUID UnpackOrNull(const String& APacked) {
    return QRLGuid::IsValidPackedGUID(APacked) ? QRLGuid::Unpack(APacked) : TGUID{};
}

// Splits at each delimiter. A leading delimiter gives an empty first entry and a trailing one
// gives nothing more: with "/" as delimiter, "/a/b/" yields "", "a" and "b".
std::vector<String> Folders(const String& APath) {
    std::vector<String> r;
    size_t start = 0;
    while (start < APath.size()) {
        size_t end = APath.find(PathDelim, start);
        if (end == String::npos) end = APath.size();
        r.push_back(APath.substr(start, end - start));
        start = end + 1;
    }
    return r;
}

// The path of the file AFull relative to the folder ABaseDir: the common leading folders are dropped,
// one ".." for each folder of ABaseDir that remains; an absolute and a relative path have nothing in common.
String RelativePathOf(const String& ABaseDir, const String& AFull) {
    const bool baseAbsolute = !ABaseDir.empty() && ABaseDir[0] == PathDelim;
    const bool fullAbsolute = !AFull.empty() && AFull[0] == PathDelim;
    if (baseAbsolute != fullAbsolute) return AFull;
    const std::vector<String> base = Folders(ABaseDir);
    const std::vector<String> full = Folders(ExtractFilePath(AFull));
    // With "/" as delimiter, the base "/p/a/" and the file "/p/b/x.dll" share "" and "p", so
    // common is 2; "a" then becomes "../", "b/" follows, and the result is "../b/x.dll". Folder
    // names are compared with regard to case.
    size_t common = 0;
    while (common < base.size() && common < full.size() && base[common] == full[common]) ++common;
    String r;
    for (size_t i = common; i < base.size(); ++i) r += String(u"..") + PathDelim;
    for (size_t i = common; i < full.size(); ++i) r += full[i] + PathDelim;
    return r + ExtractFileName(AFull);
}

} // namespace

// ---- TQxPersistCustomDescriptor

TGUID TQxPersistCustomDescriptor::ID() const { return UnpackOrNull(TQxVersionStreamedDescriptor::ID()); }

bool TQxPersistCustomDescriptor::Open(const TGUID& AID, TQxTypeOpen ATypeOpen) {
    return TQxVersionStreamedDescriptor::Open(QRLGuid::Pack(AID), ATypeOpen);
}

bool TQxPersistCustomDescriptor::Delete(const TGUID& AID) { return TQxVersionStreamedDescriptor::Delete(QRLGuid::Pack(AID)); }

void TQxPersistCustomDescriptor::DoRefresh() {
    // ID() is also null for a text that is no packed GUID, so a descriptor opened through the
    // string overload with such a text reads nothing either.
    if (QRLGuid::IsNull(ID())) return;
    TQxVersionStreamedDescriptor::DoRefresh();
}

// ---- TQxClassDescriptor

const TPublishedInfo* TQxClassDescriptor::QxPublishedInfo() {
    return QxPublish<TQxClassDescriptor>([](TPublisher<TQxClassDescriptor>& p) {
        p.Property(u"Remote", &TQxClassDescriptor::fRemote, &TQxClassDescriptor::fRemote);
        p.Property(u"RelativePath", &TQxClassDescriptor::fRelativePath, &TQxClassDescriptor::fRelativePath);
        p.Property(u"Description", &TQxClassDescriptor::fDescription, &TQxClassDescriptor::fDescription);
        p.Property(u"Name", &TQxClassDescriptor::fName, &TQxClassDescriptor::fName);
    });
}

void TQxClassDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    const Integer remote = Reader->ReadInteger();
    // Checked as an Integer before the cast: the enum is one byte wide, so 256 would otherwise
    // turn into 0 and pass for corLocal.
    if (remote < corLocal || remote > corRemoteSingle) Reader->PropValueError();
    fRemote = static_cast<TQxComObjectRemote>(remote);
    fDescription = Reader->ReadString();
    fName = Reader->ReadString();
    fRelativePath = Reader->ReadString();
}

void TQxClassDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    // The order remote, description, name, path is the stored format; ReadData relies on it,
    // though the published properties are listed in another order.
    Writer->WriteInteger(static_cast<Integer>(fRemote));
    Writer->WriteString(fDescription);
    Writer->WriteString(fName);
    Writer->WriteString(fRelativePath);
}

void TQxClassDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fRemote = corLocal;
    fDescription.clear();
    fName.clear();
    fRelativePath.clear();
}

void TQxClassDescriptor::SetRelativePath(const String& ABase, const String& AFull) {
    // The file name of ABase is cut off first, as RelativePathOf would count it as one more folder
    // to climb out of.
    fRelativePath = RelativePathOf(ExtractFilePath(ABase), AFull);
}

// ---- TQxPersistSQLClassDescriptor

TQxPersistSQLClassDescriptor::TQxPersistSQLClassDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxPersistCustomDescriptor(AAppContext), fClassActions(std::make_unique<TQxParameters>()),
      fObjectActions(std::make_unique<TQxParameters>()) {}

TQxPersistSQLClassDescriptor::~TQxPersistSQLClassDescriptor() = default;

void TQxPersistSQLClassDescriptor::ReadData(TQxReader* Reader) {
    // The base part comes first in the stream. The lines below may use ReadVersion() to tell which
    // fields the stored data holds.
    TQxPersistCustomDescriptor::ReadData(Reader);
    fCmdUpdate = Reader->ReadString();
    fCmdSelect = Reader->ReadString();
    fCmdInsert = Reader->ReadString();
    fCmdDelete = Reader->ReadString();
    fCmdAllIDs = Reader->ReadString();
    // Both lists are filled in place and never replaced, so the pointers given out by
    // ClassActions() and ObjectActions() stay valid for the descriptor's lifetime.
    Reader->ReadObject(fClassActions.get());
    Reader->ReadObject(fObjectActions.get());
    // Version 1 data ends after the two action lists, version 2 adds the name, version 3 the table
    // and its constraint. Reading on in older data would run past its fields. Fields the data
    // lacks are not touched here.
    if (ReadVersion() > 1) fName = Reader->ReadString();
    if (ReadVersion() > 2) {
        fTableName = Reader->ReadString();
        fTableConstraint = Reader->ReadString();
    }
}

// Writes every field whatever version was read, which matches Version() being 3. A further field
// belongs at the end, together with a higher Version() and a guarded read in ReadData.
void TQxPersistSQLClassDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    Writer->WriteString(fCmdUpdate);
    Writer->WriteString(fCmdSelect);
    Writer->WriteString(fCmdInsert);
    Writer->WriteString(fCmdDelete);
    Writer->WriteString(fCmdAllIDs);
    Writer->WriteObject(fClassActions.get());
    Writer->WriteObject(fObjectActions.get());
    Writer->WriteString(fName);
    Writer->WriteString(fTableName);
    Writer->WriteString(fTableConstraint);
}

void TQxPersistSQLClassDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fCmdUpdate.clear();
    fCmdSelect.clear();
    fCmdInsert.clear();
    fCmdDelete.clear();
    fCmdAllIDs.clear();
    // Empties the lists but keeps the list objects, which ReadData needs to read into.
    fClassActions->Clear();
    fObjectActions->Clear();
    fName.clear();
    fTableName.clear();
    fTableConstraint.clear();
}

// An action is a parameter named by its number in decimal, so action 12 is found as "12". Only a
// missing parameter raises the error; an action with an empty SQL text returns that empty text.
// The packed class ID and the number fill the %s and %d of the message.
String TQxPersistSQLClassDescriptor::GetAction(TQxParameters* AList, Integer AID, Integer ACode, const String& AMessage) {
    if (TQxParameter* p = AList->ParamByName(IntToStr(AID))) return p->GetAsString();
    throw QxError(ACode, AMessage, esFatal, {QRLGuid::Pack(ID()), AID});
}

void TQxPersistSQLClassDescriptor::SetAction(TQxParameters* AList, Integer AID, const String& AValue) {
    const String name = IntToStr(AID);
    if (!AValue.empty()) {
        // An existing parameter is reused, so changing the SQL text keeps the display name held in
        // its nested list.
        AList->GetOrCreateParam(dtString, name)->SetAsString(AValue);
        return;
    }
    delete AList->ParamByName(name); // leaves its list, display name and all
}

// The display name is a parameter "Name" in the list nested in the action's own parameter, so it
// is stored and removed along with the action.
String TQxPersistSQLClassDescriptor::GetActionName(TQxParameters* AList, Integer AID) {
    TQxParameter* action = AList->ParamByName(IntToStr(AID));
    if (!action) return String();
    TQxParameter* name = action->AsList()->ParamByName(u"Name");
    return name ? name->GetAsString() : String();
}

void TQxPersistSQLClassDescriptor::SetActionName(TQxParameters* AList, Integer AID, const String& AName) {
    // The action is created before AName is looked at, so even an empty name leaves an action
    // behind; GetAction then returns its empty text instead of raising an error.
    TQxParameter* action = AList->GetOrCreateParam(dtString, IntToStr(AID));
    if (!AName.empty()) action->AsList()->GetOrCreateParam(dtString, u"Name")->SetAsString(AName);
    else delete action->AsList()->ParamByName(u"Name");
}

String TQxPersistSQLClassDescriptor::GetCmdClassAction(Integer AID) {
    // The class and object actions share the helpers and differ only in the list and the error
    // code. As the lists are separate, one number may stand in both.
    return GetAction(fClassActions.get(), AID, 2801, u"Neexistujúca akcia triedy %s (%d)");
}
String TQxPersistSQLClassDescriptor::GetCmdObjectAction(Integer AID) {
    return GetAction(fObjectActions.get(), AID, 2802, u"Neexistujúca akcia objektu %s (%d)");
}
void TQxPersistSQLClassDescriptor::SetCmdClassAction(Integer AID, const String& AValue) { SetAction(fClassActions.get(), AID, AValue); }
void TQxPersistSQLClassDescriptor::SetCmdObjectAction(Integer AID, const String& AValue) { SetAction(fObjectActions.get(), AID, AValue); }
String TQxPersistSQLClassDescriptor::GetCmdClassActionName(Integer AID) { return GetActionName(fClassActions.get(), AID); }
String TQxPersistSQLClassDescriptor::GetCmdObjectActionName(Integer AID) { return GetActionName(fObjectActions.get(), AID); }
void TQxPersistSQLClassDescriptor::SetCmdClassActionName(Integer AID, const String& AName) { SetActionName(fClassActions.get(), AID, AName); }
void TQxPersistSQLClassDescriptor::SetCmdObjectActionName(Integer AID, const String& AName) { SetActionName(fObjectActions.get(), AID, AName); }

// ---- TQxPersistSQLClassIterator

TQxPersistSQLClassIterator::TQxPersistSQLClassIterator(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxCustomDescriptorIterator(AAppContext, TQxPersistSQLClassDescriptor::StaticDescriptorClass(), u"\\PERSISTENCE\\CLASSES") {}

// The base makes the descriptor and this override loads it. Open takes the item's name as it
// stands, already the packed class ID, so nothing is packed again. The item is returned whether or
// not Open answers true.
std::unique_ptr<TQxCustomDescriptor> TQxPersistSQLClassIterator::CreateDescriptor(const String& AName) {
    std::unique_ptr<TQxCustomDescriptor> d = TQxCustomDescriptorIterator::CreateDescriptor(AName);
    if (auto* v = dynamic_cast<TQxVersionStreamedDescriptor*>(d.get())) v->Open(AName, toReadOnly);
    return d;
}

void TQxPersistSQLClassIterator::LoadNames(TStringList* ANames) {
    TQxRepository* repository = Repository();
    // The path must stay the same as in the constructor and in the descriptor's DescriptorKey(),
    // or the names listed would not be those that CreateDescriptor can open. When the key does not
    // open, ANames is left as it was.
    if (repository->OpenKey(u"\\PERSISTENCE\\CLASSES", false)) repository->GetKeyNames(ANames);
}

bool TQxPersistSQLClassIterator::GetPersistTableAndConstraint(const IPtr<IQxApplicationContext>& AAppContext,
                                                              const TGUID& ACLSID, String& ATable, String& AConstraint) {
    // Cleared before the open, so a caller who ignores a False answer sees empty texts and not
    // those of an earlier lookup. Each call reads through its own descriptor; nothing is kept
    // between calls.
    ATable.clear();
    AConstraint.clear();
    TQxPersistSQLClassDescriptor descriptor(AAppContext);
    if (!descriptor.Open(ACLSID, toReadOnly)) return false;
    ATable = descriptor.TableName();
    AConstraint = descriptor.TableConstraint();
    return true;
}

bool TQxPersistSQLClassIterator::GetPersistTableAndConstraint(const IPtr<IQxApplicationContext>& AAppContext,
                                                              const String& ACLSID, String& ATable, String& AConstraint) {
    // Needed here as well, since the return for a malformed ID never reaches the GUID overload
    // that clears them.
    ATable.clear();
    AConstraint.clear();
    // a malformed class ID names no class: it must not read as the null class's empty table
    if (!QRLGuid::IsValidPackedGUID(ACLSID)) return false;
    return GetPersistTableAndConstraint(AAppContext, QRLGuid::Unpack(ACLSID), ATable, AConstraint);
}

bool TQxPersistSQLClassIterator::GetPersistTable(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID,
                                                 String& ATable) {
    String constraint;
    return GetPersistTableAndConstraint(AAppContext, ACLSID, ATable, constraint);
}

bool TQxPersistSQLClassIterator::GetPersistTable(const IPtr<IQxApplicationContext>& AAppContext, const String& ACLSID,
                                                 String& ATable) {
    String constraint;
    // Goes through the string overload, so the test for a malformed ID applies here too.
    return GetPersistTableAndConstraint(AAppContext, ACLSID, ATable, constraint);
}

String TQxPersistSQLClassIterator::GetTableNameForPersistCLSID(const IPtr<IQxApplicationContext>& AAppContext,
                                                               const TGUID& ACLSID) {
    String table;
    // An empty result also comes from a descriptor that has no table name, such as one stored
    // before version 3; GetPersistTable tells the two cases apart by its answer.
    return GetPersistTable(AAppContext, ACLSID, table) ? table : String();
}

// ---- TQxPersistModuleDescriptor

void TQxPersistModuleDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    // The code precedes the name, as in WriteData. No version is tested, so a change of the fields
    // would need a guard like the one in the SQL class descriptor.
    fCode = Reader->ReadInteger();
    fName = Reader->ReadString();
}

void TQxPersistModuleDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    Writer->WriteInteger(fCode);
    Writer->WriteString(fName);
}

void TQxPersistModuleDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    fCode = 0;
    fName.clear();
}

// ---- TQxBOExtraFieldsDescriptor

TQxBOExtraFieldsDescriptor::TQxBOExtraFieldsDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
    : TQxVersionStreamedDescriptor(AAppContext), fBOExtraFields(std::make_unique<TQxParameters>()) {}

TQxBOExtraFieldsDescriptor::~TQxBOExtraFieldsDescriptor() = default;

void TQxBOExtraFieldsDescriptor::ReadData(TQxReader* Reader) {
    TQxVersionStreamedDescriptor::ReadData(Reader);
    // Only the field list is read here; the connection and the table name come from the arguments
    // of Open.
    Reader->ReadObject(fBOExtraFields.get());
}

void TQxBOExtraFieldsDescriptor::WriteData(TQxWriter* Writer) {
    TQxVersionStreamedDescriptor::WriteData(Writer);
    Writer->WriteObject(fBOExtraFields.get());
}

void TQxBOExtraFieldsDescriptor::ClearData() {
    TQxVersionStreamedDescriptor::ClearData();
    // fConnectionID and fTableName are left alone: Open has set them, and DoRefresh tests them to
    // decide whether there is anything to read.
    fBOExtraFields->Clear();
}

// Expects the table name already upper-cased. Open and Delete both see to that, so "Orders" and
// "ORDERS" lead to one key ending in "\EXTRAFIELDS\ORDERS".
String TQxBOExtraFieldsDescriptor::KeyFor(const TGUID& AConnectionID, const String& AUpperTableName) {
    return Format(u"\\PERSISTENCE\\CONNECTIONS\\%s\\EXTRAFIELDS\\%s", {QRLGuid::Pack(AConnectionID), AUpperTableName});
}

bool TQxBOExtraFieldsDescriptor::Open(const TGUID& AConnectionID, const String& ATableName, TQxTypeOpen ATypeOpen) {
    // The old pair is copied because the new one must be in place before OpenParams, so that a
    // DoRefresh during the open tests the table being opened.
    const TGUID connectionID = fConnectionID;
    const String tableName = fTableName;
    fConnectionID = AConnectionID;
    fTableName = AnsiUpperCase(ATableName);
    try {
        // Only an exception brings the old pair back; when OpenParams answers false, the new
        // connection and table name stay.
        return OpenParams(ATypeOpen, ROOT, KeyFor(fConnectionID, fTableName));
    } catch (...) {
        // a refused open keeps the table the descriptor had, as it keeps its key
        fConnectionID = connectionID;
        fTableName = tableName;
        throw;
    }
}

bool TQxBOExtraFieldsDescriptor::Delete(const TGUID& AConnectionID, const String& ATableName) {
    // a blank table name named the connection's whole EXTRAFIELDS key, one holding "\" a key below a table's
    if (Trim(ATableName).empty() || ATableName.find(u'\\') != String::npos) return false;
    // Works on the key of the arguments alone; the descriptor's own connection, table and fields
    // do not change. The answer is held in r so that EndRepository runs before the return, and the
    // handler calls it when the deletion raises.
    BeginRepository();
    try {
        TQxRepository* repository = Repository();
        repository->SetRootKey(ROOT);
        const bool r = repository->DeleteKey(KeyFor(AConnectionID, AnsiUpperCase(ATableName)));
        EndRepository();
        return r;
    } catch (...) {
        EndRepository();
        throw;
    }
}

void TQxBOExtraFieldsDescriptor::DoRefresh() {
    // Without a connection or a table name the key would name no table. Open does not refuse such
    // arguments, so the test here keeps the read from happening.
    if (QRLGuid::IsNull(fConnectionID) || Trim(fTableName).empty()) return;
    TQxVersionStreamedDescriptor::DoRefresh();
}

// The delimiter also precedes the first name, so the result can be put straight after an existing
// column list, and an empty list adds nothing to the SQL.
String TQxBOExtraFieldsDescriptor::FieldsAssociatedBy(const String& ADelimiter) {
    String r;
    for (Integer i = 0; i < fBOExtraFields->Count(); ++i) r += ADelimiter + fBOExtraFields->GetParam(i)->Name();
    return r;
}

String TQxBOExtraFieldsDescriptor::FieldsForUpdate() {
    String r;
    for (Integer i = 0; i < fBOExtraFields->Count(); ++i) {
        const String& name = fBOExtraFields->GetParam(i)->Name();
        // Each field is set from a parameter of its own name, so the caller must supply parameters
        // named like the fields. The leading comma calls for at least one assignment before this
        // text.
        r += u"," + name + u"=:" + name;
    }
    return r;
}

// Ties each concrete descriptor class to its number. TQxPersistCustomDescriptor has none, as it
// serves only as a base; a new concrete class needs a line here with an unused number.
void InitializeuPersistDescriptors() {
    RegisterPersistentClass(77, TQxPersistSQLClassDescriptor::StaticPersistentClass());
    RegisterPersistentClass(80, TQxClassDescriptor::StaticPersistentClass());
    RegisterPersistentClass(81, TQxBOExtraFieldsDescriptor::StaticPersistentClass());
    RegisterPersistentClass(84, TQxPersistModuleDescriptor::StaticPersistentClass());
}
