// Popup windows that an edit drops below itself without giving them the focus: the base, the date picker
// on the month calendar, the typed value a popup hands to its edit, and the date and time steps.
//
// A popup here is an owned top-level window of its editor's window (the component is owned by the editor
// and not placed in its control tree), so that it is placed in screen coordinates.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/MonthCal.h"
#include "system/uInterfacedObjects.h"

using TCloseUpEvent = TMethodEvent<bool>;
using TDate = TDateTime;

constexpr Cardinal MA_ACTIVATE = 1, MA_NOACTIVATE = 3;
constexpr Cardinal CS_SAVEBITS = 0x0800;

// The GUID of a popup value type.
template <class T> struct TQxPopupValueGuid;
template <> struct TQxPopupValueGuid<TDate> {
    static constexpr TGUID IID = QxGuid("{DAC792AD-3B72-4BB2-9C9C-326C7CBA4D8B}");
};

template <class T> class IQxPopupValue : public IInterface {
public:
    static constexpr TGUID IID = TQxPopupValueGuid<T>::IID;
    virtual void SetValue(T AValue) = 0;
    virtual T GetValue() = 0;
};

template <class T> class TQxPopupValue : public TQRLInterfacedObject, public IQxPopupValue<T> {
    QX_CLASS(TQxPopupValue, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxPopupValue<T>)
public:
    TQxPopupValue() = default;
    explicit TQxPopupValue(T AValue) : fValue(AValue) {}
    void SetValue(T AValue) override { fValue = AValue; }
    T GetValue() override { return fValue; }

private:
    T fValue{};
};

class TQCLPopupWindow : public TCustomControl {
    QX_CLASS(TQCLPopupWindow, TCustomControl)
public:
    explicit TQCLPopupWindow(TComponent* AOwner);
    TWinControl* Editor() const { return fEditor; }
    virtual void RequestCloseUp(bool Accept);
    // Abstract here (EAbstractError).
    virtual IPtr<IInterface> GetValue();
    virtual void SetValue(const IPtr<IInterface>& AValue);
    virtual String GetPopupText() { return String(); }
    virtual void Show(const TPoint& Origin);
    void Hide();
    void KeyPress(Char& Key) override { TCustomControl::KeyPress(Key); }
    // Keys the editor forwards while the popup is open.
    void KeyDown(Word& Key, TShiftState Shift) override { TCustomControl::KeyDown(Key, Shift); }
    TCloseUpEvent OnCloseUp;
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(HDC dc) override;

private:
    void PopupMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    TWinControl* fEditor;
};

class TQCLMonthCalendar : public TMonthCalendar {
    QX_CLASS(TQCLMonthCalendar, TMonthCalendar)
public:
    explicit TQCLMonthCalendar(TComponent* AOwner);
    TNotifyEvent OnSelectDay;
    // The keys its popup hands on come here directly: the editor's form has previewed them.
    void HandedKey(Word& Key, TShiftState Shift) { KeyDown(Key, Shift); }

protected:
    // A day of this or a neighbouring month released with the left button alone selects it (OnSelectDay).
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
};

class TQCLPopupCalendar : public TQCLPopupWindow {
    QX_CLASS(TQCLPopupCalendar, TQCLPopupWindow)
public:
    explicit TQCLPopupCalendar(TComponent* AOwner);
    TQCLMonthCalendar* Calendar() const { return fCalendar; }
    void Show(const TPoint& Origin) override;
    IPtr<IInterface> GetValue() override;
    void SetValue(const IPtr<IInterface>& AValue) override;
    // T or F5 today; numeric + and - by a day, with Shift a month, with Shift+Ctrl a year; the rest goes
    // to the calendar.
    void KeyDown(Word& Key, TShiftState Shift) override;
    void AdjustPanelSize();

private:
    void SelectDay(TObject* Sender);
    TQCLMonthCalendar* fCalendar;
};

TQCLPopupWindow* NewPopupCalendar(TComponent* AOwner);

// Date and time steps.
class CFxMonthCalendar {
public:
    CFxMonthCalendar() = delete;
    static TDateTime IncMonth(TDateTime ADate);
    static TDateTime DecMonth(TDateTime ADate);
    static TDateTime IncYear(TDateTime ADate);
    static TDateTime DecYear(TDateTime ADate);
    static TDateTime NvlDate(TDateTime ADateValue, TDateTime ADefaultValue);
    static TDateTime IncHour(TDateTime ATime) { return ATime + 1.0 / 24; }
    static TDateTime IncMin(TDateTime ATime) { return ATime + 1.0 / 1440; }
    static TDateTime IncSec(TDateTime ATime) { return ATime + 1.0 / 86400; }
    static TDateTime DecHour(TDateTime ATime) { return Wrap(ATime, 1.0 / 24); }
    static TDateTime DecMin(TDateTime ATime) { return Wrap(ATime, 1.0 / 1440); }
    static TDateTime DecSec(TDateTime ATime) { return Wrap(ATime, 1.0 / 86400); }

private:
    static TDateTime Wrap(TDateTime ATime, double AStep) {
        TDateTime r = ATime - AStep;
        return r < 0 ? ATime + 1 - AStep : r;
    }
};
