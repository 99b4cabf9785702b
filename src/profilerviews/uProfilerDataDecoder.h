// Decoders of the method texts that some profiler areas pack several facts into. Each decoder names the
// regular expression whose groups it answers, but splits the text by hand: the texts come from saved profile
// files too, and a backtracking search of these expressions takes time that grows with a power of the text's
// length (a text of a few thousand "?" stalled the form for minutes). The splitters give the groups that a
// search for the expression gives, in one pass over the text.
#pragma once

#include <vector>

#include "system/uInterfacedObjects.h"

class IQxProfilerDataDecoder : public IInterface {
public:
    QX_INTERFACE_ID("{BDF0E30D-EEEA-4DEA-BA38-6D88BED01E3B}")
    virtual bool Decode(const String& AValue) = 0;
};

class TQxCustomDataDecoder : public TInterfacedObject, public IQxProfilerDataDecoder {
    QX_CLASS(TQxCustomDataDecoder, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerDataDecoder)
public:
    TQxCustomDataDecoder();
    ~TQxCustomDataDecoder() override;
    bool Decode(const String& AValue) override;
    // The expression whose groups the decoder answers.
    virtual String Expression() const { return String(); }

protected:
    // The groups of the class's expression in AValue (index 0 the whole match); false without a match.
    virtual bool Split(const String& AValue, std::vector<String>& AGroups) {
        (void)AValue, (void)AGroups;
        return false;
    }
    // Group AIndex of the last match; empty for a group that took no part.
    String Group(Integer AIndex);
    // The group as a number; -1 when it is not one.
    Integer GroupNumber(Integer AIndex);

    std::vector<String> fGroups;
};

// The numbers the decoders read: the whole text must be a decimal integer, else ADefault.
Integer DecoderNumber(const String& AText, Integer ADefault);

// The splitters, each equal to a search for its expression with the options of the framework's regular
// expressions (Unicode classes, any line break ends a line, no empty match). Groups 1..n; a group that took
// no part is empty.
namespace DecoderSplit {
// "(?s)(.*)\?(O|C)(\d+)(.*)$": the last "?O" or "?C" that a digit follows.
constexpr const char16_t* cPersistAction = u"(?s)(.*)\\?(O|C)(\\d+)(.*)$";
bool PersistAction(const String& AText, std::vector<String>& AGroups);
// "(?s)(.*)\?(O|C)(\d+)(.*)|(.*)$": the persist action, else the whole (non-empty) text as group 5.
constexpr const char16_t* cAppServerCall = u"(?s)(.*)\\?(O|C)(\\d+)(.*)|(.*)$";
bool AppServerCall(const String& AText, std::vector<String>& AGroups);
// "(.*)\?(.*)\?(\d+)\?(.*)": within the first line that holds "?" digits "?" after another "?".
constexpr const char16_t* cTcpCall = u"(.*)\\?(.*)\\?(\\d+)\\?(.*)";
bool TcpCall(const String& AText, std::vector<String>& AGroups);
// "(\S+)\?(\S*)\?(-?\d+)": within the first word (run without white space) that holds it.
constexpr const char16_t* cScriptCall = u"(\\S+)\\?(\\S*)\\?(-?\\d+)";
bool ScriptCall(const String& AText, std::vector<String>& AGroups);
} // namespace DecoderSplit
