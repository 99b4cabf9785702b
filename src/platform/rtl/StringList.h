// The platform's string lists: the abstract TStrings (lines with an object beside each, name=value pairs,
// text, comma and delimited texts) and the concrete TStringList (sorting, binary search, duplicates,
// change events, owned objects); loading and saving through streams and files with encodings.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Generics.h"

// Texts of the string-list errors (EStringListError).
extern const char16_t* const SListIndexError;    // "List index out of bounds (%d)"
extern const char16_t* const SSortedListError;   // "Operation not allowed on sorted list"
extern const char16_t* const SDuplicateString;   // "String list does not allow duplicates"
extern const char16_t* const SListCapacityError; // "List capacity out of bounds (%d)"
extern const char16_t* const SListHoldsItself;   // "A list cannot hold itself"

class TEncoding;
class TStringList;

// The next line of a text from APos (false at its end): lines end at CR, LF or CR LF, as a string list
// reads them.
bool NextTextLine(StringView AText, size_t& APos, StringView& ALine);
// The text of a stream from its position to its end. A byte order mark chooses the encoding when
// AEncoding is nil (else ADefault); AEncoding gets the encoding used, APreamble the length of the mark.
String ReadStreamText(TStream* AStream, const TEncoding*& AEncoding, const TEncoding* ADefault, Integer& APreamble);
// Compares two lines of a list by position: negative, zero or positive.
using TStringListSortCompare = std::function<Integer(TStringList& list, Integer index1, Integer index2)>;

class TStrings : public TPersistent {
    QX_CLASS(TStrings, TPersistent)
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;
    // Frees the encodings it holds copies of (any that is not one of the shared ones).
    ~TStrings() override;

    virtual Integer Add(const String& s);
    virtual Integer AddObject(const String& s, TObject* obj);
    void Append(const String& s) { Add(s); }
    virtual void AddStrings(const TStrings& strings);
    // Copies the lines, objects and text settings of another TStrings.
    void Assign(TPersistent* source) override;
    virtual void Insert(Integer index, const String& s) = 0;
    virtual void InsertObject(Integer index, const String& s, TObject* obj);
    virtual void Delete(Integer index) = 0;
    virtual void Clear() = 0;
    // The lines travel through a component stream as the list "Strings".
    void DefineProperties(TFiler* filer) override;
    virtual void Exchange(Integer index1, Integer index2);
    // Moves a line with its object; both positions must be valid, and nothing changes when they are not.
    virtual void Move(Integer curIndex, Integer newIndex);
    virtual Integer IndexOf(const String& s) const;
    virtual Integer IndexOfName(const String& name) const;
    virtual Integer IndexOfObject(const TObject* obj) const;
    // Same count and the same lines, character for character.
    bool Equals(const TStrings& other) const;
    std::vector<String> ToStringArray() const;
    std::vector<TObject*> ToObjectArray() const;

    // The first BeginUpdate announces the change (OnChanging), the last EndUpdate reports it (OnChange).
    void BeginUpdate();
    void EndUpdate();
    Integer UpdateCount() const { return fUpdateCount; }

    Integer Count() const { return GetCount(); }
    Integer Capacity() const { return GetCapacity(); }
    void SetCapacity(Integer value) { DoSetCapacity(value); }
    String Strings(Integer index) const { return Get(index); }
    void SetStrings(Integer index, const String& s) { Put(index, s); }
    TObject* Objects(Integer index) const { return GetObject(index); }
    void SetObjects(Integer index, TObject* obj) { PutObject(index, obj); }
    String Names(Integer index) const;
    String Values(const String& name) const;
    // An empty value deletes the line of Name; otherwise the line is replaced or added.
    void SetValues(const String& name, const String& value);
    String ValueFromIndex(Integer index) const;
    void SetValueFromIndex(Integer index, const String& value);

    // Each line followed by LineBreak.
    String Text() const { return GetTextStr(); }
    // Splits at CR, LF or CR LF (or at LineBreak when it is not CR LF).
    void SetText(const String& value) { SetTextStr(value); }
    String CommaText() const;
    void SetCommaText(const String& value);
    String DelimitedText() const;
    void SetDelimitedText(const String& value);

    Char Delimiter() const { return fDelimiter; }
    void SetDelimiter(Char c) { fDelimiter = c; }
    Char QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(Char c) { fQuoteChar = c; }
    Char NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(Char c) { fNameValueSeparator = c; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool v) { fStrictDelimiter = v; }
    const String& LineBreak() const { return fLineBreak; }
    void SetLineBreak(const String& v) { fLineBreak = v; }

    virtual String GetTextStr() const;
    virtual void SetTextStr(const String& value);

    // Loading reads from the stream's position to its end. Without an encoding, a byte-order mark (UTF-8,
    // UTF-16 LE or BE) chooses it, else DefaultEncoding does; with one, its mark is skipped when present.
    // The encoding found is kept in Encoding, and WriteBOM tells whether a mark was found, for saving back.
    virtual void LoadFromStream(TStream* stream);
    virtual void LoadFromStream(TStream* stream, const TEncoding* encoding);
    virtual void LoadFromFile(const String& fileName);
    virtual void LoadFromFile(const String& fileName, const TEncoding* encoding);
    // Saving without an encoding uses Encoding (DefaultEncoding when none was loaded); the encoding's
    // preamble goes first when WriteBOM is set.
    virtual void SaveToStream(TStream* stream);
    virtual void SaveToStream(TStream* stream, const TEncoding* encoding);
    virtual void SaveToFile(const String& fileName);
    virtual void SaveToFile(const String& fileName, const TEncoding* encoding);

    // TEncoding::Default() unless set; a shared encoding is kept as it is, any other is copied.
    const TEncoding* DefaultEncoding() const;
    void SetDefaultEncoding(const TEncoding* value);
    // The encoding of the last load, null before one.
    const TEncoding* Encoding() const { return fEncoding; }
    bool WriteBOM() const { return fWriteBOM; }
    void SetWriteBOM(bool value) { fWriteBOM = value; }

    // These are the platform's accessors; public so that wrappers can forward to them.
    virtual String Get(Integer index) const = 0;
    virtual Integer GetCount() const = 0;
    virtual TObject* GetObject(Integer index) const;
    virtual void Put(Integer index, const String& s);
    virtual void PutObject(Integer index, TObject* obj);
    virtual Integer GetCapacity() const { return GetCount(); }
    virtual void DoSetCapacity(Integer) {}
    // Compares as the list does (TStrings: locale-aware, ignoring case).
    virtual Integer CompareStrings(const String& s1, const String& s2) const;

protected:
    virtual void SetUpdateState(bool) {}
    [[noreturn]] void Error(const char16_t* msg, Integer data) const;
    void SetEncoding(const TEncoding* value);

private:
    void PutNewOrExisting(Integer index, const String& line);

    const TEncoding* fDefaultEncoding = nullptr; // null: TEncoding::Default()
    const TEncoding* fEncoding = nullptr;
    bool fWriteBOM = true;

    Integer fUpdateCount = 0;
    Char fDelimiter = u',';
    Char fQuoteChar = u'"';
    Char fNameValueSeparator = u'=';
    bool fStrictDelimiter = false;
    String fLineBreak = sLineBreak;
};

// With OwnsObjects it frees its objects, and refuses one that is the list itself or holds it (TQxObjectHolder).
class TStringList : public TStrings, public TQxObjectHolder {
    QX_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : fOwnsObjects(ownsObjects) {}
    // Frees the owned objects; no change events are sent any more.
    ~TStringList() override;

    Integer Add(const String& s) override;
    Integer AddObject(const String& s, TObject* obj) override;
    void Clear() override;
    void Delete(Integer index) override;
    void Exchange(Integer index1, Integer index2) override;
    void Move(Integer curIndex, Integer newIndex) override;
    // Binary search of a sorted list: true when found; Index is the line (the first one with
    // dupAccept) or the place where S would go.
    virtual bool Find(const String& s, Integer& index) const;
    Integer IndexOf(const String& s) const override;
    void Insert(Integer index, const String& s) override;
    void InsertObject(Integer index, const String& s, TObject* obj) override;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    TDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TDuplicates v) { fDuplicates = v; }
    bool Sorted() const { return fSorted; }
    virtual void SetSorted(bool value);
    bool CaseSensitive() const { return fCaseSensitive; }
    virtual void SetCaseSensitive(bool value);
    bool OwnsObjects() const { return fOwnsObjects; }
    // Refuses to start owning while the list holds itself or a list that holds it.
    void SetOwnsObjects(bool value);
    // The source's objects are checked first: none goes in when one would make this list hold itself.
    void AddStrings(const TStrings& strings) override;
    void Assign(TPersistent* source) override;

    bool FreesHeld() const override { return fOwnsObjects; }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    String Get(Integer index) const override;
    Integer GetCount() const override { return static_cast<Integer>(fList.size()); }
    TObject* GetObject(Integer index) const override;
    void Put(Integer index, const String& s) override;
    void PutObject(Integer index, TObject* obj) override;
    Integer GetCapacity() const override { return static_cast<Integer>(fList.capacity()); }
    void DoSetCapacity(Integer value) override;
    // Locale-aware; case-sensitive or not as CaseSensitive says.
    Integer CompareStrings(const String& s1, const String& s2) const override;

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;
    virtual void InsertItem(Integer index, const String& s, TObject* obj);
    // Raises EStringListError when this list, freeing its objects, would come to hold itself by taking Obj.
    void CheckHolds(const TObject* obj) const;
    void CheckHoldsAfterChanging(const TObject* obj) const;
    void ExchangeItems(Integer index1, Integer index2);
    void CheckIndex(Integer index) const;
    // The binary search of Find with another comparison of (line, S).
    bool FindWith(const String& s, Integer& index,
                  const std::function<Integer(const String&, const String&)>& compare) const;

private:
    // The lines: one word per line's text (up to three characters in the word itself, else an owned String)
    // and, from the first object stored, an object per line beside them. Both arrays grow by realloc, so that
    // a long list is neither copied item by item nor spread over fresh memory at every doubling.
    class TItems {
    public:
        TItems() = default;
        TItems(const TItems& other);
        TItems& operator=(const TItems& other);
        TItems(TItems&& other) noexcept { swap(other); }
        TItems& operator=(TItems&& other) noexcept {
            TItems(std::move(other)).swap(*this);
            return *this;
        }
        ~TItems();
        void swap(TItems& other) noexcept;

        size_t size() const { return fCount; }
        size_t capacity() const { return fCapacity; }
        bool empty() const { return fCount == 0; }
        String Str(size_t i) const;
        // The text of line i; a short one is made in ATemp.
        const String& StrRef(size_t i, String& ATemp) const;
        TObject* Obj(size_t i) const { return fObjects ? fObjects[i] : nullptr; }
        void SetStr(size_t i, const String& s);
        void SetObj(size_t i, TObject* obj);
        void Insert(size_t i, const String& s, TObject* obj);
        void Erase(size_t i);
        void Exchange(size_t i, size_t j);
        // Capacity exactly n (not below the count).
        void SetCapacity(size_t n);

    private:
        void Grow();
        void MakeObjects();
        void Release() noexcept;
        uintptr_t* fWords = nullptr;
        TObject** fObjects = nullptr;
        size_t fCount = 0;
        size_t fCapacity = 0;
    };
    TItems fList;
    TDuplicates fDuplicates = dupIgnore;
    bool fSorted = false;
    bool fCaseSensitive = false;
    bool fOwnsObjects = false;
};

// Locale-aware comparison of the string lists (the ICU collation of StrUtils, SetCollationLocale): ignoring
// case or not.
Integer QxListCompareText(const String& s1, const String& s2);
Integer QxListCompareStr(const String& s1, const String& s2);
