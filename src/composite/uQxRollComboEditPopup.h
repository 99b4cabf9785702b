// The whisperer popup of roll edits: an owner-drawn list of the roll's suggestions for the typed text, each
// on one to three lines (header band, caption, secondary row) with the searched words in bold.
#pragma once

#include <vector>

#include "composite/iRoll.h"
#include "controls/uQCLListBox.h"
#include "controls/uQCLPopupWindow.h"
#include "profiler/iProfiler.h"

class TBitmap;

using TQxOnSetTextToEditEvent = std::function<void(TObject*, const String&)>;

class IQxOnSetTextToEditEventInjection : public IInterface {
public:
    QX_INTERFACE_ID("{5D0E4B8B-6B7B-4C55-9D8B-61B0D4C51A3E}")
    virtual void SetOnSetTextToEditEvent(const TQxOnSetTextToEditEvent& AValue) = 0;
};

using TGetDataItemEvent = std::function<IPtr<IQxWhispererItem>(const String&)>;

// Never takes the focus; items have their own heights.
class TQxPopupRollListBox : public TQCLListBox, public IQxProfilerProperty {
    QX_CLASS(TQxPopupRollListBox, TQCLListBox)
    QX_PUBLISHED
public:
    explicit TQxPopupRollListBox(TComponent* AOwner = nullptr);
    ~TQxPopupRollListBox() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxProfiler> GetProfiler() override;
    void SetProfiler(const IPtr<IQxProfiler>& AValue) override { fProfiler = AValue; }

    // Sets every item's height; answers the sum of the first AMaxCalculateItem ones.
    Integer MeasureItems(Integer AMaxCalculateItem);
    Integer MeasureItem(Integer AIndex);
    Integer ItemAt(const TPoint& APoint) const;
    TRect ItemRect(Integer AIndex) const;
    Integer TopIndex() const { return fTopIndex; }
    const String& FilterText() const { return fFilter; }
    void SetFilterText(const String& AValue);
    bool IsLoading() const { return fIsLoading; }
    void SetIsLoading(bool AValue);
    bool IsOnlyAutoCompleteDataSource() const { return fIsOnlyAutoCompleteDataSource; }
    void SetIsOnlyAutoCompleteDataSource(bool AValue) { fIsOnlyAutoCompleteDataSource = AValue; }
    Integer NormalHeight();
    Integer SmallHeight();
    TGetDataItemEvent OnGetDataItemEvent;
    void Dispatch(TMessage& message) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    // Scrolls as little as needed to show the selected item whole, with no room left below the last one.
    void ScrollIntoView();

    // The emphasis rule: the pieces of one line, each with whether it is bold.
    static std::vector<std::pair<String, bool>> SplitEmphasis(const String& AText, const std::vector<String>& AWords);

protected:
    void PaintWindow(HDC dc) override;
    void DrawRollItem(Integer AIndex, TRect ARect, TOwnerDrawState AState);
    void CreateParams(TCreateParams& Params) override;

private:
    void WriteLine(const String& AText, const std::vector<String>& AWords, Integer X, Integer Y);
    // The first item that can stand at the top with the list still full to its bottom.
    Integer MaxTopIndex() const;
    Integer fNormalHeightFont = -1;
    Integer fSmallHeightFont = -1;
    Integer fNormalFontSize = 10;
    Integer fSmallFontSize = 8;
    String fFilter;
    std::unique_ptr<TBitmap> fFindImg;
    bool fIsOnlyAutoCompleteDataSource = false;
    bool fIsLoading = false;
    IPtr<IQxProfiler> fProfiler;
    std::vector<Integer> fHeights;
    Integer fTopIndex = 0;
};

class TQxRollComboEditPopup : public TQCLPopupWindow,
                              public IQxOnGetRollEventInjection,
                              public IQxOnSetTextToEditEventInjection {
    QX_CLASS(TQxRollComboEditPopup, TQCLPopupWindow)
public:
    explicit TQxRollComboEditPopup(TComponent* AOwner);
    ~TQxRollComboEditPopup() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void SetOnGetRollEvent(const TQxOnGetRollEvent& AValue) override { fOnGetRoll = AValue; }
    void SetOnSetTextToEditEvent(const TQxOnSetTextToEditEvent& AValue) override { fOnSetTextToEditEvent = AValue; }

    bool UpdateWhisperer(const String& AText, const IPtr<IInterface>& ADataObject);
    void StartUpdateWhisperer();
    void StopUpdateWhisperer();
    IPtr<IInterface> GetValue() override;
    void SetValue(const IPtr<IInterface>&) override {}
    void Show(const TPoint& AOrigin) override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char&) override {}
    Integer ItemCount() const;
    Integer DisplayCount() const { return fDisplayCount; }
    TQxPopupRollListBox* List() const { return fControl; }
    IPtr<IQxWhispererItems> Data() const { return fData; }

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    bool InternalUpdateWhisperer(const String& AText, const IPtr<IInterface>& ADataObject);
    IPtr<IQxWhispererItem> GetDataItem(const String& AItemID);
    void ListMouse(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    IPtr<IQxProfiler> Profiler();

    Integer fDisplayCount = 6;
    TQxPopupRollListBox* fControl = nullptr;
    IPtr<IQxWhispererItems> fData;
    TQxOnGetRollEvent fOnGetRoll;
    bool fUpdatingWhisperer = false;
    String fActuallySearched;
    bool fUseActuallySearched = false;
    TQxOnSetTextToEditEvent fOnSetTextToEditEvent;
};
