// Title sorting of the data grid: the sorter manager that finds the dataset's sorting interface and a column's
// sort field, the popup menu of the title row (sorting and column layouts), a string list ordered as key values,
// and the process-wide list of sort-arrow images.
#pragma once

#include "composite/uQxPopupMenu.h"
#include "datasets/uQRLDataSetSorter.h"
#include "grids/uQxDBGrid.h"
#include "platform/rtl/StringList.h"
#include "runtime/iKeyDataTypes.h"
#include "system/uHelperTObject.h"

class IQxContext;
class TMenuItem;
class TCustomImageList;

class TQxDBGrid::TQxSorterManager : public TObject {
    QX_CLASS(TQxSorterManager, TObject)
public:
    explicit TQxSorterManager(TQxDBGrid* AGrid) : fGrid(AGrid) {}
    // The column's field name; else, for an active computed column, its extender's meaning; else empty.
    static String GetFieldFromColumn(TColumn* AColumn);
    // The sorting interface of the grid's dataset, or nil.
    IPtr<IQRLDataSetSort> GetDataSetSort();
    // The object conversions for scripts, as TObjectHelper gives them for this object.
    NativeInt ToScriptingInstance() const { return TObjectHelper::ToScriptingInstance(this); }
    NativeInt QxToNativeInt() const { return TObjectHelper::QxToNativeInt(this); }
    void* ToPointer() { return TObjectHelper::ToPointer(this); }
    Variant ToARCScriptingInstance() { return TObjectHelper::ToARCScriptingInstance(this); }
    Variant ToARCScriptingInstance(const TARCFreeProc& AARCFreeProc) {
        return TObjectHelper::ToARCScriptingInstance(this, AARCFreeProc);
    }

private:
    TQxDBGrid* fGrid;
};

class TQxDBGrid::TQxTitleMenu : public TQxPopupMenu {
    QX_CLASS(TQxTitleMenu, TQxPopupMenu)
public:
    explicit TQxTitleMenu(TComponent* AOwner);
    void InitContext(const IPtr<IQxContext>& AContext);
    // AX, AY in screen coordinates; AColIsFixed when opened on the indicator column.
    void Show(Integer AX, Integer AY, bool AColIsFixed);
    void RebuildMenus(bool AColIsFixed);
    // Fires the grid's AfterRebuildTitleMenu; shows the menu only when it has items.
    void Popup(Integer X, Integer Y) override;
    virtual IPtr<IQRLDataSetSort> GetDataSetSort();
    TQxColumn* CurrentCol() const { return fCurrentCol; }
    void SetCurrentCol(TQxColumn* AColumn) { fCurrentCol = AColumn; }

private:
    TMenuItem* AddItem(TMenuItem* AParent, const String& ACaption, const TNotifyEvent& AOnClick);
    void AddLayoutItems(TMenuItem* AParent, const IPtr<IQxGridManager>& AMgr, bool AInSubmenu);
    void SortItemClick(TObject* Sender);
    void HideColumnClick(TObject* Sender);
    void LayoutItemClick(TObject* Sender);
    void CloseLayoutClick(TObject* Sender);
    void FactoryLayoutClick(TObject* Sender);
    void UnsavedLayoutClick(TObject* Sender);
    void VolatileLayoutClick(TObject* Sender);
    void EditorClick(TObject* Sender);
    void DynSQLSortingClick(TObject* Sender);
    void MemorySortingClick(TObject* Sender);
    void SortBy(const String& AField, TQRLDatasetSorting ADirection);

    TQxDBGrid* fGrid;
    TQxColumn* fCurrentCol = nullptr;
    IPtr<IQxContext> fContext;
};

// Strings ordered as key values of a data type (texts, numbers, dates).
class TQxDBGrid::TQxTypedStringList : public TStringList {
    QX_CLASS(TQxTypedStringList, TStringList)
public:
    TQxTypedStringList() = default;
    TQxKeyDataType DataType() const { return fDataType; }
    void SetDataType(TQxKeyDataType Value) { fDataType = Value; }
    void Sort() override;

private:
    TQxKeyDataType fDataType = ktString;
};

// The process-wide 16x16 sort-arrow images, filled under a critical section.
class CFxUtilityImages {
public:
    CFxUtilityImages() = delete;
    static void InitImages();
    // Loads the strip again (the system colours changed).
    static void LoadImages();
    static void DoneImages();
    static TCustomImageList* Images();
};

// The name of the module's sort-arrow strip: nine 16x16 images on magenta.
extern const Char* const cSortArrowsResource;
