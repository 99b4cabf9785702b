// Persistent-class descriptors: what the persistence layer keeps in the repository about business
// classes (the class, its SQL with numbered class and object actions, the persistence modules and the
// extra fields that a database connection adds to a table).
#pragma once

#include "backend/uDescriptorIterators.h"
#include "platform/rtl/TypInfo.h"

enum TQxComObjectRemote : uint8_t { corLocal, corRemoteSingle };
QX_TYPEINFO_ENUM(TQxComObjectRemote, corLocal, corRemoteSingle)

// The base of descriptors whose ID is a GUID, kept under its packed text.
class TQxPersistCustomDescriptor : public TQxVersionStreamedDescriptor {
    QX_CLASS(TQxPersistCustomDescriptor, TQxVersionStreamedDescriptor)
public:
    using TQxVersionStreamedDescriptor::TQxVersionStreamedDescriptor;

    // The string ID unpacked; the null GUID for any text that is no packed GUID.
    TGUID ID() const;
    bool SupportsNonNativeClient() override { return true; }
    bool Open(const TGUID& AID, TQxTypeOpen ATypeOpen);
    bool Delete(const TGUID& AID);
    using TQxVersionStreamedDescriptor::Delete;
    using TQxVersionStreamedDescriptor::Open;

protected:
    // Reads nothing for the null GUID (the descriptor stays open with what it had).
    void DoRefresh() override;
};

class TQxClassDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxClassDescriptor, TQxPersistCustomDescriptor)
    QX_PUBLISHED
public:
    using TQxPersistCustomDescriptor::TQxPersistCustomDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\CLASSES_ROOT"; }
    TQxRootKey GetDescriptorRootKey() override { return ROOT; }

    // RelativePath becomes the path of the file AFull relative to the folder of the file ABase.
    void SetRelativePath(const String& ABase, const String& AFull);

    TQxComObjectRemote Remote() const { return fRemote; }
    void SetRemote(TQxComObjectRemote AValue) { fRemote = AValue; }
    const String& Description() const { return fDescription; }
    void SetDescription(const String& AValue) { fDescription = AValue; }
    const String& Name() const { return fName; }
    void SetName(const String& AValue) { fName = AValue; }
    const String& RelativePath() const { return fRelativePath; }
    void SetRelativePath(const String& AValue) { fRelativePath = AValue; }

protected:
    void ClearData() override;

private:
    TQxComObjectRemote fRemote = corLocal;
    String fDescription;
    String fName;
    String fRelativePath;
};

class TQxPersistSQLClassDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxPersistSQLClassDescriptor, TQxPersistCustomDescriptor)
public:
    explicit TQxPersistSQLClassDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxPersistSQLClassDescriptor() override;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\PERSISTENCE\\CLASSES"; }
    Integer Version() override { return 3; }

    // The SQL of an action; QxError 2801 (object actions: 2802) when there is none.
    String GetCmdClassAction(Integer AID);
    String GetCmdObjectAction(Integer AID);
    // An empty AValue removes the action with its display name.
    void SetCmdClassAction(Integer AID, const String& AValue);
    void SetCmdObjectAction(Integer AID, const String& AValue);
    // Empty when the action or its name is missing.
    String GetCmdClassActionName(Integer AID);
    String GetCmdObjectActionName(Integer AID);
    // Adds a missing action with an empty SQL text; an empty AName removes the name.
    void SetCmdClassActionName(Integer AID, const String& AName);
    void SetCmdObjectActionName(Integer AID, const String& AName);

    const String& CmdUpdate() const { return fCmdUpdate; }
    void SetCmdUpdate(const String& AValue) { fCmdUpdate = AValue; }
    const String& CmdSelect() const { return fCmdSelect; }
    void SetCmdSelect(const String& AValue) { fCmdSelect = AValue; }
    const String& CmdInsert() const { return fCmdInsert; }
    void SetCmdInsert(const String& AValue) { fCmdInsert = AValue; }
    const String& CmdDelete() const { return fCmdDelete; }
    void SetCmdDelete(const String& AValue) { fCmdDelete = AValue; }
    const String& CmdAllIDs() const { return fCmdAllIDs; }
    void SetCmdAllIDs(const String& AValue) { fCmdAllIDs = AValue; }
    TQxParameters* ClassActions() const { return fClassActions.get(); }
    TQxParameters* ObjectActions() const { return fObjectActions.get(); }
    const String& Name() const { return fName; }
    void SetName(const String& AValue) { fName = AValue; }
    const String& TableName() const { return fTableName; }
    void SetTableName(const String& AValue) { fTableName = AValue; }
    const String& TableConstraint() const { return fTableConstraint; }
    void SetTableConstraint(const String& AValue) { fTableConstraint = AValue; }

protected:
    void ClearData() override;

private:
    String GetAction(TQxParameters* AList, Integer AID, Integer ACode, const String& AMessage);
    static void SetAction(TQxParameters* AList, Integer AID, const String& AValue);
    static String GetActionName(TQxParameters* AList, Integer AID);
    static void SetActionName(TQxParameters* AList, Integer AID, const String& AName);

    String fCmdUpdate;
    String fCmdSelect;
    String fCmdInsert;
    String fCmdDelete;
    String fCmdAllIDs;
    std::unique_ptr<TQxParameters> fClassActions;
    std::unique_ptr<TQxParameters> fObjectActions;
    String fName;
    String fTableName;
    String fTableConstraint;
};

// The persistent-class descriptors kept under "\PERSISTENCE\CLASSES" (items: packed class IDs), and the
// lookups of a class's table.
class TQxPersistSQLClassIterator : public TQxCustomDescriptorIterator {
    QX_CLASS(TQxPersistSQLClassIterator, TQxCustomDescriptorIterator)
public:
    explicit TQxPersistSQLClassIterator(const IPtr<IQxApplicationContext>& AAppContext);

    // False when the class has no descriptor; the string forms also answer False for a text that is
    // no packed class ID.
    static bool GetPersistTableAndConstraint(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID,
                                             String& ATable, String& AConstraint);
    static bool GetPersistTableAndConstraint(const IPtr<IQxApplicationContext>& AAppContext, const String& ACLSID,
                                             String& ATable, String& AConstraint);
    static bool GetPersistTable(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID, String& ATable);
    static bool GetPersistTable(const IPtr<IQxApplicationContext>& AAppContext, const String& ACLSID, String& ATable);
    // Empty when the class has no descriptor.
    static String GetTableNameForPersistCLSID(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID);

protected:
    // The class's descriptor opened for reading.
    std::unique_ptr<TQxCustomDescriptor> CreateDescriptor(const String& AName) override;
    void LoadNames(TStringList* ANames) override;
};

class TQxPersistModuleDescriptor : public TQxPersistCustomDescriptor {
    QX_DESCRIPTOR_CLASS(TQxPersistModuleDescriptor, TQxPersistCustomDescriptor)
public:
    using TQxPersistCustomDescriptor::TQxPersistCustomDescriptor;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\PERSISTENCE\\MODULES"; }
    bool SupportsNonNativeClient() override { return false; }

    Integer Code() const { return fCode; }
    void SetCode(Integer AValue) { fCode = AValue; }
    const String& Name() const { return fName; }
    void SetName(const String& AValue) { fName = AValue; }

protected:
    void ClearData() override;

private:
    Integer fCode = 0;
    String fName;
};

// The extra fields that a database connection adds to a table; kept in the server storage.
class TQxBOExtraFieldsDescriptor : public TQxVersionStreamedDescriptor {
    QX_DESCRIPTOR_CLASS(TQxBOExtraFieldsDescriptor, TQxVersionStreamedDescriptor)
public:
    explicit TQxBOExtraFieldsDescriptor(const IPtr<IQxApplicationContext>& AAppContext);
    ~TQxBOExtraFieldsDescriptor() override;

    void ReadData(TQxReader* Reader) override;
    void WriteData(TQxWriter* Writer) override;
    String DescriptorKey() override { return u"\\PERSISTENCE\\CONNECTIONS\\%s\\EXTRAFIELDS"; }
    bool SupportsNonNativeClient() override { return false; }

    bool Open(const TGUID& AConnectionID, const String& ATableName, TQxTypeOpen ATypeOpen);
    bool Delete(const TGUID& AConnectionID, const String& ATableName);
    // Each field name preceded by ADelimiter: ",A,B".
    String FieldsAssociatedBy(const String& ADelimiter);
    // ",A=:A,B=:B".
    String FieldsForUpdate();

    const TGUID& ConnectionID() const { return fConnectionID; }
    const String& TableName() const { return fTableName; }
    TQxParameters* BOExtraFields() const { return fBOExtraFields.get(); }

protected:
    bool UseLocalStorage() override { return false; }
    void DoRefresh() override;
    void ClearData() override;

private:
    static String KeyFor(const TGUID& AConnectionID, const String& AUpperTableName);

    TGUID fConnectionID{};
    String fTableName;
    std::unique_ptr<TQxParameters> fBOExtraFields;
};

// Registers the classes' persistent class IDs (77, 80, 81, 84).
void InitializeuPersistDescriptors();
