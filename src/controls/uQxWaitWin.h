// Wait windows: one manager per thread keeps a stack of wait items (caption, text, progress) and shows
// the current one on a board after a delay, hides it after a delay, and can be broken (suspended) while a
// modal window is up. Time comes from the message clock, the one that drives window timers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "frame/iWinTaskBarACe.h"
#include "system/uInterfacedObjects.h"

class TCustomLabel;
class TCustomForm;
class TProgressBar;
class TTimer;
class TQxWaitWinItem {
public:
    String Caption;
    String Text;
    Integer BreakCount = 0; // > 0: suspended
    Integer Max = -1;       // negative: no progress
    Integer Position = 0;
};

// The display of wait items. Show is called again on every change while shown.
class IQxWaitWinBoard : public IInterface {
public:
    QX_INTERFACE_ID("{BCB8132A-EA3C-488A-82CA-E459BA98F31D}")
    virtual void Show(TQxWaitWinItem* AItem) = 0;
    virtual void Hide() = 0;
};

// A wait form pumps its own paint messages through this while work holds the thread.
class IQxWaitWinProcessMessages : public IInterface {
public:
    QX_INTERFACE_ID("{B2CE539B-DA5F-4ED6-A978-0E950199E66A}")
    virtual void ProcessMessages() = 0;
};

class TQxWaitWinBoard : public TQRLInterfacedObject2, public IQxWaitWinBoard {
    QX_CLASS(TQxWaitWinBoard, TQRLInterfacedObject2)
    QX_INTERFACES(TQRLInterfacedObject2, IQxWaitWinBoard)
public:
    void Show(TQxWaitWinItem*) override {}
    void Hide() override {}
};

class TQxNullWaitWinBoard : public TQxWaitWinBoard {
    QX_CLASS(TQxNullWaitWinBoard, TQxWaitWinBoard)
};

// Text in a label and progress in a bar of some form; neither is owned.
class TQxEmbeddedWaitWinBoard : public TQxWaitWinBoard {
    QX_CLASS(TQxEmbeddedWaitWinBoard, TQxWaitWinBoard)
public:
    TQxEmbeddedWaitWinBoard(TCustomLabel* ALabel, TProgressBar* AProgress);
    void Show(TQxWaitWinItem* AItem) override;
    void Hide() override;

protected:
    void DoDispose() override;

private:
    TCustomLabel* fLabel;
    TProgressBar* fProgress;
};

// The wait state in a dialog's own caption ("Invoice - Print - Page 2").
class TQxDialogWaitWinBoard : public TQxWaitWinBoard {
    QX_CLASS(TQxDialogWaitWinBoard, TQxWaitWinBoard)
public:
    explicit TQxDialogWaitWinBoard(TCustomForm* AForm);
    void Show(TQxWaitWinItem* AItem) override;
    void Hide() override;

protected:
    void DoDispose() override;

private:
    TCustomForm* fForm;
    String fCaption;
    bool fCaptionStored = false;
};

class TQxWaitWinManager : public TObject {
    QX_CLASS(TQxWaitWinManager, TObject)
public:
    enum TQxWaitWinState { wwShowing, wwShown, wwHiding, wwHidden };

    explicit TQxWaitWinManager(const IPtr<IQxWaitWinBoard>& ABoard);
    static TQxWaitWinManager* CreateEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                             const IPtr<IQxWaitWinBoard>& ABoard);
    ~TQxWaitWinManager() override;

    void Start(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut);
    void Stop(Integer ATimeOut);
    void StopAll();
    void Break();
    void UnBreak();
    void SetText(const String& AText);
    void SetMax(Integer AMax);
    void Update();
    void Reset();
    bool StepIt();
    // New managers with this one's message processing and task-bar service; the caller owns them.
    TQxWaitWinManager* New(const IPtr<IQxWaitWinBoard>& ABoard) const;
    TQxWaitWinManager* NewEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                   const IPtr<IQxWaitWinBoard>& ABoard) const;
    void SetBoard(const IPtr<IQxWaitWinBoard>& ABoard, bool ADontHide);
    void SetDefaultWaitWinBoard(const IPtr<IQxWaitWinBoard>& ABoard) { fDefaultWaitWinBoard = ABoard; }
    IPtr<IQxWaitWinBoard> GetActiveBoard() const;
    IPtr<IQxWaitWinBoard> Board() const { return fBoard; }
    bool ProcessFormsMessages() const { return fProcessFormsMessages; }
    void SetProcessFormsMessages(bool v) { fProcessFormsMessages = v; }
    IPtr<IQxWinTaskBarACe> WinTaskBarACe() const { return fWinTaskBarACe; }
    void SetWinTaskBarACe(const IPtr<IQxWinTaskBarACe>& v) { fWinTaskBarACe = v; }

    TQxWaitWinState State() const { return fState; }
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TQxWaitWinItem* Current() const { return fItems.empty() ? nullptr : fItems.back().get(); }
    bool TimerEnabled() const;

private:
    void DoShow();
    void DoHide();
    void DoUpdate();
    void TimerHandler(TObject* Sender);
    void ArmTimer(Integer AInterval);
    static void ProcessWaitFormsMessages();

    std::vector<std::unique_ptr<TQxWaitWinItem>> fItems;
    IPtr<IQxWaitWinBoard> fBoard;
    TQxWaitWinState fState = wwHidden;
    std::unique_ptr<TTimer> fTimer;
    IPtr<IQxWaitWinBoard> fEmbeddedBoard;
    IPtr<IQxWaitWinBoard> fDefaultWaitWinBoard;
    bool fProcessFormsMessages = false;
    // the due time of a pending show; the flag, not a zero time, says whether one is pending, so that
    // a due time that wraps to 0 still counts
    Cardinal fTimeToShow = 0;
    bool fShowPending = false;
    IPtr<IQxWinTaskBarACe> fWinTaskBarACe;
    std::function<void()> fDebouncedUpdateBoard;
};

// Hands business code an interface instead of the manager; a nil manager accepts every call.
class IQxWaitWinObject : public IInterface {
public:
    QX_INTERFACE_ID("{F85E099A-A9B0-4E7F-A4EF-3BF3B8F1B302}")
    virtual void Start(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut) = 0;
    virtual void Stop(Integer ATimeOut) = 0;
    virtual void StopAll() = 0;
    virtual void Break() = 0;
    virtual void UnBreak() = 0;
    virtual void SetText(const String& AText) = 0;
    virtual void SetMax(Integer AMax) = 0;
    virtual void Reset() = 0;
    virtual bool StepIt() = 0;
};

class TQxWaitWinObject : public TQRLInterfacedObject, public IQxWaitWinObject {
    QX_CLASS(TQxWaitWinObject, TQRLInterfacedObject)
    QX_INTERFACES(TQRLInterfacedObject, IQxWaitWinObject)
public:
    explicit TQxWaitWinObject(TQxWaitWinManager* AWaitWinManager) : fWaitWinManager(AWaitWinManager) {}
    void Start(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut) override;
    void Stop(Integer ATimeOut) override;
    void StopAll() override;
    void Break() override;
    void UnBreak() override;
    void SetText(const String& AText) override;
    void SetMax(Integer AMax) override;
    void Reset() override;
    bool StepIt() override;

private:
    TQxWaitWinManager* fWaitWinManager;
};

class CFxWaitWinObjectFactory {
public:
    CFxWaitWinObjectFactory() = delete;
    static IPtr<IQxWaitWinObject> New(TQxWaitWinManager* AWaitWinManager);
};

// The calling thread's manager and null board, made on first use.
TQxWaitWinManager* GetWaitWinManager();
// The calling thread's manager when it has one (nil otherwise; nothing is made).
TQxWaitWinManager* FindWaitWinManager();
IPtr<IQxWaitWinBoard> GetNullWaitWinBoard();
void SetWaitWinBoard(const IPtr<IQxWaitWinBoard>& ABoard);
void StartWaitWin(const String& ACaption, const String& AText, Integer ATimeOut);
void StartWaitWinProgress(const String& ACaption, const String& AText, Integer AMax, Integer ATimeOut);
void StopWaitWin(Integer ATimeOut);
void BreakWaitWin();
void UnBreakWaitWin();
void SetWaitWinText(const String& AText);
bool StepWaitWin();
void UpdateWaitWin();

// Registers the thread-end procedure that frees a thread's manager and null board, and removes it
// (running it once for the calling thread).
void InitializeQxWaitWin();
void FinalizeQxWaitWin();
