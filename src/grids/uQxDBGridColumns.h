// The columns of the framework's data grid: a platform column that owns a computed-column extender, has a
// stable identificator and answers the interfaces its extender and the grid's column manager read it by.
#pragma once

#include <memory>

#include "gridbase/uVclDBGrids.h"
#include "grids/iQxGridComponents.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxColExtender.h"

class TQxColumn;

// What a column and its extender ask of their grid.
class IQxObjectSpace;
class TQxQREvaluator;

class IQxGridToColumnConnector : public IInterface {
public:
    QX_INTERFACE_ID("{3F0C6B7E-2D41-4E8A-9B55-6A1E0C7D2F90}")
    virtual void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumn* Column, TGridDrawState State) = 0;
    virtual bool GetIsColumnFixed(Integer AColumnIndex) = 0;
    virtual bool ActiveRowSelected() = 0;
    virtual bool Focused() = 0;
    virtual TGridDataLink* GetDataLink() = 0;
    virtual TColor GetColor() = 0;
    virtual TCanvas* GetCanvas() = 0;
    virtual TComponentState GetComponentState() = 0;
    virtual Integer GetRow() = 0;
    virtual TQCLDBGrid* GetInstance() = 0;
    virtual Integer GetActiveRecord() = 0;
    virtual TDataSet* GetDataSet() = 0;
    // A report channel over the grid's object space for its evaluator (none without an object space).
    virtual void CreateChannel() = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
    // The grid's evaluator: a TQxFieldListEvaluator over a memory dataset, else a TQxObjectEvaluator.
    virtual TQxQREvaluator* GetEvaluator() = 0;
};

class IQxColumnToColExtenderConnector : public IInterface {
public:
    QX_INTERFACE_ID("{433F2F92-A198-4998-B23B-04901495FCE7}")
    virtual IPtr<IQxGridToColumnConnector> GetGrid() = 0;
    virtual String GetFieldName() = 0;
    virtual void SetFieldName(const String& AValue) = 0;
    virtual TAlignment GetAlignment() = 0;
    virtual void SetAlignment(TAlignment Value) = 0;
    virtual Integer GetIndex() = 0;
    virtual void SetIndex(Integer Value) = 0;
    virtual TColumn* GetInstance() = 0;
};

class TQxColumn : public TColumn, public IQxColumnToColExtenderConnector, public IQxGridColumn {
    QX_CLASS(TQxColumn, TColumn)
    QX_PUBLISHED
public:
    explicit TQxColumn(TCollection* Collection = nullptr);
    ~TQxColumn() override;
    // Not counted: the collection owns the column, so no reference may outlive it.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    void Assign(TPersistent* ASource) override;
    TQxColExtender* ColExtender() const { return Extender(); }
    // Copies the settings; the column keeps its own extender (and its caches).
    void SetColExtender(TQxColExtender* Value) { Extender()->Assign(Value); }
    const String& Hint() const { return fHint; }
    void SetHint(const String& Value) { fHint = Value; }
    bool IsSystem();
    // "Hint" and the extender's settings as "ColExtender.<name>" in the column set of a form.
    bool ReadStreamProperty(TReader& R, const String& Name) override;
    void WriteStreamProperties(TWriter& W) override;

    // IQxColumnToColExtenderConnector
    IPtr<IQxGridToColumnConnector> GetGrid() override;
    String GetFieldName() override { return FieldName(); }
    void SetFieldName(const String& AValue) override { TColumn::SetFieldName(AValue); }
    TAlignment GetAlignment() override { return TColumn::Alignment(); }
    void SetAlignment(TAlignment Value) override { TColumn::SetAlignment(Value); }
    Integer GetIndex() override { return Index(); }
    void SetIndex(Integer Value) override { TColumn::SetIndex(Value); }
    TColumn* GetInstance() override { return this; }

    // IQxGridColumn
    // The name the column's value is addressed by: the extender's meaning while active, else the field name.
    String CookFieldName() override;
    // The stable key: the extender's ColumnID while active, else the field name, else "^" and the caption
    // with every "=" made "^".
    String GetIdentificator() override;
    bool GetVisible() override { return Visible(); }
    Integer GetWidth() override { return RealWidth(); }
    String GetTitleCaption() override { return Title()->Caption(); }
    bool GetIsFixed() override;
    bool GetActiveOnSystem() override { return Extender()->ActiveOnSystem(); }
    bool GetActive() override { return bool(Extender()->Settings().Active); }
    bool GetIsSystem() override { return bool(Extender()->Settings().IsSystem); }
    bool GetIsDesign() override { return bool(Extender()->Settings().IsDesign); }
    uint8_t GetColumnType() override { return uint8_t(Extender()->Settings().ColumnType); }
    uint8_t GetDisplayType() override { return uint8_t(Extender()->Settings().DisplayType); }
    String GetExtenderFieldName() override { return String(Extender()->Settings().FieldName); }
    String GetExpression() override { return String(Extender()->Settings().Expression); }
    String GetDisplayLinkedField() override { return String(Extender()->Settings().DisplayLinkedField); }
    bool GetConditionalFormat() override { return bool(Extender()->Settings().ConditionalFormat); }
    String GetCondition() override { return String(Extender()->Settings().Condition); }
    bool GetIsCondForeColor() override { return bool(Extender()->Settings().IsCondForeColor); }
    Integer GetCondForeColor() override { return Integer(Extender()->Settings().CondForeColor); }
    bool GetIsCondBackColor() override { return bool(Extender()->Settings().IsCondBackColor); }
    Integer GetCondBackColor() override { return Integer(Extender()->Settings().CondBackColor); }
    String GetExpressionBackColor() override { return String(Extender()->Settings().ExpressionBackColor); }
    bool GetBackFillRectangle() override { return bool(Extender()->Settings().BackFillRectangle); }
    bool GetCondBold() override { return bool(Extender()->Settings().CondBold); }
    bool GetCondItalic() override { return bool(Extender()->Settings().CondItalic); }
    bool GetIsForeColor() override { return bool(Extender()->Settings().IsForeColor); }
    Integer GetForeColor() override { return Integer(Extender()->Settings().ForeColor); }
    bool GetIsBackColor() override { return bool(Extender()->Settings().IsBackColor); }
    Integer GetBackColor() override { return Integer(Extender()->Settings().BackColor); }
    bool GetBold() override { return bool(Extender()->Settings().Bold); }
    bool GetItalic() override { return bool(Extender()->Settings().Italic); }
    String GetDisplayMask() override { return String(Extender()->Settings().DisplayMask); }
    bool GetDisplayPercent() override { return bool(Extender()->Settings().DisplayPercent); }
    bool GetIsOver100Color() override { return bool(Extender()->Settings().IsOver100Color); }
    Integer GetOver100Color() override { return Integer(Extender()->Settings().Over100Color); }
    String GetBusinessObjectCLSID() override { return String(Extender()->Settings().BusinessObjectCLSID); }

private:
    TQxColExtender* Extender() const;
    mutable std::unique_ptr<TQxColExtender> fColExtender;
    String fHint;
};

class TQxDBGridColumns : public TQCLDBGridColumns {
    QX_CLASS(TQxDBGridColumns, TQCLDBGridColumns)
public:
    explicit TQxDBGridColumns(TQVclCustomDBGrid* AGrid);
    TQxColumn* GetColumn(Integer Index) const { return static_cast<TQxColumn*>(TCollection::Items(Index)); }
    TQxColumn* Items(Integer Index) const { return GetColumn(Index); }
    TQxColumn* operator[](Integer Index) const { return GetColumn(Index); }
    void SetColumn(Integer Index, TQxColumn* Value) { GetColumn(Index)->Assign(Value); }
    TQxColumn* GetColumnByIdentificator(const String& AIdentificator) const;
    void ClearCacheOnColumns();
    void ClearCacheOnCurrentRow();
};
