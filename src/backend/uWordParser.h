// Cuts a search text into points at delimiter words (operators, parentheses, blanks); each point carries
// the text up to the next one. Knows an escape character and a phrase character.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct TQxDelimPoint {
    Integer fPos = 0;       // 1-based position of the delimiter
    Integer DelimIndex = -1; // index in the sorted word list; -1 start/end point, -2 phrase character
};

class TQxDelimPointList {
public:
    void AddValue(const TQxDelimPoint& Value);
    void InsertValue(Integer Index, const TQxDelimPoint& Value);
    const TQxDelimPoint& Point(Integer AIndex) const;
    void DeleteAndFree(Integer AIndex);
    virtual void Clear();
    virtual ~TQxDelimPointList() = default;
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    void SortByPosition();
    void Swap(TQxDelimPointList& AOther) { fItems.swap(AOther.fItems); }

private:
    std::vector<std::unique_ptr<TQxDelimPoint>> fItems;
};

class TDelimWordExt : public TObject {
    QX_CLASS(TDelimWordExt, TObject)
public:
    explicit TDelimWordExt(bool AWhiteBefore) : FWhiteBefore(AWhiteBefore) {}
    bool FWhiteBefore;
};

class TQxWordParser : public TObject {
    QX_CLASS(TQxWordParser, TObject)
public:
    TQxWordParser() = default;
    ~TQxWordParser() override;

    void AddDelimWord(const String& ADelimWord, bool AWhiteSpaceBeforeWord);
    void ClearDelimWords();
    void Parse(const String& AText);

    void First();
    void Last();
    void Next();
    void Previous();
    bool Bof() const;
    bool Eof() const;

    String Token() const;
    String TokenText() const;
    Integer TokenPos() const;

    Char EscapeChar = 0;
    Char PhraseChar = 0;

private:
    struct TDelimWord {
        String Word;
        std::unique_ptr<TDelimWordExt> Ext;
    };
    void ScanWord(const String& AWord, Integer AIndex, bool AWhiteBefore);

    TQxDelimPointList fPoints;
    std::vector<TDelimWord> fDelimWords;
    std::vector<Integer> fEscapePositions; // characters dropped from token texts
    String fText;
    Integer fPointPos = -1;
};
