// Data items that stand for business objects through their monikers: field values read from and written to
// the object under data protection, refresh, save, delete and validation through it. The standalone item
// holds one moniker of its own and reads its keys from the moniker's key interface.
#pragma once

#include "business/iBusinessObjects.h"
#include "datasets/uDataCol.h"
#include "persist/uKeysDefinition.h"

// The key values of a moniker, in the order of its keys definition.
class IQxBusinessMonikerKeys : public IInterface {
public:
    QX_INTERFACE_ID("{26B60680-CD56-11D1-950D-0000E8D78F59}")
    virtual String GetKey(Integer AIndex) = 0;
    virtual IPtr<IQxKeysDefinition> GetKeysDefinition() = 0;
    // The keys the moniker answers from now on; with AValues (one per key description) it answers them
    // without loading its object.
    virtual void SetKeysDefinition(const IPtr<IQxKeysDefinition>& ADefinition, TStrings* AValues) = 0;
};

class TQxMonikerData : public TQxDataItem {
    QX_CLASS(TQxMonikerData, TQxDataItem)
public:
    void GetFieldValues(TQxParameters* AParams) override;
    void SetFieldValues(TQxParameters* AParams) override;
    void Refresh() override;
    void Save() override;
    void Delete() override;
    String Validate(String& Msg, bool& ACanSave) override;
    bool ValidateDelete(String& Msg, bool& ACanDelete) override;
    String GetID() override { return GetMonikerOID(); }
    String GetDisplayName() override;
    bool NeedRefreshBeforeEdit() override;

    virtual IPtr<IQxBusinessMoniker> GetMoniker() = 0;
    virtual String GetMonikerOID() = 0;
    // Whether a moniker is held now (none is opened for the answer).
    virtual bool HasMoniker() = 0;
    virtual void DataChanged() {}
    String GetErrorMsg(String& ErrorFld);

protected:
    IPtr<IQxBusinessObject> BusinessObject();
};

class TQxMonikerPackage;

// An entry of a data package, addressed by its cookie; the package holds its moniker and its keys.
class TQxMonikerPackageData : public TQxMonikerData {
    QX_CLASS(TQxMonikerPackageData, TQxMonikerData)
public:
    TQxMonikerPackageData() = default;
    explicit TQxMonikerPackageData(Integer ACookie) { fCookie = ACookie; }
    // leaves its collection while it can still tell its ID and keys
    ~TQxMonikerPackageData() override { SetCollection(nullptr); }

    // The package of the collection (its DataPointer); nil without a collection.
    TQxMonikerPackage* Package() const;
    Integer Cookie() const { return fCookie; }
    void SetCookie(Integer AValue);

    String GetKey() override;
    String GetGroupKey() override;
    void Save() override;
    String GetAdditionalKey(Integer AIndex) override;
    String GetAdditionalKeyByName(const String& AName) override;
    String GetAdditionalKeyByExpression(const String& AExpression) override;
    IPtr<IQxBusinessMoniker> GetMoniker() override;
    String GetMonikerOID() override;
    bool HasMoniker() override;
    void DataChanged() override;

private:
    TQxMonikerPackage& Pkg() const;
    // Offers the moniker the load cache of the dataset (once per item).
    void ConnectToExternalLoadCache(const IPtr<IQxBusinessMoniker>& AMoniker);
    Integer fCookie = -1;
    bool fAlreadyCalledConnectToExternalLoadCache = false;
};

class TQxMonikerStandaloneData : public TQxMonikerData {
    QX_CLASS(TQxMonikerStandaloneData, TQxMonikerData)
public:
    explicit TQxMonikerStandaloneData(const IPtr<IQxBusinessMoniker>& AMoniker);
    // leaves its collection while it can still tell its ID and keys
    ~TQxMonikerStandaloneData() override { SetCollection(nullptr); }

    String GetKey() override;
    String GetGroupKey() override;
    String GetAdditionalKey(Integer AIndex) override;
    String GetAdditionalKeyByName(const String& AName) override;
    String GetAdditionalKeyByExpression(const String& AExpression) override;
    IPtr<IQxBusinessMoniker> GetMoniker() override { return fMoniker; }
    String GetMonikerOID() override;
    bool HasMoniker() override { return static_cast<bool>(fMoniker); }
    void DataChanged() override;
    void SetMoniker(const IPtr<IQxBusinessMoniker>& Value);

private:
    IPtr<IQxBusinessMonikerKeys> Keys();
    IPtr<IQxBusinessMoniker> fMoniker;
};
