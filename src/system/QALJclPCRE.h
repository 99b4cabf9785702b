// The regular-expression engine over the 16-bit PCRE library (binding in QALPcre.h): a pattern compiled
// with a set of options, matched against a subject from a start position, its captured groups by number
// and name, and the subject rebuilt with replaced groups.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/SysUtils.h"

namespace pcre {
struct real_pcre16;
struct pcre16_extra;
struct pcre16_callout_block;
} // namespace pcre

QX_EXCEPTION(EJclError, Exception)

class EPCREError : public EJclError {
    QX_EXCEPTION_BODY(EPCREError, EJclError)
public:
    EPCREError(const String& AMessage, Integer AErrorCode) : EJclError(AMessage), FErrorCode(AErrorCode) {}
    Integer ErrorCode() const { return FErrorCode; }
    Integer FErrorCode = 0;
};

class EJclUnexpectedEOSequenceError : public EJclError {
    QX_EXCEPTION_BODY(EJclUnexpectedEOSequenceError, EJclError)
public:
    EJclUnexpectedEOSequenceError() : EJclError(u"Unexpected end of sequence") {}
};

enum TJclRegExOption {
    roIgnoreCase,
    roMultiLine,
    roDotAll,
    roExtended,
    roAnchored,
    roDollarEndOnly,
    roExtra,
    roNotBOL,
    roNotEOL,
    roUnGreedy,
    roNotEmpty,
    roUTF8,
    roNoAutoCapture,
    roNoUTF8Check,
    roAutoCallout,
    roPartial,
    roDfaShortest,
    roDfaRestart,
    roFirstLine,
    roDupNames,
    roNewLineCR,
    roNewLineLF,
    roNewLineCRLF,
    roNewLineAny,
    roBSRAnyCRLF,
    roBSRUnicode,
    roJavascriptCompat,
    roNoStartOptimize,
    roPartialHard,
    roNotEmptyAtStart,
    roUCP
};

// A set of TJclRegExOption: member i is bit i.
struct TJclRegExOptions {
    uint32_t Bits = 0;
    TJclRegExOptions() = default;
    TJclRegExOptions(std::initializer_list<TJclRegExOption> AMembers) {
        for (auto m : AMembers) Include(m);
    }
    bool Contains(TJclRegExOption m) const { return (Bits >> m) & 1u; }
    void Include(TJclRegExOption m) { Bits |= 1u << m; }
    void Exclude(TJclRegExOption m) { Bits &= ~(1u << m); }
    bool Empty() const { return Bits == 0; }
    bool operator==(const TJclRegExOptions&) const = default;
};

struct TJclCaptureRange {
    Integer FirstPos;
    Integer LastPos;
};

class TJclRegExBase;
// Sender, Index (callout number), MatchStart, SubjectPos, LastCapture, PatternPos, NextItemLength, ErrorCode
// (0 continues the match).
using TJclRegExCallout = TMethodEvent<TJclRegExBase*, Integer, Integer, Integer, Integer, Integer, Integer, Integer&>;

class TJclRegExBase : public TObject {
    QX_CLASS(TJclRegExBase, TObject)
public:
    TJclRegExBase() = default;
    ~TJclRegExBase() override;

    // The subject with the replaced captures.
    virtual String GetResult();
    virtual String GetCapture(Integer Index) = 0;
    virtual void SetCapture(Integer Index, const String& Value);
    virtual TJclCaptureRange GetCaptureRange(Integer Index) = 0;
    virtual String GetNamedCapture(const String& Name) = 0;
    virtual void SetNamedCapture(const String& Name, const String& Value) = 0;
    virtual Integer GetCaptureNameCount() = 0;
    virtual String GetCaptureName(Integer Index) = 0;
    // The library bits of the options for compilation (RunTime false), a match or a DFA match.
    virtual Integer MapOptions(bool RunTime, bool DFA);
    virtual bool UsesUtf16() { return false; }
    virtual bool Compile(const String& Pattern, bool Study, bool UserLocale = false, bool JITCompile = false) = 0;
    // StartOffset: 1-based code-unit position. Passing Subject() itself matches the kept subject again
    // without copying it.
    virtual bool Match(const String& Subject, Cardinal StartOffset = 1) = 0;
    // The same over a shared text, kept without a copy: engines over one text (a tokenizer's rules) share it.
    bool Match(const std::shared_ptr<const String>& Subject, Cardinal StartOffset = 1);
    virtual Integer IndexOfName(const String& Name) = 0;
    virtual bool IsNameValid(const String& Name) = 0;

    TJclRegExOptions Options() const { return FOptions; }
    void SetOptions(const TJclRegExOptions& AValue) { FOptions = AValue; }
    const String& Pattern() const { return FPattern; }
    bool DfaMode() const { return FDfaMode; }
    void SetDfaMode(bool AValue) { FDfaMode = AValue; }
    const String& Subject() const { return *FSubject; }
    // Changes each time a match is given a subject other than the kept one.
    uint64_t SubjectVersion() const { return FSubjectVersion; }
    String Result() { return GetResult(); }
    bool ViewChanges() const { return FViewChanges; }
    void SetViewChanges(bool AValue) { FViewChanges = AValue; }
    Integer CaptureCount() const { return FCaptureCount; }
    // In DFA mode: the room for alternative matches (two integers each) before the next compile.
    void SetCaptureCount(Integer AValue) { FCaptureCount = AValue; }
    Integer CaptureNameCount() { return GetCaptureNameCount(); }
    Integer ErrorCode() const { return FErrorCode; }
    const String& ErrorMessage() const { return FErrorMessage; }
    Integer ErrorOffset() const { return FErrorOffset; }
    Integer VectorSize() const { return FVectorSize; }
    TJclRegExCallout OnCallout;

    // The fixed English text of a library code.
    static String ErrorMessageOf(Integer ACode, bool AUtf16);

protected:
    // Raises EPCREError for a negative code.
    void CheckError(Integer ACode);
    [[noreturn]] void RaiseError(Integer ACode);
    Integer CheckedIndex(Integer Index);
    // The 1-based position of a vector offset, checked against the subject in UTF mode.
    Integer PositionOf(Integer AOffset);

    TJclRegExOptions FOptions;
    String FPattern;
    bool FDfaMode = false;
    // Keeps ASubject as the subject unless it is the kept one itself.
    void KeepSubject(const String& ASubject);

    std::shared_ptr<const String> FSubject = std::make_shared<const String>(); // never nil
    uint64_t FSubjectVersion = 0;
    bool FViewChanges = false;
    std::unique_ptr<std::vector<Integer>> FChangedCaptures;
    std::vector<String> FResultValues;
    Integer FErrorCode = 0;
    String FErrorMessage;
    Integer FErrorOffset = 0;
    std::vector<Integer> FVector;
    Integer FVectorSize = 0;
    Integer FCaptureCount = 0;

    friend int JclPcreCalloutHook(pcre::pcre16_callout_block*);
};

class TJclWideRegEx : public TJclRegExBase {
    QX_CLASS(TJclWideRegEx, TJclRegExBase)
public:
    TJclWideRegEx() = default;
    ~TJclWideRegEx() override;

    String GetCapture(Integer Index) override;
    TJclCaptureRange GetCaptureRange(Integer Index) override;
    String GetNamedCapture(const String& Name) override;
    void SetNamedCapture(const String& Name, const String& Value) override;
    Integer GetCaptureNameCount() override;
    String GetCaptureName(Integer Index) override;
    Integer MapOptions(bool RunTime, bool DFA) override;
    bool UsesUtf16() override { return true; }
    bool Compile(const String& Pattern, bool Study, bool UserLocale = false, bool JITCompile = false) override;
    bool Match(const String& Subject, Cardinal StartOffset = 1) override;
    using TJclRegExBase::Match;
    Integer IndexOfName(const String& Name) override;
    bool IsNameValid(const String& Name) override;

private:
    void ReleaseCode();
    pcre::real_pcre16* FCode = nullptr;
    pcre::pcre16_extra* FExtra = nullptr;
};

// The process-wide character tables of the user's locale, at module end.
void ReleasePCRECharacterTables();
