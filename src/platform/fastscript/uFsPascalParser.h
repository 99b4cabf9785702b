// Pascal script source to the compiler's intermediate code: a lexer with the preprocessor directives and a
// recursive descent over the grammar, writing the IL document. Syntax only: names are never looked up.
#pragma once

#include <vector>

#include "platform/rtl/System.h"

class TQxXMLTree;

class TfsPascalParser {
public:
    // AMacros are the predefined symbols of {$IFDEF}; AIncludePath the folders searched by {$I file}
    // (an empty entry is the current folder); AExtendedCharset lets characters from #128 on into identifiers.
    TfsPascalParser(TQxXMLTree* AIL, const std::vector<String>& AMacros, const std::vector<String>& AIncludePath,
                    bool AExtendedCharset);

    // Clears the tree and writes the <program> document of ASource. False on the first error, which
    // ErrorMsg / ErrorPos ("row:col") / ErrorUnit (the include file's name, else AUnitName) describe; the
    // tree is then empty. Never throws.
    bool Parse(const String& ASource, const String& AUnitName = String());
    // The same for a lone expression (root <expr>) or designator (root <dsgn>) filling the whole text.
    bool ParseExpression(const String& ASource);
    bool ParseDesignator(const String& ASource);

    const String& ErrorMsg() const { return fErrorMsg; }
    const String& ErrorPos() const { return fErrorPos; }
    const String& ErrorUnit() const { return fErrorUnit; }

private:
    bool Run(const String& ASource, const String& AUnitName, int AWhat);

    TQxXMLTree* fIL;
    std::vector<String> fMacros;
    std::vector<String> fIncludePath;
    bool fExtendedCharset;
    String fErrorMsg;
    String fErrorPos;
    String fErrorUnit;
};

// Attribute values of the intermediate code carry any text: the characters that XML cannot hold (controls
// other than tab and line breaks, #0, lone surrogates, U+FFFE and U+FFFF) and the escape mark U+E000
// itself are written as U+E000 and four hex digits. Decode leaves a mark without four digits as it is.
String fsILEncodeText(const String& AText);
String fsILDecodeText(const String& AText);
