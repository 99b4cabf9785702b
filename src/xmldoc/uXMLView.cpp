/*
 * Scans a document's bytes once, front to back, and turns them into a vector of nodes linked by
 * index. Read and Borrow set up the bytes and hand the view to Run, which lets TReader fill fNodes
 * and gives back null as soon as the reader refuses anything. Content drives the reader: it takes
 * text and tags in turn and links nodes through Add, while all scanning methods share the cursor
 * fP. Names and plain texts are stored as offsets into fData, texts with references as offsets
 * into fDecoded. UTF-16 is made only when Name, TextInto or AppendTextTo is called.
 */
#include "xmldoc/uXMLView.h"

#include <atomic>
#include <cstring>

namespace {

// Run reads this once per view, so a change affects later reads only and leaves existing views
// usable.
std::atomic<bool> gViewEnabled{true};

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Names are ASCII without a colon. A prefixed or non-ASCII name stops Name early, and the byte
// left over then fails the tag check in Content.
bool IsNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Appends the UTF-16 units of valid UTF-8 (the reader checked it).
void AppendUtf16(std::string_view AText, String& AOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
    const auto* end = p + AText.size();
    const size_t start = AOut.size();
    // Enough room for the worst case: one to three bytes give one unit and four bytes give two, so
    // the output never has more units than the input has bytes. The surplus is cut off at the end.
    AOut.resize(start + AText.size());
    Char* out = AOut.data() + start;
    while (p < end) {
        const unsigned char c = *p;
        // The lead byte alone decides the length, and the following bytes are read without a
        // bounds check, so unchecked input must not come here. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if (c < 0x80) {
            *out++ = c;
            ++p;
        } else if (c < 0xE0) {
            *out++ = static_cast<Char>(((c & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if (c < 0xF0) {
            *out++ = static_cast<Char>(((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            p += 3;
        } else {
            // Four bytes lie above U+FFFF and become a surrogate pair. F0 9F 98 80 gives 0x1F600;
            // less 0x10000 that is 0xF600, whose high ten bits 0x3D make D83D and whose low ten
            // bits 0x200 make DE00.
            const uint32_t cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            *out++ = static_cast<Char>(0xD800u + ((cp - 0x10000u) >> 10));
            *out++ = static_cast<Char>(0xDC00u + ((cp - 0x10000u) & 0x3FFu));
            p += 4;
        }
    }
    AOut.resize(static_cast<size_t>(out - AOut.data()));
}

} // namespace

void SetXMLViewEnabled(bool AValue) { gViewEnabled = AValue; }
bool XMLViewEnabled() { return gViewEnabled; }

// One pass over the bytes; any doubt ends it without a view.
class TQxXMLView::TReader {
public:
    // The view's fData must be set before this, as all three pointers come from it. fBase stays at
    // the first byte, so stored offsets count a byte order mark too.
    explicit TReader(TQxXMLView& AView)
        : fView(AView), fP(reinterpret_cast<const unsigned char*>(AView.fData.data())), fEnd(fP + AView.fData.size()),
          fBase(fP) {}

    bool Run() {
        // Offsets and lengths must fit in the 30 bits below the two flag bits of TNode::Length.
        if (fView.fData.size() >= cLengthMask) return false;
        if (fEnd - fP >= 3 && fP[0] == 0xEF && fP[1] == 0xBB && fP[2] == 0xBF) fP += 3;
        if (!Declaration()) return false;
        SkipSpace();
        if (fP == fEnd || *fP != '<') return false;
        // every element has a start tag and every text is followed by a tag: no more nodes than '<'
        size_t tags = 0;
        for (const unsigned char* q = fP; (q = static_cast<const unsigned char*>(std::memchr(q, '<', fEnd - q)));
             ++q)
            ++tags;
        fView.fNodes.reserve(tags);
        if (!Content()) return false;
        // After the document element only white space may follow; a trailing comment or second
        // element leaves fP short of fEnd and refuses the document.
        SkipSpace();
        return fP == fEnd;
    }

private:
    void SkipSpace() {
        while (fP < fEnd && IsSpace(*fP)) ++fP;
    }
    bool Literal(const char* AText) {
        const size_t n = std::strlen(AText);
        if (static_cast<size_t>(fEnd - fP) < n || std::memcmp(fP, AText, n) != 0) return false;
        fP += n;
        return true;
    }
    // pseudo-attribute: S name Eq quoted value
    bool Pseudo(const char* AName, std::string_view& AValue) {
        // Every failure puts fP back here, so that Declaration can try an optional item and go on
        // to the next one from the same place.
        const unsigned char* save = fP;
        const unsigned char* s = fP;
        SkipSpace();
        if (fP == s || !Literal(AName)) {
            fP = save;
            return false;
        }
        SkipSpace();
        if (!Literal("=")) {
            fP = save;
            return false;
        }
        SkipSpace();
        if (fP == fEnd || (*fP != '"' && *fP != '\'')) {
            fP = save;
            return false;
        }
        const unsigned char q = *fP++;
        const unsigned char* v = fP;
        while (fP < fEnd && *fP != q) {
            // Only ASCII without control characters is taken in a value, which is enough for the
            // three items Declaration asks for.
            if (*fP >= 0x80 || *fP < 0x20) {
                fP = save;
                return false;
            }
            ++fP;
        }
        if (fP == fEnd) {
            fP = save;
            return false;
        }
        AValue = std::string_view(reinterpret_cast<const char*>(v), static_cast<size_t>(fP - v));
        ++fP;
        return true;
    }
    // Nothing, or <?xml version="1.0" [encoding="UTF-8"] [standalone="yes"|"no"] ?>
    bool Declaration() {
        // Without a declaration the document may start with anything but "<?", so a leading
        // processing instruction is refused. A longer target such as "<?xml-x" matches here but
        // then fails for want of a space before "version".
        if (!Literal("<?xml")) return fEnd - fP < 2 || fP[0] != '<' || fP[1] != '?';
        std::string_view value;
        if (!Pseudo("version", value) || value != "1.0") return false;
        if (Pseudo("encoding", value)) {
            // Case is ignored, so "utf-8" passes. The length test comes first and keeps the loop
            // within the value.
            if (value.size() != 5) return false;
            for (size_t i = 0; i < 5; ++i)
                if (static_cast<char>(value[i] >= 'a' && value[i] <= 'z' ? value[i] - 32 : value[i]) != "UTF-8"[i])
                    return false;
        }
        // The items are tried in fixed order. One that is out of place or unknown is still at fP
        // when "?>" is expected, and that refuses the declaration.
        if (Pseudo("standalone", value) && value != "yes" && value != "no") return false;
        SkipSpace();
        return Literal("?>");
    }
    bool Name(uint32_t& AOffset, uint32_t& ALength) {
        const unsigned char* s = fP;
        if (fP == fEnd || !IsNameStart(*fP)) return false;
        while (fP < fEnd && IsNameChar(*fP)) ++fP;
        // names of the reserved "xml" family are left to the DOM
        if (fP - s >= 3 && (s[0] | 0x20) == 'x' && (s[1] | 0x20) == 'm' && (s[2] | 0x20) == 'l') return false;
        AOffset = static_cast<uint32_t>(s - fBase);
        ALength = static_cast<uint32_t>(fP - s);
        return true;
    }
    // ALast is the caller's slot for the last child under AParent and is moved on to the new node.
    // In <a><b/><c/></a>, b (1) becomes the FirstChild of a (0); c (2) gets PreviousSibling 1 and
    // node 1 gets NextSibling 2. The document element has neither parent nor sibling and lands at
    // index 0, which is cRoot.
    TIndex Add(TIndex AParent, TIndex& ALast, uint32_t AOffset, uint32_t ALength) {
        const TIndex index = static_cast<TIndex>(fView.fNodes.size());
        fView.fNodes.push_back({AParent, cNone, cNone, ALast, AOffset, ALength});
        if (ALast != cNone)
            fView.fNodes[ALast].NextSibling = index;
        else if (AParent != cNone)
            fView.fNodes[AParent].FirstChild = index;
        ALast = index;
        return index;
    }
    // One valid UTF-8 sequence of a character the view accepts at fP; False otherwise.
    bool MultiByte() {
        const unsigned char c = *fP;
        uint32_t cp = 0;
        int n = 0;
        // C0 and C1 could only start overlong forms and F5 upwards lies beyond Unicode, so they
        // fall through to the refusal.
        if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1Fu;
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0Fu;
            n = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07u;
            n = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is refused before its missing bytes are read.
        if (fEnd - fP <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((fP[i] & 0xC0u) != 0x80u) return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (fP[i] & 0x3Fu);
        }
        // overlong forms, surrogates, beyond Unicode, C1 controls and non-characters
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // The last test catches the final two code points of every plane: 0x1FFFF & 0xFFFE is
        // 0xFFFE.
        if (cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu)
            return false;
        fP += n + 1;
        return true;
    }
    // The text up to the next '<'; AReferences: it holds one of the five predefined references.
    bool Text(bool& ABlank, bool& AReferences, bool& AReturn) {
        ABlank = true;
        AReferences = false;
        AReturn = false;
        while (fP < fEnd) {
            const unsigned char c = *fP;
            if (c == '<') return true;
            if (c < 0x80) {
                if (c < 0x20) {
                    if (c == '\r')
                        AReturn = true;
                    else if (c != '\n' && c != '\t')
                        return false;
                } else {
                    if (c != ' ') ABlank = false;
                    if (c == '&') AReferences = true;
                    // "]]>" is not allowed in content
                    if (c == '>' && fP - fBase >= 2 && fP[-1] == ']' && fP[-2] == ']') return false;
                }
                ++fP;
            } else {
                ABlank = false;
                if (!MultiByte()) return false;
            }
        }
        // The data ended without a '<'. Content sees fP at fEnd and refuses, since an element is
        // still open.
        return true;
    }
    // Replaces the references of the text into the decoded texts; False for any other reference.
    bool Decode(std::string_view AText, uint32_t& AOffset, uint32_t& ALength, bool& ABlank) {
        std::string& out = fView.fDecoded;
        const size_t start = out.size();
        ABlank = true;
        for (size_t i = 0; i < AText.size();) {
            char c = AText[i];
            if (c == '&') {
                const size_t semi = AText.find(';', i + 1);
                if (semi == std::string_view::npos) return false;
                // A character reference such as "&#65;" gives the name "#65" and is refused like
                // an unknown entity. What was already added to fDecoded does no harm, as the whole
                // view is then dropped.
                const std::string_view name = AText.substr(i + 1, semi - i - 1);
                if (name == "lt")
                    c = '<';
                else if (name == "gt")
                    c = '>';
                else if (name == "amp")
                    c = '&';
                else if (name == "apos")
                    c = '\'';
                else if (name == "quot")
                    c = '"';
                else
                    return false;
                i = semi + 1;
            } else {
                ++i;
            }
            if (!IsSpace(static_cast<unsigned char>(c))) ABlank = false;
            out += c;
        }
        if (out.size() >= cLengthMask) return false;
        AOffset = static_cast<uint32_t>(start);
        // The flag makes Bytes read from fDecoded instead of the document. "a&lt;b" is stored as
        // "a<b" with length 3.
        ALength = static_cast<uint32_t>(out.size() - start) | cDecodedBit;
        if (ABlank) out.resize(start);
        return true;
    }
    // The document element with everything in it, without recursion.
    bool Content() {
        // Holds one entry per open element, pushed and popped together with current, so nesting
        // depth costs heap and not call stack.
        std::vector<TIndex> last; // the last child of each open element
        TIndex current = cNone, rootLast = cNone;
        for (;;) {
            if (current != cNone) {
                const unsigned char* s = fP;
                bool blank = false, references = false, cr = false;
                if (!Text(blank, references, cr)) return false;
                if (fP == fEnd) return false;
                if (fP > s && !blank) {
                    // line ends in a text are the DOM's to normalise
                    if (cr) return false;
                    uint32_t offset = static_cast<uint32_t>(s - fBase), length = static_cast<uint32_t>(fP - s);
                    if (references &&
                        !Decode(std::string_view(reinterpret_cast<const char*>(s), length), offset, length, blank))
                        return false;
                    if (!blank) Add(current, last.back(), offset, length | cTextBit);
                }
            }
            // at '<'
            ++fP;
            if (fP == fEnd) return false;
            if (*fP == '/') {
                if (current == cNone) return false;
                ++fP;
                uint32_t offset = 0, length = 0;
                if (!Name(offset, length)) return false;
                // Element names carry no flag bits and always lie in the document's bytes, so the
                // raw Length and fBase can be used for the comparison. No node is added while this
                // reference is held.
                const TNode& open = fView.fNodes[current];
                if (length != open.Length || std::memcmp(fBase + offset, fBase + open.Offset, length) != 0)
                    return false;
                SkipSpace();
                if (fP == fEnd || *fP != '>') return false;
                ++fP;
                current = open.Parent;
                last.pop_back();
                // The document element is closed; what follows is for TReader::Run to check.
                if (current == cNone) return true;
                continue;
            }
            uint32_t offset = 0, length = 0;
            // Comments, CDATA sections, doctypes and processing instructions end here too, because
            // '!' and '?' start no name.
            if (!Name(offset, length)) return false;
            SkipSpace();
            if (fP == fEnd) return false;
            const bool empty = *fP == '/';
            if (empty) {
                ++fP;
                if (fP == fEnd || *fP != '>') return false;
            } else if (*fP != '>') {
                // attributes, or something that is no tag
                return false;
            }
            ++fP;
            // No element is open for the document element, so last is empty and rootLast stands in
            // for last.back().
            const TIndex node = Add(current, current == cNone ? rootLast : last.back(), offset, length);
            if (empty) {
                if (current == cNone) return true;
                continue;
            }
            current = node;
            // Pushed only after Add, which needed the parent's entry at the back. The new element
            // has no child yet.
            last.push_back(cNone);
        }
    }

    TQxXMLView& fView;
    const unsigned char* fP;
    const unsigned char* fEnd;
    const unsigned char* fBase;
};

std::unique_ptr<TQxXMLView> TQxXMLView::Run(std::unique_ptr<TQxXMLView> AView) {
    // On refusal the view is destroyed here with its half-built nodes, and the caller gets null.
    if (!XMLViewEnabled() || !TReader(*AView).Run()) return {};
    return AView;
}

std::unique_ptr<TQxXMLView> TQxXMLView::Read(std::string AData) {
    auto view = std::unique_ptr<TQxXMLView>(new TQxXMLView());
    view->fOwned = std::move(AData);
    // Taken after the move, because a short string may keep its characters inside the string
    // object. The view stays at its heap address from here on, so fData remains valid.
    view->fData = view->fOwned;
    return Run(std::move(view));
}

std::unique_ptr<TQxXMLView> TQxXMLView::Borrow(const void* AData, size_t ASize) {
    auto view = std::unique_ptr<TQxXMLView>(new TQxXMLView());
    // Nothing is copied and fOwned stays empty, which is how Borrowed tells the two kinds apart.
    view->fData = std::string_view(static_cast<const char*>(AData), ASize);
    return Run(std::move(view));
}

String TQxXMLView::Name(TIndex ANode) const {
    if (IsText(ANode)) return u"#text";
    String name;
    AppendUtf16(Bytes(ANode), name);
    return name;
}

void TQxXMLView::TextInto(TIndex ANode, String& AText) const {
    AText.clear();
    AppendUtf16(Bytes(ANode), AText);
}

// Does not clear AText, so that several texts can be joined in one string. For an element this
// adds its name.
void TQxXMLView::AppendTextTo(TIndex ANode, String& AText) const { AppendUtf16(Bytes(ANode), AText); }
