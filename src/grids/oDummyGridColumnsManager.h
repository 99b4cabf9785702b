// The column and layout manager of a grid that has none: it stores nothing, offers no editing and hands out
// empty layouts, so callers need not check for a missing manager.
#pragma once

#include "grids/iQxGridComponents.h"

// Counts are 0, lookups give -1 and setters have no effect. The two layout lists and three of the
// layouts are real objects, created on first use, so callers can call their methods without a null
// check; other getters do answer null.
class TQxDummyGridColumnsManager : public TInterfacedObject, public IQxDisposable, public IQxGridManager {
    QX_CLASS(TQxDummyGridColumnsManager, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDisposable, IQxGridManager)
public:
    // Has no fields, so whatever is written is lost: after SetName with some text, GetName is
    // still empty. One instance therefore behaves like another.
    class TQxDummyGridLayout : public TInterfacedObject, public IQxGridLayout {
        QX_CLASS(TQxDummyGridLayout, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxGridLayout)
    public:
        String GetName() override { return {}; }
        void SetName(const String&) override {}
        bool GetGlobal() override { return false; }
        void SetGlobal(bool) override {}
        Integer GetCount() override { return 0; }
        IPtr<IQxGridLayoutItem> GetItem(Integer) override { return nullptr; }
        bool GetIsDefault() override { return false; }
        void SetIsDefault(bool) override {}
        String GetTag() override { return {}; }
        void SetTag(const String&) override {}
        IPtr<IQxGridLayoutItem> New() override { return nullptr; }
        // Reports -1 in keeping with GetCount, which stays 0 after the call.
        Integer Add(const IPtr<IQxGridLayoutItem>&) override { return -1; }
        void Delete(Integer) override {}
        void Clear() override {}
        void Assign(const IPtr<IQxGridLayout>&) override {}
        void AssignColumns(const IPtr<IQxGridLayout>&) override {}
        void Use() override {}
        void LoadFromPackedColumns(const String&) override {}
        String SaveToPackedColumns() override { return {}; }
        Integer IndexOf(const String&) override { return -1; }
    };

    // The list keeps nothing, neither what Add receives nor what New creates.
    class TQxDummyGridLayouts : public TInterfacedObject, public IQxGridLayouts {
        QX_CLASS(TQxDummyGridLayouts, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IQxGridLayouts)
    public:
        Integer GetCount() override { return 0; }
        IPtr<IQxGridLayout> GetItem(Integer) override { return nullptr; }
        // Each call makes a separate layout, and the returned pointer is the only hold on it; the
        // manager keeps those it needs in its own members.
        IPtr<IQxGridLayout> New() override { return IPtr<IQxGridLayout>(new TQxDummyGridLayout()); }
        Integer Add(const IPtr<IQxGridLayout>&) override { return -1; }
        void Delete(Integer) override {}
        Integer IndexOf(const String&, bool) override { return -1; }
        void UnsetDefault() override {}
        IPtr<IQxGridLayout> GetDefaultLayout() override { return nullptr; }
        void Clear() override {}
    };

    // Nothing to do here: the layouts held by the manager are let go when its members are
    // destroyed.
    void Dispose() override {}
    void Init(const IPtr<IQxGrid>&) override {}
    void EditDialog() override {}
    bool GetSupportsEdit() override { return false; }
    // Every dummy manager gives the same value, so this identifier cannot tell two such grids
    // apart.
    TGUID GetGridID() override { return TGUID{}; }
    TGUID GetSiteCLSID() override { return TGUID{}; }
    void SetSiteCLSID(const TGUID&) override {}
    IPtr<IQxGridLayoutsStorage> GetLayoutStorage() override { return nullptr; }
    IPtr<IQxGridLayouts> GetLayouts() override;
    IPtr<IQxGridLayouts> GetVolatileLayouts() override;
    void RefillFromGrid(const IPtr<IQxGridLayout>&) override {}
    void RecreateFactoryLayout() override {}
    // Made fills the member on the first call, so repeated calls return the same layout. The three
    // getters use different members and thus give three distinct objects.
    IPtr<IQxGridLayout> GetFactoryLayout() override { return Made(fFactoryLayout); }
    IPtr<IQxGridLayout> GetCloseLayout() override { return Made(fCloseLayout); }
    IPtr<IQxGridLayout> GetUnsavedColumnsLayout() override { return Made(fUnsavedColumnsLayout); }
    // There is no active or processing layout, and null says so; callers must check these two even
    // with a dummy manager.
    IPtr<IQxGridLayout> GetActiveLayout() override { return nullptr; }
    IPtr<IQxGridLayout> GetProcessingLayout() override { return nullptr; }
    void LoadAgendaInitialLayout(const String&, TQxParameters*) override {}
    void SaveAgendaFinalLayout(const String&, TQxParameters*) override {}
    void ColumnsChanged() override {}
    void Reset() override {}
    // The one answer that sets this manager apart, for callers that want to skip layout work
    // altogether.
    bool IsDummy() override { return true; }
    void SetDisableActiveLayoutChange(bool) override {}
    bool GetDisableActiveLayoutChange() override { return false; }
    // Null fits GetColumnCount, which is 0, so a loop over the columns never gets here.
    IPtr<IQxGridColumn> GetColumn(Integer) override { return nullptr; }
    Integer GetColumnCount() override { return 0; }
    void DeleteColumn(Integer) override {}
    Integer IndexOfColumn(const String&) override { return -1; }

private:
    // Returns the layout in ASlot, first creating it through GetLayouts when the slot is empty; a
    // first call therefore also creates the layout list.
    IPtr<IQxGridLayout> Made(IPtr<IQxGridLayout>& ASlot);
    // Empty until first asked for; the two lists are separate objects, although both stay without
    // entries.
    IPtr<IQxGridLayouts> fLayouts, fVolatileLayouts;
    IPtr<IQxGridLayout> fFactoryLayout, fCloseLayout, fUnsavedColumnsLayout;
};
