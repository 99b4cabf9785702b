// Merging agenda menus into a form's main menu and a popup menu, and undoing it back to the former menu.
#include <gtest/gtest.h>

#include "composite/uCtlFunc.h"
#include "composite/uQxMainMenu.h"
#include "platform/vcl/Forms.h"

namespace {

struct THandlers {
    std::vector<String> Clicks;
    void Main(TObject*) { Clicks.push_back(u"main"); }
    void Agenda(TObject*) { Clicks.push_back(u"agenda"); }
};

TMenuItem* NewItem(TComponent* AOwner, TMenuItem* AParent, const String& AName, const String& ACaption) {
    auto* item = new TMenuItem(AOwner);
    item->SetName(AName);
    item->SetCaption(ACaption);
    AParent->Add(item);
    return item;
}

// The captions of a menu level, and of its sub-levels in brackets.
String Shape(TMenuItem* AItem) {
    String s;
    for (Integer i = 0; i < AItem->Count(); ++i) {
        if (i) s += u",";
        s += AItem->Items(i)->Caption();
        if (AItem->Items(i)->Count()) s += u"[" + Shape(AItem->Items(i)) + u"]";
    }
    return s;
}

class MenuMerger : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>();
        Main = new TQxMainMenu(Form.get());
        File = NewItem(Form.get(), Main->Items(), u"mFile", u"File");
        File->OnClick = TNotifyEvent(&Handlers, &THandlers::Main);
        File->SetShortCut(TextToShortCut(u"Ctrl+F"));
        NewItem(Form.get(), File, u"mOpen", u"Open");
        NewItem(Form.get(), Main->Items(), u"mWindow", u"Window");
        Agenda = std::make_unique<TForm>();
        Source = new TMainMenu(Agenda.get());
        TMenuItem* file = NewItem(Agenda.get(), Source->Items(), u"mFile", u"Soubor");
        file->OnClick = TNotifyEvent(&Handlers, &THandlers::Agenda);
        file->SetHint(u"agenda");
        NewItem(Agenda.get(), file, u"mExport", u"Export");
        NewItem(Agenda.get(), Source->Items(), u"mHelp", u">Help");
        NewItem(Agenda.get(), Source->Items(), u"mList", u"List");
    }
    std::unique_ptr<TForm> Form, Agenda;
    TQxMainMenu* Main = nullptr;
    TMainMenu* Source = nullptr;
    TMenuItem* File = nullptr;
    THandlers Handlers;
};

} // namespace

TEST_F(MenuMerger, MergesByNameAndUnmergesBackToExactlyTheFormerMenu) {
    const Integer ownedBefore = Main->ComponentCount();
    Main->Merge(Source);
    EXPECT_EQ(Shape(Main->Items()), u"Soubor[Open,Export],Window,List,Help");
    EXPECT_EQ(File->Hint(), u"agenda");
    File->Click();
    EXPECT_EQ(Handlers.Clicks, (std::vector<String>{u"agenda"}));

    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"File[Open],Window");
    // everything the merge changed comes back: the handler, the state, the shortcut
    EXPECT_EQ(File->Hint(), u"");
    EXPECT_EQ(File->ShortCut(), TextToShortCut(u"Ctrl+F"));
    Handlers.Clicks.clear();
    File->Click();
    EXPECT_EQ(Handlers.Clicks, (std::vector<String>{u"main"}));
    EXPECT_EQ(File->Name(), u"mFile");
    // the backup of the merge does not stay behind
    EXPECT_EQ(Main->ComponentCount(), ownedBefore);
    EXPECT_EQ(Main->MenuMerger()->MergeCount(), 0);
}

TEST_F(MenuMerger, AnActionOfTheAgendaDoesNotStayOnTheMainMenu) {
    TAction* action = new TAction(Agenda.get());
    action->SetCaption(u"Run");
    action->OnExecute = TNotifyEvent(&Handlers, &THandlers::Agenda);
    Source->Items()->Items(0)->SetAction(action);
    Main->Merge(Source);
    EXPECT_EQ(File->Action(), action);
    Main->UnMerge();
    EXPECT_EQ(File->Action(), nullptr);
    // the agenda goes; the main menu's item must not reach into it
    Agenda.reset();
    Handlers.Clicks.clear();
    File->Click();
    EXPECT_EQ(Handlers.Clicks, (std::vector<String>{u"main"}));
}

TEST_F(MenuMerger, RightmostItemsStayLastAndGiveTheirStateBackToTheAgenda) {
    Main->Merge(Source);
    TMenuItem* help = TQxMainMenu::MenuItemByName(u"MHELP", Main->Items());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->Caption(), u"Help");
    TMenuItem* list = TQxMainMenu::MenuItemByName(u"mList", Main->Items());
    list->SetChecked(true);
    File->SetChecked(true); // a matched item passes nothing back

    TMainMenu second(Agenda.get());
    NewItem(Agenda.get(), second.Items(), u"mTools", u"Tools");
    Main->Merge(&second);
    EXPECT_EQ(Shape(Main->Items()), u"Soubor[Open,Export],Window,List,Tools,Help");
    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"Soubor[Open,Export],Window,List,Help");
    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"File[Open],Window");
    EXPECT_TRUE(FindMenuItemByName(u"mList", Source->Items())->Checked());
    EXPECT_FALSE(FindMenuItemByName(u"mFile", Source->Items())->Checked());
    EXPECT_EQ(FindMenuItemByName(u"mHelp", Source->Items())->Caption(), u">Help");
    EXPECT_FALSE(File->Checked());
}

TEST_F(MenuMerger, NamesMatchExactlyWhenMerging) {
    Source->Items()->Items(0)->SetName(u"MFILE");
    Main->Merge(Source);
    EXPECT_EQ(Shape(Main->Items()), u"File[Open],Window,Soubor[Export],List,Help");
    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"File[Open],Window");
}

// Every item of either menu is copied under a name its owner must not give twice: unnamed separators of the
// form's menu and an agenda item whose name the form uses elsewhere merge and come back all the same.
TEST_F(MenuMerger, NamesTheOwnerHasAlreadyDoNotStopTheMerge) {
    NewItem(Form.get(), File, String(), u"-");
    NewItem(Form.get(), File, String(), u"Close");
    auto* panel = new TComponent(Form.get());
    panel->SetName(u"mList"); // not an item of the menu
    Main->Merge(Source);
    EXPECT_EQ(Shape(Main->Items()), u"Soubor[Open,-,Close,Export],Window,List,Help");
    TMenuItem* list = TQxMainMenu::MenuItemByName(u"mList", Main->Items());
    ASSERT_TRUE(list);
    list->SetChecked(true);
    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"File[Open,-,Close],Window");
    EXPECT_TRUE(FindMenuItemByName(u"mList", Source->Items())->Checked()); // found by its name again
    EXPECT_EQ(Form->FindComponent(u"mList"), panel);
}

TEST_F(MenuMerger, AnAgendaDestroyedBeforeTheUnmergeIsNotReached) {
    Main->Merge(Source);
    Agenda.reset();
    Main->UnMerge();
    EXPECT_EQ(Shape(Main->Items()), u"File[Open],Window");
}

TEST_F(MenuMerger, MergesLeftAtTheEndAreReportedInADevelopmentBuild) {
    Main->UnMergeAll();
    EXPECT_EQ(Main->MenuMerger(), nullptr);
    Main->Merge(Source);
    try {
        Main->UnMergeAll();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().find(u"Došlo k neočekávané nekonzistenci při mergování obsahu položek v hlavním menu v agendách.\r\n"), 0u);
    }
    EXPECT_EQ(Main->MenuMerger()->MergeCount(), 1);
    // a menu destroyed with merges left reports nothing: the report cannot leave a destructor
    EXPECT_NO_THROW(delete Main);
    Main = nullptr;
}
