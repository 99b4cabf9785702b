/*
 * Walks a folder tree synchronously and reports its files through events. Iterate brackets the run
 * with the activate and terminate events and hands the root to IterateFolder, which calls itself
 * for subfolders and offers a file to the query handler before the add handler. FStatus ties the
 * parts together: the setters refuse changes while it is not idle, and Cancel only marks it, so
 * the loops stop at their next check. Since handlers run in the middle of the walk, the code tests
 * a TSurvival before touching members again.
 */
#include "controls/uQCLFileIterator.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"

const char16_t* const SQCLFileIteratorBusy =
    u"Nie je možné meniť nastavenie v priebehu vyhľadávania, skúste zmenu vykonať neskôr.";
const char16_t* const SQCLFileIteratorNotReady =
    u"Vyhľadávanie súborov nie je v tejto chvíli dostupné, skúste ich spustiť neskôr.";

QX_DEFINE_ENUM_TYPEINFO(TQCLFileIteratorOption, fiPath, fiDetails, fiRecurseFolders)

namespace {

const TQCLFileIteratorOptions kAllOptions{fiPath, fiDetails, fiRecurseFolders};

// Closes a directory search however its folder level is left.
class TSearchGuard {
public:
    explicit TSearchGuard(TSearchRec& r) : fRec(r) {}
    ~TSearchGuard() { FindClose(fRec); }
    TSearchGuard(const TSearchGuard&) = delete;
    TSearchGuard& operator=(const TSearchGuard&) = delete;

private:
    TSearchRec& fRec;
};

} // namespace

// Packs a time into the 32-bit DOS form, date in the high word and time in the low one. 2024-03-15
// 10:30:45 gives date 44<<9 | 3<<5 | 15 = 22639 and time 10<<11 | 30<<5 | 22 = 21462, so the odd
// second is lost. The year has seven bits, hence 1980 to 2107; other years give 0. From 2044 the
// top bit is set and the result is negative.
Integer DateTimeToFileDate(TDateTime ADateTime) {
    Word year, month, day, hour, min, sec, msec;
    DecodeDate(ADateTime, year, month, day);
    if (year < 1980 || year > 2107) return 0;
    DecodeTime(ADateTime, hour, min, sec, msec);
    const uint32_t date = (uint32_t(year - 1980) << 9) | (uint32_t(month) << 5) | day;
    const uint32_t time = (uint32_t(hour) << 11) | (uint32_t(min) << 5) | (sec / 2);
    return static_cast<Integer>((date << 16) | time);
}

TQCLCustFileIterator::TQCLCustFileIterator(TComponent* anOwner)
    : TComponent(anOwner), FOptions(kAllOptions), FRootFolder(u"C:") {}

TQCLCustFileIterator::~TQCLCustFileIterator() = default;

// Loading is exempt, so a component stream can set the properties whatever the status.
void TQCLCustFileIterator::CheckIdle() {
    if (!IsIdle() && !ComponentState().Contains(csLoading)) throw EQCLFileIteratorError(SQCLFileIteratorBusy);
}

void TQCLCustFileIterator::SetOptions(TQCLFileIteratorOptions Value) {
    CheckIdle();
    FOptions = Value;
}

void TQCLCustFileIterator::SetRootFolder(const String& Value) {
    CheckIdle();
    FRootFolder = Value;
}

void TQCLCustFileIterator::Iterate() {
    if (!IsIdle()) throw EQCLFileIteratorError(SQCLFileIteratorNotReady);
    // With neither file handler assigned, the activate and terminate events do not fire either.
    if (!OnAddFile && !OnAddFileQuery) return;
    // any handler may free the iterator: the search then ends there
    const TSurvival self(this);
    FStatus = fsActive;
    struct TEnd {
        TQCLCustFileIterator* Self;
        const TSurvival& Alive;
        // May throw, so that a failing terminate handler reaches the caller of Iterate. During
        // unwinding a second exception would end the program, so there it is swallowed. The status
        // turns idle only after the handler returns, so calling Iterate from it raises the
        // not-ready error.
        ~TEnd() noexcept(false) {
            if (!Alive) return;
            // the status is idle again even when the terminate handler raises
            struct TIdle {
                TQCLCustFileIterator* S;
                const TSurvival& Alive;
                ~TIdle() {
                    if (Alive) S->FStatus = fsIdle;
                }
            } idle{Self, Alive};
            if (std::uncaught_exceptions() == 0) {
                Self->DoTerminate();
            } else {
                try {
                    Self->DoTerminate();
                } catch (...) {
                    // the handler's own failure is the one that passes on
                }
            }
        }
    } end{this, self};
    DoActivate();
    if (self) IterateFolder(FRootFolder);
}

void TQCLCustFileIterator::Cancel() {
    if (FStatus == fsActive) FStatus = fsTerminated;
}

void TQCLCustFileIterator::IterateFolder(const String& AFolder) {
    // the root folder "/" already ends with its delimiter
    const String folder = IncludeTrailingPathDelimiter(ExcludeTrailingPathDelimiter(AFolder));
    TSearchRec rec;
    TSearchGuard guard(rec);
    TQCLFileInfo info;
    const TSurvival self(this);
    // The survival test must precede FStatus, which is gone once a handler frees the iterator.
    // FindNext may still run then, as it uses only the local record.
    for (Integer found = FindFirst(folder + u"*.*", faAnyFile, rec); found == 0 && self && FStatus != fsTerminated;
         found = FindNext(rec)) {
        // Folders are walked but not reported. The dot test skips "." and "..", which would
        // recurse endlessly, and also folders such as ".git"; files with a leading dot are still
        // reported.
        if (rec.Attr & faDirectory) {
            // a link to a folder is not entered: one to a folder above would repeat the tree without end
            if (!rec.Name.empty() && rec.Name[0] != u'.' && FOptions.Contains(fiRecurseFolders) &&
                !(rec.Attr & faSymLink))
                IterateFolder(folder + rec.Name);
            continue;
        }
        if (FOptions.Contains(fiDetails)) {
            info.Size = rec.Size;
            info.Time = DateTimeToFileDate(rec.TimeStamp);
            info.Attr = rec.Attr;
        }
        // Stays true without a query handler, so each file is accepted. A query handler that
        // cancels must also clear it to keep the current file from the add handler.
        bool canAdd = true;
        const String name = FOptions.Contains(fiPath) ? folder + rec.Name : rec.Name;
        DoAddFileQuery(name, info, canAdd);
        if (self && canAdd) DoAddFile(name, info);
    }
}

void TQCLCustFileIterator::DoAddFile(const String& FileName, const TQCLFileInfo& FileInfo) {
    if (OnAddFile) OnAddFile(this, FileName, FileInfo);
}

void TQCLCustFileIterator::DoAddFileQuery(const String& FileName, const TQCLFileInfo& FileInfo, bool& CanAdd) {
    if (OnAddFileQuery) OnAddFileQuery(this, FileName, FileInfo, CanAdd);
}

void TQCLCustFileIterator::DoActivate() {
    if (OnActivate) OnActivate(this);
}

void TQCLCustFileIterator::DoTerminate() {
    if (OnTerminate) OnTerminate(this);
}

const TPublishedInfo* TQCLFileIterator::QxPublishedInfo() {
    return QxPublish<TQCLFileIterator>([](TPublisher<TQCLFileIterator>& p) {
        // This default has to match the options the constructor sets, because a property at its
        // default is normally left out of the stream.
        p.Property(u"Options", &TQCLFileIterator::Options, &TQCLFileIterator::SetOptions)
            .Default(TQCLFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders});
        p.Property(u"RootFolder", &TQCLFileIterator::RootFolder, &TQCLFileIterator::SetRootFolder);
        p.Property(u"OnAddFile", &TQCLFileIterator::OnAddFile, &TQCLFileIterator::OnAddFile);
        p.Property(u"OnAddFileQuery", &TQCLFileIterator::OnAddFileQuery, &TQCLFileIterator::OnAddFileQuery);
        p.Property(u"OnActivate", &TQCLFileIterator::OnActivate, &TQCLFileIterator::OnActivate);
        p.Property(u"OnTerminate", &TQCLFileIterator::OnTerminate, &TQCLFileIterator::OnTerminate);
    });
}
