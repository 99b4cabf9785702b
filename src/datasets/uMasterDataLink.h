// The link that makes a framework dataset the detail of another dataset: the detail is refreshed when the
// values of the master fields change.
#pragma once

#include <memory>

#include "platform/db/DB.h"

class TQxCustomDataSet;
class TQxParameters;

class TQxMasterDataLink : public TDataLink {
    QX_CLASS(TQxMasterDataLink, TDataLink)
public:
    explicit TQxMasterDataLink(TQxCustomDataSet* ADataSet);
    ~TQxMasterDataLink() override;
    // The master's values of the detail's master fields, one parameter per field.
    void FillMasterFieldValues(TQxParameters* AParams);
    TQxCustomDataSet* DetailDataSet() const { return fDataSet; }

protected:
    TDataSet* DetailOfLink() const override;
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(TField* AField) override;

private:
    TQxCustomDataSet* fDataSet;
    std::unique_ptr<TQxParameters> fMasterFields;
};

// Answered by a master dataset while it refreshes its current item (the business-object datasets).
class IQxRefreshingCurrentItem : public IInterface {
public:
    QX_INTERFACE_ID("{0E6C5F3A-92D1-4B7E-8C55-7A1F3D9E2B40}")
    virtual bool RefreshCurrentItemRunning() = 0;
};
