// The settings of a computed column: whether the column's value comes from a field or an expression, its
// conditional format and colours. The column owns one extender; its evaluation and painting come later, so
// an extender here keeps and copies its settings only.
#pragma once

#include "platform/rtl/Classes.h"

class IQxColumnToColExtenderConnector;
class TDataSet;

enum TQxUserDefColType : uint8_t { udtLinked, udtCounted, udtExpression };
enum TQxUserDefColDisplayType : uint8_t {
    uddtDefault, uddtCheck, uddtPercent, uddtRol, uddtDateTime, uddtDifferenceInQuantity
};

struct TQxColExtenderSettings {
    bool Active = false;
    bool IsSystem = false;
    bool IsDesign = false;
    String ColumnID;
    TQxUserDefColType ColumnType = udtLinked;
    TQxUserDefColDisplayType DisplayType = uddtDefault;
    String FieldName;
    String Expression;
    String DisplayLinkedField;
    bool ConditionalFormat = false;
    String Condition;
    bool IsCondForeColor = false;
    Integer CondForeColor = 0;
    bool IsCondBackColor = false;
    Integer CondBackColor = 0;
    String ExpressionBackColor;
    bool BackFillRectangle = false;
    bool CondBold = false;
    bool CondItalic = false;
    bool IsForeColor = false;
    Integer ForeColor = 0;
    bool IsBackColor = false;
    Integer BackColor = 0;
    bool Bold = false;
    bool Italic = false;
    String DisplayMask;
    bool DisplayPercent = false;
    bool IsOver100Color = false;
    Integer Over100Color = 0;
    String BusinessObjectCLSID;
};

class TQxColExtender : public TPersistent {
    QX_CLASS(TQxColExtender, TPersistent)
public:
    explicit TQxColExtender(IQxColumnToColExtenderConnector* AColumn) : fColumn(AColumn) {}
    IQxColumnToColExtenderConnector* Column() const { return fColumn; }
    // Copies the settings of another extender; the column and the caches stay.
    void Assign(TPersistent* Source) override;
    TQxColExtender* GetInstance() { return this; }

    TQxColExtenderSettings& Settings() { return fSettings; }
    const TQxColExtenderSettings& Settings() const { return fSettings; }
    bool Active() const { return fSettings.Active; }
    void SetActive(bool Value) { fSettings.Active = Value; }
    // Painted although not active (system columns); changed only while not active.
    bool ActiveOnSystem() const { return fActiveOnSystem; }
    void SetActiveOnSystem(bool Value) {
        if (!fSettings.Active) fActiveOnSystem = Value;
    }
    bool IsSystem() const { return fSettings.IsSystem; }
    const String& ColumnID() const { return fSettings.ColumnID; }
    const String& FieldName() const { return fSettings.FieldName; }
    const String& DisplayMask() const { return fSettings.DisplayMask; }
    void SetDisplayMask(const String& Value) { fSettings.DisplayMask = Value; }
    // The cell's text for the dataset's current record; a linked column shows its field's text.
    String GetDisplayValueAsString(TDataSet* ADataSet);
    // The name the column's value is addressed by: its field name, else its expression.
    String GetProperDBMeaning() const;
    // The result caches (none kept yet).
    void ClearCache() {}
    void ClearCacheOnCurrentRow() {}

private:
    IQxColumnToColExtenderConnector* fColumn;
    TQxColExtenderSettings fSettings;
    bool fActiveOnSystem = false;
};
