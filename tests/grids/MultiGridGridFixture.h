// A multi-grid on a form over a memory dataset of 60 records (ID, Name), a named-colour table whose every colour
// is distinct, a custom style that can be switched on, and a context that tells modal from modeless.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "../business/ContextStubs.h"
#include "composite/uQxPopupMenu.h"
#include "controls/iImageListACe.h"
#include "composite/uShowRoll.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBars.h"
#include "controls/uImageListACe.h"
#include "controls/uQCLDialogs.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "controls/uQxWaitWin.h"
#include "datasets/RxMemDS.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridDataLink.h"
#include "grids/uQxMultiGridEditor.h"
#include "grids/uQxMultiGridRowCache.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "system/uAppContext.h"
#include "system/uError.h"

namespace multigrid_test {

// Every named colour differs: it is made from the name's hash, so a pixel tells which name painted it.
class TNamedColors : public TQxApplicationContextExtension, public IQxZelvorStyleManagerACe {
    QX_CLASS(TNamedColors, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxZelvorStyleManagerACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    std::map<String, TColor> Fixed;
    TColor Color(const String& AName) {
        auto it = Fixed.find(AName);
        if (it != Fixed.end()) return it->second;
        Cardinal h = 2166136261u;
        for (char16_t c : AName) h = (h ^ c) * 16777619u;
        return TColor(h & 0xFFFFFF);
    }
    TColor GetZELVORColor(const String& AColorName) override { return Color(AColorName); }
    void SetSystemStyle(bool) override {}
    void SetZelvorStyle() override {}
    TSelectedStyle GetSelectedStyle() override { return TSelectedStyle::ssZelvor; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override {}
    void SaveSelectedStyleToRegistry() override {}
    void SaveStyleToRegistry(TSelectedStyle) override {}
    void SetStyleFromRegistry(TSelectedStyle) override {}
    void ReloadColorForZelvorStyle(Integer) override {}
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override {}
};

// A custom style for the length of a scope.
struct TStyleOn {
    struct TPlainStyle : TCustomStyleServices {
        String GetName() override { return u"Plain"; }
    } Style;
    TStyleOn() { TStyleManager::SetStyle(&Style); }
    ~TStyleOn() { TStyleManager::SetStyle(nullptr); }
};

// A modeless context registers an object under the workspace marker; a modal one does not.
class TMarkerContext : public StubContext, public IQxContextObjectFactory {
    QX_CLASS(TMarkerContext, StubContext)
    QX_INTERFACES(StubContext, IQxContextObjectFactory)
public:
    explicit TMarkerContext(bool AModeless) : fModeless(AModeless) {}
    void CreateObject(IPtr<IInterface>& AObject, const TGUID& AClassID) override {
        AObject = nullptr;
        if (fModeless && AClassID == CLSID_QxWorkspaceSiteContainerProvider)
            AObject = IPtr<IInterface>(static_cast<IQxContext*>(new StubContext()));
    }

private:
    bool fModeless;
};

class MultiGrid : public ::testing::Test {
protected:
    TNamedColors* styles = nullptr;
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxMultiGrid* grid = nullptr;

    void SetUp() override {
        CreateTopAppContext();
        styles = new TNamedColors();
        styles->Fixed[u"zcl_GridBackgroundColor"] = clWhite;
        styles->Fixed[u"zcl_InactiveRecordWithoutFocusBack"] = TColor(0xF4F4F4);
        Supports<IQxApplicationContextInternals>(GetTopAppContext())
            ->RegisterExtension(IQxZelvorStyleManagerACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(styles)));
        SetStyleContext(GetTopAppContext());
        MakeData();
        MakeForm();
    }
    // 60 records of ID and Name, at the first.
    void MakeData() {
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->Open();
        for (Integer i = 1; i <= 60; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
        ds->First();
        source.SetDataSet(ds.get());
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        grid = new TQxMultiGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
    }
    void TearDown() override {
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    // A plain column of the field, placed at the end of line 0 of layout 0.
    TQxMultiGridCustomColumn* AddColumn(const String& AField, Integer AWidth = 80) {
        auto* c = new TQxMultiGridCustomColumn(grid);
        c->SetName(u"col" + AField + IntToStr(++fColumns));
        c->SetFieldName(AField);
        c->SetCaption(AField);
        c->SetOrder(fColumns);
        c->SetWidth(AWidth);
        grid->AddColumn(c);
        return c;
    }
    static void SetLayout(TQxMultiGridCustomColumn* AColumn, Integer ALayout) { AColumn->SetLayout(ALayout); }
    TBookmark BookmarkOf(Integer AId) {
        const TBookmark here = ds->Bookmark();
        EXPECT_TRUE(ds->Locate(u"ID", Variant(AId), 0));
        TBookmark b = ds->Bookmark();
        ds->SetBookmark(here);
        return b;
    }
    // The grid as the window shows it.
    std::unique_ptr<TBitmap> Picture() {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(grid->Width(), grid->Height());
        grid->PaintTo(b->Canvas(), 0, 0);
        return b;
    }

private:
    Integer fColumns = 0;
};

} // namespace multigrid_test
