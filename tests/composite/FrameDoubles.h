// Doubles of the host objects that frames create and talk to: a frame form that writes what it is asked
// into a log, a component factory that makes such forms by class ID, and a dock.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "backend/iReposStorage.h"
#include "composite/iFrameController.h"
#include "composite/iFrameForms.h"
#include "frame/iTalmyr.h"
#include "persist/uParams.h"
#include "system/uInterfacedObjects.h"

using TFrameLog = std::vector<String>;

// A frame form: every call is logged as "<name>: <operation>".
class TLoggedFrameForm : public TQxInterfacedObject,
                         public IQxFrameForm,
                         public IQxFrame,
                         public IQxFrameControllerInjection,
                         public IQxDisposable,
                         public IQxAppContext2,
                         public IQxContextualObject2 {
    // Most calls pass through Write, which logs the step and then runs AfterWrite, so a test can
    // act in the middle of a sequence. GetActivated, ParentVisible, SetFrameContext,
    // SetFrameController, SaveProperties and the plain getters leave no entry.
    QX_CLASS(TLoggedFrameForm, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrameForm, IQxFrame, IQxFrameControllerInjection, IQxDisposable,
                  IQxAppContext2, IQxContextualObject2)
public:
    // The log is kept by reference and must outlive the form. Several forms can share one log, and
    // their tags then show whose step came when.
    TLoggedFrameForm(TFrameLog& ALog, const String& ATag) : Log(ALog), Tag(ATag) {}
    TFrameLog& Log;
    String Tag;
    String Name;
    bool ReadOnly = false;
    bool Leaves = true;
    bool Focuses = false;
    bool Disposed = false;
    bool FailsToDock = false;
    bool RefusesToGo = false; // Dispose raises
    String Loaded; // the "Value" of the last settings loaded, "nil" for defaults
    // The form holds these references until Dispose clears them.
    IPtr<IQxFrameController> Controller;
    IPtr<IQxFrameContextContainer> Context;
    IPtr<IQxWinControl> DockedTo;

    std::function<void(const String&)> AfterWrite; // what the form does after each logged call

    // The entry is appended before the hook runs, so the hook sees a log that already ends with
    // its step. The hook gets the text without the tag: "A: Dock" in the log arrives as "Dock".
    void Write(const String& AText) {
        Log.push_back(Tag + u": " + AText);
        if (AfterWrite) {
            const auto hook = AfterWrite; // the hook may replace itself
            hook(AText);
        }
    }
    void ParentVisible(bool) override {}
    // A failing dock raises only after the parent is stored and the step is logged, so DockedTo
    // stays set after the exception.
    void Dock(const IPtr<IQxWinControl>& AParent) override {
        DockedTo = AParent;
        Write(u"Dock");
        if (FailsToDock) throw Exception(u"cannot dock");
    }
    void AfterDocked() override { Write(u"AfterDocked"); }
    TDataSource* GetDataSource() override { return nullptr; }
    void SetDataSource(TDataSource*) override { Write(u"SetDataSource"); }
    void ActivateDataSource() override { Write(u"ActivateDataSource"); }
    void SetFrameContext(const IPtr<IQxFrameContextContainer>& AValue) override { Context = AValue; }
    void Activate() override { Write(u"Activate"); }
    void Deactivate() override { Write(u"Deactivate"); }
    bool GetActivated() override { return true; }
    void Refresh() override { Write(u"Refresh"); }
    String GetName() override { return Name; }
    void SetName(const String& AValue) override { Name = AValue; Write(u"SetName " + AValue); }
    // A null crate stands for defaults and logs "LoadProperties nil". A crate without "Value"
    // gives an empty text instead, so the two cases can be told apart.
    void LoadProperties(TQxParameters* ACrate) override {
        Loaded = ACrate ? ACrate->ParamAsString(u"Value", u"") : String(u"nil");
        Write(u"LoadProperties " + Loaded);
    }
    // Writes the same "Value" parameter that LoadProperties reads, so a form tagged "A" leaves
    // "saved by A" for the next form to load. The crate must not be null here.
    void SaveProperties(TQxParameters* ACrate) override {
        ACrate->GetOrCreateParam(dtString, u"Value")->SetAsString(u"saved by " + Tag);
    }
    void ResetToDefault() override { Write(u"ResetToDefault"); }
    bool GetReadOnly() override { return ReadOnly; }
    void SetReadOnly(bool AReadOnly) override { ReadOnly = AReadOnly; Write(AReadOnly ? u"SetReadOnly 1" : u"SetReadOnly 0"); }
    // AFocused is overwritten in both cases, so the caller's earlier value does not survive. It is
    // set after the hook has run, which may still change Focuses.
    void FocusControl(TDataSource*, const String& AFieldName, bool& AFocused) override {
        Write(u"FocusControl " + AFieldName);
        AFocused = Focuses;
    }
    bool CanLeave() override { Write(u"CanLeave"); return Leaves; }
    void Resync() override { Write(u"Resync"); }
    void SetFirstFocus() override { Write(u"SetFirstFocus"); }
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override { Controller = AValue; }
    // A refusal raises before anything is changed or logged, so the form keeps its references.
    // Otherwise they are cleared before the entry is written, and the hook already sees a disposed
    // form.
    void Dispose() override {
        if (RefusesToGo) throw Exception(u"cannot go");
        Disposed = true;
        Controller = nullptr;
        Context = nullptr;
        DockedTo = nullptr;
        Write(u"Dispose");
    }
    void ConnectToAppContext(const IPtr<IQxApplicationContext>&) override {}
    void InitContext(const IPtr<IQxContext>&) override {}
};

// The application context of the tests: makes objects by class ID through the registered makers.
class TFrameAppContext : public TQxInterfacedObject, public IQxApplicationContext, public IQxComponentFactory {
    QX_CLASS(TFrameAppContext, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxApplicationContext, IQxComponentFactory)
public:
    std::map<TGUID, std::function<IPtr<IInterface>()>> Makers;
    std::vector<TGUID> Made;
    // Asking for an extension outright raises, while the two methods below report its absence
    // through a null pointer and their result.
    void GetExtension(const TGUID&, void**) override { throw Exception(u"no extension"); }
    bool SupportsExtension(const TGUID&, void** AIntf) override { *AIntf = nullptr; return false; }
    HRESULT QueryExtension(const TGUID&, void** AIntf) override { *AIntf = nullptr; return E_NOINTERFACE; }
    // An unregistered class ID gives a null component, not an exception, and is still noted in
    // Made. The ID is noted after the maker returns, so a component created inside another's maker
    // comes first in the list, and a maker that raises leaves no record.
    void CreateComponent(const TGUID& AClassID, IPtr<IInterface>& AComponent) override {
        auto it = Makers.find(AClassID);
        AComponent = it == Makers.end() ? nullptr : it->second();
        Made.push_back(AClassID);
    }
};

// A dock that is on a visible page or not, with a path of page names.
class TTestDock : public TQxInterfacedObject, public IQxWinControl {
    QX_CLASS(TTestDock, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxWinControl)
public:
    explicit TTestDock(const String& APath = {}, bool AVisible = true) : Path(APath), Visible(AVisible) {}
    String Path;
    bool Visible;
    TWinControl* GetParent() override { return nullptr; }
    void SetParent(TWinControl*) override {}
    TWinControl* GetControl() override { return nullptr; }
    String TabbedParentPath() override { return Path; }
    bool IsOnVisiblePage() override { return Visible; }
};

// The number goes into D1 alone: 1 gives 0x51A0001 and 2 gives 0x51A0002, with the same D2 for
// both.
inline TGUID TestClassID(uint32_t AN) {
    TGUID g;
    g.D1 = 0x51A0000 + AN;
    g.D2 = 0x1234;
    return g;
}
