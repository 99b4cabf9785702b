/*
 * Parses INI text into an ordered list of sections, each with its ordered entries, and answers
 * lookups from that memory. Both constructors go through LoadValues, which reads the file into a
 * string list and hands it to SetStrings, the one place where lines are interpreted. The Read
 * methods and the existence tests then search linearly through FindSection and FindEntry, so file
 * order decides which of several equal keys is seen.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"

TMemIniFile::TMemIniFile(const String& AFileName) : fFileName(AFileName) { LoadValues(nullptr); }

TMemIniFile::TMemIniFile(const String& AFileName, const TEncoding* AEncoding) : fFileName(AFileName) {
    LoadValues(AEncoding);
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues(const TEncoding* AEncoding) {
    fSections.clear();
    // The sections are already cleared here, so an empty name or a missing file leaves an empty
    // INI and raises nothing.
    if (fFileName.empty() || !FileExists(fFileName)) return;
    TStringList list;
    if (AEncoding) {
        list.LoadFromFile(fFileName, AEncoding);
    } else {
        // configuration files here are written as UTF-8; a byte-order mark still chooses its encoding
        list.SetDefaultEncoding(TEncoding::UTF8());
        list.LoadFromFile(fFileName);
    }
    SetStrings(&list);
}

void TMemIniFile::SetStrings(const TStrings* AList) {
    fSections.clear();
    TSection* current = nullptr;
    for (Integer i = 0; i < AList->Count(); ++i) {
        const String s = Trim(AList->Get(i));
        // A semicolon counts as a comment mark at the start of a line alone; in "a=1;2" it stays
        // in the value.
        if (s.empty() || s[0] == u';') continue;
        if (s[0] == u'[' && s.back() == u']') {
            const String name = Trim(StringView(s).substr(1, s.size() - 2));
            // a repeated header continues the section it names
            current = const_cast<TSection*>(FindSection(name));
            // push_back may move the sections in memory, so the pointer is taken again from the
            // vector after it; a pointer kept from before would dangle.
            if (!current) {
                fSections.push_back(TSection{name, {}});
                current = &fSections.back();
            }
            continue;
        }
        if (!current) continue; // lines before the first header belong to no section
        // The first "=" splits the line, so "a=b=c" gives the name "a" and the value "b=c".
        const size_t eq = s.find(u'=');
        if (eq == String::npos)
            current->Entries.push_back(TEntry{String(), s, false});
        else
            current->Entries.push_back(
                TEntry{Trim(StringView(s).substr(0, eq)), Trim(StringView(s).substr(eq + 1)), true});
    }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const String& ASection) const {
    for (const TSection& sec : fSections)
        if (SameText(sec.Name, ASection)) return &sec;
    return nullptr;
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const String& ASection, const String& AIdent) const {
    const TSection* sec = FindSection(ASection);
    if (!sec) return nullptr;
    // Lines without "=" are passed over, so an empty AIdent cannot match one by its empty name.
    for (const TEntry& e : sec->Entries)
        if (e.HasValue && SameText(e.Name, AIdent)) return &e;
    return nullptr;
}

String TMemIniFile::ReadString(const String& ASection, const String& AIdent, const String& ADefault) const {
    const TEntry* e = FindEntry(ASection, AIdent);
    return e ? e->Value : ADefault;
}

Integer TMemIniFile::ReadInteger(const String& ASection, const String& AIdent, Integer ADefault) const {
    const String s = ReadString(ASection, AIdent, String());
    // A key with nothing after "=" counts the same as a missing key.
    if (s.empty()) return ADefault;
    return StrToIntDef(s, ADefault);
}

bool TMemIniFile::ReadBool(const String& ASection, const String& AIdent, bool ADefault) const {
    // The default travels as 1 or 0, so text that is no number, such as "yes", ends in ADefault.
    return ReadInteger(ASection, AIdent, ADefault ? 1 : 0) != 0;
}

void TMemIniFile::ReadSections(TStrings* AStrings) const {
    AStrings->BeginUpdate();
    AStrings->Clear();
    for (const TSection& sec : fSections) AStrings->Add(sec.Name);
    AStrings->EndUpdate();
}

void TMemIniFile::ReadSection(const String& ASection, TStrings* AStrings) const {
    AStrings->BeginUpdate();
    AStrings->Clear();
    if (const TSection* sec = FindSection(ASection))
        for (const TEntry& e : sec->Entries) AStrings->Add(e.Name);
    AStrings->EndUpdate();
}

// Lines are rebuilt from their trimmed parts, so "a = 1" comes out as "a=1". Repeated keys are all
// listed, although ReadString sees just the first.
void TMemIniFile::ReadSectionValues(const String& ASection, TStrings* AStrings) const {
    AStrings->BeginUpdate();
    AStrings->Clear();
    if (const TSection* sec = FindSection(ASection))
        for (const TEntry& e : sec->Entries) AStrings->Add(e.HasValue ? e.Name + u"=" + e.Value : e.Value);
    AStrings->EndUpdate();
}

bool TMemIniFile::SectionExists(const String& ASection) const {
    const TSection* sec = FindSection(ASection);
    // A header with nothing under it is still listed by ReadSections, yet does not exist by this
    // test.
    return sec && !sec->Entries.empty();
}

bool TMemIniFile::ValueExists(const String& ASection, const String& AIdent) const {
    return FindEntry(ASection, AIdent) != nullptr;
}
