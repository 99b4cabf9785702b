// The freeing check's menu runs: the classes they walk, what they give the stage, the events, victims and steps
// (FreeingMenus.cpp).
#pragma once

#include "FreeingCheck.h"

class TPopupMenu;

namespace freeing {

// The popup menus and the classes that hold one; the main menus.
bool ShowsPopupMenu(TClass AClass);
bool StandsUnderMainMenu(TClass AClass);
// Those walked under a main menu at its later firings, and why the others are not.
bool UnderMainMenuLater(TClass AClass);
extern const char* const kMainMenuLaterLeftOut;
// The framework's popup menu with an item and a sub-menu in each popup menu property (a menu object on its own
// is given to a control of the form); a main menu made the form's (the object, or one made for the control), with
// an item that has a shortcut.
void GiveBarMenus(setups::TStage& AStage);
void GiveMainMenu(setups::TStage& AStage);
// The events of the stage's menus and of every item in them, and the object's own where asked.
std::vector<THandlerSite> MenuEvents(setups::TStage& AStage, bool AObjectsToo);
// The victims of every run and the menu the object holds.
const std::vector<TVictim>& MenuVictims();
// The popup hook of the menu runs: the command chosen in the shown bar as the last step asked; the platform's
// menu shows its window at the point, answered by the drop-down hook.
void ChooseInBar(TPopupMenu* AMenu, const TPoint& AAt);
// The drop-down hook of the menu runs: the item chosen in the dropped-down window (or a sub-menu's window it
// opens), or none, as the last step asked.
void ChooseInDropDown(HWND AWindow);
TSteps PopupMenuSteps();
// At a later firing the main menu's items are chosen once more, each the other way.
TSteps MainMenuSteps(bool AAgain);
// What the menu runs cannot drive, with the reasons (a line each).
extern const char* const kMenusNotDriven;

} // namespace freeing
