// The platform's lookup list box: the lines are the list field of a lookup dataset, each line standing for the
// value of its key field. The in-place editor of the data-aware grid drops it down for lookup fields.
#pragma once

#include <vector>

#include "platform/db/DB.h"
#include "platform/vcl/StdCtrls.h"

class TDBLookupListBox : public TCustomListBox {
    QX_CLASS(TDBLookupListBox, TCustomListBox)
public:
    explicit TDBLookupListBox(TComponent* owner = nullptr);
    ~TDBLookupListBox() override;
    TDataSource* ListSource() const { return fListSource; }
    // Setting a source (re)reads the lines from its dataset; nil empties the list.
    void SetListSource(TDataSource* value);
    const String& KeyField() const { return fKeyField; }
    void SetKeyField(const String& value);
    const String& ListField() const { return fListField; }
    void SetListField(const String& value);
    // The key of the selected line (Null without one); setting it selects the line with that key.
    Variant KeyValue() const;
    void SetKeyValue(const Variant& value);
    Integer RowCount() const { return fRowCount; }
    void SetRowCount(Integer value);
    // The key of each line, in line order.
    const std::vector<Variant>& Keys() const { return fKeys; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void LoadLines();
    TDataSource* fListSource = nullptr;
    String fKeyField;
    String fListField;
    Variant fKeyValue;
    Integer fRowCount = 7;
    std::vector<Variant> fKeys;
};
