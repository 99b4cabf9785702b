// Named colours from colour files (".zcl"): a "[colors]" section of "name = value" lines, where a value is a
// reference "@name", "systemcolor: ident", "stylecolor: name", "#RRGGBB" or "r, g, b". Lines may carry a
// variant prefix "n|" and a "//" comment. Names are compared ignoring case; a later line replaces an earlier
// colour of the same name. Values that are out of range or malformed are reported (through OnProblem).
#pragma once

#include <functional>
#include <map>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Graphics.h"
#include "styles/iZELVORStylesACe.h"

// What a colour file's values refer to: the named colours as the style manager answers them, the active
// style's system and style colours.
class IZclColorResolver {
public:
    virtual ~IZclColorResolver() = default;
    virtual TColor NamedColor(const String& name) = 0;
    virtual TColor SystemColor(TColor color) = 0;
    // A style colour by its name without the "sc" prefix ("panel", "buttonnormal").
    virtual TColor StyleColorByName(const String& name) = 0;
};

class TQxZclColorTable {
public:
    TQxZclColorTable() = default;
    // Letters A to Z compare without case, so a lookup needs no lower-case copy of the name.
    struct TNameLess {
        bool operator()(const String& a, const String& b) const;
    };
    TQxZclColorTable(const TQxZclColorTable&) = delete;
    TQxZclColorTable& operator=(const TQxZclColorTable&) = delete;

    void Clear() { fColors.clear(); }
    Integer Count() const { return static_cast<Integer>(fColors.size()); }
    void SetNamedColor(const String& name, TColor color);
    bool FindColor(const String& name, TColor& color) const;
    // The names in sorted order, with their colours.
    const std::map<String, TColor, TNameLess>& Colors() const { return fColors; }

    // Raises ECannotLoadZCL for a missing file; errors of a "systemcolor:" value or of a reference end the load
    // (lines read before stay).
    void LoadColorFile(const String& fileName);
    void LoadColorLines(TStrings* lines);
    void ParseColorLine(const String& line);
    static bool SplitNameValue(const String& line, String& name, String& value);
    TColor ColorFromText(const String& text);
    static TColor ColorFromHexText(const String& text, String* problem = nullptr);
    static TColor ColorFromRGBText(const String& text, String* problem = nullptr);

    Integer Variant() const { return fVariant; }
    void SetVariant(Integer v) { fVariant = v; }
    IZclColorResolver* Resolver() const { return fResolver; }
    void SetResolver(IZclColorResolver* r) { fResolver = r; }
    // Told of every value that is out of range or malformed, with the file and the line.
    std::function<void(const String&)> OnProblem;

private:
    void Report(const String& text);
    std::map<String, TColor, TNameLess> fColors; // names as first stored
    Integer fVariant = 0;
    IZclColorResolver* fResolver = nullptr;
    String fFileName;
    Integer fLineNo = 0;
};
