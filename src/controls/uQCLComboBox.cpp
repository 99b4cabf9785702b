/*
 * Shows and edits one dataset field in a combo box, and paints the box and its drop-down list
 * under a custom style. From field to box, the link's data event runs DataChange, which puts the
 * field's text, or a mask when access is denied, through SetComboText. From box to field, user
 * input asks the link for edit mode, marks it modified, and UpdateData writes GetComboText back.
 * Event handlers may free the box in the middle of a call, which is what the TSurvival and TAlive
 * guards are for. The style hook answers the box's messages and puts its own handler on the list
 * window, which it has to give back before it goes.
 */
#include "controls/uQCLComboBox.h"

#include "controls/iImageListACe.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/MessageBox.h"
#include "styles/iZELVORStylesACe.h"

#include <algorithm>

namespace {
// Stands in for the text of a field that data protection withholds. DataChange shows it, and
// UpdateData refuses to write while the field is protected, so it does not end up in the record.
constexpr const char16_t* cMask = u"*****";

TColor NamedColor(const String& AName) { return ZelvorNamedColor(AName, clWindow); }
} // namespace

const TPublishedInfo* TQCLCustComboBox::QxPublishedInfo() {
    return QxPublish<TQCLCustComboBox>([](TPublisher<TQCLCustComboBox>& p) {
        p.Property(u"DataField", &TQCLCustComboBox::DataField, &TQCLCustComboBox::SetDataField);
        p.Property(u"DataSource", &TQCLCustComboBox::DataSource, &TQCLCustComboBox::SetDataSource);
        p.Property(u"ReadOnly", &TQCLCustComboBox::ReadOnly, &TQCLCustComboBox::SetReadOnly).Default(false);
        // -1 makes DropDown measure the widest item; another value is taken as a width in pixels,
        // but not below the box's own width.
        p.Property(u"DroppedWidth", &TQCLCustComboBox::DroppedWidthSetting, &TQCLCustComboBox::SetDroppedWidth)
            .Default(-1);
        p.Property(u"CorrectCaseByList", &TQCLCustComboBox::CorrectCaseByList,
                   &TQCLCustComboBox::SetCorrectCaseByList)
            .Default(false);
        using T = TQCLCustComboBox;
        p.Property(u"Values", &T::Values, &T::SetValues).Stored(&T::EnableValues);
        // a bound box shows its field: neither its text nor its selection is written
        p.Property(u"ItemIndex", &T::ItemIndex, &T::SetItemIndex).Stored(&T::IsItemIndexStored);
        p.Property(u"Text", &T::Text, &T::SetText).Stored(&T::IsTextStored);
        // follows the list: read only
        p.Property(u"EnableValues", &T::EnableValues);
        p.Property(u"OnSelect", &T::OnSelect, &T::OnSelect);
        p.Property(u"OnDropDown", &T::OnDropDown, &T::OnDropDown);
        p.Property(u"OnCloseUp", &T::OnCloseUp, &T::OnCloseUp);
        p.Property(u"OnValueChanged", &T::OnValueChanged, &T::OnValueChanged);
    });
}

const TPublishedInfo* TQCLComboBox::QxPublishedInfo() {
    return QxPublish<TQCLComboBox>([](TPublisher<TQCLComboBox>& p) {
        // made with thirty lines: a box of the platform's eight is written
        p.Property(u"DropDownCount", &TQCLComboBox::DropDownCount, &TQCLComboBox::SetDropDownCount).Default(30);
    });
}

HRESULT TQCLCustComboBox::QueryInterface(const TGUID& iid, void** obj) {
    return QueryDataAwareControl(this, this, iid, obj);
}

TQCLCustComboBox::TQCLCustComboBox(TComponent* AOwner)
    : TCustomComboBox(AOwner), fValues(std::make_unique<TStringList>()) {
    // Lets a replicating grid paint this box once per record; those copies arrive in Dispatch as
    // WM_PAINT with csPaintCopy set.
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    // A changed code list can give the field's value another item, so the box has to look it up
    // again.
    fValues->OnChange = TNotifyEvent(this, &TQCLCustComboBox::ValuesChanged);
    // this box's own setter, which also records the style that data protection gives back
    TQCLCustComboBox::SetStyle(csDropDown);
}

TQCLCustComboBox::~TQCLCustComboBox() {
    // The event is taken off first, so that no late change of the list calls back into a box that
    // is already going down.
    fValues->OnChange = TNotifyEvent();
    FPaintControl.reset();
    fDataLink.reset();
}

// Made on the first SetDataField or SetDataSource: a box that is not data-bound carries no link,
// and fDataLink stays null. A second call returns at once and keeps the link with its field and
// handlers.
void TQCLCustComboBox::CreateDataLink() {
    if (fDataLink) return;
    fDataLink = std::make_unique<TQxFieldDataLink>();
    fDataLink->SetControl(this);
    fDataLink->OnDataChange = TNotifyEvent(this, &TQCLCustComboBox::DataChange);
    fDataLink->OnUpdateData = TNotifyEvent(this, &TQCLCustComboBox::UpdateData);
    fDataLink->OnEditingChange = TNotifyEvent(this, &TQCLCustComboBox::EditingChange);
}

// The guard to test before fDataLink is used, since the link is null until a field or source has
// been set.
bool TQCLCustComboBox::Bound() const {
    return TComponentHelper::IsDataLinkBound(const_cast<TQCLCustComboBox*>(this), fDataLink.get());
}

// Asks the dataset's own state rather than the link's. A search key being entered (dsSetKey)
// counts as editing too, so CM_EXIT hands over the value in that state as well.
bool TQCLCustComboBox::DataSetEditing() const {
    TDataSet* ds = Bound() ? fDataLink->DataSource()->DataSet() : nullptr;
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey);
}

String TQCLCustComboBox::DataField() const { return fDataLink ? fDataLink->FieldName() : String(); }
void TQCLCustComboBox::SetDataField(const String& Value) {
    CreateDataLink();
    // fBaseReadOnly is what was asked for, FReadOnly what is in force with protection added. When
    // the new field lifts the protection, SetReadOnly works out the second from the first again.
    if (LinkDataField(this, fDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, fDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TDataSource* TQCLCustComboBox::DataSource() const { return fDataLink ? fDataLink->DataSource() : nullptr; }
// Also takes null: Notification calls it that way when the data source is being destroyed.
void TQCLCustComboBox::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    if (LinkDataSource(this, fDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, fDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TField* TQCLCustComboBox::Field() const { return Bound() ? fDataLink->Field() : nullptr; }

bool TQCLCustComboBox::IsItemIndexStored() const { return !Bound() && ItemIndex() != -1; }

bool TQCLCustComboBox::IsTextStored() const {
    return TComponentHelper::IsCaptionStored(const_cast<TQCLCustComboBox*>(this), fDataLink.get(), Text());
}

// ---- the value the box stands for
String TQCLCustComboBox::GetComboText() {
    // A box with free text and no codes stands for what is typed; otherwise the selected index
    // picks the value. With items "Open", "Closed" and codes "O", "C", index 1 gives "C". No
    // selection, or an item beyond the last code, gives an empty value.
    if ((Style() == csDropDown || Style() == csSimple) && !EnableValues()) return Text();
    Integer i = ItemIndex();
    if (i < 0 || (EnableValues() && i >= fValues->Count())) return String();
    return EnableValues() ? fValues->Strings(i) : Items()->Strings(i);
}

// Shows a value by selecting its item or, where the style has an edit part, by writing the text.
// Equal text is left alone, which saves the events and the repaint. AForce writes regardless and
// skips the first lookup; DataChange uses it for the mask.
void TQCLCustComboBox::SetComboText(const String& AText, bool AForce) {
    if (AText == GetComboText() && !AForce) return;
    // the box's OnChange and OnValueChanged may free it
    const TSurvival self(this);
    Integer index = -1;
    // Here a list item is the first choice. A csDropDownList box without a match ends with nothing
    // selected, while csSimple goes on below and shows the value as free text.
    if (Style() != csDropDown) {
        if (!AForce && !AText.empty()) index = EnableValues() ? fValues->IndexOf(AText) : Items()->IndexOf(AText);
        // The code list may be longer than the item list: with 3 items and 5 codes, a match at
        // code 4 has no item to select and counts as not found.
        if (index >= Items()->Count()) index = -1;
        // through the box's own writer: OnValueChanged follows the field too
        SetItemIndex(index);
        if (!self) return;
        Invalidate();
        if (index >= 0) return;
    }
    if (Style() == csDropDown || Style() == csSimple) {
        SetText(AText);
        // The text is set first and the item looked up by it afterwards. The guard is asked in
        // between, because writing the text can run handlers as well.
        if (self) SetItemIndex(AText.empty() ? -1 : Items()->IndexOf(AText));
    }
}

void TQCLCustComboBox::DataChange(TObject*) {
    // While the list is open, a data event must not replace what the user is choosing. csSimple is
    // left out because its list is permanently shown and would block the update for good.
    if (Style() != csSimple && DroppedDown()) return;
    if (Bound() && fDataLink->Field()) {
        if (TComponentHelper::IsDataLinkFieldAccessible(this, fDataLink.get())) {
            // An earlier protected record may have switched the style; the recorded one comes back
            // before the text is set, so that the lookup follows the right style.
            if (Style() != fOrigComboBoxStyle) SetStyle(fOrigComboBoxStyle);
            // the field's OnGetText may free this combo box
            const TSurvival self(this);
            const String text = fDataLink->Field()->Text();
            if (self) SetComboText(text, false);
        } else {
            // A pure list box can show nothing but its items, and the mask is normally none of
            // them. It becomes csDropDown for the time being, which has an edit part to hold the
            // text.
            if (Style() == csDropDownList) {
                // the user's style stays recorded, also when the switch fails
                fDataProtectionChangingStyle = true;
                try {
                    SetStyle(csDropDown);
                } catch (...) {
                    fDataProtectionChangingStyle = false;
                    throw;
                }
                fDataProtectionChangingStyle = false;
            }
            // Forced, so that the mask is written even when the box already reports the same text.
            SetComboText(cMask, true);
        }
        return;
    }
    if (Style() != fOrigComboBoxStyle) SetStyle(fOrigComboBoxStyle);
    // Without a field a running box shows an empty value. In the designer it shows its selected
    // item or, with none selected, its component name.
    if (!ComponentState().Contains(csDesigning)) SetComboText(String(), false);
    else if (ItemIndex() < 0) SetComboText(Name(), false);
    else SetComboText(EnableValues() ? fValues->Strings(ItemIndex()) : Items()->Strings(ItemIndex()), false);
}

// False when there is no field: an unbound box, or a link whose field is not found, has nothing to
// protect and is handled as an ordinary one.
bool TQCLCustComboBox::FieldProtected() const {
    return Bound() && fDataLink->Field() &&
           !TComponentHelper::IsDataLinkFieldAccessible(const_cast<TQCLCustComboBox*>(this), fDataLink.get());
}

// Takes the value from GetComboText, so with codes in use the field receives the code and not the
// caption shown.
void TQCLCustComboBox::UpdateData(TObject*) {
    // a protected field shows the mask: that is never its value
    if (Bound() && fDataLink->Field() && !FieldProtected()) fDataLink->Field()->SetText(GetComboText());
}

// The edit part follows the link: writable once the record is in edit, read-only again when that
// ends.
void TQCLCustComboBox::EditingChange(TObject*) { SetEditReadOnly(); }

// A new window brings a new edit part that knows nothing of the link's state. SetEditReadOnly does
// nothing without a window handle, so this is where earlier calls are made up for.
void TQCLCustComboBox::CreateWnd() {
    TCustomComboBox::CreateWnd();
    SetEditReadOnly();
}

// Draws another record's value into the given device context without touching this box's own text
// or selection. A second combo box takes over the look and the value and paints in its place; it
// is kept for the next copy.
void TQCLCustComboBox::PaintReplica(TMessage& message) {
    const HDC dc = reinterpret_cast<HDC>(message.WParam);
    // the field's OnGetText may free the box: nothing is painted then
    const TSurvival self(this);
    const String text = Bound() && fDataLink->Field() ? fDataLink->Field()->Text() : Text();
    if (!self) return;
    if (!FPaintControl) FPaintControl = std::make_unique<TComboBox>();
    FPaintControl->SetBounds(0, 0, Width(), Height());
    FPaintControl->Font()->Assign(Font());
    FPaintControl->SetColor(Color());
    FPaintControl->SetEnabled(Enabled());
    FPaintControl->SetStyle(Style());
    // These styles paint a selected item, so the helper's list gets just the one text. A value
    // that is not among the items leaves the copy empty.
    if (Style() != csDropDown) {
        FPaintControl->Items()->Clear();
        if (Items()->IndexOf(text) >= 0) {
            FPaintControl->Items()->Add(text);
            FPaintControl->SetItemIndex(0);
        }
        FPaintControl->Perform(WM_PAINT, message.WParam, 0);
        return;
    }
    FPaintControl->SetText(text);
    FPaintControl->Perform(WM_PAINT, message.WParam, 0);
    // The edit part is a window of its own, and the box's WM_PAINT does not draw it. It paints
    // from its own origin, so the viewport is moved: an edit part at (3, 3) then lands at (3, 3)
    // of the copy. The clip keeps it inside its area, and RestoreDC undoes both.
    if (TCustomEdit* edit = FPaintControl->EditPart()) {
        const Integer saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, edit->Left(), edit->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, edit->ClientWidth(), edit->ClientHeight());
        edit->Perform(WM_ERASEBKGND, message.WParam, 0);
        edit->Perform(WM_PAINT, message.WParam, 0);
        RestoreDC(dc, saved);
    }
}

// Leaves an unbound box alone, whose edit part is set by SetReadOnly. The handle is tested because
// the edit part exists with the window.
void TQCLCustComboBox::SetEditReadOnly() {
    if (Bound() && HasEditPart() && HandleAllocated()) EditPart()->SetReadOnly(!fDataLink->Editing());
}

// An unbound box has no field value to look up again, so its selection stays as it is.
void TQCLCustComboBox::ValuesChanged(TObject*) {
    if (EnableValues() && Bound()) DataChange(this);
}

void TQCLCustComboBox::SortItems() {
    // Each caption keeps its value code (an item beyond the codes keeps its empty one) and its selection:
    // sorting the captions alone would pair them with other items' codes and write those to the field.
    const Integer count = Items()->Count();
    // Kept as the position before sorting; it is looked up in the sorted order at the end.
    const Integer selected = ItemIndex();
    std::vector<Integer> order(size_t(std::max(count, 0)));
    for (Integer i = 0; i < count; ++i) order[size_t(i)] = i;
    // Sorts positions instead of captions, so captions, objects and codes can follow one order.
    // Captions "C", "A", "B" give the order 1, 2, 0. Equal captions keep their sequence because
    // the sort is stable.
    std::stable_sort(order.begin(), order.end(), [this](Integer a, Integer b) {
        return AnsiCompareText(Items()->Strings(a), Items()->Strings(b)) < 0;
    });
    // Everything is copied out first, since both lists are cleared before they are filled again.
    std::vector<std::pair<String, TObject*>> items;
    std::vector<String> values;
    for (Integer i : order) {
        items.emplace_back(Items()->Strings(i), Items()->Objects(i));
        if (EnableValues()) values.push_back(i < fValues->Count() ? fValues->Strings(i) : String());
    }
    // Asked once and kept: EnableValues follows the code list, which is emptied below, and the
    // answer must not change between BeginUpdate and EndUpdate.
    const bool withValues = EnableValues();
    // Holds back the list's change event. Otherwise ValuesChanged would look up the field's value
    // while captions and codes are half rebuilt. Both ways out call EndUpdate, the failing one
    // too.
    if (withValues) fValues->BeginUpdate();
    try {
        if (withValues) {
            // Codes without an item stay behind the sorted ones: with 3 items and 5 codes, codes 3
            // and 4 are appended in their old sequence.
            std::vector<String> rest;
            for (Integer i = count; i < fValues->Count(); ++i) rest.push_back(fValues->Strings(i));
            fValues->Clear();
            for (const String& v : values) fValues->Add(v);
            for (const String& v : rest) fValues->Add(v);
        }
        Items()->Clear();
        for (const auto& [text, object] : items) Items()->AddObject(text, object);
        // The old index is found in the sorted order: with order 1, 2, 0 and item 0 selected, the
        // new index is 2. The base setter is used because the value is the same as before and
        // OnValueChanged has nothing to report.
        if (selected >= 0 && selected < count)
            TCustomComboBox::SetItemIndex(Integer(std::find(order.begin(), order.end(), selected) - order.begin()));
    } catch (...) {
        if (withValues) fValues->EndUpdate();
        throw;
    }
    if (withValues) fValues->EndUpdate();
}

// Recorded after the base has accepted the style, so a refused style leaves fOrigComboBoxStyle as
// it was. DataChange sets the flag while it switches for the mask, which keeps that switch out of
// the record.
void TQCLCustComboBox::SetStyle(TComboBoxStyle Value) {
    if (Value == csSimple && Bound() && fDataLink->DataSourceFixed())
        throw EDatabaseError(u"Control cannot be used in a DBCtrlGrid");
    TCustomComboBox::SetStyle(Value);
    if (!fDataProtectionChangingStyle) fOrigComboBoxStyle = Value;
}

// Reports the value after the move. Code in this class that must move the selection without that
// report calls the base setter directly.
void TQCLCustComboBox::SetItemIndex(Integer Value) {
    // the OnChange may free the box
    const TSurvival alive(this);
    TCustomComboBox::SetItemIndex(Value);
    if (alive) DoValueChanged();
}

// New items can put the field's value at another index, or nowhere, so it is shown afresh.
void TQCLCustComboBox::SetItems(TStrings* Value) {
    TCustomComboBox::SetItems(Value);
    DataChange(this);
}

// ---- user input
void TQCLCustComboBox::Change() {
    // Decided before anything runs, so that both steps, Edit before the handlers and Modified
    // after them, belong to the same answer. A protected field gets neither.
    const bool write = Bound() && !FieldProtected();
    if (write) fDataLink->Edit();
    const TSurvival alive(this);
    TCustomComboBox::Change();
    if (!alive) return;
    if (write) fDataLink->Modified();
    DoValueChanged();
}

// Works like Change but also hands the value to the record at once, so that a picked item is in
// the field without waiting for the focus to leave.
void TQCLCustComboBox::Click() {
    const bool write = Bound() && !FieldProtected();
    if (write) fDataLink->Edit();
    // OnClick may free the combo box
    const TSurvival self(this);
    TCustomComboBox::Click();
    if (!self) return;
    // Edit may have been refused, and the OnClick handler may have ended the editing meanwhile;
    // there is then nothing to write.
    if (write && fDataLink->Editing()) {
        fDataLink->Modified();
        fDataLink->UpdateRecord();
    }
}

void TQCLCustComboBox::KeyDown(Word& Key, TShiftState Shift) {
    // the mask of a protected field is neither deleted nor replaced by another item
    if (FieldProtected() && (Key == VK_DELETE || Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR ||
                             Key == VK_NEXT || Key == VK_HOME || Key == VK_END)) {
        Key = 0;
        return;
    }
    // The key-down event, then the edit state, then the box's own keys: an arrow moves the selection at once,
    // and the record going into edit afterwards would show the field's value again over the move.
    // the OnKeyDown may free the box
    const TSurvival self(this);
    // Runs the OnKeyDown event. The box's own key handling comes further down with the event held
    // back, so that one key press raises it once.
    TWinControl::KeyDown(Key, Shift);
    if (!self) return;
    // Backspace is 8; the range from 32 takes in the arrows (38 and 40) and Delete (46), which
    // change the value without producing a character.
    if (Key != 0 && Bound() && (Key == 8 || (Key >= 32 && Key <= 255))) {
        // the data's handlers as the edit starts may free the box: the key goes no further
        const bool editing = fDataLink->Edit();
        if (!self) return;
        // With editing refused, an arrow would still move the selection and leave the box showing
        // another value than the field.
        if (!editing && (Key == VK_UP || Key == VK_DOWN)) Key = 0;
    }
    if (Key != 0) WithoutEvent(this, OnKeyDown, [&] { TCustomComboBox::KeyDown(Key, Shift); });
}

void TQCLCustComboBox::KeyPress(Char& Key) {
    // Nothing typed reaches a protected field, not even through the edit mode it would start.
    if (FieldProtected() && Key != 9 && Key != 13 && Key != 27) {
        // The beep is for keys that would have changed the text: characters, Backspace (8), Ctrl+V
        // (22) and Ctrl+X (24). Other control characters, such as Ctrl+C (3), are dropped without
        // a sound. Tab, Enter and Escape do not get here.
        if (Key >= 32 || Key == 8 || Key == 22 || Key == 24) MessageBeep(0);
        Key = 0;
        return;
    }
    // Every key goes through the data-aware handling below, also with the case correction, and reaches
    // OnKeyPress first. The field's checks and the edit mode come before the typing: the box's completion picks
    // the item a letter starts at once, which swallowing the key afterwards would leave shown over the field.
    // the OnKeyPress may free the box
    const TSurvival self(this);
    TWinControl::KeyPress(Key);
    if (!self) return;
    if (Key != 0 && Bound()) {
        TField* field = fDataLink->Field();
        // The field decides which characters it takes, so a letter for a number field is turned
        // away before the record goes into edit.
        if (Key >= 32 && field && !field->IsValidChar(Key)) {
            MessageBeep(0);
            Key = 0;
        } else if ((Key == 8 || Key == 22 || Key == 24 || Key >= 32) && !fDataLink->Edit()) Key = 0;
    }
    if (Key != 0) {
        // OnKeyPress has already run above; both ways from here do the typing without raising it
        // again.
        if (!FCorrectCaseByList) WithoutEvent(this, OnKeyPress, [&] { TCustomComboBox::KeyPress(Key); });
        else CorrectCaseKeyPress(Key);
    }
    if (!self || !Bound()) return;
    // Escape brings back the field's value through the link and selects it, ready to be typed
    // over.
    if (Key == 27) {
        fDataLink->Reset();
        SelectAll();
    }
    // While the record is in edit, the field follows the text key by key.
    if (fDataLink->Editing()) {
        fDataLink->Modified();
        fDataLink->UpdateRecord();
    }
}

// Works out the text the key would give and lets SelectItem find an item for it, whose own
// spelling then replaces what was typed. A key dealt with here is set to 0; one left standing goes
// on to the edit part.
void TQCLCustComboBox::CorrectCaseKeyPress(Char& Key) {
    if (!AutoComplete()) return;
    Integer oldIndex = ItemIndex();
    // With an edit part, the search starts from the text it shows. Without one, the letters are
    // gathered in FFilter, and a pause drops them: with a delay of 500, a key 500 ms after the
    // last one starts over, one at 499 ms is added.
    if (HasEditPart()) FFilter = Text();
    else {
        if (GetMessageClock() - FLastTime >= AutoCompleteDelay()) FFilter.clear();
        FLastTime = GetMessageClock();
    }
    if (Key == 27) return;
    // Tab leaves the box, so a list that opened by itself while typing is closed first.
    if (Key == 9) {
        if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
        return;
    }
    // Backspace is carried out here in three ways: it removes the selected part, else the
    // character before the caret, else, without an edit part, the last gathered letter.
    if (Key == 8) {
        TCustomEdit* e = EditPart();
        if (e && e->SelLength() > 0) {
            Integer start = e->SelStart();
            String t = e->Text();
            t.erase(size_t(start), size_t(e->SelLength()));
            // Deselecting comes before the text, because dropping the selection empties the edit
            // part and would take the new text with it. The caret is set last, as new text moves
            // it. "Berlin" with "rlin" selected becomes "Be" with the caret at 2.
            TCustomComboBox::SetItemIndex(-1);
            SetText(t);
            e->SetSelStart(start);
            FFilter = t;
        } else if (e && !Text().empty()) {
            Integer caret = e->SelStart();
            // At the start of the text there is nothing before the caret to remove. Otherwise
            // "Berlin" with the caret at 6 becomes "Berli" with the caret at 5.
            if (caret > 0) {
                String t = e->Text();
                t.erase(size_t(caret - 1), 1);
                TCustomComboBox::SetItemIndex(-1);
                SetText(t);
                e->SetSelStart(caret - 1);
                FFilter = t;
            }
        } else if (!FFilter.empty()) FFilter.pop_back();
        // The character is already gone; passing the key on would delete a second one. Change then
        // raises the event and marks the link modified.
        Key = 0;
        Change();
        return;
    }
    if (Key < 32) return;
    if (AutoDropDown() && !DroppedDown()) SetDroppedDown(true);
    String search = FFilter + Key;
    // The caret is not at the end, so the key goes into the text and replaces any selection.
    // "Berlin" with "rlin" selected and an "r" typed gives "Ber"; with nothing selected and the
    // caret at 2, an "x" gives "Bexrlin".
    if (TCustomEdit* e = EditPart(); e && e->SelStart() < Integer(FFilter.size())) {
        size_t s = size_t(e->SelStart()), end = size_t(e->SelStart() + e->SelLength());
        search = FFilter.substr(0, s) + Key + (end < FFilter.size() ? FFilter.substr(end) : String());
    }
    // When an item was taken, its text already holds the typed character. Without one the key
    // stays and is typed as it is.
    if (SelectItem(search)) Key = 0;
    if (ItemIndex() != oldIndex) DoValueChanged();
}

// Returns true when an item was found for the text, which tells the caller that the key is used
// up. An empty text deselects, reports the change and returns false.
bool TQCLCustComboBox::SelectItem(const String& AText) {
    Integer old = ItemIndex();
    if (AText.empty()) {
        TCustomComboBox::SetItemIndex(-1);
        Change();
        return false;
    }
    Integer index = FindItem(AText);
    if (index < 0) return false;
    // A complete caption closes the list; with a mere beginning it stays open for the next letter.
    if (AutoCloseUp() && Items()->IndexOf(AText) >= 0) SetDroppedDown(false);
    if (TCustomEdit* e = EditPart()) {
        const String& item = Items()->Strings(index);
        TCustomComboBox::SetItemIndex(index);
        e->SetText(item);
        // Selects the part the user has not typed. If "be" finds "Berlin", the box shows "Berlin"
        // with positions 2 to 6 selected, and the next letter replaces "rlin".
        e->Perform(EM_SETSEL, WPARAM(AText.size()), LPARAM(item.size()));
    } else {
        TCustomComboBox::SetItemIndex(index);
        // There is no edit part to read the text from next time, so the letters typed so far are
        // kept here.
        FFilter = AText;
    }
    // Further letters that lead to the same item raise no new events. Click comes first and writes
    // the value to the field, so OnSelect finds it there.
    if (index != old) {
        Click();
        Select();
    }
    return true;
}

void TQCLCustComboBox::DropDown() {
    {
        // OnDropDown may free the combo box
        const TSurvival self(this);
        // Comes before the measuring, because an OnDropDown handler may well fill the list.
        TCustomComboBox::DropDown();
        if (!self) return;
    }
    Integer width;
    if (fDroppedWidth == -1) {
        Integer widest = 0;
        // A one-pixel bitmap is enough: it lends a canvas that measures with the box's font.
        TBitmap b;
        b.SetSize(1, 1);
        b.Canvas()->Font()->Assign(Font());
        for (Integer i = 0; i < Items()->Count(); ++i) widest = std::max(widest, b.Canvas()->TextWidth(Items()->Strings(i)));
        // One scroll bar width is added as margin and a second when the list needs a bar. With a
        // widest item of 120, a bar of 17 and 40 items at 30 rows, the result is 154.
        width = widest + GetSystemMetrics(SM_CXVSCROLL) + (Items()->Count() > DropDownCount() ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        width = std::max(width, Width());
    } else width = std::max(fDroppedWidth, Width());
    Perform(CB_SETDROPPEDWIDTH, WPARAM(width), 0);
}

// ---- read-only
bool TQCLCustComboBox::ReadOnly() const {
    return TComponentHelper::GetDataLinkReadOnly(const_cast<TQCLCustComboBox*>(this), fDataLink.get(), FReadOnly);
}

void TQCLCustComboBox::SetReadOnly(bool Value) {
    // The wish is recorded before protection is added, so that it can be applied again later
    // without the protection sticking to it.
    fBaseReadOnly = Value;
    FReadOnly = Value || !TComponentHelper::IsDataLinkFieldAccessible(this, fDataLink.get());
    if (HasEditPart()) EditPart()->SetReadOnly(FReadOnly);
    // The style hook's BrushColor knows these two colours and does not take them for a colour
    // chosen for the box.
    SetColor(FReadOnly ? cl3DLight : clWindow);
    SetEnabled(!FReadOnly);
    SetTabStop(!FReadOnly);
    TComponentHelper::ApplyDataLinkReadOnly(this, fDataLink.get(), FReadOnly);
}

// Applies the recorded wish again: a box that was read-only through protection alone becomes
// writable once the field is accessible.
void TQCLCustComboBox::CorrectDataProtectionAccessible() { SetReadOnly(fBaseReadOnly); }
bool TQCLCustComboBox::IsDataLinkBound() { return Bound(); }
bool TQCLCustComboBox::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, fDataLink.get()); }
void TQCLCustComboBox::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, fDataLink.get(), AValue);
}

void TQCLCustComboBox::Loaded() {
    TCustomComboBox::Loaded();
    // Properties are read in any order, so the link gets the read-only state again once all of
    // them are in.
    TComponentHelper::SetDataLinkReadOnly(this, fDataLink.get(), FReadOnly);
    if (ComponentState().Contains(csDesigning)) DataChange(this);
}

void TQCLCustComboBox::SetName(const String& Value) {
    TCustomComboBox::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, fDataLink.get(), Text())) SetText(Value);
}

// The box has the first say; an action it does not take goes to the dataset link.
bool TQCLCustComboBox::ExecuteAction(TBasicAction* Action) {
    if (TCustomComboBox::ExecuteAction(Action)) return true;
    return Bound() && fDataLink->ExecuteAction(Action);
}

bool TQCLCustComboBox::UpdateAction(TBasicAction* Action) {
    if (TCustomComboBox::UpdateAction(Action)) return true;
    return Bound() && fDataLink->UpdateAction(Action);
}

bool TQCLCustComboBox::UseRightToLeftAlignment() const {
    TField* field = Field();
    // A missing field counts as left-aligned. The style hook's ButtonRect asks this method for the
    // side the button is on.
    return SysLocaleMiddleEast() && BiDiMode() == bdRightToLeft &&
           OkToChangeFieldAlignment(field, field ? field->Alignment() : taLeftJustify);
}

void TQCLCustComboBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomComboBox::Notification(AComponent, Operation);
    // Lets go of a data source that is being destroyed, before the link is left with a dangling
    // pointer.
    if (Operation == opRemove && fDataLink && AComponent == fDataLink->DataSource()) SetDataSource(nullptr);
}

// ---- messages
void TQCLCustComboBox::CheckEditOperation() {
    // Refuses by EAbort, which Dispatch swallows, so the clipboard command simply does nothing.
    if (ReadOnly() || !HasEditPart() || FieldProtected()) throw EAbort(u"Operation aborted");
}

void TQCLCustComboBox::EditOperation(TMessage& message) {
    // The checks run outside the try block below: a refusal changes no text, so nothing has to be
    // restored and the focus stays where it is.
    switch (message.Msg) {
    case WM_CUT: CheckCut(); break;
    case WM_PASTE: CheckPaste(); break;
    case WM_CLEAR: CheckClear(); break;
    default: CheckUndo(); break;
    }
    String saved = Text();
    try {
        if (!Bound()) {
            DoUnboundEditOperation();
            TCustomComboBox::Dispatch(message);
        } else if (fDataLink->Edit()) {
            TCustomComboBox::Dispatch(message);
            switch (message.Msg) {
            case WM_CUT: DoCut(); break;
            case WM_PASTE: DoPaste(); break;
            case WM_CLEAR: DoClear(); break;
            default: DoUndo(); break;
            }
        }
    } catch (...) {
        // The text from before the command comes back selected and focused for another attempt;
        // the rest is up to EditOperationFailed.
        SetText(saved);
        SelectAll();
        if (CanFocus()) SetFocus();
        EditOperationFailed();
    }
}

void TQCLCustComboBox::WndProc(TMessage& message) {
    if (Bound() && !ComponentState().Contains(csDesigning)) {
        // The notification code is in the high word. When the record cannot be edited, the
        // selection is not reported and the field's value is shown instead. The close request is
        // posted, not sent, so it runs after the current message is finished.
        if ((message.Msg == WM_COMMAND || message.Msg == CN_COMMAND) && (message.WParam >> 16) == CBN_SELCHANGE &&
            !fDataLink->Edit()) {
            if (Style() != csSimple) PostMessage(Handle(), CB_SHOWDROPDOWN, 0, 0);
            DataChange(this);
            return;
        }
        if (message.Msg == CB_SHOWDROPDOWN) {
            // Opening the list already puts the record into edit. Closing it without editing shows
            // the field's value again.
            if (message.WParam) fDataLink->Edit();
            else if (!fDataLink->Editing()) DataChange(this);
        }
    }
    TCustomComboBox::WndProc(message);
}

void TQCLCustComboBox::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        // EditOperation passes the message on by itself where it is allowed, so it must not go to
        // the base a second time here.
        try {
            EditOperation(message);
        } catch (const EAbort&) {
        }
        return;
    case CM_ENTER: {
        // the OnEnter may free the box
        const TSurvival self(this);
        TCustomComboBox::Dispatch(message);
        // SetEditReadOnly keeps the edit part read-only until editing starts. On entry it is
        // opened for a record that can be modified, so that the first key reaches it and starts
        // the edit.
        if (self && Bound() && fDataLink->CanModify() && HasEditPart()) EditPart()->SetReadOnly(false);
        return;
    }
    case CM_EXIT:
        // Leaving the box hands its value to the record. EAbort lets the focus go; another
        // exception is thrown on before the base sees the message, so the box keeps the focus with
        // its text selected.
        if (Bound() && DataSetEditing() && !ReadOnly()) {
            try {
                fDataLink->UpdateRecord();
            } catch (const EAbort&) {
            } catch (...) {
                SelectAll();
                if (CanFocus()) SetFocus();
                throw;
            }
        }
        // the record took the value (or the update was called off): the focus leaves as usual, OnExit too
        TCustomComboBox::Dispatch(message);
        return;
    case WM_SETFOCUS: {
        // OnEnter may free the box
        const TSurvival alive(this);
        TCustomComboBox::Dispatch(message);
        // The styled frame has colours of its own for the focus, so it has to be painted again.
        if (alive && QCLCustomStyleActive()) Invalidate();
        return;
    }
    // The receiver reads the number as a TDataLink pointer, so the link is cast to that base
    // before it becomes a plain number.
    case CM_GETDATALINK: message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(fDataLink.get())) : 0; return;
    case WM_PAINT:
        // a copy of the box painted for another record shows that record's field
        // (its edit part leaves the copy to the box)
        if (ControlState().Contains(csPaintCopy) && message.WParam) PaintReplica(message);
        else TCustomComboBox::Dispatch(message);
        return;
    default: TCustomComboBox::Dispatch(message);
    }
}

namespace {
constexpr Cardinal WM_PARENTNOTIFY = 0x0210, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1;
constexpr LRESULT HTVSCROLL = 7;
// Timer codes: the first delay of an arrow or track press, then its repetitions (code + 4).
constexpr UINT_PTR cTimerUp = 1, cTimerDown = 2, cTimerTrackUp = 3, cTimerTrackDown = 4;
// In milliseconds: a held arrow scrolls at once, again after 300 and then every 50.
constexpr Cardinal cFirstRepeat = 300, cRepeat = 50;
// Keeps the thumb large enough to grab in a long list, where its share of the track would shrink
// to nothing.
constexpr Integer cMinThumb = 8;

// The casts keep the sign, as a monitor left of or above the main one has negative coordinates:
// 0xFFF6 is -10, not 65526.
TPoint PointOf(LPARAM l) { return TPoint(SmallInt(l & 0xFFFF), SmallInt((l >> 16) & 0xFFFF)); }
}  // namespace

// ---- style hook ------------------------------------------------------------------------------------------------
TQCLCustComboBoxStyleHook::TQCLCustComboBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
    // Without the image service the list stays empty, and PaintBorder leaves out the button
    // picture.
    if (QCLCustomStyleActive())
        if (IPtr<IQxImageListACe> service = SupportsImageListACe())
            fButtonImageList = service->GetImageList(u"ComponentImages");
    UpdateStyleColors();
    // A list made before the hook came is taken over now.
    if (TComboListPopup* list = ListControl(); list && list->HandleAllocated()) SubclassList(list->Handle());
}

// Keeps the colours for the enabled or disabled state, so it has to run again when that state
// changes; CM_ENABLEDCHANGED does this.
void TQCLCustComboBoxStyleHook::UpdateStyleColors() {
    TCustomStyleServices* s = StyleServices();
    if (!s || !Control()) return;
    const bool enabled = Control()->Enabled();
    StyleBrushColor = s->GetStyleColor(enabled ? scComboBox : scComboBoxDisabled);
    StyleFontColor = s->GetStyleFontColor(enabled ? sfComboBoxItemNormal : sfComboBoxItemDisabled);
}

// Lies two pixels inside the client area, at the right or, right to left, at the left. A box 100
// wide has it from 83 to 98, or from 2 to 20. It serves both the painting and the mouse test,
// which keeps them together.
TRect TQCLCustComboBoxStyleHook::ButtonRect() {
    TRect r = Control()->ClientRect();
    r.Inflate(-2, -2);
    if (Control()->UseRightToLeftAlignment()) r.Right = r.Left + 18;
    else r.Left = r.Right - 15;
    return r;
}

// Picks the button picture: 0 disabled, 2 normal, 4 under the mouse, plus 1 with the focus. A hot,
// focused button is 5.
Integer TQCLCustComboBoxStyleHook::ButtonStateIndex() {
    TWinControl* c = Control();
    if (!c || !c->Visible()) return 2;
    Integer i = !c->Enabled() ? 0 : (MouseInControl || FMouseOnButton) ? 4 : 2;
    return i + (c->Focused() ? 1 : 0);
}

// A read-only box gets the disabled colours even while it is enabled. A combo box of another class
// has no such property here and goes by its enabled state.
void TQCLCustComboBoxStyleHook::FrameColorNames(String& AFill, String& AOutline) {
    auto* combo = dynamic_cast<TQCLCustComboBox*>(Control());
    bool writable = Control()->Enabled() && !(combo && combo->ReadOnly());
    if (writable && Control()->Focused()) {
        AFill = u"zcl_EditBackFocused";
        AOutline = u"zcl_ControlBasicColorFull";
    } else if (writable) {
        AFill = u"zcl_EditBackEnabled";
        AOutline = u"zcl_EditFrameUnfocused";
    } else {
        AFill = u"zcl_EditBackDisabled";
        AOutline = u"zcl_EditFrameDisabled";
    }
}

TColor TQCLCustComboBoxStyleHook::BrushColor() {
    TWinControl* c = Control();
    if (!c->Enabled()) return NamedColor(u"zcl_EditBackDisabled");
    // A colour chosen for the box wins over the style. System colours are negative, and they count
    // as no choice, as do the two that SetReadOnly sets.
    if (c->Color() >= 0 && c->Color() != clWindow && c->Color() != cl3DLight) return c->Color();
    return NamedColor(c->Focused() ? u"zcl_EditBackFocused" : u"zcl_EditBackEnabled");
}

// Draws the selected item of a box without an edit part, through the OnDrawItem handler for an
// owner-drawn box and otherwise as plain text. An index outside the list draws nothing.
void TQCLCustComboBoxStyleHook::DrawItem(TCanvas* ACanvas, Integer AIndex, const TRect& ARect, bool AFocused) {
    auto* combo = dynamic_cast<TCustomComboBox*>(Control());
    if (!combo || AIndex < 0 || AIndex >= combo->Items()->Count()) return;
    // a focused box shows its item selected, as the list does
    TOwnerDrawState state;
    if (AFocused) state = TOwnerDrawState{odSelected, odFocused};
    ACanvas->Font()->Assign(combo->Font());
    ACanvas->Font()->SetColor(AFocused ? StyleServices()->GetSystemColor(clHighlightText) : StyleFontColor);
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(StyleServices()->GetSystemColor(clHighlight));
    if (combo->IsOwnerDraw() && combo->OnDrawItem.Assigned()) {
        // the handler draws on the box's canvas, here bound to the hook's picture
        TCanvas* target = combo->Canvas();
        // The box's canvas is borrowed for the handler: its own device context is remembered and
        // given back afterwards, also when the handler throws, but not when the box is gone.
        const HDC own = target->HandleAllocated() ? target->Handle() : nullptr;
        target->SetHandle(ACanvas->Handle());
        target->Font()->Assign(ACanvas->Font());
        target->Brush()->Assign(ACanvas->Brush());
        // the handler may free the box, its canvas and this hook with it
        const TSurvival alive(combo);
        try {
            combo->OnDrawItem(combo, AIndex, ARect, state);
        } catch (...) {
            if (alive) target->SetHandle(own);
            throw;
        }
        if (alive) target->SetHandle(own);
        return;
    }
    if (AFocused) ACanvas->FillRect(ARect);
    ACanvas->Brush()->SetStyle(bsClear);
    TRect r = ARect;
    r.Left += 2;
    DrawText(ACanvas->Handle(), combo->Items()->Strings(AIndex), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Composes the whole box in a bitmap and copies it in one go, so that the background does not
// flicker through between the steps.
void TQCLCustComboBoxStyleHook::PaintBorder(HDC dc) {
    if (!StyleServices()->Available()) return;
    TWinControl* c = Control();
    TBitmap b;
    b.SetSize(c->ClientWidth(), c->ClientHeight());
    TCanvas* bc = b.Canvas();
    TRect outer(0, 0, b.Width(), b.Height()), inner = outer;
    inner.Inflate(-1, -1);
    // Both outer rings take the parent's colour first: the rounded frame leaves its corners free,
    // and they should look like the form around the box.
    bc->Brush()->SetColor(c->Parent() ? c->Parent()->Color() : clWindow);
    bc->FrameRect(outer);
    bc->FrameRect(inner);
    String fill, outline;
    FrameColorNames(fill, outline);
    bc->Brush()->SetColor(NamedColor(fill));
    bc->Pen()->SetColor(NamedColor(outline));
    bc->RoundRect(inner, 2, 2);
    auto* combo = dynamic_cast<TCustomComboBox*>(c);
    // csSimple has no button, as its list is not opened.
    if (QCLCustomStyleActive() && combo && combo->Style() != csSimple && fButtonImageList) {
        TRect br = ButtonRect();
        fButtonImageList->Draw(bc, br.Left, br.Top, ButtonStateIndex(), true);
    }
    // No edit part shows the value here, so the hook draws it, in the space left of the button.
    if (combo && !combo->HasEditPart() && combo->ItemIndex() >= 0) {
        TRect text = c->ClientRect();
        text.Inflate(-3, -3);
        text.Right = ButtonRect().Left - 2;
        const TAlive alive(this);
        DrawItem(bc, combo->ItemIndex(), text, c->Focused());
        // The drawing handler freed the box and this hook: neither the control nor a member may be
        // touched, and the picture is dropped.
        if (!alive) return;
    }
    BitBlt(dc, 0, 0, b.Width(), b.Height(), bc->Handle(), 0, 0, SRCCOPY);
}

namespace {
// WndProc sends messages that are not in this set straight to the base. A new case there needs its
// message here as well, or it is not reached.
const TStyleHookMessages kQCLCustComboBoxStyleHookMessages(&TQCLCustComboBoxStyleHook::StaticClassInfo(),
                                                           {WM_PAINT, WM_MOUSEMOVE, CM_MOUSELEAVE, WM_CTLCOLOREDIT,
                                                            WM_CTLCOLORSTATIC, CN_CTLCOLOREDIT, CN_CTLCOLORSTATIC,
                                                            CM_ENABLEDCHANGED, WM_PARENTNOTIFY, WM_COMMAND,
                                                            CN_COMMAND});
}  // namespace

void TQCLCustComboBoxStyleHook::WndProc(TMessage& message) {
    if (!QCLCustomStyleActive()) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    if (!kQCLCustComboBoxStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_PAINT: {
        // A device context in WParam belongs to the sender, so BeginPaint and EndPaint are left
        // out for it.
        HDC dc = message.WParam ? reinterpret_cast<HDC>(message.WParam) : nullptr;
        PAINTSTRUCT ps;
        // Kept in a local because EndPaint still needs it after a drawing handler has freed the
        // box and Control() can no longer be asked.
        const HWND wnd = Control()->Handle();
        if (!dc) dc = BeginPaint(wnd, ps);
        // the item's drawing handler may free the box with this hook
        const TAlive alive(this);
        if (dc) {
            Integer saved = SaveDC(dc);
            PaintBorder(dc);
            RestoreDC(dc, saved);
        }
        if (!message.WParam) EndPaint(wnd, ps);
        if (alive) Handled = true;
        return;
    }
    case WM_MOUSEMOVE: {
        TMouseTrackControlStyleHook::WndProc(message);
        bool on = ButtonRect().Contains(TPoint(SmallInt(message.LParam & 0xFFFF), SmallInt(message.LParam >> 16)));
        // Repaints when the mouse crosses the button's edge, not at every move.
        if (on != FMouseOnButton) {
            FMouseOnButton = on;
            Invalidate();
        }
        return;
    }
    case CM_MOUSELEAVE: {
        auto* combo = dynamic_cast<TCustomComboBox*>(Control());
        // While the list is open the button stays highlighted, although the mouse has moved to the
        // list.
        if (!(combo && combo->DroppedDown())) FMouseOnButton = false;
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
        // The edit part asks for its colours at every paint: nothing is written into it, so nothing stays
        // when the style goes.
        const HDC dc = reinterpret_cast<HDC>(message.WParam);
        SetTextColor(dc, StyleFontColor);
        SetBkColor(dc, BrushColor());
        message.Result = 1;
        Handled = true;
        return;
    }
    case CM_ENABLEDCHANGED:
        // the colours follow the state; the message goes on
        UpdateStyleColors();
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    case WM_PARENTNOTIFY: {
        // The first child made is the drop-down list, another the edit part.
        if (Word(message.WParam) == WM_CREATE) {
            const HWND child = HWND(message.LParam);
            TComboListPopup* list = ListControl();
            if (list && list->HandleAllocated() && list->Handle() == child) SubclassList(child);
            else FEditHandle = child;
        }
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    case WM_COMMAND:
    case CN_COMMAND: {
        Cardinal code = Cardinal(message.WParam >> 16);
        if (code == CBN_SELCHANGE || code == CBN_DROPDOWN || code == CBN_CLOSEUP || code == CBN_SELENDOK ||
            code == CBN_SELENDCANCEL) {
            // A press on the list's bar ends with the list, so its repeat timer must not run on.
            // On opening, the frame is set anew, because the item count decides whether it needs
            // room for a bar.
            StopListTimer();
            if (code == CBN_DROPDOWN) ApplyListFrame();
            FMouseOnButton = false;
            Invalidate();
        }
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    default: TMouseTrackControlStyleHook::WndProc(message);
    }
}


// ---- the drop-down list's styled scroll bar ---------------------------------------------------------------------

TQCLCustComboBoxStyleHook::~TQCLCustComboBoxStyleHook() { ReleaseList(); }

// Asked for afresh at each use instead of being kept, because the list can come and go while the
// hook lives. Null when the control is no combo box or has no list.
TComboListPopup* TQCLCustComboBoxStyleHook::ListControl() {
    auto* combo = dynamic_cast<TCustomComboBox*>(Control());
    return combo ? combo->ListPopup() : nullptr;
}

// Puts ListBoxWndProc in front of the list's handler and keeps the old one for passing messages
// on. The same window is not taken twice, which would make the handler its own predecessor. An
// earlier window is released first, as ReleaseList also clears the fields set here.
void TQCLCustComboBoxStyleHook::SubclassList(HWND AList) {
    if (!AList || AList == FListHandle) return;
    ReleaseList();
    FListHandle = AList;
    FDefListBoxProc = SetWindowHandler(AList, [this](TMessage& m) { ListBoxWndProc(m); });
    ApplyListFrame();
}

// Gives the window its handler and frame back. The installed handler holds a pointer to this hook,
// so the destructor has to come through here. The timer stops first because that still needs the
// handle; a window already destroyed is left alone.
void TQCLCustComboBoxStyleHook::ReleaseList() {
    StopListTimer();
    if (FListHandle && IsWindow(FListHandle)) {
        if (GetCapture() == FListHandle) ReleaseCapture();
        SetWindowHandler(FListHandle, FDefListBoxProc);
        SetWindowFrame(FListHandle, nullptr);
    }
    FListHandle = 0;
    FDefListBoxProc = nullptr;
}

// The shared figures for the bar: 40 items at 30 rows give 40 and 30. An empty list still counts
// one visible row, so it needs no bar.
void TQCLCustComboBoxStyleHook::ListMetrics(Integer& ACount, Integer& AVisible, Integer& ATop) {
    auto* combo = dynamic_cast<TCustomComboBox*>(Control());
    TComboListPopup* list = ListControl();
    ACount = combo ? combo->Items()->Count() : 0;
    AVisible = combo ? std::max(1, std::min(ACount, combo->DropDownCount())) : 0;
    ATop = list ? list->TopIndex() : 0;
}

// In window coordinates, inside the one-pixel frame, and empty when all items fit. A list of 120
// by 200 with a bar of 17 gives 102 to 119 across and 1 to 199 down.
TRect TQCLCustComboBoxStyleHook::ListScrollBar() {
    Integer count, visible, top;
    ListMetrics(count, visible, top);
    TRect w;
    if (!FListHandle || count <= visible || !GetWindowRect(FListHandle, w)) return TRect();
    const Integer size = GetSystemMetrics(SM_CXVSCROLL);
    return TRect(w.Width() - 1 - size, 1, w.Width() - 1, w.Height() - 1);
}

TRect TQCLCustComboBoxStyleHook::ListUpArrow() {
    TRect bar = ListScrollBar();
    if (bar.IsEmpty()) return bar;
    // Square where there is room, but at most half the bar: on a bar 17 wide and 20 high each
    // arrow is 10 high, and the two do not overlap.
    return TRect(bar.Left, bar.Top, bar.Right, bar.Top + std::min(bar.Width(), bar.Height() / 2));
}

TRect TQCLCustComboBoxStyleHook::ListDownArrow() {
    TRect bar = ListScrollBar();
    if (bar.IsEmpty()) return bar;
    return TRect(bar.Left, bar.Bottom - std::min(bar.Width(), bar.Height() / 2), bar.Right, bar.Bottom);
}

// Besides the rectangle it sets FSliderSize and FInvsibleCount, which dragging relies on. An empty
// bar returns before that, so count is above visible further down and the division has at least 1
// below it.
TRect TQCLCustComboBoxStyleHook::ListThumb() {
    TRect up = ListUpArrow(), down = ListDownArrow();
    if (up.IsEmpty()) return up;
    Integer count, visible, top;
    ListMetrics(count, visible, top);
    const Integer track = down.Top - up.Bottom;
    // The thumb's share of the track is that of the visible rows: a track of 164 with 30 of 40
    // rows visible gives 123. That leaves 41 pixels for 10 hidden rows, so top row 5 puts the
    // thumb 20 pixels below the arrow.
    FSliderSize = std::min(track, std::max(cMinThumb, track * visible / count));
    FInvsibleCount = count - visible;
    const Integer y = up.Bottom + (track - FSliderSize) * std::clamp(top, 0, FInvsibleCount) / FInvsibleCount;
    return TRect(up.Left, y, up.Right, y + FSliderSize);
}

// Has to run again when the item count or the size changes, since the frame holds the room for the
// bar.
void TQCLCustComboBoxStyleHook::ApplyListFrame() {
    if (!FListHandle) return;
    if (!QCLCustomStyleActive()) {
        SetWindowFrame(FListHandle, nullptr);
        return;
    }
    Integer count, visible, top;
    ListMetrics(count, visible, top);
    // The bar lies in the frame, right of the items.
    const TRect frame(1, 1, 1 + (count > visible ? GetSystemMetrics(SM_CXVSCROLL) : 0), 1);
    SetWindowFrame(FListHandle, &frame);
}

// Draws from (0, 0), because a window's device context begins at its outer corner and not at the
// client area.
void TQCLCustComboBoxStyleHook::PaintListFrame(HDC dc) {
    TRect w;
    if (!GetWindowRect(FListHandle, w)) return;
    w = TRect(0, 0, w.Width(), w.Height());
    const TRect bar = ListScrollBar();
    const TColor frame = StyleServices()->GetSystemColor(clWindowFrame);
    FillRectColor(dc, TRect(0, 0, w.Right, 1), frame);
    FillRectColor(dc, TRect(0, w.Bottom - 1, w.Right, w.Bottom), frame);
    FillRectColor(dc, TRect(0, 0, 1, w.Bottom), frame);
    FillRectColor(dc, TRect(w.Right - 1, 0, w.Right, w.Bottom), frame);
    if (bar.IsEmpty()) return;
    TCustomStyleServices* style = StyleServices();
    const TRect up = ListUpArrow(), down = ListDownArrow(), thumb = ListThumb();
    // The track is drawn in two pieces, above and below the thumb, so the thumb is not painted
    // over.
    style->DrawElement(dc, style->GetElementDetails(tsUpperTrackVertNormal), TRect(bar.Left, up.Bottom, bar.Right, thumb.Top), nullptr, 96);
    style->DrawElement(dc, style->GetElementDetails(tsLowerTrackVertNormal), TRect(bar.Left, thumb.Bottom, bar.Right, down.Top), nullptr, 96);
    style->DrawElement(dc, style->GetElementDetails(FVSliderState), thumb, nullptr, 96);
    style->DrawElement(dc, style->GetElementDetails(FVUpState), up, nullptr, 96);
    style->DrawElement(dc, style->GetElementDetails(FVDownState), down, nullptr, 96);
}

// The bar lies outside the client area, so it is painted through a window device context, directly
// and without waiting for a WM_NCPAINT.
void TQCLCustComboBoxStyleHook::RedrawListFrame() {
    if (!FListHandle) return;
    HDC dc = GetWindowDC(FListHandle);
    if (!dc) return;
    PaintListFrame(dc);
    ReleaseDC(FListHandle, dc);
}

void TQCLCustComboBoxStyleHook::ListScrollTo(Integer ATop) {
    if (TComboListPopup* list = ListControl()) list->SetTopIndex(ATop);
    // Reads back what the list accepted, because ATop may lie outside it: one row up from row 0
    // asks for -1. The stored index also tells ListBoxWndProc that the bar is already up to date.
    FOldIdx = ListControl() ? ListControl()->TopIndex() : -1;
    RedrawListFrame();
}

// One timer runs at a time, so the first delay ends when the repetition starts.
void TQCLCustComboBoxStyleHook::StartListTimer(UINT_PTR ACode, Cardinal AElapse) {
    StopListTimer();
    FListBoxTimerCode = ACode;
    SetTimer(FListHandle, ACode, AElapse, nullptr);
}

void TQCLCustComboBoxStyleHook::StopListTimer() {
    if (FListBoxTimerCode && FListHandle && IsWindow(FListHandle)) KillTimer(FListHandle, FListBoxTimerCode);
    FListBoxTimerCode = 0;
}

// Mouse messages for the frame carry screen coordinates, while the bar's rectangles count from the
// window's corner.
TPoint TQCLCustComboBoxStyleHook::ListWindowPoint(LPARAM AScreenPoint) {
    TRect w;
    GetWindowRect(FListHandle, w);
    TPoint p = PointOf(AScreenPoint);
    return TPoint(p.X - w.Left, p.Y - w.Top);
}

// Expects one of the four first-delay codes; the caller maps a repetition back to them. When the
// mouse leaves the pressed part the step is skipped but the timer runs on, so scrolling resumes on
// return. The track moves by a page of visible rows.
void TQCLCustComboBoxStyleHook::ListRepeatStep(UINT_PTR APart) {
    Integer count, visible, top;
    ListMetrics(count, visible, top);
    // Arrows repeat while the mouse stays on them; the track until the thumb reaches the mouse.
    switch (APart) {
    case cTimerUp:
        if (FListBoxUpBtnDown && ListUpArrow().Contains(FMovePos)) ListScrollTo(top - 1);
        break;
    case cTimerDown:
        if (FListBoxDownBtnDown && ListDownArrow().Contains(FMovePos)) ListScrollTo(top + 1);
        break;
    case cTimerTrackUp:
        if (FListBoxTrackUpDown && FMovePos.Y < ListThumb().Top) ListScrollTo(top - visible);
        break;
    case cTimerTrackDown:
        if (FListBoxTrackDownDown && FMovePos.Y >= ListThumb().Bottom) ListScrollTo(top + visible);
        break;
    default: break;
    }
}

void TQCLCustComboBoxStyleHook::ListBoxWndProc(TMessage& m) {
    // the list's own handling runs the box's handlers (an item drawn), which may free the box with this hook:
    // what follows a pass runs only while the hook is there
    const TAlive alive(this);
    // The answer tells the caller whether the hook survived; after false no member may be used.
    auto passOn = [&] {
        if (FDefListBoxProc) FDefListBoxProc(m);
        return static_cast<bool>(alive);
    };
    if (!QCLCustomStyleActive()) {
        passOn();
        return;
    }
    // One of the bar's parts is held down. Meanwhile the mouse belongs to the bar, and the list
    // must not take its moves as a choice of item.
    const bool tracking = FListBoxUpBtnDown || FListBoxDownBtnDown || FListBoxTrackUpDown || FListBoxTrackDownDown ||
                          FListBoxSliderDown;
    Integer count, visible, top;
    ListMetrics(count, visible, top);
    switch (m.Msg) {
    case WM_NCPAINT: {
        // A device context that came with the message is not released here. The list's own frame
        // painting is skipped, as it would draw over this one.
        HDC dc = m.LParam ? reinterpret_cast<HDC>(m.LParam) : GetWindowDC(FListHandle);
        if (dc) PaintListFrame(dc);
        if (dc && !m.LParam) ReleaseDC(FListHandle, dc);
        m.Result = 0;
        return;
    }
    case WM_NCHITTEST: {
        // Naming the drawn bar a scroll bar makes the system send its clicks as WM_NCLBUTTONDOWN,
        // so they do not select an item behind it.
        if (ListScrollBar().Contains(ListWindowPoint(m.LParam))) {
            m.Result = HTVSCROLL;
            return;
        }
        passOn();
        return;
    }
    case WM_NCMOUSEMOVE: {
        const TPoint p = ListWindowPoint(m.LParam);
        // Highlights the part under the mouse, but not during a press, when the held part keeps
        // its pressed look.
        if (!tracking) {
            FVUpState = ListUpArrow().Contains(p) ? tsArrowBtnUpHot : tsArrowBtnUpNormal;
            FVDownState = ListDownArrow().Contains(p) ? tsArrowBtnDownHot : tsArrowBtnDownNormal;
            FVSliderState = ListThumb().Contains(p) ? tsThumbBtnVertHot : tsThumbBtnVertNormal;
            RedrawListFrame();
        }
        passOn();
        return;
    }
    case WM_NCLBUTTONDOWN: {
        const TPoint p = ListWindowPoint(m.LParam);
        if (!ListScrollBar().Contains(p)) {
            passOn();
            return;
        }
        // Both points start equal: the timer's steps test FMovePos, and dragging measures from
        // FDownPos.
        FDownPos = FMovePos = p;
        const TRect thumb = ListThumb();
        if (ListUpArrow().Contains(p)) {
            FListBoxUpBtnDown = true;
            FVUpState = tsArrowBtnUpPressed;
            // The first step comes with the press itself, and the timer adds the following ones
            // after the longer first delay.
            ListScrollTo(top - 1);
            StartListTimer(cTimerUp, cFirstRepeat);
        } else if (ListDownArrow().Contains(p)) {
            FListBoxDownBtnDown = true;
            FVDownState = tsArrowBtnDownPressed;
            ListScrollTo(top + 1);
            StartListTimer(cTimerDown, cFirstRepeat);
        } else if (thumb.Contains(p)) {
            FListBoxSliderDown = true;
            // Dragging starts from where the thumb was, so it does not jump to the mouse.
            FDownSliderPos = thumb.Top;
            FVSliderState = tsThumbBtnVertPressed;
            RedrawListFrame();
        } else if (p.Y < thumb.Top) {
            FListBoxTrackUpDown = true;
            ListScrollTo(top - visible);
            StartListTimer(cTimerTrackUp, cFirstRepeat);
        } else {
            FListBoxTrackDownDown = true;
            ListScrollTo(top + visible);
            StartListTimer(cTimerTrackDown, cFirstRepeat);
        }
        // With the capture, moves and the release arrive here even when the mouse has left the
        // list; they then come as WM_MOUSEMOVE and WM_LBUTTONUP.
        SetCapture(FListHandle);
        m.Result = 0;
        return;
    }
    case WM_MOUSEMOVE: {
        if (!tracking) break;
        // Captured: client coordinates, one pixel inside the frame.
        const TPoint c = PointOf(m.LParam);
        FMovePos = TPoint(c.X + 1, c.Y + 1);
        if (FListBoxSliderDown && FInvsibleCount > 0) {
            const TRect up = ListUpArrow(), down = ListDownArrow();
            const Integer room = std::max(1, down.Top - up.Bottom - FSliderSize);
            const Integer y = std::clamp(FDownSliderPos + FMovePos.Y - FDownPos.Y, up.Bottom, up.Bottom + room);
            // Turns the thumb's place into a top row, rounded to the nearest: 20 pixels down a
            // free way of 41 with 10 hidden rows is (200 + 20) / 41, row 5. The product is taken
            // in 64 bits so that a very long list does not overflow it.
            ListScrollTo((Int64(y - up.Bottom) * FInvsibleCount + room / 2) / room);
        }
        m.Result = 0;
        return;
    }
    case WM_LBUTTONUP: {
        // The press did not begin on the bar, so the release goes to the list, which may take it
        // as a choice.
        if (!tracking) break;
        StopListTimer();
        FListBoxUpBtnDown = FListBoxDownBtnDown = FListBoxTrackUpDown = FListBoxTrackDownDown = FListBoxSliderDown = false;
        FVUpState = tsArrowBtnUpNormal;
        FVDownState = tsArrowBtnDownNormal;
        FVSliderState = tsThumbBtnVertNormal;
        if (GetCapture() == FListHandle) ReleaseCapture();
        RedrawListFrame();
        m.Result = 0;
        return;
    }
    case WM_TIMER: {
        const UINT_PTR code = UINT_PTR(m.WParam);
        // Codes 1 to 8 are the bar's own; another timer belongs to the list and is passed on.
        if (code < cTimerUp || code > cTimerTrackDown + 4) break;
        // A tick that was still waiting when the button was released ends here without scrolling.
        if (!tracking) {
            StopListTimer();
            return;
        }
        // The first tick changes to the fast repetition: code 1 starts timer 5, and a tick of 5 is
        // turned back into step 1.
        if (code <= cTimerTrackDown) StartListTimer(code + 4, cRepeat);
        ListRepeatStep(code > cTimerTrackDown ? code - 4 : code);
        return;
    }
    case WM_SIZE:
    case WM_SHOWWINDOW:
        // The list handles its new size first; the frame is then fitted to it, provided the hook
        // is still there.
        if (passOn()) ApplyListFrame();
        return;
    case WM_NCDESTROY: {
        // The list's window goes: nothing to give back any more.
        StopListTimer();
        // Taken out and called last: the fields are already cleared by then, so ReleaseList finds
        // no window to restore.
        TWindowHandler def = std::move(FDefListBoxProc);
        FListHandle = 0;
        FDefListBoxProc = nullptr;
        if (def) def(m);
        return;
    }
    default: break;
    }
    if (!passOn()) return;
    // The wheel and the keys move the list: the bar follows.
    if (FListHandle && ListControl() && ListControl()->TopIndex() != FOldIdx) {
        FOldIdx = ListControl()->TopIndex();
        RedrawListFrame();
    }
}

namespace {
// Counts the initialize calls still open, so that several users can share one registration.
Integer gComboInitCount = 0;
}

// The first call registers the hook and the class; further ones just count.
void InitializeQCLComboBox() {
    if (gComboInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLComboBox, TQCLCustComboBoxStyleHook>();
    RegisterClass<TQCLComboBox>();
}

// With two initialize calls, the first finalize keeps the hook registered and the second removes
// it. A call without a matching initialize does nothing, so the count does not go below zero.
void FinalizeQCLComboBox() {
    if (gComboInitCount == 0 || --gComboInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLComboBox, TQCLCustComboBoxStyleHook>();
}
