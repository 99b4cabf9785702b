#include <gtest/gtest.h>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

namespace {

struct TMenusHandlers : TObject {
    std::vector<String> log;
    void Click(TObject* s) { log.push_back(u"click " + static_cast<TMenuItem*>(s)->Caption()); }
    void Execute(TObject*) { log.push_back(u"execute"); }
    void Popup(TObject*) { log.push_back(u"popup"); }
};

TMenuItem* NewItem(TComponent* owner, const String& caption, TMenuItem* parent) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

TEST(Menus, ShortCutTextRoundTrip) {
    struct TCase {
        TShortCut sc;
        const char16_t* text;
    } cases[] = {{scCtrl | 'S', u"Ctrl+S"},
                 {VK_RETURN, u"Enter"},
                 {scShift | VK_RETURN, u"Shift+Enter"},
                 {scAlt | 0x73, u"Alt+F4"},
                 {VK_DELETE, u"Del"},
                 {scShift | scCtrl | 0x20, u"Shift+Ctrl+Space"},
                 {static_cast<TShortCut>(0x21), u"PgUp"},
                 {VK_ESCAPE, u"Esc"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << ToUtf8(c.text);
    }
    EXPECT_EQ(TextToShortCut(u"ctrl+s"), scCtrl | 'S');
    EXPECT_EQ(TextToShortCut(u"Ctrl+"), scNone);
    EXPECT_EQ(TextToShortCut(u"Nothing"), scNone);
    EXPECT_EQ(ShortCut('S', 1u << ssCtrl), scCtrl | 'S');
    EXPECT_EQ(ShortCut(0x1234, 0), scNone);
    Word key;
    TShiftState shift;
    ShortCutToKey(scAlt | scShift | 'X', key, shift);
    EXPECT_EQ(key, 'X');
    EXPECT_EQ(shift, (1u << ssAlt) | (1u << ssShift));
}

TEST(Menus, ItemTreeClicksShortCutsAndCommands) {
    TComponent owner;
    TMenusHandlers h;
    auto* menu = new TMainMenu(&owner);
    TMenuItem* file = NewItem(&owner, u"&Súbor", menu->Items());
    TMenuItem* open = NewItem(&owner, u"&Otvoriť", file);
    TMenuItem* line = NewItem(&owner, u"-", file);
    TMenuItem* quit = NewItem(&owner, u"&Koniec", file);
    EXPECT_EQ(file->Count(), 3);
    EXPECT_EQ(quit->MenuIndex(), 2);
    EXPECT_TRUE(line->IsLine());
    EXPECT_EQ(file->Find(u"Otvoriť"), open);
    EXPECT_EQ(open->GetParentMenu(), menu);
    EXPECT_NE(open->Command(), quit->Command());
    EXPECT_THROW(file->Add(open), EMenuError);
    EXPECT_THROW(open->Add(file), EMenuError); // a cycle
    EXPECT_THROW(file->Delete(7), EMenuError);

    open->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
    open->SetShortCut(scCtrl | 'O');
    EXPECT_TRUE(menu->IsShortCut(scCtrl | 'O'));
    EXPECT_TRUE(menu->DispatchCommand(open->Command()));
    EXPECT_FALSE(menu->DispatchCommand(0xFFFF));
    open->SetEnabled(false);
    EXPECT_FALSE(menu->IsShortCut(scCtrl | 'O'));
    open->Click();
    EXPECT_EQ(h.log, (std::vector<String>{u"click &Otvoriť", u"click &Otvoriť"}));

    // radio items of a group check one at a time; auto-check flips on click
    TMenuItem* a = NewItem(&owner, u"A", quit);
    TMenuItem* b = NewItem(&owner, u"B", quit);
    for (TMenuItem* x : {a, b}) {
        x->SetRadioItem(true);
        x->SetGroupIndex(2);
    }
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    b->SetAutoCheck(true);
    b->Click();
    EXPECT_FALSE(b->Checked());

    // freeing an item frees its sub-items and leaves its parent
    delete quit;
    EXPECT_EQ(file->Count(), 2);
    EXPECT_EQ(owner.ComponentCount(), 4);
}

TEST(Menus, ItemFollowsItsAction) {
    TComponent owner;
    TMenusHandlers h;
    auto* action = new TAction(&owner);
    action->SetCaption(u"Tlačiť");
    action->SetShortCut(scCtrl | 'P');
    action->SetImageIndex(3);
    action->OnExecute = TNotifyEvent(&h, &TMenusHandlers::Execute);
    auto* menu = new TPopupMenu(&owner);
    auto* item = new TMenuItem(&owner);
    menu->Items()->Add(item);
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), u"Tlačiť");
    EXPECT_EQ(item->ShortCut(), scCtrl | 'P');
    EXPECT_EQ(item->ImageIndex(), 3);
    action->SetChecked(true);
    action->SetEnabled(false);
    action->SetImageIndex(5);
    EXPECT_TRUE(item->Checked());
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(item->ImageIndex(), 5);
    action->SetEnabled(true);
    item->Click();
    EXPECT_EQ(h.log, std::vector<String>{u"execute"});
    EXPECT_TRUE(menu->IsShortCut(scCtrl | 'P'));
    EXPECT_EQ(h.log.size(), 2u);
    delete action;
    EXPECT_EQ(item->Action(), nullptr);
    item->Click(); // OnClick was the action's handler, its object still lives
    EXPECT_EQ(h.log.size(), 3u);
}

TEST(Menus, PopupRecordsThePointAndHandsTheMenuToTheHook) {
    TComponent owner;
    TMenusHandlers h;
    auto* menu = new TPopupMenu(&owner);
    TMenuItem* copy = NewItem(&owner, u"Kopírovať", menu->Items());
    copy->OnClick = TNotifyEvent(&h, &TMenusHandlers::Click);
    menu->OnPopup = TNotifyEvent(&h, &TMenusHandlers::Popup);
    TPoint seen{};
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint& at) {
        seen = at;
        m->Items()->Items(0)->Click();
    });
    menu->Popup(120, 45);
    SetPopupMenuHook(nullptr);
    EXPECT_EQ(menu->PopupPoint().X, 120);
    EXPECT_EQ(menu->PopupPoint().Y, 45);
    EXPECT_EQ(seen.X, 120);
    EXPECT_EQ(h.log, (std::vector<String>{u"popup", u"click Kopírovať"}));
    menu->Popup(1, 2); // nobody shows it: recorded only
    EXPECT_EQ(menu->PopupPoint().X, 1);
    EXPECT_EQ(h.log.size(), 3u);
}

} // namespace
