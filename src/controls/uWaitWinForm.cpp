/*
 * Shows the current wait item in a small tool window and keeps that window from handling input
 * while the wait runs. The board makes the form on the first show, then changes only what differs
 * from the item and pumps the form's paint messages. Form and board point at each other, and the
 * side that goes first clears the other's pointer. One global board is set as the manager's
 * default at start-up and taken back, then disposed, at finalisation.
 */
#include "controls/uWaitWinForm.h"

#include "controls/uQCLGroupBox.h"
#include "controls/uQCLImage.h"
#include "controls/uQCLLabel.h"
#include "platform/vcl/Imaging.h"
#include "platform/vcl/Windows.h"
#include "runtime/iDisposable.h"
#include "system/iQRLSystem.h"

namespace {
// The bar and the room under it.
constexpr Integer cProgressRoom = 24;
} // namespace

TWaitWinForm::TWaitWinForm(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"WaitWinForm");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetCaption(u"WaitWinForm");
    SetClientSize(337, 97);
    SetPosition(poDesigned);
    SetColor(clBtnFace);
    Font()->SetName(u"MS Shell Dlg 2");
    Font()->SetHeight(-11);
    OnShow = TNotifyEvent(this, &TWaitWinForm::FormShow);
    OnClose = TCloseEvent(this, &TWaitWinForm::FormClose);
    lblText = new TQCLLabel(this);
    lblText->SetName(u"lblText");
    lblText->SetParent(this);
    lblText->SetAutoSize(false);
    lblText->SetWordWrap(true);
    lblText->SetBounds(56, 13, 273, 56);
    lblText->SetColor(clBtnFace);
    lblText->SetCaption(String());
    img = new TQCLImage(this);
    img->SetName(u"img");
    img->SetParent(this);
    img->SetBounds(11, 12, 32, 32);
    img->SetAutoSize(true);
    img->SetTransparent(true);
    fIcon.reset(LoadDefaultIcon(IDI_APPLICATION));
    if (fIcon) img->Picture()->SetGraphic(fIcon.get());
    barProgress = new TQCLProgressBar(this);
    barProgress->SetName(u"barProgress");
    barProgress->SetParent(this);
    barProgress->SetBounds(56, 74, 273, 16);
    barProgress->SetTabOrder(0);
    // centred in the primary work area
    const TRect work = Screen()->PrimaryMonitor().WorkareaRect;
    // The work area need not start at zero, so its own corner is added: 1920 wide from 0 with a
    // form 353 wide gives a left of 783.
    SetBounds(work.Left + (work.Width() - Width()) / 2, work.Top + (work.Height() - Height()) / 2, Width(), Height());
    QRLSystem::ODS(u"WaitWinForm.FormCreate: %d", {Int64(Handle())});
}

TWaitWinForm::~TWaitWinForm() {
    QRLSystem::ODS(u"WaitWinForm.FormDestroy");
    // FormClose and the board's FreeForm have already cleared fBoard, so this matters when the
    // form is deleted by some other route; without it the board would keep a dangling pointer.
    if (fBoard) fBoard->SetForm(nullptr);
    fBoard = nullptr;
}

TCustomLabel* TWaitWinForm::TextLabel() const { return lblText; }

TProgressBar* TWaitWinForm::Progress() const { return barProgress; }

HRESULT TWaitWinForm::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxWaitWinProcessMessages::IID) *obj = static_cast<IQxWaitWinProcessMessages*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TWaitWinForm::FormShow(TObject*) { QRLSystem::ODS(u"WaitWinForm.Show: %d", {Int64(Handle())}); }

void TWaitWinForm::FormClose(TObject*, TCloseAction& Action) {
    Action = caFree;
    // The form is freed by a message that comes later (and the wait's own message handling drops it while
    // the wait goes on): the board lets go of it now, so that its next show makes a new form instead of
    // showing this one again until the message frees it under the running wait.
    if (fBoard) fBoard->SetForm(nullptr);
    fBoard = nullptr;
}

void TWaitWinForm::Dispatch(TMessage& message) {
    // Close() runs FormClose, which unhooks the board, and the message stops here instead of
    // reaching the inherited dispatch.
    if (message.Msg == QM_WAITWINCLOSE) {
        Close();
        return;
    }
    TForm::Dispatch(message);
}

void TWaitWinForm::ProcessMessages() {
    // Reading Handle() would create the window just to pump it.
    if (!HandleAllocated()) return;
    const HWND wnd = Handle();
    std::vector<HWND> windows{wnd};
    for (HWND child : GetChildWindows(wnd)) windows.push_back(child);
    // Paint messages must be dispatched, since WM_PAINT stays pending until the window is painted
    // and the loop would not end. Everything else taken off here, a posted QM_WAITWINCLOSE too, is
    // lost; messages for other windows stay queued.
    for (HWND w : windows) {
        MSG msg;
        while (PeekMessage(msg, w, 0, 0, PM_REMOVE))
            if (msg.message == WM_PAINT || msg.message == WM_NCPAINT) DispatchMessage(msg);
    }
}

// ---- The board ------------------------------------------------------------------------------------------------------
TQxFormWaitWinBoard::~TQxFormWaitWinBoard() { FreeForm(); }

void TQxFormWaitWinBoard::Show(TQxWaitWinItem* AItem) {
    if (!fForm) {
        fForm = new TWaitWinForm(nullptr);
        fForm->fBoard = this;
        fForm->SetDoubleBuffered(true);
    }
    bool captionChanged = false, textChanged = false, progressChanged = false;
    if (fForm->Caption() != AItem->Caption) {
        fForm->SetCaption(AItem->Caption);
        captionChanged = true;
    }
    if (fForm->lblText->Caption() != AItem->Text) {
        fForm->lblText->SetCaption(AItem->Text);
        fForm->lblText->Update();
        textChanged = true;
    }
    // A maximum of 0 still shows the bar; only a negative one hides it. The form's height moves by
    // 24 each time the visibility flips, so the two must change together.
    const bool withBar = AItem->Max >= 0;
    if (fForm->barProgress->Visible() != withBar) {
        fForm->barProgress->SetVisible(withBar);
        fForm->SetHeight(fForm->Height() + (withBar ? cProgressRoom : -cProgressRoom));
        progressChanged = true;
    }
    if (fForm->barProgress->Position() != AItem->Position) progressChanged = true;
    if (withBar) {
        // The maximum goes first, because a bar limits its position to its range: going from 10 to
        // 100 with position 50 would otherwise stop at 10.
        fForm->barProgress->SetMax(AItem->Max);
        fForm->barProgress->SetPosition(AItem->Position);
    }
    if (!fForm->Visible()) fForm->Show();
    if (captionChanged) fForm->Refresh();
    else {
        if (textChanged) fForm->lblText->Refresh();
        if (progressChanged) fForm->barProgress->Update();
    }
    if (captionChanged || textChanged || progressChanged) fForm->ProcessMessages();
}

void TQxFormWaitWinBoard::Hide() {
    // a hide that comes while the form is being shown keeps it
    if (!fForm || fForm->FormState().Contains(fsShowing)) return;
    try {
        FreeForm();
    } catch (const Exception&) {
        // a form that fails while it goes is gone all the same
    }
}

// Both pointers are cleared before the delete, so the form's destructor does not call back and a
// nested call finds nothing to free.
void TQxFormWaitWinBoard::FreeForm() {
    TWaitWinForm* form = fForm;
    fForm = nullptr;
    if (!form) return;
    form->fBoard = nullptr;
    delete form;
}

void TQxFormWaitWinBoard::DoDispose() {
    FreeForm();
    TQxWaitWinBoard::DoDispose();
}

namespace {
IPtr<IQxWaitWinBoard>* gBoard = nullptr;
} // namespace

void InitializeWaitWinForm() {
    if (gBoard) return;
    gBoard = new IPtr<IQxWaitWinBoard>(QxNew<TQxFormWaitWinBoard>());
    GetWaitWinManager()->SetDefaultWaitWinBoard(*gBoard);
}

void FinalizeWaitWinForm() {
    if (!gBoard) return;
    // the loading thread's manager, when this thread is that one and it still lives
    if (TQxWaitWinManager* manager = FindWaitWinManager()) {
        manager->SetBoard(nullptr, false);
        manager->SetDefaultWaitWinBoard(nullptr);
    }
    // This reference keeps the board alive after the global one is deleted, and gBoard is already
    // null when the disposal runs, so InitializeWaitWinForm would make a new board.
    IPtr<IQxWaitWinBoard> board = *gBoard;
    delete gBoard;
    gBoard = nullptr;
    Dispose<IPtr<IQxWaitWinBoard>>::Now(board);
}
