// The find and sort dialog fronts: the host's components made by class identifier, the arguments handed over
// unchanged and the answers returned; a missing factory or service is an interface-cast error.
#include <gtest/gtest.h>

#include "backend/Backend.Svc.h"
#include "backend/uGridFindDialogs.h"
#include "platform/rtl/StringList.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"
#include "system/uInterfacedObjects.h"

namespace {

class TDialogs : public TQxInterfacedObject, public IQxGridFindDialogService, public IQxOrderByDialogService {
    QX_CLASS(TDialogs, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxGridFindDialogService, IQxOrderByDialogService)
public:
    std::vector<String> Calls;
    void ExecuteDBGridFindDialog(IQxContext*, TObject* AGrid, const String& AAddFields) override {
        Calls.push_back(u"db:" + AAddFields + (AGrid ? u"+grid" : u""));
    }
    void ExecuteMultiGridFindDialog(TObject*) override { Calls.push_back(u"multi"); }
    bool Execute(IQxDynamicSQL*, TCustomForm*, TWinControl*, TStrings* AParams, const String& AKeys) override {
        Calls.push_back(u"sql:" + AKeys + u":" + IntToStr(AParams ? AParams->Count() : -1));
        return true;
    }
    bool Execute(IQxDatasetProvider*, IQxObjectSpace*, TCustomForm*, TWinControl*, TStrings*, const String& AKeys) override {
        Calls.push_back(u"provider:" + AKeys);
        return false;
    }
    bool ExecuteMemoryDialog(IQxContext*, String& ASorted, bool& ADescending, TStringList* AAll, TWinControl*) override {
        ASorted = AAll->Strings(1);
        ADescending = true;
        Calls.push_back(u"memory");
        return true;
    }
};

class GridDialogs : public ::testing::Test {
protected:
    void SetUp() override { CreateTopAppContext(); }
    void TearDown() override { DisposeTopAppContext(); }
};

} // namespace

TEST_F(GridDialogs, EachFrontRunsTheHostsComponentWithItsArguments) {
    IPtr<TDialogs> dialogs(QxNew<TDialogs>());
    TDialogs* raw = dialogs.get();
    for (const TGUID& id : {CLSID_QxGridFindDialog, CLSID_QxOrderByDialog})
        RegisterBackendComponent(GetTopAppContext(), id, [dialogs]() { return Supports<IInterface>(dialogs); });
    TObject grid;
    CFxGridFindDialog::ExecuteDBGridFindDialog(nullptr, &grid, u"Name;Amount");
    CFxGridFindDialog::ExecuteMultiGridFindDialog(&grid);
    TStringList params;
    params.Add(u"x");
    EXPECT_TRUE(CFxOrderByDialog::Execute(static_cast<IQxDynamicSQL*>(nullptr), nullptr, nullptr, &params, u"K"));
    EXPECT_FALSE(CFxOrderByDialog::Execute(static_cast<IQxDatasetProvider*>(nullptr), nullptr, nullptr, nullptr,
                                           nullptr, u"P"));
    TStringList all;
    all.Add(u"Name");
    all.Add(u"Amount");
    String sorted;
    bool descending = false;
    EXPECT_TRUE(CFxOrderByDialog::ExecuteMemoryDialog(nullptr, sorted, descending, &all, nullptr));
    EXPECT_EQ(sorted, u"Amount");
    EXPECT_TRUE(descending);
    EXPECT_EQ(raw->Calls,
              (std::vector<String>{u"db:Name;Amount+grid", u"multi", u"sql:K:1", u"provider:P", u"memory"}));
}

TEST_F(GridDialogs, WithoutTheFactoryOrTheServiceTheCallIsAnInterfaceCastError) {
    TObject grid;
    EXPECT_THROW(CFxGridFindDialog::ExecuteMultiGridFindDialog(&grid), EIntfCastError);
    // A component that is no dialog service.
    IPtr<TQxInterfacedObject> other(QxNew<TQxInterfacedObject>());
    RegisterBackendComponent(GetTopAppContext(), CLSID_QxGridFindDialog, [other]() { return Supports<IInterface>(other); });
    EXPECT_THROW(CFxGridFindDialog::ExecuteMultiGridFindDialog(&grid), EIntfCastError);
    String s;
    bool d = false;
    TStringList all;
    EXPECT_THROW(CFxOrderByDialog::ExecuteMemoryDialog(nullptr, s, d, &all, nullptr), EIntfCastError);
}
