// A compact read-only tree of a UTF-8 document made of elements and text only: one small record per node,
// names and texts read where they stand in the document's bytes. A cursor document reads such a document
// through it and builds the full DOM only when something beyond reading is asked of it; any document it
// cannot be sure of (a declaration of its own kind, attributes, comments, references other than the five
// predefined ones, any error) is left to the DOM, which loads and reports it as it always has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TQxXMLView {
public:
    using TIndex = uint32_t;
    static constexpr TIndex cNone = UINT32_MAX;
    // The document element.
    static constexpr TIndex cRoot = 0;

    // The view of AData (kept by the view), with the white-space-only texts left out; nothing where the
    // document is not one the view reads as the DOM would.
    static std::unique_ptr<TQxXMLView> Read(std::string AData);
    // The same over bytes the caller keeps for as long as the view reads them.
    static std::unique_ptr<TQxXMLView> Borrow(const void* AData, size_t ASize);

    std::string_view Data() const { return fData; }
    bool Borrowed() const { return fOwned.empty() && !fData.empty(); }
    size_t NodeCount() const { return fNodes.size(); }

    bool IsText(TIndex ANode) const { return (fNodes[ANode].Length & cTextBit) != 0; }
    TIndex Parent(TIndex ANode) const { return fNodes[ANode].Parent; }
    TIndex FirstChild(TIndex ANode) const { return fNodes[ANode].FirstChild; }
    TIndex NextSibling(TIndex ANode) const { return fNodes[ANode].NextSibling; }
    TIndex PreviousSibling(TIndex ANode) const { return fNodes[ANode].PreviousSibling; }
    // An element's name, a text's value (UTF-8).
    std::string_view Bytes(TIndex ANode) const {
        const TNode& n = fNodes[ANode];
        const std::string_view from = (n.Length & cDecodedBit) ? std::string_view(fDecoded) : fData;
        return std::string_view(from.data() + n.Offset, n.Length & cLengthMask);
    }
    // The name as the DOM gives it ("#text" for a text).
    String Name(TIndex ANode) const;
    // A text's value; AText keeps its memory where it is large enough.
    void TextInto(TIndex ANode, String& AText) const;
    void AppendTextTo(TIndex ANode, String& AText) const;

private:
    struct TNode {
        TIndex Parent;
        TIndex FirstChild;
        TIndex NextSibling;
        TIndex PreviousSibling;
        uint32_t Offset;
        uint32_t Length; // with the two flags below
    };
    static constexpr uint32_t cTextBit = 0x80000000u;
    static constexpr uint32_t cDecodedBit = 0x40000000u;
    static constexpr uint32_t cLengthMask = 0x3FFFFFFFu;

    class TReader;
    static std::unique_ptr<TQxXMLView> Run(std::unique_ptr<TQxXMLView> AView);
    std::string fOwned;
    std::string_view fData;
    // texts whose references were replaced
    std::string fDecoded;
    std::vector<TNode> fNodes;
};

// Tests compare the view with the DOM: False makes every load go to the DOM.
void SetXMLViewEnabled(bool AValue);
bool XMLViewEnabled();
