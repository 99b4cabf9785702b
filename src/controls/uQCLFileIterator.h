// Walks a folder, with its subfolders when asked, and reports every file through events; a handler can
// refuse a file before it is reported and can cancel the walk. Synchronous, on the caller's thread.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Sets.h"

enum TQCLFileIteratorOption : uint8_t { fiPath, fiDetails, fiRecurseFolders };
struct TTypeInfo;
const TTypeInfo* QxTypeInfo(TQCLFileIteratorOption*);
using TQCLFileIteratorOptions = TSet<TQCLFileIteratorOption>;
enum TQCLFileIteratorStatus : uint8_t { fsIdle, fsActive, fsTerminated };

// What the directory search tells of a file. Size is 64-bit: files of 4 GB and more keep their size.
struct TQCLFileInfo {
    Int64 Size = 0;
    Integer Time = 0; // the packed DOS date and time
    Integer Attr = 0;
};

using TQCLAddFileEvent = TMethodEvent<TObject*, const String&, const TQCLFileInfo&>;
using TQCLAddFileQueryEvent = TMethodEvent<TObject*, const String&, const TQCLFileInfo&, bool&>;

QX_EXCEPTION(EQCLFileIteratorError, Exception)

extern const char16_t* const SQCLFileIteratorBusy;     // a setting changed during a walk
extern const char16_t* const SQCLFileIteratorNotReady; // a walk started during a walk

class TQCLCustFileIterator : public TComponent {
    QX_CLASS(TQCLCustFileIterator, TComponent)
public:
    explicit TQCLCustFileIterator(TComponent* anOwner = nullptr);
    ~TQCLCustFileIterator() override;

    void Iterate();
    void Cancel();
    TQCLFileIteratorStatus Status() const { return FStatus; }
    bool IsIdle() const { return FStatus == fsIdle; }

    TQCLFileIteratorOptions Options() const { return FOptions; }
    void SetOptions(TQCLFileIteratorOptions Value);
    const String& RootFolder() const { return FRootFolder; }
    void SetRootFolder(const String& Value);

    TQCLAddFileEvent OnAddFile;
    TQCLAddFileQueryEvent OnAddFileQuery;
    TNotifyEvent OnActivate;
    TNotifyEvent OnTerminate;

protected:
    virtual void IterateFolder(const String& AFolder);
    virtual void DoAddFile(const String& FileName, const TQCLFileInfo& FileInfo);
    virtual void DoAddFileQuery(const String& FileName, const TQCLFileInfo& FileInfo, bool& CanAdd);
    virtual void DoActivate();
    virtual void DoTerminate();

private:
    void CheckIdle();
    TQCLFileIteratorOptions FOptions;
    TQCLFileIteratorStatus FStatus = fsIdle;
    String FRootFolder;
};

// Published: Options (all three by default), RootFolder ("C:" by default) and the four events.
class TQCLFileIterator : public TQCLCustFileIterator {
    QX_CLASS(TQCLFileIterator, TQCLCustFileIterator)
    QX_PUBLISHED
public:
    using TQCLCustFileIterator::TQCLCustFileIterator;
};

// The packed DOS form of a date and time (date in the high word, time in two-second steps in the low).
Integer DateTimeToFileDate(TDateTime ADateTime);
