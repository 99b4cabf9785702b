/*
 * Turns the actions of an action list into controls in a box, items in a menu and links to
 * existing tool controls. Changing the list, the box or the menu item leads to RefreshActions,
 * which clears the last result, asks PrepareAction about the actions in turn and passes the shown
 * ones to CreateControl, CreateMenuItem and GetToolControl. What it made or linked is kept in
 * lists that Notification cleans when a component is freed elsewhere. Event handlers run in the
 * middle of this and may free the controller, so survival guards are asked before its fields are
 * used again.
 */
#include "controls/uQCLActionListController.h"

#include "controls/iDPIScaling.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLCheckBox.h"
#include "controls/uQCLCustComboButton.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPanel.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/KeptActions.h"
#include "platform/vcl/Menus.h"

const TPublishedInfo* TQCLCustActionListController::QxPublishedInfo() {
    using C = TQCLCustActionListController;
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"ActionList", &C::ActionList, &C::SetActionList);
        p.Property(u"ControlBox", &C::ControlBox, &C::SetControlBox);
        p.Property(u"MenuItem", &C::MenuItem, &C::SetMenuItem);
        p.Property(u"HiddenControlBox", &C::HiddenControlBox, &C::SetHiddenControlBox).Default(true);
        p.Property(u"ButtonHeight", &C::ButtonHeight, &C::SetButtonHeight).Default(25);
        p.Property(u"SeparatorHeight", &C::SeparatorHeight, &C::SetSeparatorHeight).Default(2);
        p.Property(u"MarginWidth", &C::MarginWidth, &C::SetMarginWidth).Default(10);
        p.Property(u"ControlsDistance", &C::ControlsDistance, &C::SetControlsDistance).Default(8);
        p.Property(u"OnPrepare", &C::OnPrepare, &C::OnPrepare);
    });
}

TQCLCustActionListController::TQCLCustActionListController(TComponent* AOwner)
    : TComponent(AOwner), fActiveShortCut(std::make_unique<TStringList>()) {
    // Find, used by RefreshActions to detect a shared shortcut, needs a sorted list.
    fActiveShortCut->SetSorted(true);
}

TQCLCustActionListController::~TQCLCustActionListController() {
    BeginDestroy();
    ClearControls();
    // freed during a rebuild: the box stopped for it aligns again
    if (TQCLControlBox* box = fAlignStoppedBox) {
        fAlignStoppedBox = nullptr;
        // the box's answer says nothing of us; a box freed there is dropped by its free notification
        static_cast<void>(box->EnableAlign());
    }
    if (fActionList) fActionList->RemoveFreeNotification(this);
    if (fControlBox) fControlBox->RemoveFreeNotification(this);
    if (fMenuItem) fMenuItem->RemoveFreeNotification(this);
}

void TQCLCustActionListController::FreeControls() {
    // Each control is owned by its action too: freed once, here, and taken from our list first.
    std::vector<TControl*> controls;
    controls.swap(fControls);
    for (TControl* c : controls) {
        c->RemoveFreeNotification(this);
        delete c;
    }
}

void TQCLCustActionListController::FreeMenuItems() {
    std::vector<TMenuItem*> items;
    // The swap empties the field before the deletes, so a nested call finds nothing left to free.
    items.swap(fMenuItems);
    for (TMenuItem* m : items) {
        m->RemoveFreeNotification(this);
        delete m;
    }
}

// Clean is called while the created controls still exist, then controls and menu items are freed.
// Tool controls were not made here, so they are unlinked and disabled instead of deleted; during
// destruction they just lose the notification.
void TQCLCustActionListController::ClearControls() {
    if (fActionList)
        for (Integer i = 0; i < fActionList->ActionCount(); ++i)
            if (auto* a = dynamic_cast<TQCLCustAction*>(fActionList->Actions(i))) a->Clean();
    FreeControls();
    FreeMenuItems();
    if (!ComponentState().Contains(csDestroying)) {
        for (TControl* c : fToolControls) {
            c->RemoveFreeNotification(this);
            c->SetAction(nullptr);
            c->OnClick = {};
            c->SetEnabled(false);
        }
    } else
        for (TControl* c : fToolControls) c->RemoveFreeNotification(this);
    fToolControls.clear();
    if (fKeepApartBox) {
        TQCLControlBox* box = fKeepApartBox;
        // The box has no owner, so it is deleted here, after the controls inside it. The field is
        // emptied first, so that nothing reaches the box through it during the delete.
        fKeepApartBox = nullptr;
        box->RemoveFreeNotification(this);
        delete box;
    }
}

void TQCLCustActionListController::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    auto drop = [&](auto& list) {
        list.erase(std::remove(list.begin(), list.end(), AComponent), list.end());
    };
    drop(fControls);
    drop(fMenuItems);
    drop(fToolControls);
    if (AComponent == fKeepApartBox) fKeepApartBox = nullptr;
    if (AComponent == fControlBox) {
        // The box is going, so finish must not ask it to align again.
        fAlignStoppedBox = nullptr;
        // The keep-apart box goes with its parent.
        if (fKeepApartBox) fKeepApartBox->RemoveFreeNotification(this);
        fKeepApartBox = nullptr;
        fControlBox = nullptr;
        SetControlBox(nullptr);
        RefreshActions();
    }
    if (AComponent == fActionList) {
        fActionList = nullptr;
        RefreshActions();
    }
    if (AComponent == fMenuItem) {
        fMenuItem = nullptr;
        RefreshActions();
    }
}

void TQCLCustActionListController::SetActionList(TActionList* Value) {
    if (Value == fActionList) return;
    if (fActionList) fActionList->RemoveFreeNotification(this);
    // Must come before the field changes, because ClearControls calls Clean on the actions of the
    // old list.
    ClearControls();
    fActionList = Value;
    if (fActionList) fActionList->FreeNotification(this);
    RefreshActions();
}

void TQCLCustActionListController::SetControlBox(TQCLControlBox* Value) {
    // Null passes even when the field is null already: Notification empties the field first and
    // relies on this call to free the created controls.
    if (Value == fControlBox && Value) return;
    if (fControlBox) fControlBox->RemoveFreeNotification(this);
    // replaced during a rebuild (from OnPrepare): the old box realigns again, the new one waits for the end
    const bool stopped = fAlignStoppedBox != nullptr;
    if (TQCLControlBox* old = fAlignStoppedBox) {
        fAlignStoppedBox = nullptr;
        fControlBox = nullptr; // no longer told of its freeing
        // the old box's realign runs its controls' handlers, which may free us, our form or the new box
        const TSurvival self(this), next(Value);
        static_cast<void>(old->EnableAlign()); // the old box is ours no more: its answer says nothing of us
        if (!self) return;
        if (!next) Value = nullptr;
    }
    FreeControls();
    fControlBox = Value;
    if (fControlBox) {
        fControlBox->FreeNotification(this);
        fControlBox->SetLayoutDistance(fControlsDistance);
        // The new box takes over the stopped state, so that the EnableAlign in finish has its
        // matching DisableAlign.
        if (stopped) {
            fControlBox->DisableAlign();
            fAlignStoppedBox = fControlBox;
        }
    }
    RefreshActions();
}

void TQCLCustActionListController::SetMenuItem(TMenuItem* Value) {
    if (Value == fMenuItem) return;
    if (fMenuItem) fMenuItem->RemoveFreeNotification(this);
    FreeMenuItems();
    fMenuItem = Value;
    if (fMenuItem) fMenuItem->FreeNotification(this);
    RefreshActions();
}

void TQCLCustActionListController::SetHiddenControlBox(bool Value) {
    if (Value == fHiddenControlBox) return;
    fHiddenControlBox = Value;
    if (!fControlBox) return;
    // Hiding a box 120 wide stores 120 and sets the width to 0; showing it gives 120 back and sets
    // the store to -1, which means no width is held. Without a box just the flag changes.
    if (Value) {
        fHiddenControlBoxWidth = fControlBox->Width();
        fControlBox->SetWidth(0);
    } else if (fHiddenControlBoxWidth >= 0) {
        // Only a width the controller took away is given back (it may start hidden without having hidden).
        fControlBox->SetWidth(fHiddenControlBoxWidth);
        fHiddenControlBoxWidth = -1;
    }
}

bool TQCLCustActionListController::PrepareAction(TContainedAction* AAction) {
    bool active = true;
    OnPrepare(this, AAction, active);
    return active;
}

// Sets the position before the control gets its parent, so that it lands after those already
// there. In a vertical box 200 high Top becomes 200; for the bottom and right directions the far
// end is 0.
void TQCLCustActionListController::PlaceAtEnd(TControl* AControl, TQCLCustControlBox* ABox) {
    switch (ABox->LayoutDirection()) {
    case TQCLCustControlBox::ldVertical: AControl->SetTop(ABox->Height()); break;
    case TQCLCustControlBox::ldHorizontal: AControl->SetLeft(ABox->Width()); break;
    case TQCLCustControlBox::ldVerticalBottom: AControl->SetTop(0); break;
    case TQCLCustControlBox::ldHorizontalRight: AControl->SetLeft(0); break;
    }
}

namespace {
// Leading line breaks are skipped: a text of CR, LF, Save, CR, LF, More gives b = 2 and the result
// Save. Without a later break the count is larger than the text, and substr stops at its end. A
// text of line breaks alone gives an empty string.
String FirstLine(const String& AText) {
    size_t b = AText.find_first_not_of(u"\r\n");
    if (b == String::npos) return String();
    return AText.substr(b, AText.find_first_of(u"\r\n", b) - b);
}
} // namespace

void TQCLCustActionListController::RefreshActions() {
    // Setters called from a prepare event end here too. They return at once, and the running pass
    // reads the changed box, menu item and list itself.
    if (fRefreshActionsIsRunning) return;
    fRefreshActionsIsRunning = true;
    if (fControlBox) {
        fControlBox->DisableAlign();
        // This field names the box that is owed one EnableAlign. Whoever pays it, finish,
        // SetControlBox or the destructor, empties the field first, so that it is not paid twice.
        fAlignStoppedBox = fControlBox;
    }
    // a prepare event may free the controller (which lets its box align again)
    const TSurvival self(this);
    std::vector<TMenuItem*> keptApart;
    // Runs on the normal, the early and the failing way out. The running flag falls after the
    // realign, so handlers called by the realign cannot start a nested rebuild.
    auto finish = [&] {
        if (TQCLControlBox* box = fAlignStoppedBox) {
            fAlignStoppedBox = nullptr;
            // the box's realign runs its controls' handlers, which may free the controller
            static_cast<void>(box->EnableAlign()); // the box's answer says nothing of us: ours is asked
            if (!self) return;
        }
        fRefreshActionsIsRunning = false;
    };
    try {
        ClearControls();
        if (!fActionList) {
            finish();
            return;
        }
        if (fMenuItem) fMenuItem->SetSubMenuImages(fActionList->Images());
        fActiveShortCut->Clear();
        // A prepare event may take the list away (its setter, or freeing it) or free any action of it: the
        // rebuild ends with the list, a freed action is passed over and its shortcut forgotten.
        TActionList* const list = fActionList;
        const std::vector<TKeptAction> kept = KeptActions(list);
        for (const TKeptAction& k : kept) {
            if (fActionList != list) break;
            if (!k.Alive) continue;
            TContainedAction* action = k.Object;
            const bool shown = PrepareAction(action);
            // Leaves without finish, since the destructor has already let the stopped box align
            // again.
            if (!self) return;
            if (fActionList != list) break;
            // The shortcut list holds bare pointers, and the cast of the first holder below would
            // read a freed action if its entry stayed. Here the pointer is just compared, not
            // followed.
            for (const TKeptAction& gone : kept) {
                if (gone.Alive) continue;
                const Integer at = fActiveShortCut->IndexOfObject(gone.Object);
                if (at >= 0) fActiveShortCut->Delete(at);
            }
            if (!k.Alive || list->IndexOf(action) < 0 || !shown) continue;
            auto* qcl = dynamic_cast<TQCLCustAction*>(action);
            if (qcl) {
                // Comes before the shortcut is read: turning the flag off gives back a shortcut
                // that a disabled action had given up, so the test for duplicates sees it.
                qcl->SetClearShortCutWhenDisable(false);
                if (qcl->ShortCut() != 0) {
                    const String key = IntToStr(qcl->ShortCut());
                    Integer at = -1;
                    // Two actions may share a shortcut, for example F5, whose value 116 gives the
                    // key 116. The first is added under it; the second finds it, and both get the
                    // flag. From then on either gives up F5 when disabled, which leaves it to the
                    // enabled one. A third action meets the first entry again.
                    if (fActiveShortCut->Find(key, at)) {
                        qcl->SetClearShortCutWhenDisable(true);
                        if (auto* first = dynamic_cast<TQCLCustAction*>(fActiveShortCut->Objects(at)))
                            first->SetClearShortCutWhenDisable(true);
                    } else fActiveShortCut->AddObject(key, qcl);
                }
            }
            if (fControlBox) {
                if (TControl* c = CreateControl(action)) {
                    // An action named Save gives CSave and MSave. The prefixes keep the names
                    // apart where control and menu item have the same owner, in which names must
                    // be unique.
                    c->SetName(u"C" + action->Name());
                    c->SetShowHint(true);
                    if (qcl && qcl->KeepApart()) {
                        // Made at the first action that is kept apart, so a list without one gets
                        // no extra box. It copies direction, distance and colours from the control
                        // box and sits at its bottom or right edge.
                        if (!fKeepApartBox) {
                            fKeepApartBox = NewKeepApartBox();
                            fKeepApartBox->FreeNotification(this);
                            fKeepApartBox->SetCaption(String());
                            fKeepApartBox->SetParent(fControlBox);
                            fKeepApartBox->SetBevelOuter(bvNone);
                            fKeepApartBox->SetAutoSize(true);
                            fKeepApartBox->SetLayoutDirection(fControlBox->LayoutDirection());
                            fKeepApartBox->SetLayoutDistance(fControlsDistance);
                            fKeepApartBox->SetColor(fControlBox->Color());
                            fKeepApartBox->SetPanelColor(fControlBox->PanelColor());
                            const bool vertical = fControlBox->LayoutDirection() == TQCLCustControlBox::ldVertical ||
                                                  fControlBox->LayoutDirection() ==
                                                      TQCLCustControlBox::ldVerticalBottom;
                            fKeepApartBox->SetAlign(vertical ? alBottom : alRight);
                        }
                        PlaceAtEnd(c, fKeepApartBox);
                        c->SetParent(fKeepApartBox);
                        ControlAdded(action, c);
                    }
                    // Still without a parent means the control did not go into the keep-apart box.
                    if (!c->Parent()) {
                        PlaceAtEnd(c, fControlBox);
                        c->SetParent(fControlBox);
                        ControlAdded(action, c);
                    }
                    // The action owns the control and may free it at any time; the notification
                    // then takes it off the list.
                    c->FreeNotification(this);
                    fControls.push_back(c);
                }
            }
            if (fMenuItem) {
                if (TMenuItem* m = CreateMenuItem(action)) {
                    m->SetName(u"M" + action->Name());
                    fMenuItem->Add(m);
                    m->FreeNotification(this);
                    fMenuItems.push_back(m);
                    if (qcl && qcl->KeepApart()) keptApart.push_back(m);
                    if (auto* multi = dynamic_cast<TQCLCustMultiAction*>(action); multi && multi->Control()) {
                        multi->Control()->SetVisible(true);
                        if (fControlBox && fControlBox->Parent()) multi->Control()->SetParent(fControlBox->Parent());
                    }
                }
            }
            if (TControl* tool = GetToolControl(action)) {
                if (IsPublishedProp(tool, u"Images"))
                    SetObjectProp(tool, GetPropInfo(tool, u"Images"), fActionList->Images());
                // SetAction may bring the action's own hint and click handler, so the hint is
                // shortened and OnClick replaced after it.
                tool->SetAction(action);
                tool->SetHint(FirstLine(tool->Hint()));
                if (qcl) tool->OnClick = TNotifyEvent(qcl, &TQCLCustAction::StandardClickEvent);
                tool->FreeNotification(this);
                fToolControls.push_back(tool);
            }
        }
        if (fKeepApartBox) fKeepApartBox->SetTabOrder(32767);
        // Items kept apart move below a separator. With A, B and C, of which B is kept apart, the
        // line is added last and B then goes to the end: A, C, line, B. Several such items keep
        // their order, as they are moved one after another.
        if (fMenuItem && !keptApart.empty()) {
            auto* line = new TMenuItem(this);
            line->SetCaption(u"-");
            fMenuItem->Add(line);
            line->FreeNotification(this);
            fMenuItems.push_back(line);
            for (TMenuItem* m : keptApart) m->SetMenuIndex(fMenuItem->Count());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- the library's controller ----------------------------------------------------------------------------------
bool TQCLActionListController::PrepareAction(TContainedAction* AAction) {
    auto* a = dynamic_cast<TQCLCustAction*>(AAction);
    if (!a) return false;
    // Either event may free the action (or take the list away): then it is not shown and not touched again.
    auto listed = [&] {
        // Compares addresses and does not touch the action, which may be freed by now.
        TActionList* list = ActionList();
        for (Integer i = 0; list && i < list->ActionCount(); ++i)
            if (list->Actions(i) == AAction) return true;
        return false;
    };
    bool active = true;
    // ... and the controller's own may free the controller
    const TSurvival self(this);
    OnPrepare(this, AAction, active);
    if (!self || !listed()) return false;
    // Starts from the answer the controller's event left in active, so the action's own event has
    // the last word. A category of * shows the action even when both said no.
    a->OnPrepare(this, AAction, active);
    if (!self || !listed()) return false;
    return active || a->Category() == u"*";
}

namespace {
// Multiplies before it divides, in whole numbers: if UnscaleByFont(100) gives 80, a width of 75
// becomes 60 and a height of 25 becomes 20.
Integer ScaledSize(Integer AValue) { return AValue * CFxDPIScaling::UnscaleByFont(100) / 100; }
} // namespace

// The special kinds are tested before the plain action, so that one which is also a TQCLAction
// does not end as a simple button. The action becomes the owner of its control. Captions, hints
// and click handlers are set after SetAction, so that they replace what the link brought. Null
// means the action gets no control.
TControl* TQCLActionListController::CreateControl(TContainedAction* AAction) {
    auto* a = dynamic_cast<TQCLCustAction*>(AAction);
    if (!a || !a->ShowControl()) return nullptr;
    auto* qa = dynamic_cast<TQCLAction*>(a);
    if (auto* multi = dynamic_cast<TQCLCustMultiAction*>(a)) {
        TQCLComboButton* b = NewComboButton(a);
        b->SetDefault(multi->Default());
        b->SetCancel(multi->Cancel());
        b->SetAction(multi);
        b->SetHint(multi->ControlHint());
        b->SetBounds(MarginWidth(), b->Top(), ScaledSize(75), ScaledSize(ButtonHeight()));
        b->SetCaptionAlignment(taLeftJustify);
        b->OnClick = TComboButtonOnClickEvent(multi, &TQCLCustMultiAction::StandardMultiClickEvent);
        if (!multi->ShortCaption().empty()) b->SetCaption(multi->ShortCaption());
        b->OnPopup = multi->OnPopup;
        b->SetForcedMenu(multi->ForcedMenu());
        return b;
    }
    if (dynamic_cast<TQCLCustSeparatorAction*>(a)) {
        TQCLPanel* p = NewSeparator(a);
        p->SetBounds(MarginWidth(), p->Top(), 10, SeparatorHeight());
        p->SetCaption(String());
        p->SetBevelOuter(bvNone);
        p->SetPanelColor(pcTransparent);
        return p;
    }
    if (dynamic_cast<TQCLCustCheckAction*>(a)) {
        TQCLCheckBox* c = NewCheckBox(a);
        // Set before the action is linked, so that this change cannot reach the action through the
        // link.
        c->SetChecked(a->Checked());
        c->SetAction(a);
        if (!a->ShortCaption().empty()) c->SetCaption(a->ShortCaption());
        return c;
    }
    if (qa) {
        TQCLButton* b = NewButton(a);
        b->SetAction(qa);
        b->SetBounds(MarginWidth(), b->Top(), ScaledSize(75), ScaledSize(ButtonHeight()));
        b->SetDefault(qa->Default());
        b->SetCancel(qa->Cancel());
        b->OnClick = TNotifyEvent(static_cast<TQCLCustAction*>(qa), &TQCLCustAction::StandardClickEvent);
        b->SetCaptionAlignment(taLeftJustify);
        if (!qa->ShortCaption().empty()) b->SetCaption(qa->ShortCaption());
        return b;
    }
    return nullptr;
}

void TQCLActionListController::ControlAdded(TContainedAction* AAction, TControl* AControl) {
    // Widens the box to fit the new control and does not narrow it. A button needing 90, with a
    // border of 2 and a distance of 8, needs 90 + 4 + 16 = 110: a box of 100 grows to 110, one of
    // 150 stays. A hidden box is left alone, or its width of 0 would be undone.
    if (HiddenControlBox() || !dynamic_cast<TQCLCustAction*>(AAction)) return;
    const bool at96 = Screen()->PixelsPerInch() == 96;
    Integer needed = 0;
    if (auto* b = dynamic_cast<TQCLCustButton*>(AControl)) {
        needed = b->GetOptimalWidth();
        if (!at96) b->SetHeight(CFxDPIScaling::Scale(b->Height()));
    } else if (auto* c = dynamic_cast<TQCLCheckBox*>(AControl)) needed = c->GetOptimalWidth();
    if (needed <= 0 || !ControlBox()) return;
    Integer extra = 2 * ControlBox()->BorderWidth() + 2 * ControlBox()->LayoutDistance();
    if (!at96) extra = CFxDPIScaling::Scale(extra);
    needed += extra;
    if (ControlBox()->Width() < needed) ControlBox()->SetWidth(needed);
}

TMenuItem* TQCLActionListController::CreateMenuItem(TContainedAction* AAction) {
    auto* a = dynamic_cast<TQCLCustAction*>(AAction);
    return a && a->ShowMenuItem() ? a->CreateMenuItem() : nullptr;
}

TControl* TQCLActionListController::GetToolControl(TContainedAction* AAction) {
    auto* a = dynamic_cast<TQCLCustAction*>(AAction);
    return a ? a->ToolControl() : nullptr;
}

// These answers decide what the New methods below create. Another class named here must derive
// from the same library class, or NewOfClass throws.
TClass TQCLActionListController::GetControlBoxClass() { return &TQCLControlBox::StaticClassInfo(); }
TClass TQCLActionListController::GetButtonClass() { return &TQCLButton::StaticClassInfo(); }
TClass TQCLActionListController::GetCheckBoxClass() { return &TQCLCheckBox::StaticClassInfo(); }
TClass TQCLActionListController::GetPanelClass() { return &TQCLPanel::StaticClassInfo(); }
TClass TQCLActionListController::GetComboButtonClass() { return &TQCLComboButton::StaticClassInfo(); }

namespace {

// A control of the named class: the library's own class directly, any other through the class registry; a
// class that is no T is refused, so the controller never handles a control it cannot lay out.
template <class T> T* NewOfClass(TClass AClass, TComponent* AOwner) {
    if (!AClass || AClass == &T::StaticClassInfo()) return new T(AOwner);
    // The pointer keeps ownership until the type is checked, so a component of the wrong class is
    // freed when the exception leaves.
    std::unique_ptr<TComponent> made(CreateComponent(AClass, AOwner));
    auto* result = dynamic_cast<T*>(made.get());
    if (!result)
        throw EClassNotFound(u"Class " + String(AClass->Name) + u" is no " + String(T::StaticClassInfo().Name));
    made.release();
    return result;
}

} // namespace

TQCLControlBox* TQCLActionListController::NewKeepApartBox() {
    // No owner is given, because ClearControls deletes this box itself.
    return NewOfClass<TQCLControlBox>(GetControlBoxClass(), nullptr);
}
TQCLButton* TQCLActionListController::NewButton(TComponent* AOwner) {
    return NewOfClass<TQCLButton>(GetButtonClass(), AOwner);
}
TQCLCheckBox* TQCLActionListController::NewCheckBox(TComponent* AOwner) {
    return NewOfClass<TQCLCheckBox>(GetCheckBoxClass(), AOwner);
}
TQCLPanel* TQCLActionListController::NewSeparator(TComponent* AOwner) {
    return NewOfClass<TQCLPanel>(GetPanelClass(), AOwner);
}
TQCLComboButton* TQCLActionListController::NewComboButton(TComponent* AOwner) {
    return NewOfClass<TQCLComboButton>(GetComboButtonClass(), AOwner);
}

// Makes the class known by name, so that a form's stream can create the controller.
void InitializeQCLActionListController() { RegisterClass<TQCLActionListController>(); }
