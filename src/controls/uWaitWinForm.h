// The wait form: the default board of the loading thread's wait-window manager. A small tool window with
// the application icon, the wait item's word-wrapped text and (when the item has a maximum) a progress bar.
#pragma once

#include <memory>

#include "controls/uQxWaitWin.h"
#include "platform/vcl/Forms.h"

class TCustomLabel;
class TQCLImage;
class TQCLLabel;
class TQCLProgressBar;
class TGraphic;

// The board that owns a wait form; the form tells it when it goes.
class IQxFormWaitWinBoard : public IInterface {
public:
    QX_INTERFACE_ID("{3280750E-93D2-4D0E-9369-D099A99E9F6C}")
    virtual void SetForm(class TWaitWinForm* AForm) = 0;
};

// The message that closes the form.
constexpr Cardinal QM_WAITWINCLOSE = 0x0401;

class TWaitWinForm : public TForm, public IQxWaitWinProcessMessages {
    QX_CLASS(TWaitWinForm, TForm)
public:
    explicit TWaitWinForm(TComponent* AOwner = nullptr);
    ~TWaitWinForm() override;

    TQCLLabel* lblText;
    TQCLProgressBar* barProgress;
    TQCLImage* img;
    IQxFormWaitWinBoard* fBoard = nullptr;

    TCustomLabel* TextLabel() const;
    TProgressBar* Progress() const;
    // Handles the paint messages waiting for this form's window and drops its other messages, so that
    // no input is handled during a wait.
    void ProcessMessages() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Dispatch(TMessage& message) override;

private:
    std::unique_ptr<TGraphic> fIcon;
};

class TQxFormWaitWinBoard : public TQxWaitWinBoard, public IQxFormWaitWinBoard {
    QX_CLASS(TQxFormWaitWinBoard, TQxWaitWinBoard)
    QX_INTERFACES(TQxWaitWinBoard, IQxFormWaitWinBoard)
public:
    ~TQxFormWaitWinBoard() override;
    void Show(TQxWaitWinItem* AItem) override;
    void Hide() override;
    void SetForm(TWaitWinForm* AForm) override { fForm = AForm; }
    TWaitWinForm* Form() const { return fForm; }

protected:
    void DoDispose() override;

private:
    void FreeForm();
    TWaitWinForm* fForm = nullptr;
};

// The unit's start-up: the form board becomes the default board of this thread's manager; the
// finalisation takes it away again and disposes it.
void InitializeWaitWinForm();
void FinalizeWaitWinForm();
