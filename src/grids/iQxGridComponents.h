// The grid's column and layout manager and its layouts, as the data grid sees them.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "system/uInterfacedObjects.h"

// This and the next class appear here only as pointers, so forward declarations are enough; code
// that uses their members needs the full definitions.
class TQxParameters;

class TCollection;

// The grid as its column and layout manager sees it.
class IQxGrid : public IInterface {
public:
    // Each interface here carries an identifier of its own; a new interface needs a fresh one,
    // since a copied identifier would make the two indistinguishable by it.
    QX_INTERFACE_ID("{5B0A4C34-9B7B-4E4A-9D44-0E2E6A3F5B11}")
    virtual TCollection* GetGridColumns() = 0;
    virtual TGUID GetGridGUID() = 0;
    virtual bool GetGridColDefsAreSiteIndependent() = 0;
};

// A grid column's settings, read by the manager by position (the column type and display type are the
// extender's enumerations as numbers).
class IQxGridColumn : public IInterface {
public:
    QX_INTERFACE_ID("{5CD8BB0A-20EF-4BF8-83D5-93843CFAD391}")
    virtual String CookFieldName() = 0;
    virtual String GetIdentificator() = 0;
    virtual bool GetVisible() = 0;
    virtual Integer GetWidth() = 0;
    virtual String GetTitleCaption() = 0;
    virtual bool GetIsFixed() = 0;
    virtual bool GetActive() = 0;
    virtual bool GetActiveOnSystem() = 0;
    virtual bool GetIsSystem() = 0;
    virtual bool GetIsDesign() = 0;
    // A plain number keeps the extender's enumerations out of this header; the caller converts it,
    // so the numbering on both sides must agree.
    virtual uint8_t GetColumnType() = 0;
    virtual uint8_t GetDisplayType() = 0;
    virtual String GetExtenderFieldName() = 0;
    virtual String GetExpression() = 0;
    virtual String GetDisplayLinkedField() = 0;
    virtual bool GetConditionalFormat() = 0;
    virtual String GetCondition() = 0;
    // The flag and the colour are separate answers because an Integer alone cannot say that no
    // colour is set; the other colour pairs below follow the same pattern.
    virtual bool GetIsCondForeColor() = 0;
    virtual Integer GetCondForeColor() = 0;
    virtual bool GetIsCondBackColor() = 0;
    virtual Integer GetCondBackColor() = 0;
    virtual String GetExpressionBackColor() = 0;
    virtual bool GetBackFillRectangle() = 0;
    virtual bool GetCondBold() = 0;
    virtual bool GetCondItalic() = 0;
    virtual bool GetIsForeColor() = 0;
    virtual Integer GetForeColor() = 0;
    virtual bool GetIsBackColor() = 0;
    virtual Integer GetBackColor() = 0;
    virtual bool GetBold() = 0;
    virtual bool GetItalic() = 0;
    virtual String GetDisplayMask() = 0;
    virtual bool GetDisplayPercent() = 0;
    virtual bool GetIsOver100Color() = 0;
    virtual Integer GetOver100Color() = 0;
    virtual String GetBusinessObjectCLSID() = 0;
};
// Declares no methods of its own, so holders of this interface can pass an item around but not
// read its contents through it.
class IQxGridLayoutItem : public IInterface {
public:
    QX_INTERFACE_ID("{2E8D6B1A-5C4F-4A7E-B390-1D6C8E4F7A23}")
};
class IQxGridLayoutsStorage : public IInterface {
public:
    QX_INTERFACE_ID("{7A3F9E20-4B6C-4D8A-A1E5-6C2B8D0F4E34}")
};

class IQxGridLayout : public IInterface {
public:
    QX_INTERFACE_ID("{AA5931D3-C625-4275-B463-D66282751F51}")
    virtual String GetName() = 0;
    virtual void SetName(const String& AValue) = 0;
    virtual bool GetGlobal() = 0;
    virtual void SetGlobal(bool AValue) = 0;
    virtual Integer GetCount() = 0;
    // The result may be null: the dummy layout answers null for whatever index it gets, and does
    // the same in New.
    virtual IPtr<IQxGridLayoutItem> GetItem(Integer AIndex) = 0;
    virtual bool GetIsDefault() = 0;
    virtual void SetIsDefault(bool AValue) = 0;
    virtual String GetTag() = 0;
    virtual void SetTag(const String& AValue) = 0;
    virtual IPtr<IQxGridLayoutItem> New() = 0;
    // The answer is an Integer position, and -1 is possible when nothing was added, as in the
    // dummy layout.
    virtual Integer Add(const IPtr<IQxGridLayoutItem>& AItem) = 0;
    virtual void Delete(Integer AIndex) = 0;
    virtual void Clear() = 0;
    virtual void Assign(const IPtr<IQxGridLayout>& ASource) = 0;
    virtual void AssignColumns(const IPtr<IQxGridLayout>& ASource) = 0;
    virtual void Use() = 0;
    // Counterpart of SaveToPackedColumns, which returns the columns as one string; that string may
    // be empty.
    virtual void LoadFromPackedColumns(const String& AValue) = 0;
    virtual String SaveToPackedColumns() = 0;
    // Looks a column up by its text identifier, not by position; -1 is the answer when there is
    // none.
    virtual Integer IndexOf(const String& AColID) = 0;
};

class IQxGridLayouts : public IInterface {
public:
    QX_INTERFACE_ID("{759899A6-9BBF-45B1-ADDA-54C8501B35DC}")
    virtual Integer GetCount() = 0;
    virtual IPtr<IQxGridLayout> GetItem(Integer AIndex) = 0;
    // Callers cannot take a new layout to be in the list already: the dummy hands one out while
    // its GetCount stays 0. Add is a separate step.
    virtual IPtr<IQxGridLayout> New() = 0;
    virtual Integer Add(const IPtr<IQxGridLayout>& ALayout) = 0;
    virtual void Delete(Integer AIndex) = 0;
    // The name is looked up together with the global flag, so both must be given to find a layout.
    virtual Integer IndexOf(const String& AName, bool AGlobal) = 0;
    virtual void UnsetDefault() = 0;
    // Null is a possible answer when no layout is the default.
    virtual IPtr<IQxGridLayout> GetDefaultLayout() = 0;
    virtual void Clear() = 0;
};

// The manager is bound to its grid through Init and reaches it only as IQxGrid. An implementation
// may lack parts of the service, so callers have to expect null from several getters and can ask
// IsDummy.
class IQxGridManager : public IInterface {
public:
    QX_INTERFACE_ID("{DE03856D-670B-4B62-B21C-55557262369C}")
    virtual void Init(const IPtr<IQxGrid>& AGrid) = 0;
    virtual void EditDialog() = 0;
    virtual bool GetSupportsEdit() = 0;
    virtual TGUID GetGridID() = 0;
    virtual TGUID GetSiteCLSID() = 0;
    virtual void SetSiteCLSID(const TGUID& ACLSID) = 0;
    // May be null, as a manager need not have a storage.
    virtual IPtr<IQxGridLayoutsStorage> GetLayoutStorage() = 0;
    virtual IPtr<IQxGridLayouts> GetLayouts() = 0;
    virtual IPtr<IQxGridLayouts> GetVolatileLayouts() = 0;
    virtual void RefillFromGrid(const IPtr<IQxGridLayout>& ALayout) = 0;
    virtual void RecreateFactoryLayout() = 0;
    virtual IPtr<IQxGridLayout> GetFactoryLayout() = 0;
    virtual IPtr<IQxGridLayout> GetCloseLayout() = 0;
    virtual IPtr<IQxGridLayout> GetUnsavedColumnsLayout() = 0;
    // Unlike the factory, close and unsaved-columns layouts, which even the dummy manager
    // supplies, the active and the processing layout may be null.
    virtual IPtr<IQxGridLayout> GetActiveLayout() = 0;
    virtual IPtr<IQxGridLayout> GetProcessingLayout() = 0;
    virtual void LoadAgendaInitialLayout(const String& AParamName, TQxParameters* AParams) = 0;
    virtual void SaveAgendaFinalLayout(const String& AParamName, TQxParameters* AParams) = 0;
    virtual void ColumnsChanged() = 0;
    virtual void Reset() = 0;
    virtual bool IsDummy() = 0;
    // A manager may ignore the setting: the dummy still answers false after it was set to true.
    virtual void SetDisableActiveLayoutChange(bool AValue) = 0;
    virtual bool GetDisableActiveLayoutChange() = 0;
    virtual IPtr<IQxGridColumn> GetColumn(Integer AIndex) = 0;
    virtual Integer GetColumnCount() = 0;
    virtual void DeleteColumn(Integer AIndex) = 0;
    // A result of -1 means no such column and must be ruled out before it is passed to GetColumn
    // or DeleteColumn.
    virtual Integer IndexOfColumn(const String& AIdentificator) = 0;
};
