/*
 * Reads and writes a roll's record and carries the roll's changes over to the objects that depend
 * on it. The record is a flat run of unnamed fields, so ReadData and WriteData must agree on the
 * order, and the later fields are read by version. Flush writes the roll, then uses the IDs and
 * names it holds to set up its dynamic SQL, its program point and the relation between the two.
 * Delete goes through the same objects, starting with the relation. ClearData resets the IDs to
 * null, the state in which Flush makes no dependent objects.
 */
#include "backend/uRollDescriptors.h"

#include <exception>

#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "runtime/iQRLGuids.h"

// The five identifiers are published as packed text with a getter alone, so they can be read by
// name but not set that way; the other properties name the same member for reading and for
// writing.
const TPublishedInfo* TQxDefRollDescriptor::QxPublishedInfo() {
    using T = TQxDefRollDescriptor;
    return QxPublish<T>([](TPublisher<T>& p) {
        p.Property(u"RollName", &T::RollName, &T::RollName);
        p.Property(u"RollUserName", &T::RollUserName, &T::RollUserName);
        p.Property(u"BOName", &T::BOName, &T::BOName);
        p.Property(u"BOUserName", &T::BOUserName, &T::BOUserName);
        p.Property(u"BOCLSIDPacked", &T::BOCLSIDPacked);
        p.Property(u"SiteName", &T::SiteName, &T::SiteName);
        p.Property(u"SiteUserName", &T::SiteUserName, &T::SiteUserName);
        p.Property(u"SiteUserDescription", &T::SiteUserDescription, &T::SiteUserDescription);
        p.Property(u"SiteDefaultPage", &T::SiteDefaultPage, &T::SiteDefaultPage);
        p.Property(u"SiteDefaultPath", &T::SiteDefaultPath, &T::SiteDefaultPath);
        p.Property(u"SiteDefaultPosition", &T::SiteDefaultPosition, &T::SiteDefaultPosition);
        p.Property(u"SiteCLSIDPacked", &T::SiteCLSIDPacked);
        p.Property(u"DynSQLName", &T::DynSQLName, &T::DynSQLName);
        p.Property(u"DynSQLIDPacked", &T::DynSQLIDPacked);
        p.Property(u"ProgPointName", &T::ProgPointName, &T::ProgPointName);
        p.Property(u"ProgPointIDPacked", &T::ProgPointIDPacked);
        p.Property(u"System", &T::System, &T::System);
        p.Property(u"BitmapIDPacked", &T::BitmapIDPacked);
        p.Property(u"HideSystemFields", &T::HideSystemFields, &T::HideSystemFields);
        p.Property(u"BOWebAPICollectionName", &T::BOWebAPICollectionName, &T::BOWebAPICollectionName);
    });
}

String TQxDefRollDescriptor::BOCLSIDPacked() const { return QRLGuid::Pack(BOCLSID); }
String TQxDefRollDescriptor::SiteCLSIDPacked() const { return QRLGuid::Pack(SiteCLSID); }
String TQxDefRollDescriptor::ProgPointIDPacked() const { return QRLGuid::Pack(ProgPointID); }
String TQxDefRollDescriptor::DynSQLIDPacked() const { return QRLGuid::Pack(DynSQLID); }
String TQxDefRollDescriptor::BitmapIDPacked() const { return QRLGuid::Pack(BitmapID); }

// The stream carries no field names here: a read moved out of step with WriteData would shift the
// fields after it. Identifiers travel as packed strings and are unpacked by the local guid helper.
void TQxDefRollDescriptor::ReadData(TQxReader* Reader) {
    TQxPersistCustomDescriptor::ReadData(Reader);
    auto guid = [&] { return QRLGuid::Unpack(Reader->ReadString()); };
    RollName = Reader->ReadString();
    RollUserName = Reader->ReadString();
    BOName = Reader->ReadString();
    BOUserName = Reader->ReadString();
    BOCLSID = guid();
    SiteName = Reader->ReadString();
    SiteUserName = Reader->ReadString();
    SiteUserDescription = Reader->ReadString();
    SiteDefaultPage = Reader->ReadString();
    SiteDefaultPosition = Reader->ReadInteger();
    SiteCLSID = guid();
    DynSQLName = Reader->ReadString();
    DynSQLID = guid();
    ProgPointName = Reader->ReadString();
    ProgPointID = guid();
    System = Reader->ReadBoolean();
    BitmapID = guid();
    // Version 1 data ends with BitmapID, and each later version added one field. Version 2 data,
    // for example, passes only the first test, so SiteDefaultPath and BOWebAPICollectionName keep
    // the values they had. A further field belongs at the end, with Version() raised to 5 and its
    // read under ReadVersion() > 4.
    if (ReadVersion() > 1) HideSystemFields = Reader->ReadBoolean();
    if (ReadVersion() > 2) SiteDefaultPath = Reader->ReadString();
    if (ReadVersion() > 3) BOWebAPICollectionName = Reader->ReadString();
}

// Writes the full newest layout whatever version was read, so it needs no version tests.
void TQxDefRollDescriptor::WriteData(TQxWriter* Writer) {
    TQxPersistCustomDescriptor::WriteData(Writer);
    // The order inside these lists is the order in the stream, so sorting or regrouping them
    // changes the stored format.
    for (const String* s : {&RollName, &RollUserName, &BOName, &BOUserName}) Writer->WriteString(*s);
    Writer->WriteString(BOCLSIDPacked());
    for (const String* s : {&SiteName, &SiteUserName, &SiteUserDescription, &SiteDefaultPage}) Writer->WriteString(*s);
    Writer->WriteInteger(SiteDefaultPosition);
    Writer->WriteString(SiteCLSIDPacked());
    Writer->WriteString(DynSQLName);
    Writer->WriteString(DynSQLIDPacked());
    Writer->WriteString(ProgPointName);
    Writer->WriteString(ProgPointIDPacked());
    Writer->WriteBoolean(System);
    Writer->WriteString(BitmapIDPacked());
    Writer->WriteBoolean(HideSystemFields);
    Writer->WriteString(SiteDefaultPath);
    Writer->WriteString(BOWebAPICollectionName);
}

void TQxDefRollDescriptor::ClearData() {
    TQxPersistCustomDescriptor::ClearData();
    for (String* s : {&BOName, &BOUserName, &DynSQLName, &SiteUserDescription, &RollUserName, &SiteUserName,
                      &ProgPointName, &RollName, &SiteName, &SiteDefaultPath, &BOWebAPICollectionName})
        s->clear();
    for (TGUID* g : {&BOCLSID, &SiteCLSID, &ProgPointID, &DynSQLID, &BitmapID}) *g = TGUID();
    System = false;
    HideSystemFields = false;
}

// Fills in what is missing and leaves what is there: the dataset, conditions and keys are each
// looked up first and made only when not found, so repeated flushes add no duplicates and existing
// definitions are not overwritten. Name and System are the exception, copied from the roll on
// every call.
void TQxDefRollDescriptor::MakeSureOfDynSQL() {
    TQxDynamicSQLIterator sqls(AppContext());
    TQxDynamicSQLDescriptor* d = sqls.NewSQL(DynSQLID);
    QX_ASSERT(d);
    d->Name = DynSQLName;
    d->System = System;
    // RollUserName and the packed BOCLSID are copied only when MAIN is created; a later change of
    // either in the roll does not reach an existing dataset. The alias A must match the one in the
    // SQL text, because the conditions and keys below refer to it too.
    if (!d->DataSetByName(u"MAIN")) {
        TQxDynamicSQLDatasetDesc* main = d->NewDataSet();
        main->Name = u"MAIN";
        main->SQL = u"SELECT {LIMIT} {FIELDS} FROM DefRollData A\r\n{JOIN}\r\n{WHERE}\r\n{ORDERBY}";
        main->DisplayLabel = RollUserName;
        TQxDynamicSQLAliasDesc* alias = main->NewAlias();
        alias->Alias = u"A";
        alias->CLSID = BOCLSIDPacked();
    }
    struct TCondition {
        const char16_t* ID;
        const char16_t* Template;
    };
    // A condition with a template takes its definition from there; a null template, as for CLSID,
    // selects the branch that builds the condition by hand.
    for (const TCondition& c : {TCondition{u"ID", u"LKR4PB0W0NEL3DW201C0CX3F40"},
                                TCondition{u"Code", u"2GH0OO0G2NEL3C5V00CA141B44"},
                                TCondition{u"Name", u"2KH0OO0G2NEL3C5V00CA141B44"},
                                TCondition{u"Hidden", u"W25BBPY1QCA4X3HAZSGTA1YEDW"}, TCondition{u"CLSID", nullptr}}) {
        if (d->GetCondition(c.ID)) continue;
        TQxDynamicSQLConditionDesc* cond = d->NewCondition();
        cond->ID = c.ID;
        cond->DataSet = 0;
        cond->Alias = u"A";
        if (c.Template) {
            cond->Template = c.Template;
            // Of the templated conditions only ID gets a parameter, the packed class of the roll's
            // business object.
            if (String(c.ID) == u"ID") cond->Params()->Add(u"CLASSID=" + BOCLSIDPacked());
        } else {
            // Ties the roll to its business class: the parameters mark the condition as hidden and
            // always used, and the packed BOCLSID goes in as a quoted value to be compared with
            // the CLSID column.
            cond->Caption = u"Třída objektu";
            cond->DataType = ctSpecial;
            cond->SpecialSubtype = 1;
            for (const char16_t* line : {u"Hidden=True", u"AlwaysUsed=True", u"NeverShow=True", u"Names=CLSID"})
                cond->Params()->Add(line);
            cond->Params()->Add(u"Values='" + BOCLSIDPacked() + u"'");
            cond->NewKindParams(ckSingle)->SQL()->SetText(u"{ALIAS}.CLSID = {:VALUE}");
        }
    }
    struct TKey {
        const char16_t* ID;
        const char16_t* SQL;
        const char16_t* Label;
    };
    for (const TKey& k : {TKey{u"Code", u"A.Code", u"Kód"}, TKey{u"Name", u"A.Name", u"Názov"}}) {
        if (d->GetKey(k.ID, 0)) continue;
        TQxDynamicSQLKeyDesc* key = d->NewKey();
        key->ID = k.ID;
        key->DataSet = 0;
        key->SQL = k.SQL;
        key->DisplayLabel = k.Label;
    }
    d->Flush();
}

void TQxDefRollDescriptor::Flush() {
    // a roll that is not open has no key: the base refuses it, and nothing dependent is made for it
    if (!IsOpen() || DefaultKey().empty()) {
        TQxPersistCustomDescriptor::Flush();
        return;
    }
    // The failure is kept rather than passed on at once, so that the dependent objects are still
    // made; it is raised again at the end.
    std::exception_ptr ownFailure;
    try {
        TQxPersistCustomDescriptor::Flush();
    } catch (...) {
        ownFailure = std::current_exception();
    }
    if (!QRLGuid::IsNull(DynSQLID)) MakeSureOfDynSQL();
    if (!QRLGuid::IsNull(ProgPointID)) {
        TQxProgPointIterator points(AppContext());
        TQxProgPointDescriptor* p = points.NewProgPoint(ProgPointID);
        QX_ASSERT(p);
        p->Name = ProgPointName;
        p->System = System;
        p->Flush();
    }
    // Comes last because the relation joins the program point to the dynamic SQL, which the steps
    // above have to set up first.
    if (!QRLGuid::IsNull(DynSQLID)) {
        TQxProgPointRelationsIterator relations(AppContext(), ProgPointID);
        TQxCustomProgPointRelationDescriptor* r = relations.NewRelation(DynSQLID);
        QX_ASSERT(r);
        r->System = System;
        r->Flush();
    }
    // the roll itself was not written: never reported as done
    if (ownFailure) std::rethrow_exception(ownFailure);
}

// Works from the relation outwards, while both IDs are still at hand in this object. The results
// of the dependent deletions are not looked at: the answer is that of deleting the roll's own key.
bool TQxDefRollDescriptor::Delete() {
    {
        TQxProgPointIterator points(AppContext());
        // Program points are looked up by their packed ID, not by ProgPointName. The relation is
        // touched only when the program point is found.
        if (points.ItemByName(ProgPointIDPacked())) {
            TQxProgPointRelationsIterator relations(AppContext(), ProgPointID);
            relations.DeleteRelation(DynSQLID);
        }
        if (!QRLGuid::IsNull(ProgPointID)) points.DeleteProgPoint(ProgPointID);
    }
    if (!QRLGuid::IsNull(DynSQLID)) TQxDynamicSQLIterator(AppContext()).DeleteSQL(DynSQLID);
    return TQxPersistCustomDescriptor::Delete(ID());
}

void InitializeuRollDescriptors() { RegisterPersistentClass(82, TQxDefRollDescriptor::StaticPersistentClass()); }
