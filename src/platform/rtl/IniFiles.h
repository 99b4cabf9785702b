// The platform's INI file held in memory: "[Section]" headers, "Key=Value" lines, ";" comments. Sections
// and keys are found without regard to case; names and values are trimmed; the first of two equal keys
// in a section wins.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStrings;
class TEncoding;

class TMemIniFile : public TObject {
    QX_CLASS(TMemIniFile, TObject)
public:
    // Loads the file; a missing file gives an empty INI. Without a byte-order mark the text is read as
    // UTF-8.
    explicit TMemIniFile(const String& AFileName);
    TMemIniFile(const String& AFileName, const TEncoding* AEncoding);
    ~TMemIniFile() override;
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const String& FileName() const { return fFileName; }

    String ReadString(const String& ASection, const String& AIdent, const String& ADefault) const;
    // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
    Integer ReadInteger(const String& ASection, const String& AIdent, Integer ADefault) const;
    // An integer: 0 is False, any other number True.
    bool ReadBool(const String& ASection, const String& AIdent, bool ADefault) const;
    // Names of all sections, in file order.
    void ReadSections(TStrings* AStrings) const;
    // Names of the keys of one section (cleared first).
    void ReadSection(const String& ASection, TStrings* AStrings) const;
    // The "Key=Value" lines of one section (cleared first).
    void ReadSectionValues(const String& ASection, TStrings* AStrings) const;
    // As the platform has it: a section exists when it holds at least one entry.
    bool SectionExists(const String& ASection) const;
    bool ValueExists(const String& ASection, const String& AIdent) const;
    // Replaces the content by the lines of an INI text.
    void SetStrings(const TStrings* AList);

private:
    struct TEntry {
        String Name;  // empty for a line without "="
        String Value; // the whole line for a line without "="
        bool HasValue;
    };
    struct TSection {
        String Name;
        std::vector<TEntry> Entries;
    };
    const TSection* FindSection(const String& ASection) const;
    const TEntry* FindEntry(const String& ASection, const String& AIdent) const;
    void LoadValues(const TEncoding* AEncoding);

    String fFileName;
    std::vector<TSection> fSections;
};
