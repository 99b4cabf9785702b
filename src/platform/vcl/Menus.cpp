/*
 * Builds menus as trees of items, turns shortcuts into text and back, and routes command numbers
 * and shortcut keys to the item that carries them. A TMenu owns a root item that is not itself
 * shown as an entry, and an item finds its menu by climbing fParent to that root, the one place
 * where fMenu is set. Adding, removing or renaming an item climbs the same way to the menu's
 * MenuChanged, which raises OnChange and, for a main menu, has its forms work out their frames
 * again. An item with an action copies the action's properties and then follows them through a
 * TMenuActionLink. Handlers and action updates may free items or whole menus, so IsShortCut, Popup
 * and the main menu's MenuChanged hold a TSurvival and test it before they go on.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <atomic>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TellListed.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/ImgList.h"

// --- shortcuts ---

TShortCut ShortCut(Word key, TShiftState shift) {
    // a key beyond one byte has no shortcut
    if ((key & 0xFF00) != 0) return scNone;
    // The key stays in the low byte and the shift keys are flags beside it, which is why
    // ShortCutToKey can split the two with a mask of 0xFF.
    TShortCut result = key;
    if (shift & (1u << ssShift)) result |= scShift;
    if (shift & (1u << ssCtrl)) result |= scCtrl;
    if (shift & (1u << ssAlt)) result |= scAlt;
    return result;
}

// Overwrites both outputs, so nothing the caller left in shift survives. Only Shift, Ctrl and Alt
// come back.
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= 1u << ssShift;
    if (shortCut & scCtrl) shift |= 1u << ssCtrl;
    if (shortCut & scAlt) shift |= 1u << ssAlt;
}

namespace {

struct TKeyName {
    Word Key;
    const char16_t* Name;
};
constexpr TKeyName kKeyNames[] = {
    {0x08, u"BkSp"}, {0x09, u"Tab"},   {0x0D, u"Enter"}, {0x1B, u"Esc"},  {0x20, u"Space"},
    {0x21, u"PgUp"}, {0x22, u"PgDn"},  {0x23, u"End"},   {0x24, u"Home"}, {0x25, u"Left"},
    {0x26, u"Up"},   {0x27, u"Right"}, {0x28, u"Down"},  {0x2D, u"Ins"},  {0x2E, u"Del"},
};

// Gives an empty string for a key without a name. ShortCutToText and TextToShortCut both rely on
// that, and on this one function, so a name added here works in both directions.
String KeyName(Word key) {
    for (const TKeyName& k : kKeyNames)
        if (k.Key == key) return k.Name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return String(1, static_cast<char16_t>(key));
    // 0x70 gives 1 and so "F1"; 0x87 gives 24 and so "F24".
    if (key >= 0x70 && key <= 0x87) return u"F" + IntToStr(key - 0x6F);
    if (key >= 0x60 && key <= 0x69) return u"Num " + String(1, static_cast<char16_t>(u'0' + key - 0x60));
    return {};
}

// Folds only a to z, by taking 32 off the code; any other letter, an accented one for instance,
// must match exactly.
bool SameText(const String& a, const String& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               auto up = [](char16_t c) {
                   return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
               };
               return up(x) == up(y);
           });
}

} // namespace

// A key without a name gives an empty text even when shift flags are set, so the result never ends
// in a bare "Ctrl+".
String ShortCutToText(TShortCut shortCut) {
    String name = KeyName(shortCut & 0xFF);
    if (name.empty()) return {};
    String result;
    if (shortCut & scShift) result += u"Shift+";
    if (shortCut & scCtrl) result += u"Ctrl+";
    if (shortCut & scAlt) result += u"Alt+";
    return result + name;
}

// Accepts the prefixes in any order and any letter case, by stripping until a whole pass finds
// none. "alt+ctrl+del" loses "ctrl+" only in the second pass, because the first tries Ctrl before
// Alt; "del" is left and matches key 0x2E.
TShortCut TextToShortCut(const String& text) {
    TShortCut shift = 0;
    String rest = text;
    for (bool found = true; found;) {
        found = false;
        for (auto [prefix, bit] : {std::pair<const char16_t*, TShortCut>{u"Shift+", scShift},
                                   {u"Ctrl+", scCtrl},
                                   {u"Alt+", scAlt}}) {
            String p = prefix;
            // The text must be longer than the prefix, so stripping never leaves an empty rest.
            if (rest.size() > p.size() && SameText(rest.substr(0, p.size()), p)) {
                shift |= bit;
                rest.erase(0, p.size());
                found = true;
            }
        }
    }
    // Looks the name up backwards by asking KeyName for each one-byte key; the lowest matching key
    // wins. The test for an empty name matters when the text is empty, which would otherwise equal
    // the first nameless key.
    for (Word key = 1; key < 0x100; ++key) {
        String name = KeyName(key);
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(key | shift);
    }
    return scNone;
}

// --- TMenuActionLink ---

TMenuActionLink::TMenuActionLink(TObject* client) : TActionLink(client) {
    // A virtual call made in the base constructor cannot reach this class's override, so the
    // client is set here, after fClient has had its initial nullptr.
    TMenuActionLink::AssignClient(client);
}

void TMenuActionLink::AssignClient(TObject* client) {
    // A client that is not a menu item gives nullptr, and then every link test below is false and
    // the setters do nothing.
    fClient = dynamic_cast<TMenuItem*>(client);
}

// A property counts as linked while the item's value equals the action's. A setter must therefore
// run while the action still holds its old value: with "Save" in both, SetCaption(u"Store")
// reaches the item, but an item renamed to "Keep" is left alone. The base class's test comes first
// because ContainedAction() is then used without a check of its own.
#define QX_MENU_LINK(Prop, Type)                                                                             \
    bool TMenuActionLink::Is##Prop##Linked() const {                                                         \
        return TActionLink::Is##Prop##Linked() && fClient && fClient->Prop() == ContainedAction()->Prop();   \
    }                                                                                                        \
    void TMenuActionLink::Set##Prop(Type v) {                                                                \
        if (Is##Prop##Linked()) fClient->Set##Prop(v);                                                       \
    }
QX_MENU_LINK(Caption, const String&)
QX_MENU_LINK(Checked, bool)
QX_MENU_LINK(Enabled, bool)
QX_MENU_LINK(Hint, const String&)
QX_MENU_LINK(ImageIndex, Integer)
QX_MENU_LINK(ShortCut, TShortCut)
QX_MENU_LINK(Visible, bool)
QX_MENU_LINK(HelpContext, Integer)
QX_MENU_LINK(GroupIndex, Integer)
#undef QX_MENU_LINK

bool TMenuActionLink::IsAutoCheckLinked() const {
    // No base class test stands in front here, so ContainedAction() is checked before it is used.
    return ContainedAction() && fClient && fClient->AutoCheck() == ContainedAction()->AutoCheck();
}
bool TMenuActionLink::IsOnExecuteLinked() const {
    return TActionLink::IsOnExecuteLinked() && fClient && fClient->OnClick == fAction->OnExecute;
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& v) {
    if (IsOnExecuteLinked()) fClient->OnClick = v;
}

// --- TMenuItem ---

QX_DEFINE_ENUM_TYPEINFO(TMenuBreak, mbNone, mbBreak, mbBarBreak)

namespace {
std::atomic<Word> gNextCommand{0};
} // namespace

// The defaults repeat the initial values of the fields in the header, such as true for Enabled and
// -1 for ImageIndex; change the two together.
const TPublishedInfo* TMenuItem::QxPublishedInfo() {
    return QxPublish<TMenuItem>([](TPublisher<TMenuItem>& p) {
        p.Property(u"AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
        p.Property(u"Break", &TMenuItem::Break, &TMenuItem::SetBreak).Default(mbNone);
        p.Property(u"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
        p.Property(u"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
        p.Property(u"Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
        p.Property(u"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
        p.Property(u"GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
        p.Property(u"HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext).Default(0);
        p.Property(u"Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
        p.Property(u"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
        p.Property(u"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
        p.Property(u"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
    });
}

// The counter is raised before it is read, so the first item gets 1. A menu's root item takes a
// number as well.
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), fCommand(++gNextCommand) {}

// The sub-items go first, while this item is still a working parent, since each one's destructor
// calls Remove on it. Only then does the item leave its own parent.
TMenuItem::~TMenuItem() {
    BeginDestroy();
    Clear();
    if (fParent) fParent->Remove(this);
}

TMenuItem* TMenuItem::Items(Integer index) const {
    if (index < 0 || index >= Count()) throw EMenuError(u"Menu index out of range");
    return fItems[static_cast<size_t>(index)];
}

Integer TMenuItem::MenuIndex() const {
    return fParent ? fParent->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(Integer value) {
    if (!fParent) return;
    std::vector<TMenuItem*>& items = fParent->fItems;
    Integer cur = MenuIndex();
    if (value < 0) value = 0;
    // The last place is size - 1, since the item itself leaves the list before it is put back.
    if (value >= Integer(items.size())) value = Integer(items.size()) - 1;
    if (value == cur) return;
    items.erase(items.begin() + cur);
    // The value is the item's final position: moving A to 2 in A B C D first leaves B C D, then
    // gives B C A D.
    items.insert(items.begin() + value, this);
}

Integer TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<Integer>(it - fItems.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

// A null item is ignored. All checks come before the first change, so a throw leaves both trees as
// they were.
void TMenuItem::Insert(Integer index, TMenuItem* item) {
    if (!item) return;
    // an item in a menu already, or the item itself or one of its parents, would make a cycle or a double
    if (item->fParent) throw EMenuError(u"Menu inserted twice");
    for (const TMenuItem* p = this; p; p = p->fParent)
        if (p == item) throw EMenuError(u"Menu inserted twice");
    // An index equal to Count() is allowed and appends, which is how Add uses it.
    if (index < 0 || index > Count()) throw EMenuError(u"Menu index out of range");
    fItems.insert(fItems.begin() + index, item);
    item->fParent = this;
    // Told last, when list and parent agree again, because this can run an OnChange handler. The
    // source it reports is the parent that got the item, not the item.
    MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end()) throw EMenuError(u"Sub-menu is not in menu");
    fItems.erase(it);
    item->fParent = nullptr;
    MenuChanged(true);
}

// Despite its name this frees nothing: the item is only taken out, as with Remove, and whoever
// holds it must still free it.
void TMenuItem::Delete(Integer index) {
    if (index < 0 || index >= Count()) throw EMenuError(u"Menu index out of range");
    TMenuItem* item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    item->fParent = nullptr;
    MenuChanged(true);
}

// The source is the item this was called on: the renamed item itself, or the parent whose list
// changed. A tree that hangs in no menu has a root without fMenu and tells no one, and a menu
// being destroyed is not told either.
void TMenuItem::MenuChanged(bool rebuild) {
    const TMenuItem* root = this;
    while (root->fParent) root = root->fParent;
    if (root->fMenu && !root->fMenu->Destroying()) root->fMenu->MenuChanged(root->fMenu, this, rebuild);
}

void TMenuItem::BarChanged() {
    // Only an item directly under a root goes on: it has a parent, and that parent has none.
    if (!fParent || fParent->fParent) return;
    // the bar is in the frame: the frame alone is painted again (an empty client area marked, so that the window
    // is painted at all), not the client area with its children
    const TRect none;
    // A popup menu fails the cast, and so does the nullptr of a tree without a menu.
    if (auto* menu = dynamic_cast<TMainMenu*>(fParent->fMenu); menu && !menu->Destroying())
        for (TWinControl* form : menu->fForms)
            if (form->HandleAllocated())
                RedrawWindow(form->Handle(), &none, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_INTERNALPAINT);
}

// Taken from the back, so that the erase in Remove has no later items to shift. The loop ends only
// because ~TMenuItem calls Remove on this item.
void TMenuItem::Clear() {
    while (!fItems.empty()) delete fItems.back(); // each item leaves the list as it goes
}

// Searches the direct sub-items only and returns the first match, ignoring the case of a to z.
TMenuItem* TMenuItem::Find(const String& caption) const {
    auto strip = [](const String& s) {
        String r;
        for (size_t i = 0; i < s.size(); ++i) {
            // A single "&" is dropped and a double one gives one "&": "Save &As" becomes "Save As"
            // and "R&&D" becomes "R&D". The wanted caption is stripped likewise, so it may be
            // given with or without its marks.
            if (s[i] == u'&') {
                if (i + 1 < s.size() && s[i + 1] == u'&') r += s[++i];
                continue;
            }
            r += s[i];
        }
        return r;
    };
    String wanted = strip(caption);
    for (TMenuItem* item : fItems)
        if (SameText(strip(item->fCaption), wanted)) return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* p = this;
    while (p->fParent) p = p->fParent;
    return p->fMenu;
}

void TMenuItem::SetChecked(bool v) {
    if (v == fChecked) return;
    fChecked = v;
    // Only checking touches the siblings; unchecking a radio item may leave its group with none
    // checked. The siblings' fields are written directly, which avoids running this method again
    // for each of them.
    if (v && fRadioItem && fParent)
        for (TMenuItem* sibling : fParent->fItems)
            if (sibling != this && sibling->fRadioItem && sibling->fGroupIndex == fGroupIndex)
                sibling->fChecked = false;
}

void TMenuItem::SetAction(TBasicAction* value) {
    if (!value) {
        fActionLink.reset();
        return;
    }
    // An existing link is kept and pointed at the new action.
    if (!fActionLink) fActionLink = std::make_unique<TMenuActionLink>(this);
    fActionLink->SetAction(value);
    fActionLink->OnChange = TNotifyEvent(this, &TMenuItem::DoActionChange);
    // While the item is being loaded, only properties still at their defaults are taken from the
    // action, so that values already read for the item win.
    ActionChange(value, ComponentState().Contains(csLoading));
}

// A later change of the action copies every property, with no regard to defaults; a notice from
// anything but the current action is ignored.
void TMenuItem::DoActionChange(TObject* sender) {
    if (sender && sender == Action()) ActionChange(sender, false);
}

// With checkDefaults a property is taken only while the item has its initial value: an item
// captioned "Open" keeps that, while its empty hint is filled from the action. Without it all are
// overwritten, except that GroupIndex is taken by radio items alone. An action that is no
// TContainedAction changes nothing.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
    auto* a = dynamic_cast<TContainedAction*>(sender);
    if (!a) return;
    // The old values are kept for comparison at the end: the fields are written without their
    // setters, so the bar is marked for painting at most once.
    const bool enabled = fEnabled, visible = fVisible;
    const String caption = fCaption;
    if (!checkDefaults || fAutoCheck == false) fAutoCheck = a->AutoCheck();
    if (!checkDefaults || fCaption.empty()) fCaption = a->Caption();
    // Goes through SetChecked so that the other radio items of the group are unchecked.
    if (!checkDefaults || !fChecked) SetChecked(a->Checked());
    if (!checkDefaults || fEnabled) fEnabled = a->Enabled();
    if (!checkDefaults || fHelpContext == 0) fHelpContext = a->HelpContext();
    if (!checkDefaults || fHint.empty()) fHint = a->Hint();
    if (fRadioItem && (!checkDefaults || fGroupIndex == 0)) fGroupIndex = a->GroupIndex();
    if (!checkDefaults || fImageIndex == -1) fImageIndex = a->ImageIndex();
    if (!checkDefaults || fShortCut == scNone) fShortCut = a->ShortCut();
    if (!checkDefaults || fVisible) fVisible = a->Visible();
    if (!checkDefaults || !OnClick.Assigned()) OnClick = a->OnExecute;
    if (fEnabled != enabled || fVisible != visible || fCaption != caption) BarChanged();
}

void TMenuItem::InitiateAction() {
    if (fActionLink) fActionLink->Update();
}

// A disabled item does nothing, but a hidden one still runs, which lets its shortcut work.
void TMenuItem::Click() {
    if (!fEnabled) return;
    TBasicAction* action = Action();
    auto* ca = dynamic_cast<TContainedAction*>(action);
    // an auto-checked action flips itself when it runs
    if (fAutoCheck && !(ca && ca->AutoCheck())) SetChecked(!fChecked);
    // A handler of the item's own replaces the action, which then does not run. When OnClick is
    // merely the action's OnExecute, or unset, the action runs through the link instead, except at
    // design time.
    if (OnClick.Assigned() && (!action || !(OnClick == action->OnExecute)))
        OnClick(this);
    else if (action && !ComponentState().Contains(csDesigning))
        fActionLink->Execute(this);
    else
        OnClick(this);
}

// Sub-items with another owner than root, or with none, are passed over.
void TMenuItem::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TMenuItem* item : fItems)
        if (item->Owner() == root) proc(item);
}

// A top item names the menu as its parent, not the root item; SetParentComponent makes the reverse
// step by adding to the menu's Items().
TComponent* TMenuItem::GetParentComponent() const {
    if (fParent && fParent->fMenu) return fParent->fMenu;
    return fParent;
}

void TMenuItem::SetParentComponent(TComponent* value) {
    // refused before the item leaves its parent: under itself or one of its items it would close a ring
    if (auto* item = dynamic_cast<TMenuItem*>(value))
        for (const TMenuItem* p = item; p; p = p->fParent)
            if (p == this) throw EMenuError(u"Menu inserted twice");
    // The item must be out of its old parent first, as Insert refuses an item that has one. A
    // value that is neither a menu nor an item leaves it without a parent.
    if (fParent) fParent->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(value))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(value))
        item->Add(this);
}

void TMenuItem::SetChildOrder(TComponent* child, Integer order) {
    auto it = std::find(fItems.begin(), fItems.end(), child);
    if (it == fItems.end()) return;
    TMenuItem* c = *it;
    fItems.erase(it);
    // Count() is already one less here, so the highest order allowed puts the child back at the
    // end.
    order = std::clamp<Integer>(order, 0, Count());
    fItems.insert(fItems.begin() + order, c);
}

// --- menus ---

TMenu::TMenu(TComponent* owner) : TComponent(owner), fItems(std::make_unique<TMenuItem>()) {
    // This mark is what GetParentMenu, MenuChanged and BarChanged look for at the top of the tree.
    fItems->fMenu = this;
}

void TMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) { OnChange(sender, source, rebuild); }

// The handler is dropped before anything is taken apart. The items are freed here rather than with
// the other members, because each one that leaves climbs to the root and asks this menu whether it
// is being destroyed.
TMenu::~TMenu() {
    BeginDestroy();
    OnChange = {};
    SetImages(nullptr);
    fItems.reset();
}

// Keeps exactly one free notification, on the current list. Notification depends on it to clear
// fImages when that list is freed.
void TMenu::SetImages(TCustomImageList* value) {
    if (value == fImages) return;
    if (fImages) fImages->RemoveFreeNotification(this);
    fImages = value;
    if (fImages) fImages->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fImages) fImages = nullptr;
}

namespace {
// Tests an item before its sub-items and those before its next sibling. The starting item itself
// is not tested, so a menu's root is never found.
TMenuItem* FindDeep(TMenuItem* item, const std::function<bool(TMenuItem*)>& match) {
    for (Integer i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (match(sub)) return sub;
        if (TMenuItem* found = FindDeep(sub, match)) return found;
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenu::FindItem(Word command) const {
    return FindDeep(fItems.get(), [command](TMenuItem* i) { return i->Command() == command; });
}

// True means that the command belongs to this menu, even if the item was disabled and its Click
// did nothing. The item is not touched after Click, whose handler may free it.
bool TMenu::DispatchCommand(Word command) {
    TMenuItem* item = FindItem(command);
    if (!item) return false;
    item->Click();
    return true;
}

namespace {
// Gathers the matches in the order FindDeep would meet them, before any action update can change
// the tree being walked.
void FindAllDeep(TMenuItem* item, TShortCut shortCut, std::vector<TMenuItem*>& found) {
    for (Integer i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        if (sub->ShortCut() == shortCut) found.push_back(sub);
        FindAllDeep(sub, shortCut, found);
    }
}
} // namespace

bool TMenu::IsShortCut(TShortCut shortCut) {
    // Without this test, scNone would match every item that has no shortcut.
    if (shortCut == scNone) return false;
    std::vector<TMenuItem*> found;
    FindAllDeep(fItems.get(), shortCut, found);
    // the first item with the key that could be chosen now runs: one under a disabled item could not be chosen
    // either (hidden ones keep their shortcuts), and leaves the key to the next
    std::vector<TSurvival> alive;
    for (TMenuItem* item : found) alive.emplace_back(item);
    const TSurvival self(this);
    // an action over or with several carriers is asked once for the key
    std::vector<Int64> updated;
    for (size_t k = 0; k < found.size() && self; ++k) {
        if (!alive[k]) continue;
        TMenuItem* item = found[k];
        // the states may have changed since the menu was last shown, the outer items' first; an action's update
        // may free the item (with its menu or form): the key was the item's, it goes no further
        std::vector<TMenuItem*> path;
        // Runs from the item outwards, so the loop below counts down: for File > Recent > item the
        // path is item, Recent, File, and File is updated first.
        for (TMenuItem* p = item; p && p != fItems.get(); p = p->Parent()) path.push_back(p);
        std::vector<TSurvival> pathAlive;
        for (TMenuItem* p : path) pathAlive.emplace_back(p);
        for (size_t i = path.size(); i-- > 0 && alive[k];) {
            if (!pathAlive[i]) continue;
            if (TBasicAction* a = path[i]->Action()) {
                if (std::find(updated.begin(), updated.end(), a->QxHandle()) != updated.end()) continue;
                // Noted before InitiateAction, after which path[i] may no longer exist.
                updated.push_back(a->QxHandle());
            }
            path[i]->InitiateAction();
        }
        if (!alive[k]) return true;
        // read where the item is now: an update may have moved it, or taken it out of the menu
        bool enabled = static_cast<bool>(self);
        // The climb stops at the first disabled item, at the root or at nullptr. Ending on the
        // root with enabled still true shows that the item is in this menu and could be chosen. It
        // is skipped if the menu has gone, since fItems could not be read then.
        const TMenuItem* p = item;
        for (; enabled && p && p != fItems.get(); p = p->Parent()) enabled = p->Enabled();
        if (enabled && p == fItems.get()) {
            item->Click();
            return true;
        }
    }
    return false;
}

void TMenu::GetChildren(const TGetChildProc& proc, TComponent* root) {
    fItems->GetChildren(proc, root);
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

// A form's bar comes with the menu's first item and goes with its last, and shows the top items' captions: each
// form that shows the menu asks its frame anew when items come or go or a top item is renamed. OnChange, or a
// form's resize, may free the menu or another of its forms.
void TMainMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) {
    // Worked out before OnChange runs, since the handler may free the source. A rebuild counts at
    // any depth, a rename only for a top item.
    const bool onBar = rebuild || (source && source->Parent() == Items());
    const TSurvival self(this);
    TMenu::MenuChanged(sender, source, rebuild);
    if (!onBar || !self) return;
    // A copy to walk, because a form's answer to the message may change fForms.
    const std::vector<TWinControl*> forms = fForms;
    TellListed(this, forms.begin(), forms.end(), fForms, false, [](TWinControl* form) {
        if (form->HandleAllocated()) form->Perform(WM_NCCALCSIZE, 0, 0);
    });
}

namespace {
// Created on first use, so a hook can be set even while other static objects are still being
// built.
TPopupMenuHook& PopupHook() {
    static TPopupMenuHook hook;
    return hook;
}
} // namespace

// An empty hook takes the current one away, and ShowPopup then uses the display.
void SetPopupMenuHook(TPopupMenuHook hook) {
    PopupHook() = std::move(hook);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

void TPopupMenu::Popup(Integer x, Integer y) {
    // Stored first, so that an OnPopup handler can already read PopupPoint().
    fPopupPoint = TPoint{x, y};
    // the OnPopup or an item's action may free the menu
    const TSurvival self(this);
    OnPopup(this);
    // The count is read anew each time, as an update may add or remove items, and self is tested
    // before Items() is touched. Only the top items are refreshed here, not their sub-items.
    for (Integer i = 0; self && i < Items()->Count(); ++i) Items()->Items(i)->InitiateAction();
    if (self) ShowPopup(fPopupPoint);
}

// Nothing is read from the menu after either call, so whatever answers it may free the menu.
void TPopupMenu::ShowPopup(const TPoint& at) {
    if (PopupHook()) PopupHook()(this, at);
    else ShowPopupOnDisplay(this, at);
}
