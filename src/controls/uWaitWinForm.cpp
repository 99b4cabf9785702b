#include "controls/uWaitWinForm.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/iDisposable.h"

TWaitWinForm::TWaitWinForm(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{});
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 360, 110);
    fText = new TLabel(this);
    fText->SetParent(this);
    fText->SetBounds(16, 16, 320, 16);
    fProgress = new TProgressBar(this);
    fProgress->SetParent(this);
    fProgress->SetBounds(16, 48, 320, 16);
    fProgress->SetVisible(false);
}

HRESULT TWaitWinForm::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxWaitWinProcessMessages::IID) *obj = static_cast<IQxWaitWinProcessMessages*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TWaitWinForm::ProcessMessages() {
    if (!HandleAllocated()) return;
    const HWND wnd = Handle();
    std::vector<HWND> windows{wnd};
    for (HWND child : GetChildWindows(wnd)) windows.push_back(child);
    for (HWND w : windows) {
        MSG msg;
        while (PeekMessage(msg, w, 0, 0, PM_REMOVE))
            if (msg.message == WM_PAINT || msg.message == WM_NCPAINT) DispatchMessage(msg);
    }
}

TQxFormWaitWinBoard::~TQxFormWaitWinBoard() { delete fForm; }

void TQxFormWaitWinBoard::Show(TQxWaitWinItem* AItem) {
    fShowing = true;
    try {
        if (!fForm) fForm = new TWaitWinForm(nullptr);
        fForm->SetCaption(AItem->Caption);
        fForm->TextLabel()->SetCaption(AItem->Text);
        fForm->Progress()->SetVisible(AItem->Max >= 0);
        if (AItem->Max >= 0) {
            fForm->Progress()->SetMax(AItem->Max);
            fForm->Progress()->SetPosition(AItem->Position);
        }
        if (!fForm->Visible()) fForm->Show();
        fForm->Update();
    } catch (...) {
        fShowing = false;
        throw;
    }
    fShowing = false;
}

void TQxFormWaitWinBoard::Hide() {
    if (fShowing) return;
    TWaitWinForm* form = fForm;
    fForm = nullptr;
    delete form;
}

void TQxFormWaitWinBoard::DoDispose() {
    TWaitWinForm* form = fForm;
    fForm = nullptr;
    delete form;
    TQxWaitWinBoard::DoDispose();
}

namespace {
IPtr<IQxWaitWinBoard>* gBoard = nullptr;
} // namespace

void InitializeWaitWinForm() {
    if (gBoard) return;
    gBoard = new IPtr<IQxWaitWinBoard>(new TQxFormWaitWinBoard());
    GetWaitWinManager()->SetDefaultWaitWinBoard(*gBoard);
}

void FinalizeWaitWinForm() {
    if (!gBoard) return;
    // the loading thread's manager, when this thread is that one and it still lives
    if (TQxWaitWinManager* manager = FindWaitWinManager()) {
        manager->SetBoard(nullptr, false);
        manager->SetDefaultWaitWinBoard(nullptr);
    }
    IPtr<IQxWaitWinBoard> board = *gBoard;
    delete gBoard;
    gBoard = nullptr;
    Dispose<IPtr<IQxWaitWinBoard>>::Now(board);
}
