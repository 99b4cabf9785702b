/*
 * Splits packed method texts into groups by hand, with the results a regular expression search
 * would give. Decode calls the class's Split, which forwards to one of the DecoderSplit functions,
 * and the groups stay in fGroups for Group and GroupNumber until the next Decode. The splitters
 * look for the last "?" that fits, as a greedy group would, and then cut the text around it.
 */
#include "profilerviews/uProfilerDataDecoder.h"

#include "platform/rtl/Character.h"
#include "platform/rtl/NumText.h"

TQxCustomDataDecoder::TQxCustomDataDecoder() = default;
TQxCustomDataDecoder::~TQxCustomDataDecoder() = default;

bool TQxCustomDataDecoder::Decode(const String& AValue) {
    fGroups.clear();
    if (Split(AValue, fGroups)) return true;
    // A Split that fails may have left groups behind; clearing them makes Group answer empty
    // rather than with parts of a failed match.
    fGroups.clear();
    return false;
}

String TQxCustomDataDecoder::Group(Integer AIndex) {
    // An index past the stored groups is not an error but reads as a group that took no part.
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= fGroups.size()) return String();
    return fGroups[static_cast<size_t>(AIndex)];
}

// The default of -1 also covers an empty group and a digit run too large for an Integer.
Integer TQxCustomDataDecoder::GroupNumber(Integer AIndex) { return DecoderNumber(Group(AIndex), -1); }

Integer DecoderNumber(const String& AText, Integer ADefault) {
    Integer value = 0;
    return TryStrToInt(AText, value) ? value : ADefault;
}

namespace DecoderSplit {
namespace {

// \d with Unicode classes: a decimal digit of any script.
bool IsDigitChar(Char c) { return TCharacter::IsDigit(c); }

// \s with Unicode classes: the separators and the white-space controls, the line breaks among them.
bool IsSpaceChar(Char c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// What "." does not match when any line break ends a line.
bool IsLineBreak(Char c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

size_t DigitRunEnd(const String& AText, size_t AFrom, size_t AEnd) {
    while (AFrom < AEnd && IsDigitChar(AText[AFrom])) ++AFrom;
    return AFrom;
}

// One entry more than the groups, because index 0 holds the whole match. Old contents are dropped.
void SetGroups(std::vector<String>& AGroups, size_t ACount) { AGroups.assign(ACount + 1, String()); }

} // namespace

bool PersistAction(const String& AText, std::vector<String>& AGroups) {
    const size_t n = AText.size();
    // The shortest match is "?O1". The check also keeps n - 2 below from wrapping around, as
    // size_t is unsigned.
    if (n < 3) return false;
    // the greedy first group ends at the last place where the rest can follow
    for (size_t i = n - 2; i-- > 0;) {
        // The scan starts at n - 3, so i + 2 stays inside the text. In "a?O1?C23x" it stops at the
        // second "?" and gives "a?O1", "C", "23" and "x".
        if (AText[i] != u'?' || (AText[i + 1] != u'O' && AText[i + 1] != u'C') || !IsDigitChar(AText[i + 2]))
            continue;
        const size_t end = DigitRunEnd(AText, i + 2, n);
        SetGroups(AGroups, 4);
        AGroups[0] = AText;
        AGroups[1] = AText.substr(0, i);
        AGroups[2] = AText.substr(i + 1, 1);
        AGroups[3] = AText.substr(i + 2, end - i - 2);
        AGroups[4] = AText.substr(end);
        return true;
    }
    return false;
}

bool AppServerCall(const String& AText, std::vector<String>& AGroups) {
    if (PersistAction(AText, AGroups)) {
        // PersistAction leaves entries 0 to 4; this adds an empty group 5, so both alternatives
        // answer the same set of indexes.
        AGroups.resize(6);
        return true;
    }
    // the second alternative takes the whole text; an empty match does not count
    if (AText.empty()) return false;
    // Groups 1 to 4 stay empty, which is how a reader tells a plain name from a persist action.
    SetGroups(AGroups, 5);
    AGroups[0] = AText;
    AGroups[5] = AText;
    return true;
}

bool TcpCall(const String& AText, std::vector<String>& AGroups) {
    const size_t n = AText.size();
    size_t lineStart = 0;
    while (lineStart <= n) {
        size_t lineEnd = lineStart;
        while (lineEnd < n && !IsLineBreak(AText[lineEnd])) ++lineEnd;
        // the last "?" that digits and another "?" follow, and the last "?" before it
        size_t last = String::npos, digitsEnd = 0;
        for (size_t j = lineStart; j < lineEnd; ++j) {
            if (AText[j] != u'?') continue;
            // The digits must be at least one and end at another "?" within the line. In
            // "Obj?Load?3?4F" the "?" before "3" qualifies, while the one before "4F" does not.
            const size_t end = DigitRunEnd(AText, j + 1, lineEnd);
            if (end > j + 1 && end < lineEnd && AText[end] == u'?') {
                last = j;
                digitsEnd = end;
            }
        }
        if (last != String::npos) {
            size_t first = last;
            while (first > lineStart && AText[first - 1] != u'?') --first;
            // False when no "?" stands before the last candidate. Earlier candidates would then
            // have none either, so the line is given up.
            if (first > lineStart) {
                const size_t i = first - 1;
                SetGroups(AGroups, 4);
                // For "Obj?Load?3?4F" the groups are "Obj", "Load", "3" and "4F"; the whole match
                // is the line, not the whole text.
                AGroups[0] = AText.substr(lineStart, lineEnd - lineStart);
                AGroups[1] = AText.substr(lineStart, i - lineStart);
                AGroups[2] = AText.substr(i + 1, last - i - 1);
                AGroups[3] = AText.substr(last + 1, digitsEnd - last - 1);
                AGroups[4] = AText.substr(digitsEnd + 1, lineEnd - digitsEnd - 1);
                return true;
            }
        }
        // Steps over the line break. After the last line this becomes n + 1, which ends the loop;
        // a CR LF pair only adds an empty line that cannot match.
        lineStart = lineEnd + 1;
    }
    return false;
}

bool ScriptCall(const String& AText, std::vector<String>& AGroups) {
    const size_t n = AText.size();
    size_t wordStart = 0;
    while (wordStart < n) {
        if (IsSpaceChar(AText[wordStart])) {
            ++wordStart;
            continue;
        }
        size_t wordEnd = wordStart;
        while (wordEnd < n && !IsSpaceChar(AText[wordEnd])) ++wordEnd;
        // the last "?" that a number follows, and the last "?" before it that leaves the first group a character
        size_t last = String::npos;
        for (size_t j = wordStart; j < wordEnd; ++j) {
            if (AText[j] != u'?') continue;
            size_t k = j + 1;
            if (k < wordEnd && AText[k] == u'-') ++k;
            // Later matches overwrite earlier ones, so the last "?" before an optionally signed
            // number wins.
            if (k < wordEnd && IsDigitChar(AText[k])) last = j;
        }
        if (last != String::npos) {
            size_t first = last;
            while (first > wordStart + 1 && AText[first - 1] != u'?') --first;
            if (first > wordStart + 1) {
                const size_t i = first - 1;
                size_t numberStart = last + 1;
                size_t k = numberStart;
                if (AText[k] == u'-') ++k;
                const size_t numberEnd = DigitRunEnd(AText, k, wordEnd);
                SetGroups(AGroups, 3);
                // The match ends with the number, so in "lib?Main?-1x" the trailing "x" belongs to
                // no group and the number is "-1".
                AGroups[0] = AText.substr(wordStart, numberEnd - wordStart);
                AGroups[1] = AText.substr(wordStart, i - wordStart);
                AGroups[2] = AText.substr(i + 1, last - i - 1);
                AGroups[3] = AText.substr(numberStart, numberEnd - numberStart);
                return true;
            }
        }
        wordStart = wordEnd;
    }
    return false;
}

} // namespace DecoderSplit
