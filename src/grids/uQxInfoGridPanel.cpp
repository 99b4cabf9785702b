/*
 * Builds and keeps up a one-line strip of left-aligned parts: a summary with position and total, a
 * marked count behind a gap, and a button that takes the summary's place for a paging source. The
 * count setters rewrite the captions, then space the labels inside their part, then fit the strip
 * to the parts, in that order because each step reads the widths left by the one before. Whether
 * the source pages is asked through an event each time, not remembered. The total has to be set
 * before the position.
 */
#include "grids/uQxInfoGridPanel.h"

#include "controls/iDPIScaling.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Themes.h"

namespace {
const char16_t* const sSummary = u"Celkom: ";
const char16_t* const sRecord = u"Záznam: ";
const char16_t* const sOf = u"z ";
const char16_t* const sNoRecords = u"Žiadne záznamy";
const char16_t* const sMarked = u"Označené: ";
const char16_t* const sCountCaption = u"Počet záznamov";
const char16_t* const sCountHint = u"Zobrazí počet záznamov v databáze vyhovujúcich vybranému filtru.";
const char16_t* const sFilteredHint =
    u"Spôsob filtrovania zoznamu neumožňuje zobraziť\r\npočet záznamov a aktuálnu pozíciu.";
}  // namespace

TQxInfoGridPanel::TQxInfoGridPanel(TComponent* AOwner) : TQCLInfoGridPanel(AOwner) {
    // While this is set the arranging methods and AdjustWidth return at once, so a Resize during
    // construction does not reach labels that are still null.
    fArranging = true;
    SetBevelOuter(bvNone);
    SetShowCaption(false);
    SetBounds(Left(), Top(), 269, 25);
    const bool boxed = StyleServices()->Enabled() && StyleServices()->IsSystemStyle();

    fSummaryPanel = NewPart(boxed, boxed);
    fLabelSummaryDesc = NewLabel(fSummaryPanel, String(u" ") + sSummary, false);
    fActual = NewLabel(fSummaryPanel, u"0 ", true);
    fLabelSummaryDividerDesc = NewLabel(fSummaryPanel, sOf, false);
    fAll = NewLabel(fSummaryPanel, u"0 ", true);

    fSpacePanel = NewPart(false, boxed);
    fSpacePanel->SetWidth(5);

    fSelectedPanel = NewPart(boxed, boxed);
    fLabelSelectedDesc = NewLabel(fSelectedPanel, String(u" ") + sMarked, false);
    fSelected = NewLabel(fSelectedPanel, u"0 ", true);

    fRecordCountButton = new TQCLButton(this);
    fRecordCountButton->SetName(u"btnRecordCount");
    fRecordCountButton->SetParent(this);
    fRecordCountButton->SetAlign(alLeft);
    fRecordCountButton->SetVisible(false);
    fRecordCountButton->SetHint(sCountHint);
    fRecordCountButton->SetShowHint(true);
    fRecordCountButton->SetCaptionAlignment(taCenter);
    fRecordCountButton->SetCaption(sCountCaption);
    fRecordCountButton->Font()->SetHeight(CFxDPIScaling::UnscaleByFont(fRecordCountButton->Font()->Height()));
    fRecordCountButton->OnClick = TNotifyEvent(this, &TQxInfoGridPanel::RecordCountClick);

    fArranging = false;
    // A new panel keeps its "Celkom: 0 z 0" until it is told a count.
    fAllCount = 0;
    fActualNumber = 0;
    // fSelectedCount still holds -1 here, so this 0 counts as a change and hides the gap and the
    // marked part.
    SetSelectedCount(0);
    ArrangeSummary();
    AdjustWidth();
}

// The strip owns each part and frees it. As they are all aligned left, their Left positions decide
// their order.
TQCLPanel* TQxInfoGridPanel::NewPart(bool ABevel, bool AGray) {
    auto* p = new TQCLPanel(this);
    p->SetParent(this);
    p->SetAlign(alLeft);
    p->SetShowCaption(false);
    p->SetBevelOuter(ABevel ? bvRaised : bvNone);
    p->SetBevelInner(bvNone);
    // in the system look the gap between the parts is as grey as they are
    p->SetPanelColor(AGray ? pcTabSheetGray : pcTransparent);
    return p;
}

TQCLLabel* TQxInfoGridPanel::NewLabel(TQCLPanel* AParent, const String& ACaption, bool ABold) {
    auto* l = new TQCLLabel(this);
    l->SetParent(AParent);
    l->SetAutoSize(true);
    l->SetLayout(tlCenter);
    if (ABold) {
        l->Font()->SetStyle(TFontStyles{fsBold});
        l->Font()->SetHeight(CFxDPIScaling::UnscaleByFont(l->Font()->Height()));
    }
    l->SetCaption(ACaption);
    return l;
}

bool TQxInfoGridPanel::Paging() { return OnIsPagingDataSet && OnIsPagingDataSet(); }

// Writes fixed words only; in the last case the two numbers are left to the caller. A filtered
// list wins over an empty one, because a zero count says nothing about it.
void TQxInfoGridPanel::SetSummaryTexts(bool AEmpty) {
    if (fFiltered) {
        fLabelSummaryDesc->SetCaption(String());
        fLabelSummaryDividerDesc->SetCaption(String());
        fActual->SetCaption(u"???");
        fAll->SetCaption(String());
        fSummaryPanel->SetHint(sFilteredHint);
        fSummaryPanel->SetShowHint(true);
    } else if (AEmpty) {
        fLabelSummaryDesc->SetCaption(String(u" ") + sNoRecords);
        fLabelSummaryDividerDesc->SetCaption(String());
        fActual->SetCaption(String());
        fAll->SetCaption(String());
    } else {
        fLabelSummaryDesc->SetCaption(String(u" ") + sRecord);
        fLabelSummaryDividerDesc->SetCaption(sOf);
    }
}

// With 120 records and a stored position of 5 the four labels read " Záznam: ", "5 ", "z " and
// "120 ". A count of 0 also resets the position. While paging, the value given is replaced by 0
// and the button shows instead.
void TQxInfoGridPanel::SetAllCount(Integer Value) {
    if (Paging()) {
        fAllCount = 0;
        fSummaryPanel->SetVisible(false);
        fRecordCountButton->SetVisible(true);
    } else {
        fAllCount = Value;
        if (Value != 0) {
            SetSummaryTexts(false);
            // A filtered list can show neither its count nor the position (its hint says so).
            if (!fFiltered) {
                fAll->SetCaption(IntToStr(Value) + u" ");
                // The position shows again after an empty list hid it.
                fActual->SetCaption(IntToStr(fActualNumber) + u" ");
            }
        } else {
            SetSummaryTexts(true);
            fActualNumber = 0;
        }
    }
    ArrangeSummary();
    AdjustWidth();
}

void TQxInfoGridPanel::SetActual(Integer Value) {
    if (Paging()) {
        fActualNumber = 0;
        return;
    }
    // SetAllCount must have come first: with no records a position means nothing and is stored as
    // 0.
    if (fAllCount == 0) {
        fActualNumber = 0;
        SetSummaryTexts(true);
    } else {
        if (Value == fActualNumber) return;
        fActualNumber = Value;
        SetSummaryTexts(false);
        if (!fFiltered) fActual->SetCaption(IntToStr(Value) + u" ");
    }
    ArrangeSummary();
    AdjustWidth();
}

// Zero or less hides the marked part. A positive count shows it if it was hidden, which also sets
// the order of the parts anew; later counts only change the number.
void TQxInfoGridPanel::SetSelectedCount(Integer Value) {
    if (Value == fSelectedCount) return;
    if (Value <= 0) {
        fSpacePanel->SetVisible(false);
        fSelectedPanel->SetVisible(false);
    } else {
        if (!fSelectedPanel->Visible()) {
            fSelectedPanel->SetVisible(true);
            fSpacePanel->SetVisible(true);
            // Re-ordered from the left edge: left-aligned children line up by their left positions.
            Integer x = 0;
            auto place = [&](TControl* c) {
                c->SetLeft(x);
                x += c->Width();
            };
            if (Paging()) {
                place(fRecordCountButton);
            } else {
                place(fSummaryPanel);
                fRecordCountButton->SetVisible(false);
            }
            place(fSpacePanel);
            place(fSelectedPanel);
        }
        fSelected->SetCaption(IntToStr(Value) + u" ");
        if (!Paging()) SetSummaryTexts(!(fAllCount != 0 || fFiltered));
    }
    ArrangeSelected();
    AdjustWidth();
    fSelectedCount = Value;
}

void TQxInfoGridPanel::SetMultiSelect(bool Value) {
    fMultiSelect = Value;
    if (!Value) {
        fSelectedPanel->SetVisible(false);
        fSpacePanel->SetVisible(false);
        AdjustWidth();
    }
}

// Sets the labels in a row with 2 pixels between them and fits the part to the last one. With a
// start of 5 and widths of 50 and 10 they land at 5 and 57, and the part becomes 69 wide. A hidden
// part keeps its old width.
void TQxInfoGridPanel::Arrange(TQCLPanel* APanel, std::initializer_list<TQCLLabel*> ALabels) {
    if (!APanel->Visible()) return;
    Integer x = fLeftTextSpace;
    TQCLLabel* last = nullptr;
    for (TQCLLabel* l : ALabels) {
        const Integer top = (APanel->Height() - 2 * APanel->BorderWidth() - l->Height()) / 2;
        l->SetBounds(x, top, l->Width(), l->Height());
        x = l->Left() + l->Width() + 2;
        last = l;
    }
    if (APanel == fSummaryPanel) fLabelSummaryDividerDesc->SetTop(fLabelSummaryDesc->Top());
    if (last) APanel->SetWidth(last->Left() + last->Width() + 2);
}

void TQxInfoGridPanel::ArrangeSummary() {
    if (fArranging) return;
    Arrange(fSummaryPanel, {fLabelSummaryDesc, fActual, fLabelSummaryDividerDesc, fAll});
}

void TQxInfoGridPanel::ArrangeSelected() {
    if (fArranging) return;
    Arrange(fSelectedPanel, {fLabelSelectedDesc, fSelected});
}

// A summary of 150, a gap of 5 and a marked part of 90 give 245. A paging source counts the
// button's width in place of the summary's.
void TQxInfoGridPanel::AdjustWidth() {
    if (!fAutoSize || fArranging) return;
    Integer w = Paging() ? fRecordCountButton->Width() : fSummaryPanel->Width();
    if (fSelectedPanel->Visible()) w += fSelectedPanel->Width() + fSpacePanel->Width();
    SetWidth(w);
}

// The caption is measured on the canvas of a throwaway bitmap, so the button needs no window yet;
// 23 pixels and a scaled one are added for the room around the text.
void TQxInfoGridPanel::AdjustRecordCountButtonWidth() {
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(fRecordCountButton->Font());
    measure.Canvas()->Font()->SetName(u"MS Shell Dlg 2");
    const Integer w = measure.Canvas()->TextWidth(fRecordCountButton->Caption());
    fRecordCountButton->SetWidth(w + CFxDPIScaling::ScaleByFont(1) + 23);
    AdjustWidth();
}

void TQxInfoGridPanel::InitRecordCountButtonCaption() {
    fRecordCountButton->SetCaption(sCountCaption);
    AdjustRecordCountButtonWidth();
}

void TQxInfoGridPanel::UpdateRecordCount() {
    if (fRecordCountButton->Visible()) fRecordCountButton->Click();
}

// A missing handler counts as 0. Count 120 and position 5 give "Záznam: 5 z 120"; a count of 0
// gives the no-records text whatever the position. The button is then measured again, as the
// captions differ in length.
void TQxInfoGridPanel::RecordCountClick(TObject*) {
    const Integer count = OnRecordCount ? OnRecordCount() : 0;
    const Integer position = OnRecordPosition ? OnRecordPosition() : 0;
    if (count != 0)
        fRecordCountButton->SetCaption(String(sRecord) + IntToStr(position) + u" " + sOf + IntToStr(count));
    else fRecordCountButton->SetCaption(sNoRecords);
    AdjustRecordCountButtonWidth();
}

void TQxInfoGridPanel::Loaded() {
    TQCLInfoGridPanel::Loaded();
    ArrangeSummary();
    // An impossible count makes the next call run through, whatever was set while loading.
    fSelectedCount = -1;
    SetSelectedCount(0);
    AdjustWidth();
}

// SetBounds in the constructor can lead here before the first part exists, hence the test for
// fSummaryPanel. The inherited Resize runs for the nested call too.
void TQxInfoGridPanel::Resize() {
    // Adjusting the width resizes the panel again: once is enough.
    if (!fResizing && fSummaryPanel) {
        fResizing = true;
        ArrangeSummary();
        ArrangeSelected();
        AdjustWidth();
        fResizing = false;
    }
    TQCLInfoGridPanel::Resize();
}
