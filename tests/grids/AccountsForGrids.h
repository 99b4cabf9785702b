// Accounts in SQLite behind a business-object dataset, made where the business headers are seen (their grid
// identification record differs from the grid's own).
#pragma once

#include <memory>

#include "datasets/uObjectDataSet.h"

class TAccountsForGrids {
public:
    virtual ~TAccountsForGrids() = default;
    virtual TQxCustomObjectDataSet* DataSet() = 0;
    virtual IPtr<IQxObjectSpace> Space() = 0;
    // The host's definition behind the accounts' user fields U_KIND and X_KIND (whose value is the ID's number).
    virtual void SetKindDefinition(const IPtr<IInterface>& ADefinition) = 0;
    // The class whose dummy object was asked for last.
    virtual TGUID DummyAskedFor() = 0;
};

class TQxDynamicSQLDataSetFactory;

// Three accounts ("Účet 1" .. "Účet 3") listed 2, 3, 1; the dataset is open. Installs the scripted dialogs and
// the report services of the top context. With a dynamic SQL's factory the dataset is that query's compact
// dataset (keys "Nazov" and "Iban", rows 1, 2, 3).
std::unique_ptr<TAccountsForGrids> MakeAccountsForGrids(TQxDynamicSQLDataSetFactory* ADynamicSQL = nullptr);
