// The wait form: the default board of the loading thread's wait-window manager. It shows the current
// wait item's caption, text and (when the item has a maximum) its progress.
#pragma once

#include "controls/uQxWaitWin.h"
#include "platform/vcl/Forms.h"

class TLabel;

class TWaitWinForm : public TForm, public IQxWaitWinProcessMessages {
    QX_CLASS(TWaitWinForm, TForm)
public:
    explicit TWaitWinForm(TComponent* AOwner = nullptr);
    TLabel* TextLabel() const { return fText; }
    TProgressBar* Progress() const { return fProgress; }
    // Handles the paint messages waiting for this form's window and drops its other messages, so that
    // no input is handled during a wait.
    void ProcessMessages() override;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

private:
    TLabel* fText;
    TProgressBar* fProgress;
};

class TQxFormWaitWinBoard : public TQxWaitWinBoard {
    QX_CLASS(TQxFormWaitWinBoard, TQxWaitWinBoard)
public:
    ~TQxFormWaitWinBoard() override;
    void Show(TQxWaitWinItem* AItem) override;
    void Hide() override;
    TWaitWinForm* Form() const { return fForm; }

protected:
    void DoDispose() override;

private:
    TWaitWinForm* fForm = nullptr;
    bool fShowing = false;
};

// The unit's start-up: the form board becomes the default board of this thread's manager; the
// finalisation takes it away again and disposes it.
void InitializeWaitWinForm();
void FinalizeWaitWinForm();
