// A host site, a roll and a context for the site container and roll form tests: they record what they are
// asked in one log and answer what the test sets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "business/ContextStubs.h"
#include "RollStub.h"
#include "composite/iRoll.h"
#include "composite/uSiteContainer.h"
#include "persist/uParams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "system/uQxCOMObjects.h"

namespace sitetest {

using TLog = std::vector<String>;

// The site's own form with its menu (kind 0), tool panel (1), status bar (2) and compact panel (4).
struct TSiteFormParts {
    // The form owns every control made below, so the raw pointers are valid only as long as it
    // lives. It is declared first because the constructor passes it to each of them as owner.
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    TMainMenu* Menu = nullptr;
    TPanel* Toolbar = nullptr;
    TEdit* Edit = nullptr;
    TPanel* Statusbar = nullptr;
    TPanel* Compact = nullptr;
    TSiteFormParts() {
        Menu = new TMainMenu(Form.get());
        auto* item = new TMenuItem(Form.get());
        item->SetName(u"mSiteAgenda");
        item->SetCaption(u"Agenda");
        // Owning the item is not enough to show it; it becomes part of the menu only once it is
        // added to its items.
        Menu->Items()->Add(item);
        Toolbar = new TPanel(Form.get());
        Toolbar->SetName(u"pnSiteTools");
        Toolbar->SetParent(Form.get());
        Toolbar->SetCaption(u"Nástroje");
        Edit = new TEdit(Form.get());
        Edit->SetName(u"edSiteFind");
        // The edit is owned by the form but sits on the tool panel, so it goes along when a
        // container moves the panel to another parent.
        Edit->SetParent(Toolbar);
        Statusbar = new TPanel(Form.get());
        Statusbar->SetParent(Form.get());
        Statusbar->SetHeight(23);
        Statusbar->SetCaption(u"Stav");
        Compact = new TPanel(Form.get());
        Compact->SetName(u"pnCompact");
        Compact->SetParent(Form.get());
        Compact->SetCaption(u"Zoznam položiek");
        Compact->SetAlign(alClient);
        Compact->SetColor(TColor(0x00F0E8D8));
    }
};

// The site's side of the talk with a container. Nearly every call goes through Write, which logs
// it and lets OnStep run the host's code at that point. The Fail flags make a step raise after it
// has been logged, so a test can see how far the container got, and the remaining fields set the
// answers.
class TFakeSite : public TInterfacedObject,
                  public IQxSite,
                  public IQxRollSite,
                  public IQxWindowEvents,
                  public IQxSiteFormClassName,
                  public IQxCOMObject,
                  public IQxContextualObject {
    QX_CLASS(TFakeSite, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxSite, IQxRollSite, IQxWindowEvents, IQxSiteFormClassName, IQxCOMObject,
                  IQxContextualObject)
public:
    TFakeSite(TLog& ALog, String ATag = u"site") : Log(ALog), Tag(std::move(ATag)) {}
    // Kept by reference, so the log must outlive the site. Sites and other doubles may share it,
    // told apart by the tag.
    TLog& Log;
    String Tag;
    TSiteFormParts Parts;
    IPtr<IQxSiteContainer> Container;
    IPtr<IQxContext> Context;
    TGUID ClassID = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    bool MayClose = true;
    bool FailLink = false;
    bool Detailed = false;
    bool AsyncMode = false;
    Integer SmallWidth = 420, SmallHeight = 320;
    // Called by InitRequest: the test answers the request here.
    std::function<void(IQxValidateRequest*)> OnRequest;
    // Called after each step is logged, with the step's text: the host's code run at that point.
    std::function<void(const String&)> OnStep;

    void Write(const String& AText) {
        Log.push_back(Tag + u": " + AText);
        if (OnStep) OnStep(AText);
    }
    String GetCaption() override { return u"Zoznam firiem"; }
    void GetDefaultSize(Integer& AWidth, Integer& AHeight) override { AWidth = 640; AHeight = 480; }
    Integer GetHelpContext() override { return 77; }
    // Type -1 asks for all the parts, handed over in the order 0, 1, 2, 4. Any other value gives
    // the one matching part, and 3 gives none. FailLink raises before the first part is handed
    // over.
    void EnumComponents(Integer AType, const TQxEnumComponentsProc& AProc) override {
        Write(u"EnumComponents");
        if (FailLink) throw Exception(u"link failed");
        if (AType == -1 || AType == 0) AProc(0, Parts.Menu);
        if (AType == -1 || AType == 1) AProc(1, Parts.Toolbar);
        if (AType == -1 || AType == 2) AProc(2, Parts.Statusbar);
        if (AType == -1 || AType == 4) AProc(4, Parts.Compact);
    }
    // The container is stored before it is called back, so GetContainer already answers with it
    // while SetSite runs. A null container only clears the link, with no call back.
    void SetContainer(const IPtr<IQxSiteContainer>& AContainer) override {
        Write(AContainer ? u"SetContainer" : u"SetContainer nil");
        Container = AContainer;
        if (AContainer) AContainer->SetSite(IPtr<IQxSite>(static_cast<IQxSite*>(this)));
    }
    IPtr<IQxSiteContainer> GetContainer() override { return Container; }
    void AfterContainerLink() override { Write(u"AfterContainerLink"); }
    bool FailUnlink = false;
    void BeforeContainerUnlink() override {
        Write(u"BeforeContainerUnlink");
        if (FailUnlink) throw Exception(u"unlink failed");
    }
    bool FailClose = false;
    void Close() override {
        Write(u"Close");
        if (FailClose) throw Exception(u"close failed");
    }
    void DestroyForm(bool) override { Write(u"DestroyForm"); }
    void ApplySiteCommand(const String& ACommand) override { Write(u"ApplySiteCommand " + ACommand); }
    void OpenDone() override { Write(u"OpenDone"); }
    void VerifyFormExists() override { Write(u"VerifyFormExists"); }
    // The callback gets null when the request does not support IQxValidateRequest. The temporary
    // reference lasts only for this call, so the test must not keep the pointer.
    void InitRequest(const IPtr<IQxSiteRequest>& ARequest) override {
        Write(u"InitRequest");
        if (OnRequest) OnRequest(Supports<IQxValidateRequest>(ARequest).get());
    }
    // The host's limits for the form, when set.
    std::function<void(Integer&, Integer&, Integer&, Integer&)> OnConstraints;
    // Without a callback the caller's limits stay as passed. The callback runs before the entry is
    // written, so OnStep comes after the limits are set.
    void GetConstraints(Integer& AMinWidth, Integer& AMinHeight, Integer& AMaxWidth, Integer& AMaxHeight) override {
        if (OnConstraints) OnConstraints(AMinWidth, AMinHeight, AMaxWidth, AMaxHeight);
        Write(u"GetConstraints");
    }
    // IQxRollSite
    bool TakesShortCuts = true;
    void StopDetailed() override { Write(u"StopDetailed"); }
    bool GetDetailed() override { return Detailed; }
    // The value is stored before the step is logged, so code in OnStep already reads the new
    // state. StartAsyncMode keeps the same order.
    void SetDetailed(bool AValue) override { Detailed = AValue; Write(u"SetDetailed"); }
    void SetRolled(bool AValue) override { Write(AValue ? u"SetRolled 1" : u"SetRolled 0"); }
    void StartAsyncMode() override { AsyncMode = true; Write(u"StartAsyncMode"); }
    bool GetAsyncMode() override { return AsyncMode; }
    void DisableCommand() override { Write(u"DisableCommand"); }
    void DetailedChanged() override { Write(u"DetailedChanged"); }
    void GetDefaultSmallSize(Integer& AWidth, Integer& AHeight) override { AWidth = SmallWidth; AHeight = SmallHeight; }
    // IQxWindowEvents
    void CloseQuery(bool& ACanClose) override { Write(u"CloseQuery"); ACanClose = MayClose; }
    void Show() override { Write(u"Show"); }
    void Hide() override { Write(u"Hide"); }
    void Activate() override { Write(u"Activate"); }
    void Deactivate() override { Write(u"Deactivate"); }
    // The key handlers leave the key unchanged, so it is not swallowed and its normal handling
    // goes on.
    void KeyPress(Char&) override { Write(u"KeyPress"); }
    void KeyDown(Word&, TShiftState) override { Write(u"KeyDown"); }
    void KeyUp(Word&, TShiftState) override { Write(u"KeyUp"); }
    bool IsShortCut(TWMKey& AMsg) override {
        // Bit 29 of the key data tells that Alt was held. Key code 65 is logged as "IsShortCut
        // 65", and with that bit set as "IsShortCut 65 Alt".
        Write(u"IsShortCut " + IntToStr(Integer(AMsg.CharCode)) + ((AMsg.KeyData & 0x20000000) ? u" Alt" : u""));
        return TakesShortCuts;
    }
    void Reserved() override {}
    String GetFormClassName() override { return u"TSiteForm"; }
    TGUID GetCOMCLSID() override { return ClassID; }
    IPtr<IQxContext> GetContext() override { return Context; }
};

// Remembers the site given to SetRollSite and returns it from GetRollSite, so a test can check
// whether a form put its site there or supply one beforehand. Caching does not affect this; it
// only sets the answer of HasSiteCaching.
class TFakeRoll : public rolltest::TRollStub {
    QX_CLASS(TFakeRoll, rolltest::TRollStub)
public:
    IPtr<IQxSite> RollSite;
    bool Caching = true;
    TGUID SiteClass = {0x51735173, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 9}};
    String GetDescription() override { return u"Firmy"; }
    TGUID SiteClassID() override { return SiteClass; }
    bool HasSiteCaching() override { return Caching; }
    IPtr<IQxSite> GetRollSite() override { return RollSite; }
    void SetRollSite(const IPtr<IQxSite>& ASite) override { RollSite = ASite; }
    Integer GetMask() override { return 5; }
};

// A company cache that keeps properties in memory, by key.
class TMemoryCompanyCache : public StubCompanyCache {
public:
    std::map<String, std::unique_ptr<TQxParameters>> Stored;
    bool FailSave = false;
    // Keeps a copy, so later changes to the caller's parameters do not reach the store. Saving
    // under the same key replaces the earlier copy, while a failing save raises first and leaves
    // it in place.
    void SaveProperties(const String& ASubKey, TQxParameters* AParams) override {
        if (FailSave) throw Exception(u"the company's properties cannot be written");
        auto copy = std::make_unique<TQxParameters>();
        copy->Assign(AParams);
        Stored[ASubKey] = std::move(copy);
    }
    // An unknown key leaves the parameters untouched, so the defaults the caller put there remain.
    void LoadProperties(const String& ASubKey, TQxParameters* AParams) override {
        auto it = Stored.find(ASubKey);
        if (it != Stored.end()) AParams->Assign(it->second.get());
    }
};

class TMemoryContext : public StubContext {
public:
    // One cache serves the context for its whole life, so what one form saves the next one in the
    // same context can load.
    IPtr<IQxCompanyCache> Cache = IPtr<IQxCompanyCache>(new TMemoryCompanyCache);
    IPtr<IQxCompanyCache> GetCompanyCache() override { return Cache; }
    // The cast is unchecked and holds only while Cache is a TMemoryCompanyCache. A test that puts
    // another kind of cache there must not call this.
    TMemoryCompanyCache* Memory() { return static_cast<TMemoryCompanyCache*>(Cache.get()); }
};

// The fake site has several interface bases, so the cast names the one that the reference is to
// point to.
inline IPtr<IQxSite> AsSite(TFakeSite* ASite) { return IPtr<IQxSite>(static_cast<IQxSite*>(ASite)); }

} // namespace sitetest
