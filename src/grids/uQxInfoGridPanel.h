// The information line under a grid: the position in the list ("Záznam: 5 z 120"), the marked count and, for
// data sources that cannot count cheaply, a button that counts on demand. It knows no dataset: it asks its
// owner through its events.
#pragma once

#include "controls/uQCLPanel.h"

class TQCLLabel;
class TQCLButton;

using TQxOnIsPagingDataSetEvent = std::function<bool()>;
using TQxOnRecordCountEvent = std::function<Integer()>;

// Set the events before the first count: the count setters ask OnIsPagingDataSet, and without a
// handler the source is taken as not paging. The setters for the filter, auto size and text space
// only store their value; it takes effect with a later count or arranging.
class TQxInfoGridPanel : public TQCLInfoGridPanel {
    QX_CLASS(TQxInfoGridPanel, TQCLInfoGridPanel)
public:
    explicit TQxInfoGridPanel(TComponent* AOwner = nullptr);

    Integer AllCount() const { return fAllCount; }
    void SetAllCount(Integer Value);
    Integer SelectedCount() const { return fSelectedCount; }
    void SetSelectedCount(Integer Value);
    Integer Actual() const { return fActualNumber; }
    void SetActual(Integer Value);
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool Value);
    bool Filtered() const { return fFiltered; }
    void SetFiltered(bool Value) { fFiltered = Value; }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value) { fAutoSize = Value; }
    Integer LeftTextSpace() const { return fLeftTextSpace; }
    void SetLeftTextSpace(Integer Value) { fLeftTextSpace = Value; }

    void InitRecordCountButtonCaption();
    // Counts again when the count button shows.
    void UpdateRecordCount();

    TQxOnIsPagingDataSetEvent OnIsPagingDataSet;
    // This and the position are asked only when the count button is clicked; without a handler the
    // value is 0.
    TQxOnRecordCountEvent OnRecordCount;
    TQxOnRecordCountEvent OnRecordPosition;

    // The parts, for those who look at them.
    TQCLPanel* SummaryPanel() const { return fSummaryPanel; }
    TQCLPanel* SelectedPanel() const { return fSelectedPanel; }
    TQCLPanel* SpacePanel() const { return fSpacePanel; }
    TQCLLabel* LabelSummaryDesc() const { return fLabelSummaryDesc; }
    TQCLLabel* LabelSummaryDividerDesc() const { return fLabelSummaryDividerDesc; }
    TQCLLabel* LabelSelectedDesc() const { return fLabelSelectedDesc; }
    TQCLLabel* LabelSelected() const { return fSelected; }
    TQCLLabel* LabelAll() const { return fAll; }
    TQCLLabel* LabelActual() const { return fActual; }
    TQCLButton* RecordCountButton() const { return fRecordCountButton; }

    void Loaded() override;

protected:
    void Resize() override;

private:
    bool Paging();
    void SetSummaryTexts(bool AEmpty);
    void ArrangeSummary();
    void ArrangeSelected();
    void Arrange(TQCLPanel* APanel, std::initializer_list<TQCLLabel*> ALabels);
    void AdjustWidth();
    void AdjustRecordCountButtonWidth();
    void RecordCountClick(TObject* Sender);
    TQCLLabel* NewLabel(TQCLPanel* AParent, const String& ACaption, bool ABold);
    TQCLPanel* NewPart(bool ABevel, bool AGray);

    // The constructor creates the parts with the strip as their owner, so none is deleted here.
    // They are null before that, which Resize has to allow for.
    TQCLPanel* fSummaryPanel = nullptr;
    TQCLPanel* fSelectedPanel = nullptr;
    TQCLPanel* fSpacePanel = nullptr;
    TQCLLabel* fLabelSummaryDesc = nullptr;
    TQCLLabel* fLabelSummaryDividerDesc = nullptr;
    TQCLLabel* fLabelSelectedDesc = nullptr;
    TQCLLabel* fSelected = nullptr;
    TQCLLabel* fAll = nullptr;
    TQCLLabel* fActual = nullptr;
    TQCLButton* fRecordCountButton = nullptr;
    // Only kept for the getter; the hiding is done at the moment it is set to false.
    bool fMultiSelect = false;
    bool fFiltered = false;
    // 0 for an empty list and also while the source pages; SetActual keeps no position then.
    Integer fAllCount = 0;
    bool fAutoSize = true;
    // -1 is no real count, so the first SetSelectedCount(0) is not taken for a repeat.
    Integer fSelectedCount = -1;
    Integer fActualNumber = 0;
    Integer fLeftTextSpace = 5;
    // Set by the constructor alone, to hold back all arranging until the parts exist.
    bool fArranging = false;
    // Breaks the circle of Resize, AdjustWidth and SetWidth.
    bool fResizing = false;
};
