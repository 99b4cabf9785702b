// The framework's regular-expression object over the PCRE engine: a pattern compiled on demand, a match and
// the next ones, and replacement by a template with group references and case conversion. QRLRegEx has
// one-shot helpers.
#pragma once

#include <memory>
#include <vector>

#include "system/QALJclPCRE.h"

QX_EXCEPTION(EQxRegex, Exception)

class TQxRegEx : public TObject {
    QX_CLASS(TQxRegEx, TObject)
public:
    enum TQxPerlRegExOptions {
        preCaseLess,
        preMultiLine,
        preSingleLine,
        preExtended,
        preAnchored,
        preUnGreedy,
        preNoAutoCapture
    };
    struct TQxPerlRegExOption {
        uint8_t Bits = 0;
        TQxPerlRegExOption() = default;
        TQxPerlRegExOption(std::initializer_list<TQxPerlRegExOptions> AMembers) {
            for (auto m : AMembers) Bits |= static_cast<uint8_t>(1u << m);
        }
        bool Contains(TQxPerlRegExOptions m) const { return (Bits >> m) & 1u; }
        bool Empty() const { return Bits == 0; }
        bool operator==(const TQxPerlRegExOption&) const = default;
    };

    TQxRegEx();
    ~TQxRegEx() override;

    const String& RegEx() const { return fRegEx; }
    // A different text (case-sensitive) takes a new engine; the same text does nothing.
    void SetRegEx(const String& AValue);
    const String& Subject() const { return *fSubject; }
    // Also sets Start to 1.
    void SetSubject(const String& AValue);
    // A shared text, matched without a copy (the engine keeps the same text).
    void SetSubject(std::shared_ptr<const String> AValue);
    const String& Replacement() const { return fReplacement; }
    void SetReplacement(const String& AValue) { fReplacement = AValue; }
    TQxPerlRegExOption Options() const;
    // Takes effect at the next compilation.
    void SetOptions(const TQxPerlRegExOption& AValue);
    Integer Start() const { return fStart; }
    // Values below 1 are stored as 1.
    void SetStart(Integer AValue) { fStart = AValue < 1 ? 1 : AValue; }

    // Compiles now; a pattern that does not compile raises EQxRegex with the library's message and position.
    void Study();
    // From position 1.
    bool Match();
    // From Start (the first character when Start was never set).
    bool MatchAgain();
    // Replaces the current match in Subject by the template; answers the inserted text.
    String Replace();
    // Replaces every match; false when there was none.
    bool ReplaceAll();

    // The last search found a match.
    bool FoundMatch() const;
    String MatchedExpression();
    Integer MatchedOffset();
    Integer MatchedLength();
    Integer SubExpressionCount();
    String GetSubExpressions(Integer Index);
    Integer GetSubExpressionOffsets(Integer Index);

    static String EscapeRegExChars(const String& S);

    // The engine, for its captures by name and its callouts.
    TJclWideRegEx& Engine() { return *fRE; }

protected:
    // Just before compilation: Unicode properties, any newline, never an empty match, code units.
    virtual void PrepareOptions(TJclRegExOptions& AOptions);

private:
    void CompileStep();
    bool Search(Integer AFrom);
    String ExpandTemplate();

    std::unique_ptr<TJclWideRegEx> fRE;
    String fRegEx;
    std::shared_ptr<const String> fSubject = std::make_shared<const String>(); // never nil; replaced, not changed
    TJclRegExOptions fOptions;
    bool fCompiled = false;
    bool fMatched = false;
    Integer fStart = 0;
    String fReplacement;
    // While ReplaceAll runs, "$_", "$`" and "$'" name the subject as it was before the first replacement
    // (else each replacement could copy the grown subject into itself); fGrowth maps offsets back to it.
    const String* fSubjectBeforeAll = nullptr;
    Integer fGrowth = 0;
};

using TQxRegExFuncFindResult = std::vector<String>;

class QRLRegEx {
public:
    QRLRegEx() = delete;
    static bool Match(const String& ASubject, const String& ARegExpression);
    // Groups 1..n of the first match; empty when nothing matches.
    static TQxRegExFuncFindResult FindAll(const String& ASubject, const String& ARegEx);
    // Group 1 of the first match; empty when nothing matches or the pattern has no group.
    static String FindFirst(const String& ASubject, const String& ARegEx);
    // Every match replaced; true (and ASubject changed) when there was one.
    static bool Replace(String& ASubject, const String& AFrom, const String& ATo,
                        const TQxRegEx::TQxPerlRegExOption& AOptions = {});
};
