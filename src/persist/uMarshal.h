// Serialisable objects: reference-counted objects that write their own data into a data-tree node, and the
// marshaller that stores them under a class identifier and recreates them through registered factories.
#pragma once

#include <mutex>
#include <vector>

#include "persist/uDataTree.h"

QX_EXCEPTION(EQxMarshal, Exception)

class TDataSet;
class TSQLite3Database;

class IQxSerializable : public IInterface {
public:
    QX_INTERFACE_ID("{7660D463-02B1-45BE-8770-E1C5E3EC1232}")
    virtual String GetClassID() = 0;
    virtual String GetClassDisplayName() = 0;
    virtual String GetDisplayName() = 0;
    virtual void Load(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void Save(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void Clear() = 0;
    virtual bool SameAs(const IPtr<IQxSerializable>& AObject) = 0;
};

class IQxSerializableFactory : public IInterface {
public:
    QX_INTERFACE_ID("{CDD5D36F-5F87-4691-9ADB-A760B411DC5A}")
    virtual IPtr<IQxSerializable> CreateObject(const String& AClassID) = 0;
    virtual String GetClassDisplayName(const String& AClassID) = 0;
};

class TQxSerializableObject;

// The class reference of serialisable classes: their class functions and their virtual constructor.
struct TQxSerializableObjectClass {
    TClass ClassType;
    TQxSerializableObject* (*Construct)();
    String (*DoGetClassID)(TClass AClass);
    String (*DoGetClassDisplayName)(TClass AClass);
    // A new object, cleared as every new serialisable object is.
    IPtr<IQxSerializable> Create() const;
};

// The class reference of T: QxSerializableClass<TQxStringList>().
template <class T> const TQxSerializableObjectClass* QxSerializableClass() {
    static const TQxSerializableObjectClass c{&T::StaticClassInfo(), []() -> TQxSerializableObject* { return new T; },
                                              &T::DoGetClassID, &T::DoGetClassDisplayName};
    return &c;
}

// Inside every concrete serialisable class: QX_SERIALIZABLE(TQxStringList) after QX_CLASS.
#define QX_SERIALIZABLE(Name)                                                                               \
public:                                                                                                     \
    const TQxSerializableObjectClass* SerializableClass() const override { return QxSerializableClass<Name>(); } \
                                                                                                            \
private:

// In a class that adds an interface derived from IQxSerializable: the serialisable operations of Base
// serve that interface too (every interface keeps IInterface first, so interfaces never share bases).
#define QX_FORWARD_SERIALIZABLE(Base)                                                                       \
public:                                                                                                     \
    String GetClassID() override { return Base::GetClassID(); }                                             \
    String GetClassDisplayName() override { return Base::GetClassDisplayName(); }                           \
    String GetDisplayName() override { return Base::GetDisplayName(); }                                     \
    void Load(const IPtr<IQxDataTreeNode>& AData) override { Base::Load(AData); }                           \
    void Save(const IPtr<IQxDataTreeNode>& AData) override { Base::Save(AData); }                           \
    void Clear() override { Base::Clear(); }                                                                \
    bool SameAs(const IPtr<IQxSerializable>& AObject) override { return Base::SameAs(AObject); }            \
                                                                                                            \
private:

class TQxSerializableObject : public TInterfacedObject, public IQxSerializable {
    QX_CLASS(TQxSerializableObject, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSerializable)
public:
    TQxSerializableObject() = default;

    String GetClassID() override;
    String GetClassDisplayName() override;
    String GetDisplayName() override;
    // Clears, then reads AData when given.
    void Load(const IPtr<IQxDataTreeNode>& AData) override;
    // AData must be given.
    void Save(const IPtr<IQxDataTreeNode>& AData) override;
    void Clear() override { DoClear(); }
    // False without AObject or with another class identifier (compared exactly); else DoSameAs.
    bool SameAs(const IPtr<IQxSerializable>& AObject) override;

    // Class functions: the identifier is the class name without its first three characters.
    static String DoGetClassID(TClass AClass);
    static String DoGetClassDisplayName(TClass AClass);
    virtual const TQxSerializableObjectClass* SerializableClass() const = 0;

protected:
    virtual void DoLoad(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void DoSave(const IPtr<IQxDataTreeNode>& AData) = 0;
    virtual void DoClear() = 0;
    virtual bool DoSameAs(const IPtr<IQxSerializable>& AObject);
};

// Creates registered classes by their identifier (compared ignoring case).
class TQxSerializableObjectFactory : public TInterfacedObject, public IQxSerializableFactory {
    QX_CLASS(TQxSerializableObjectFactory, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSerializableFactory)
public:
    TQxSerializableObjectFactory();
    ~TQxSerializableObjectFactory() override;
    // AClass must be given and its identifier not yet registered (assertion failures).
    void RegisterClass(const TQxSerializableObjectClass* AClass);
    void UnregisterClass(const TQxSerializableObjectClass* AClass);
    IPtr<IQxSerializable> CreateObject(const String& AClassID) override;
    String GetClassDisplayName(const String& AClassID) override;

private:
    struct TClassList;
    TClassList* fClasses;
};

class TQxMarshal : public TObject {
    QX_CLASS(TQxMarshal, TObject)
public:
    TQxMarshal() = default;
    void RegisterFactory(const IPtr<IQxSerializableFactory>& AFactory);
    void UnregisterFactory(const IPtr<IQxSerializableFactory>& AFactory);
    // The first factory (in registration order) that knows the identifier makes the object; EQxMarshal
    // "Nepodarilo sa vytvoriť objekt triedy "%s"." when none does.
    IPtr<IQxSerializable> CreateObject(const String& AClassID);
    String GetClassDisplayName(const String& AClassID);
    // A child AName of AData holding AObject (nothing without an object).
    void Save(const IPtr<IQxDataTreeNode>& AData, const String& AName, const IPtr<IQxSerializable>& AObject);
    // The "ClassID" attribute and the object's data into AData itself.
    void Save(const IPtr<IQxDataTreeNode>& AData, const IPtr<IQxSerializable>& AObject);
    IPtr<IQxSerializable> Load(const IPtr<IQxDataTreeNode>& AData, const String& AName);
    IPtr<IQxSerializable> Load(const IPtr<IQxDataTreeNode>& AData);
    IPtr<IQxSerializable> CloneObject(const IPtr<IQxSerializable>& AObject);

    // Tabular data in a child AName of AData: "FieldDefs" (one "FieldDef" each) and "Rows" (the dataset
    // saver's "Row"/"Field", the table saver's "R"/"F"); a null value carries the attribute "Null".
    void SaveDataSet(const IPtr<IQxDataTreeNode>& AData, const String& AName, TDataSet* ADataSet);
    void LoadDataSet(const IPtr<IQxDataTreeNode>& AData, const String& AName, TDataSet* ADataSet);
    void SaveSQLite3Table(const IPtr<IQxDataTreeNode>& AData, const String& AName, TSQLite3Database* ADatabase,
                          const String& ATableName);
    void LoadSQLite3Table(const IPtr<IQxDataTreeNode>& AData, const String& AName, TSQLite3Database* ADatabase,
                          const String& ATableName);

private:
    std::vector<IPtr<IQxSerializableFactory>> Factories();
    std::mutex fLock;
    std::vector<IPtr<IQxSerializableFactory>> fFactories;
};

// The process-wide marshaller, from InitializeMarshal to FinalizeMarshal (null outside).
extern TQxMarshal* GlobalMarshal;
void InitializeMarshal();
void FinalizeMarshal();
