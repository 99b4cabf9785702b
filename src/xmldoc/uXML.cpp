/*
 * Keeps a cursor on one node of an XML document and reads, moves, copies and writes from there. A
 * stream or byte load that skips white space first tries a view of the raw bytes, in which the
 * place is an index. The first call that needs the DOM runs LeaveView, which parses the same bytes
 * into a document and takes every cursor of that view along. In the DOM the place is a node object
 * or a bare DOM node, and with neither it reads as the document element. Clones share the view or
 * document but move on their own, so a write through one shows in the others.
 */
#include "xmldoc/uXML.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "system/uQRLMemoryStream.h"
#include "xmldoc/iQRLXmlFunc.h"
#include "runtime/iQRLTokenReader.h"

namespace {

struct TQxXMLEncodingName {
    Integer CodePage;
    const char16_t* Name;
};

// Searched both ways: by code page for the name a document declares, and by name, ignoring case,
// for the code page. A page or name outside these rows ends in the assertion of the lookup.
constexpr TQxXMLEncodingName cXMLEncodings[] = {
    {65001, u"UTF-8"},
    {1200, u"UTF-16LE"},
    {1250, u"windows-1250"},
    {1252, u"windows-1252"},
};

bool IsTextKind(TNodeType AType) {
    return AType == ntText || AType == ntCData;
}

// A missing node reads as empty text, so a caller such as GetAttributeValue can pass the result of
// its search straight in.
String ValueText(const IPtr<IXMLNode>& ANode) {
    return ANode ? VarToStr(ANode->NodeValue()) : String();
}

// A text node: its value; any other node: the values of its direct text and CDATA children in order.
String NodeText(const IPtr<IXMLNode>& ANode) {
    if (!ANode) return String();
    if (ANode->NodeType() == ntText) return ValueText(ANode);
    // Only direct children count: an element holding the text "x", a child element with the text
    // "y" and the text "z" reads as "xz".
    String result;
    IPtr<IXMLNodeList> children = ANode->ChildNodes();
    for (Integer i = 0, n = children->Count(); i < n; ++i) {
        IPtr<IXMLNode> child = children->Nodes(i);
        // the value of a text or CDATA node is its DOM value (NodeValue without the variant)
        if (IsTextKind(child->NodeType())) result += child->DOMNode()->get_nodeValue();
    }
    return result;
}

// The DOM's own access to an element's children by name, where the vendor offers it.
IPtr<IDOMChildText> DirectChildren(const IPtr<IXMLNode>& ANode) {
    // Null for a node that is no element and for a vendor without this interface. The callers take
    // null as the sign to go through node objects instead.
    return ANode->NodeType() == ntElement ? Supports<IDOMChildText>(ANode->DOMNode()) : IPtr<IDOMChildText>();
}

// Adds 32 only between A and Z, so Q (81) becomes q (113), while digits, signs and characters
// beyond ASCII pass through unchanged.
Char AsciiLower(Char c) { return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

// Names compare ignoring case; the same text needs no case mapping, and names that first differ in two
// ASCII letters of different case-folded value differ whatever the case mapping does with the rest (the
// texts before that place are equal and map equally).
bool SameName(const String& AName1, const String& AName2) {
    const size_t n = AName1.size();
    // Equal lengths are what let the comparison below read n characters from both texts.
    if (n != AName2.size()) return false;
    // the same text (the usual match) in one comparison of the memory
    if (std::memcmp(AName1.data(), AName2.data(), n * sizeof(Char)) == 0) return true;
    // The scan needs no test against n: the memory comparison has just found a difference, so it
    // stops there at the latest. Two empty texts compare equal above and do not get here.
    size_t i = 0;
    while (AName1[i] == AName2[i]) ++i;
    const Char a = AName1[i], b = AName2[i];
    // "Row" and "Rod" part at w and d, which no case mapping makes equal, so the answer is false
    // at once. "ROW" and "row" part at R and r, which fold to the same letter, so the check goes
    // on.
    if (a < 0x80 && b < 0x80 && AsciiLower(a) != AsciiLower(b)) return false;
    // names of ASCII letters match as they do in every locale: a Turkish one must not make "I" and "i" differ
    bool ascii = true;
    // Only the part from the first difference on is looked at. What stands before it is equal in
    // both names, so characters beyond ASCII there cannot change the answer.
    for (size_t j = i; j < n && ascii; ++j) ascii = AName1[j] < 0x80 && AName2[j] < 0x80;
    if (ascii) {
        for (; i < n; ++i)
            if (AsciiLower(AName1[i]) != AsciiLower(AName2[i])) return false;
        return true;
    }
    // Reached only when a character beyond ASCII stands at or after the first difference; then the
    // library's comparison decides.
    return CFxString::AnsiSame(AName1, AName2);
}

// Afterwards the node text reads AText: the first text or CDATA child takes it, the other ones go, and an
// element without any gets a new text node (a value written to an empty element must not be lost).
void SetNodeText(const IPtr<IXMLNode>& ANode, const String& AText) {
    // A text node has no children to search, so its own value is written.
    if (ANode->NodeType() == ntText) {
        ANode->SetNodeValue(Variant(AText));
        return;
    }
    IPtr<IXMLNodeList> children = ANode->ChildNodes();
    IPtr<IXMLNode> first;
    // After the search this is one past the child that takes the text, because the loop still
    // counts up once after finding it. With the children element, text, element, CDATA the text is
    // found at 1 and this ends at 2, so the deletion runs over 3 and 2 and leaves the found child
    // alone.
    Integer at = 0;
    for (const Integer n = children->Count(); at < n && !first; ++at)
        if (IsTextKind(children->Nodes(at)->NodeType())) first = children->Nodes(at);
    // the others go from the last: each one taken from the front moved every child behind it
    for (Integer i = children->Count() - 1; first && i >= at; --i)
        if (IsTextKind(children->Nodes(i)->NodeType())) children->Delete(i);
    if (first) {
        // Only the value changes, so a CDATA child that stood first stays a CDATA child.
        first->SetNodeValue(Variant(AText));
    } else if (!AText.empty() && ANode->NodeType() == ntElement) {
        // Made only for a text that is not empty: an element without text children already reads
        // as empty.
        children->Add(ANode->OwnerDocument()->CreateNode(AText, ntText));
    }
}

// The key belongs to the DOM node below, so two node objects for the same DOM node give the same
// key.
const void* NodeKey(const IPtr<IXMLNode>& ANode) {
    return ANode ? TXMLDocument::KeyOf(ANode->DOMNode()) : nullptr;
}

// Two missing nodes do not count as the same node, and neither do two nodes without a key. The
// object comparison comes first because it needs no key.
bool SameNode(const IPtr<IXMLNode>& A, const IPtr<IXMLNode>& B) {
    if (!A || !B) return false;
    if (A.get() == B.get()) return true;
    const void* key = NodeKey(A);
    return key && key == NodeKey(B);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

IPtr<IQxXMLDOMDocument> NewXMLDOMDocument() {
    // A document must be loaded or created before the cursor is used: Document() asserts while
    // there is none.
    return MakeIntf<IQxXMLDOMDocument, TQxXMLDOMDocument>();
}

// Shared by a loaded cursor and its clones through fView, and freed when the last of them lets go.
// The cursor list holds plain pointers, so a cursor has to take itself out before it is destroyed.
struct TQxXMLDOMDocument::TViewState {
    std::unique_ptr<TQxXMLView> View;
    // Every cursor on the view. They go over to the DOM together, while its nodes still stand where the
    // view has them: once one cursor has changed the DOM, a place in the view names no node there.
    std::vector<TQxXMLDOMDocument*> Cursors;

    // The state may be null: a clone of a cursor that is already in the DOM gets no view and is
    // listed nowhere.
    static void Join(TQxXMLDOMDocument* ACursor, const std::shared_ptr<TViewState>& AState) {
        ACursor->fView = AState;
        if (AState) AState->Cursors.push_back(ACursor);
    }
    static void Drop(TQxXMLDOMDocument* ACursor) {
        if (!ACursor->fView) return;
        std::vector<TQxXMLDOMDocument*>& cursors = ACursor->fView->Cursors;
        // Taken off the list before the reference is released, because that release may free the
        // state together with the list.
        cursors.erase(std::remove(cursors.begin(), cursors.end(), ACursor), cursors.end());
        ACursor->fView.reset();
    }
};

// The clone starts at the source's place and shares its view or document. Joining the view's list
// matters: LeaveView moves only the cursors it finds there, and a clone left out would stay in the
// view while the others change the DOM.
TQxXMLDOMDocument::TQxXMLDOMDocument(TQxXMLDOMDocument* ADocument) {
    QX_ASSERT(ADocument);
    TViewState::Join(this, ADocument->fView);
    fViewNode = ADocument->fViewNode;
    fXMLDocument = ADocument->fXMLDocument;
    fPlatformDocument = ADocument->fPlatformDocument;
    fNode = ADocument->fNode;
    fDOMNode = ADocument->fDOMNode;
}

// LeaveView writes through every pointer on the view's list, so a destroyed cursor must not remain
// on it.
TQxXMLDOMDocument::~TQxXMLDOMDocument() {
    TViewState::Drop(this);
}

// Lets go of this cursor's share only: clones keep the view or document they stand on. Afterwards
// there is no document until the next load or create.
void TQxXMLDOMDocument::Reset() {
    TViewState::Drop(this);
    fViewNode = TQxXMLView::cRoot;
    fNode = nullptr;
    fDOMNode = nullptr;
    fXMLDocument = nullptr;
    fPlatformDocument = nullptr;
    fLastErrors.clear();
}

void TQxXMLDOMDocument::NewDocument() {
    Reset();
    fXMLDocument = QRLXmlFunc::NewXmlDocument(u"1.0");
    // The same object as fXMLDocument, seen as the platform's class, so the two are set and
    // cleared together. It is null if the document is of another class, and the code that uses it
    // has a way around that.
    fPlatformDocument = dynamic_cast<TXMLDocument*>(fXMLDocument.get());
}

// While this holds, fViewNode is the place and the DOM members are null. After LeaveView the DOM
// members count and fViewNode is back at the root.
bool TQxXMLDOMDocument::InView() {
    return fView != nullptr;
}

// Parsing the bytes and looking up all the nodes come before the first cursor is changed, so a
// load that throws leaves every cursor in the view. It works for all cursors at once, whichever of
// them asked for the DOM.
void TQxXMLDOMDocument::LeaveView() {
    if (!fView) return;
    // A reference of its own, since the Drop calls below release those of the cursors one by one.
    const std::shared_ptr<TViewState> state = fView;
    const TQxXMLView& view = *state->View;
    // the same bytes the view was read from, loaded as LoadFromStream loads them
    IPtr<IQRLXMLDocument> document = QRLXmlFunc::NewXmlDocument(u"1.0");
    // LoadView takes only loads that skip white space, so the DOM must skip it too. Extra white
    // space nodes would shift the sibling indices by which the places are found again.
    document->SetPreserveWhiteSpace(false);
    // Stands on the view's own bytes. If they are borrowed, the lender must still have them in
    // place here.
    TPointerStream stream(view.Data().data(), static_cast<Int64>(view.Data().size()));
    document->LoadFromStream(&stream, xetUnknown);
    // the nodes of the view are those of the fresh DOM, in the same order: each cursor's place is its path
    const std::vector<TQxXMLDOMDocument*> cursors = state->Cursors;
    std::vector<IPtr<IXMLNode>> nodes;
    nodes.reserve(cursors.size());
    std::vector<Integer> path;
    for (TQxXMLDOMDocument* cursor : cursors) {
        path.clear();
        // Climbs from the node to the root and notes at each level how many siblings stand before
        // it. The first child of the root's third child gives 0 and then 2; read backwards below,
        // that is child 2 of the document element and then its child 0.
        for (TQxXMLView::TIndex n = cursor->fViewNode; n != TQxXMLView::cRoot; n = view.Parent(n)) {
            Integer index = 0;
            for (TQxXMLView::TIndex s = view.PreviousSibling(n); s != TQxXMLView::cNone; s = view.PreviousSibling(s))
                ++index;
            path.push_back(index);
        }
        // Stays null for a cursor on the root, whose path is empty. SetNode takes null as the
        // document element.
        IPtr<IXMLNode> node;
        if (!path.empty()) {
            node = document->DocumentElement();
            for (auto i = path.rbegin(); i != path.rend(); ++i) node = node->ChildNodes()->Nodes(*i);
        }
        nodes.push_back(node);
    }
    // Drop removes each cursor from the state's list, which is why this runs over a copy of it.
    for (size_t i = 0; i < cursors.size(); ++i) {
        TQxXMLDOMDocument* cursor = cursors[i];
        TViewState::Drop(cursor);
        cursor->fViewNode = TQxXMLView::cRoot;
        cursor->fXMLDocument = document;
        cursor->fPlatformDocument = dynamic_cast<TXMLDocument*>(document.get());
        cursor->SetNode(nodes[i]);
    }
}

// Tries to take the rest of the stream as a view. On false the cursor still has its earlier
// content and the stream stands where it started, so the caller can load the same bytes into a
// DOM.
bool TQxXMLDOMDocument::LoadView(TStream* AStream, bool ASkipWhiteSpace) {
    if (!ASkipWhiteSpace || !AStream || !XMLViewEnabled()) return false;
    const Int64 start = AStream->Position();
    const Int64 size = AStream->Size() - start;
    // Only what follows the current position is taken. An empty rest, or one of 1073741823 bytes
    // or more, is left to the DOM before anything has been read.
    if (start < 0 || size <= 0 || size >= 0x3FFFFFFF) return false;
    std::string data(static_cast<size_t>(size), '\0');
    const Int64 read = AStream->Read(data.data(), size);
    // A short read and bytes the view does not accept are handled alike: both give a null view and
    // send the stream back to its start.
    std::unique_ptr<TQxXMLView> view = read == size ? TQxXMLView::Read(std::move(data)) : nullptr;
    if (!view) {
        // the DOM reads it as before, from where it started
        if (AStream->Seek(start, soBeginning) != start) throw EReadError(u"The XML stream cannot be read again.");
        return false;
    }
    // The earlier content goes only now, when the new view exists.
    Reset();
    TViewState::Join(this, std::make_shared<TViewState>());
    fView->View = std::move(view);
    return true;
}

// The way to the DOM for the rest of the class. Any call of it ends the view for this cursor and
// all its clones, even if the caller only wants to read something such as the encoding.
IPtr<IQRLXMLDocument> TQxXMLDOMDocument::Document() {
    LeaveView();
    QX_ASSERT_MSG(fXMLDocument, u"No XML document has been created or loaded by TQxXMLDOMDocument.");
    return fXMLDocument;
}

// The result can be null although a document exists, when that document is not of the platform's
// class. Callers test for it and then go through node objects.
TXMLDocument* TQxXMLDOMDocument::PlatformDocument() {
    LeaveView();
    QX_ASSERT_MSG(fXMLDocument, u"No XML document has been created or loaded by TQxXMLDOMDocument.");
    return fPlatformDocument;
}

// Gives the place as a node object, making one for a bare DOM node and keeping it. With no place
// set it answers the document element but does not store it, so such a cursor follows a document
// element that is replaced later.
IPtr<IXMLNode> TQxXMLDOMDocument::CurrentNode() {
    LeaveView();
    if (fNode) return fNode;
    if (fDOMNode) {
        // a move at the DOM's level was only possible with the platform's document
        fNode = fPlatformDocument->NodeFor(fDOMNode);
        fDOMNode = nullptr;
        return fNode;
    }
    IPtr<IXMLNode> root = Document()->DocumentElement();
    QX_ASSERT_MSG(root, u"The XML document of TQxXMLDOMDocument has no document element.");
    return root;
}

// In a view fNode is null, so this also goes through CurrentNode and leaves the view.
IPtr<IXMLNode> TQxXMLDOMDocument::CursorNode() {
    return fNode ? fNode : CurrentNode();
}

// Keeps the rule that at most one of the two members is set; otherwise CurrentDOMNode would go on
// answering with the old DOM node. A null node puts the cursor on the document element.
void TQxXMLDOMDocument::SetNode(const IPtr<IXMLNode>& ANode) {
    fNode = ANode;
    fDOMNode = nullptr;
}

// Answers from the bare DOM node where there is one, so no node object is made just to look at the
// DOM.
IPtr<IDOMNode> TQxXMLDOMDocument::CurrentDOMNode() {
    return fDOMNode ? fDOMNode : CurrentNode()->DOMNode();
}

IPtr<IDOMChildText> TQxXMLDOMDocument::CurrentDirectChildren() {
    if (fDOMNode)
        return fDOMNode->get_nodeType() == ELEMENT_NODE ? Supports<IDOMChildText>(fDOMNode) : IPtr<IDOMChildText>();
    return DirectChildren(CurrentNode());
}

// Stores only the DOM node of the sibling; its node object is made when CurrentNode is asked for
// it. Going through a long list of rows therefore makes no objects for rows that are merely
// passed. Without a sibling the cursor stays where it is.
bool TQxXMLDOMDocument::MoveToDOMSibling(bool ANext) {
    // Without the platform's document there is no NodeFor to turn a DOM node back into a node
    // object, so the move has to go through node objects.
    if (!PlatformDocument()) {
        IPtr<IXMLNode> node = CurrentNode();
        IPtr<IXMLNode> sibling = ANext ? node->NextSibling() : node->PreviousSibling();
        if (!sibling) return false;
        SetNode(sibling);
        return true;
    }
    IPtr<IDOMNode> node = CurrentDOMNode();
    IPtr<IDOMNode> sibling = ANext ? node->get_nextSibling() : node->get_previousSibling();
    if (!sibling) return false;
    fNode = nullptr;
    fDOMNode = sibling;
    return true;
}

bool TQxXMLDOMDocument::IsDocumentElement(const IPtr<IXMLNode>& ANode) {
    // the document element stands right below the document: a node elsewhere needs no search for it
    if (ANode) {
        if (IPtr<IDOMNodeStructure> structure = Supports<IDOMNodeStructure>(ANode->DOMNode())) {
            const void* parent = structure->get_parentKey();
            const void* document = TXMLDocument::KeyOf(IPtr<IDOMNode>(Document()->DOMDocument()));
            // The keys can only rule a node out. A comment beside the root also has the document
            // as its parent, so equal keys still need the full comparison below.
            if (parent && document && parent != document) return false;
        }
    }
    return SameNode(ANode, Document()->DocumentElement());
}

// Gives the first child whose name matches ignoring case, or null. Only direct children are looked
// at.
IPtr<IXMLNode> TQxXMLDOMDocument::FindChild(const IPtr<IXMLNode>& ANode, const String& AName) {
    IPtr<IXMLNodeList> children = ANode->ChildNodes();
    for (Integer i = 0, n = children->Count(); i < n; ++i) {
        IPtr<IXMLNode> child = children->Nodes(i);
        if (SameName(child->NodeName(), AName)) return child;
    }
    return {};
}

IPtr<IQxXMLDOMDocument> TQxXMLDOMDocument::Clone() {
    return IPtr<IQxXMLDOMDocument>(static_cast<IQxXMLDOMDocument*>(CreateFrom(this)));
}

// --- saving ----------------------------------------------------------------------------------------------

void TQxXMLDOMDocument::SaveToStream(TStream* AStream, Integer AEncodingCodePage) {
    // The encoding belongs to the document, which clones share, so it is changed for this one save
    // and put back whether the save succeeds or throws.
    const String saved = Encoding();
    SetEncoding(GetXMLEncodingName(AEncodingCodePage));
    try {
        SaveToStream(AStream);
    } catch (...) {
        SetEncoding(saved);
        throw;
    }
    SetEncoding(saved);
}

void TQxXMLDOMDocument::SaveToStream(TStream* AStream) {
    QX_ASSERT(AStream);
    Document()->SaveToStream(AStream);
}

void TQxXMLDOMDocument::SaveToFile(const String& AFileName, Integer AEncodingCodePage) {
    TFileStream stream(AFileName, fmCreate);
    SaveToStream(&stream, AEncodingCodePage);
}

void TQxXMLDOMDocument::SaveToFile(const String& AFileName) {
    TFileStream stream(AFileName, fmCreate);
    SaveToStream(&stream);
}

void TQxXMLDOMDocument::SaveToMemory(TBytes& ABytes) {
    // the platform's memory stream: the DOM writes into it directly, and large sizes grow without copying
    TMemoryStream stream;
    SaveToStream(&stream);
    const auto* data = static_cast<const Byte*>(stream.Memory());
    ABytes.assign(data, data + stream.Size());
}

// Unlike the save to a stream with a code page, the encoding set here stays on the document
// afterwards.
void TQxXMLDOMDocument::SaveToBytes(TBytes& ABytes, Integer AEncodingCodePage) {
    SetEncoding(GetXMLEncodingName(AEncodingCodePage));
    SaveToMemory(ABytes);
}

void TQxXMLDOMDocument::SaveToBytes(TBytes& ABytes) {
    SaveToMemory(ABytes);
}

String TQxXMLDOMDocument::GetPreviewString() {
    return Document()->GetTrimmedXML();
}

// --- creating and loading --------------------------------------------------------------------------------

bool TQxXMLDOMDocument::LoadFromStream(TStream* AStream, bool ASkipWhiteSpace) {
    if (LoadView(AStream, ASkipWhiteSpace)) return true;
    NewDocument();
    // Parse options take effect at the next load, so this has to come before it.
    fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
    fXMLDocument->LoadFromStream(AStream, xetUnknown);
    return true;
}

// Goes straight to the DOM without trying a view. The earlier content is let go before the file is
// read, so it is gone even if the load throws.
bool TQxXMLDOMDocument::LoadFromFile(const String& AFile, bool ASkipWhiteSpace) {
    NewDocument();
    fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
    fXMLDocument->LoadFromFile(AFile);
    return true;
}

bool TQxXMLDOMDocument::LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) {
    TPointerStream stream(ABytes.data(), static_cast<Int64>(ABytes.size()));
    // A view made here owns a copy of the bytes, unlike the one LoadFromBorrowedBytes makes.
    if (LoadView(&stream, ASkipWhiteSpace)) return true;
    NewDocument();
    fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
    fXMLDocument->LoadFromStream(&stream, xetUnknown);
    return true;
}

// The caller must keep the bytes in place and unchanged as long as any cursor is in the view;
// ForgetBorrowedBytes ends that. If no view can be made, the bytes are parsed into a DOM right
// here.
bool TQxXMLDOMDocument::LoadFromBorrowedBytes(const Byte* AData, size_t ASize, bool ASkipWhiteSpace) {
    if (ASkipWhiteSpace && ASize > 0 && ASize < 0x3FFFFFFF) {
        if (std::unique_ptr<TQxXMLView> view = TQxXMLView::Borrow(AData, ASize)) {
            Reset();
            TViewState::Join(this, std::make_shared<TViewState>());
            fView->View = std::move(view);
            return true;
        }
    }
    NewDocument();
    fXMLDocument->SetPreserveWhiteSpace(!ASkipWhiteSpace);
    TPointerStream stream(AData, static_cast<Int64>(ASize));
    fXMLDocument->LoadFromStream(&stream, xetUnknown);
    return true;
}

// To be called before the lender takes the bytes back. A cursor in the DOM, or in a view with
// bytes of its own, is left as it is.
void TQxXMLDOMDocument::ForgetBorrowedBytes() {
    if (!fView || !fView->View->Borrowed()) return;
    // No clone needs the content any more, so it is dropped without being parsed. The cursor has
    // no document afterwards.
    if (fView.use_count() == 1) {
        Reset();
        return;
    }
    try {
        // Clones still stand on the view: the bytes are parsed into a DOM while they are there,
        // and all the cursors go on in it.
        LeaveView();
    } catch (...) {
        Reset();
        throw;
    }
}

// Replaces any earlier content with a document that declares UTF-8 and version 1.0, and ends with
// the cursor on the new document element, so children can be written at once.
void TQxXMLDOMDocument::CreateEmpty(const String& ADocumentElementName, const String& ANamespaceURI) {
    NewDocument();
    fXMLDocument->SetActive(true);
    fXMLDocument->SetEncoding(GetXMLEncodingName(65001));
    fXMLDocument->SetVersion(u"1.0");
    IPtr<IXMLNode> root = fXMLDocument->CreateElement(ADocumentElementName, ANamespaceURI);
    fXMLDocument->SetDocumentElement(root);
    OpenRoot();
}

// --- copying ---------------------------------------------------------------------------------------------

// A node and, for the kinds whose children are copied, the snapshot of its children.
struct TQxXMLDOMDocument::TCopySource {
    IPtr<IXMLNode> Node;
    // Freezes only which children there are. Names, values and attributes are still read from the
    // nodes themselves while the copy is made.
    std::vector<TCopySource> Children;

    static TCopySource Of(const IPtr<IXMLNode>& ANode) {
        TCopySource s{ANode, {}};
        const TNodeType kind = ANode->NodeType();
        // For other kinds the list stays empty; an entity reference, for example, is copied by its
        // name and value alone.
        if (kind == ntElement || kind == ntDocument) {
            IPtr<IXMLNodeList> children = ANode->ChildNodes();
            const Integer n = children->Count();
            s.Children.reserve(static_cast<size_t>(n));
            for (Integer i = 0; i < n; ++i) s.Children.push_back(Of(children->Nodes(i)));
        }
        return s;
    }
};

// The source's subtree is taken as it stands before anything is added: the target may lie inside it (a
// document copied into itself, or from its clone), and the copy would otherwise copy itself without end.
IPtr<IXMLNode> TQxXMLDOMDocument::CopyNode(const IPtr<IXMLNode>& ATarget, const IPtr<IXMLNode>& ASource) {
    QX_ASSERT(ASource);
    QX_ASSERT(ATarget);
    // Take a root R whose one child A is empty, copied into A: A gets a new child R with an A of
    // its own, and that is the end, because A was still empty when the snapshot was taken.
    const TCopySource source = TCopySource::Of(ASource);
    return CopySnapshot(ATarget, source);
}

// Adds a copy of the snapshot's node below the target and returns it, calling itself for the
// children. The new nodes are made by this cursor's document, so the target has to belong to it.
IPtr<IXMLNode> TQxXMLDOMDocument::CopySnapshot(const IPtr<IXMLNode>& ATarget, const TCopySource& ASnapshot) {
    const IPtr<IXMLNode>& ASource = ASnapshot.Node;
    IPtr<IXMLDocument> doc = Document();
    auto newAttribute = [&](const IPtr<IXMLNode>& AAttr) {
        // Stored like SetAttributeValue stores it: the engine resolves references when it reads a value,
        // so a value with delimiters must go in escaped to read the same in the copy.
        const String value = CFxXML::EscapeDelimiters(ValueText(AAttr));
        IPtr<IXMLNode> attr = doc->CreateNode(AAttr->NodeName(), ntAttribute, value);
        attr->SetNodeValue(Variant(value));
        return attr;
    };
    auto copyChildren = [&](const IPtr<IXMLNode>& ATo) {
        for (const TCopySource& child : ASnapshot.Children) CopySnapshot(ATo, child);
    };
    const TNodeType kind = ASource->NodeType();
    switch (kind) {
    case ntElement: {
        IPtr<IXMLNode> copy = ATarget->AddChild(ASource->NodeName(), -1);
        IPtr<IXMLNodeList> attrs = ASource->AttributeNodes();
        // Each attribute gets a new node, because an attribute node belongs to one element and the
        // source must keep its own.
        for (Integer i = 0, n = attrs->Count(); i < n; ++i) copy->AttributeNodes()->Add(newAttribute(attrs->Nodes(i)));
        copyChildren(copy);
        return copy;
    }
    case ntAttribute: {
        IPtr<IXMLNode> attr = newAttribute(ASource);
        ATarget->AttributeNodes()->Add(attr);
        return attr;
    }
    case ntText:
    case ntComment: {
        const Variant value = ASource->NodeValue();
        // A text or comment without a value adds nothing, and the caller gets null instead of a
        // copy.
        if (value.IsNull()) return {};
        IPtr<IXMLNode> copy = doc->CreateNode(VarToStr(value), kind);
        ATarget->ChildNodes()->Add(copy);
        return copy;
    }
    case ntCData: {
        IPtr<IXMLNode> copy = doc->CreateNode(ValueText(ASource), ntCData);
        ATarget->ChildNodes()->Add(copy);
        return copy;
    }
    case ntEntityRef:
    case ntProcessingInstr: {
        // For a processing instruction the name is its target and the value its data.
        IPtr<IXMLNode> copy = doc->CreateNode(ASource->NodeName(), kind, ValueText(ASource));
        ATarget->ChildNodes()->Add(copy);
        return copy;
    }
    case ntDocument: {
        IPtr<IXMLNode> copy = doc->CreateNode(ASource->NodeName(), ntDocument, ValueText(ASource));
        ATarget->ChildNodes()->Add(copy);
        copyChildren(copy);
        return copy;
    }
    default:
        QX_ASSERT_MSG(false, u"Not supported node type.");
        return {};
    }
}

// Copies the other document's document element, wherever that cursor stands, below this cursor and
// moves this cursor to the copy. The source has to be of this class, because its document is taken
// from the object and not through the interface.
void TQxXMLDOMDocument::AppendDocument(const IPtr<IQxXMLDOMDocument>& ADocument) {
    IPtr<IQxInstance> instance = Supports<IQxInstance>(ADocument);
    QX_ASSERT(instance);
    auto* source = dynamic_cast<TQxXMLDOMDocument*>(instance->GetInstance());
    QX_ASSERT(source);
    IPtr<IXMLNode> sourceRoot = source->Document()->DocumentElement();
    SetNode(CopyNode(CursorNode(), sourceRoot));
}

// Copies the node the source cursor stands on, not its whole document. With AIntoRoot the copy
// becomes the document element of a new document; otherwise it is added below this cursor.
void TQxXMLDOMDocument::LoadFromDocument(const IPtr<IQxXMLDOMDocument>& ADocument, bool AIntoRoot) {
    IPtr<IQxInstance> instance = Supports<IQxInstance>(ADocument);
    QX_ASSERT(instance);
    auto* source = dynamic_cast<TQxXMLDOMDocument*>(instance->GetInstance());
    QX_ASSERT(source);
    // Held before a create replaces our document: the source may be a clone of this object.
    IPtr<IQRLXMLDocument> keepSourceDocument = source->Document();
    // Also taken before the create: if the source is this very object, CreateEmpty moves its
    // cursor into the new document.
    IPtr<IXMLNode> sourceNode = source->CurrentNode();
    if (AIntoRoot) {
        // The copy needs an element to be added to, and this one serves for that.
        // ReplaceDocumentElement then takes the copy out from under it and puts it in its place.
        CreateEmpty(u"Dummy", String());
        IPtr<IXMLNode> copy = CopyNode(CurrentNode(), sourceNode);
        fXMLDocument->ReplaceDocumentElement(copy);
        OpenRoot();
    } else {
        SetNode(CopyNode(CursorNode(), sourceNode));
        // The copy was the cursor only for a moment; this goes back to the node it was added to.
        OpenParent();
    }
}

// --- reading ---------------------------------------------------------------------------------------------

namespace {

using TViewIndex = TQxXMLView::TIndex;
constexpr TViewIndex cNoNode = TQxXMLView::cNone;

// SameName of the node's name and AName; the view's names are ASCII, so most answers need no copy.
bool ViewNameIs(const TQxXMLView& AView, TViewIndex ANode, const String& AName) {
    // A text answers to the name the DOM gives it, so a search by that name finds the same
    // children in a view as in a document.
    if (AView.IsText(ANode)) return SameName(u"#text", AName);
    const std::string_view name = AView.Bytes(ANode);
    const size_t n = name.size();
    if (n != AName.size()) return false;
    size_t i = 0;
    while (i < n && static_cast<Char>(static_cast<unsigned char>(name[i])) == AName[i]) ++i;
    if (i == n) return true;
    const Char a = static_cast<unsigned char>(name[i]), b = AName[i];
    // Decides only if AName has an ASCII character at the first difference. Any other character
    // there is left to SameName, as its comparison may still match the two.
    if (b < 0x80 && AsciiLower(a) != AsciiLower(b)) return false;
    return SameName(AView.Name(ANode), AName);
}

// NodeText of a node of the view.
void ViewNodeText(const TQxXMLView& AView, TViewIndex ANode, String& AText) {
    if (AView.IsText(ANode)) {
        AView.TextInto(ANode, AText);
        return;
    }
    // The text variable may hold an earlier value, and the pieces below are appended to it.
    AText.clear();
    for (TViewIndex c = AView.FirstChild(ANode); c != cNoNode; c = AView.NextSibling(c))
        if (AView.IsText(c)) AView.AppendTextTo(c, AText);
}

// Positions count from 1, and the counter goes down only for a child whose name matches. With the
// children Row, Total, Row and position 2, Total is passed without counting and the third child is
// the answer.
TViewIndex ViewFindChild(const TQxXMLView& AView, TViewIndex AParent, const String& AName, Integer APosition) {
    for (TViewIndex c = AView.FirstChild(AParent); c != cNoNode; c = AView.NextSibling(c))
        if (ViewNameIs(AView, c, AName) && --APosition == 0) return c;
    return cNoNode;
}

// As the DOM's reading of the children: the first matching child answers a name.
void ViewChildTexts(const TQxXMLView& AView, TViewIndex AParent, const String* ANames, size_t ACount, String* ATexts,
                    bool* AFound) {
    // Counts the names still without an answer, so the walk over the children ends as soon as
    // every name has one.
    size_t missing = ACount;
    for (size_t i = 0; i < ACount; ++i) {
        ATexts[i].clear();
        AFound[i] = false;
    }
    for (TViewIndex c = AView.FirstChild(AParent); c != cNoNode && missing > 0; c = AView.NextSibling(c)) {
        // Goes on through the names after a match, so a name that is asked for twice gets the same
        // child's text both times. A name already answered is skipped, which keeps the first
        // child's text.
        for (size_t i = 0; i < ACount; ++i) {
            if (AFound[i] || !ViewNameIs(AView, c, ANames[i])) continue;
            ViewNodeText(AView, c, ATexts[i]);
            AFound[i] = true;
            --missing;
        }
    }
}

} // namespace

// A text child answers with its text, any other child with its name. An index past the last child
// gives an empty text, which cannot be told from an empty text child.
String TQxXMLDOMDocument::GetElement(Integer AIndex) {
    if (AIndex >= 0 && InView()) {
        const TQxXMLView& view = *fView->View;
        TViewIndex c = view.FirstChild(fViewNode);
        for (Integer i = 0; c != cNoNode && i < AIndex; ++i) c = view.NextSibling(c);
        if (c == cNoNode) return String();
        String text;
        if (view.IsText(c)) view.TextInto(c, text);
        else text = view.Name(c);
        return text;
    }
    IPtr<IXMLNode> node = CurrentNode();
    if (!node->HasChildNodes()) return String();
    IPtr<IXMLNodeList> children = node->ChildNodes();
    if (AIndex >= children->Count()) return String();
    IPtr<IXMLNode> child = children->Nodes(AIndex);
    return child->NodeType() == ntText ? ValueText(child) : child->NodeName();
}

TQxXMLElementType TQxXMLDOMDocument::GetElementType() {
    if (InView()) {
        if (fViewNode == TQxXMLView::cRoot) return xeRootElement;
        return fView->View->IsText(fViewNode) ? xeText : xeSubElement;
    }
    if (fDOMNode) {
        // a node whose parent is not the document is no document element: no node object is needed
        if (IPtr<IDOMNodeStructure> structure = Supports<IDOMNodeStructure>(fDOMNode)) {
            const void* parent = structure->get_parentKey();
            const void* document = TXMLDocument::KeyOf(IPtr<IDOMNode>(Document()->DOMDocument()));
            // Settles the kind only when both keys are known and the parent is not the document.
            // Every other case goes on to the comparison with the document element.
            if (parent && document && parent != document) {
                switch (fDOMNode->get_nodeType()) {
                case ELEMENT_NODE: return xeSubElement;
                case TEXT_NODE: return xeText;
                default: return xeUnknown;
                }
            }
        }
    }
    IPtr<IXMLNode> node = CurrentNode();
    // Comes before the kind is looked at, because the document element is an ntElement as well.
    if (IsDocumentElement(node)) return xeRootElement;
    switch (node->NodeType()) {
    case ntElement: return xeSubElement;
    case ntText: return xeText;
    default: return xeUnknown;
    }
}

String TQxXMLDOMDocument::GetElementText() {
    if (InView()) {
        String text;
        ViewNodeText(*fView->View, fViewNode, text);
        return text;
    }
    return NodeText(CurrentNode());
}

String TQxXMLDOMDocument::GetElementName() {
    if (InView()) return fView->View->Name(fViewNode);
    return CurrentNode()->NodeName();
}

// Counts every child node, texts included, in the same way as GetElement and OpenElement number
// them by index.
Integer TQxXMLDOMDocument::GetElementCount() {
    if (InView()) {
        const TQxXMLView& view = *fView->View;
        Integer count = 0;
        for (TViewIndex c = view.FirstChild(fViewNode); c != cNoNode; c = view.NextSibling(c)) ++count;
        return count;
    }
    return CurrentNode()->ChildNodes()->Count();
}

TBytes TQxXMLDOMDocument::GetElementData() {
    // The document has to declare one of the encodings in the table: any other name, and a missing
    // one, ends in the assertion of the lookup.
    const Integer codePage = GetXMLEncodingCodePage(Encoding());
    const String xml = Document()->GetNodeXML(CurrentNode());
    TBytes bytes = QRLEncoding::Convert(xml, 1200);
    // FF FE is the UTF-16LE byte order mark. It goes before the conversion, which would otherwise
    // carry it over into the target encoding as a character.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) bytes.erase(bytes.begin(), bytes.begin() + 2);
    if (codePage != 1200) bytes = QRLEncoding::Convert(bytes, 1200, codePage);
    if (bytes.size() > 1 && bytes[bytes.size() - 2] == 0x0D && bytes.back() == 0x0A) bytes.resize(bytes.size() - 2);
    return bytes;
}

String TQxXMLDOMDocument::GetAttribute(Integer AIndex) {
    // a viewed document has neither attributes nor comments
    if (AIndex >= 0 && InView()) return String();
    if (AIndex >= GetAttributeCount()) return String();
    return CurrentNode()->AttributeNodes()->Nodes(AIndex)->NodeName();
}

Integer TQxXMLDOMDocument::GetAttributeCount() {
    if (InView()) return 0;
    IPtr<IXMLNode> node = CurrentNode();
    if (node->NodeType() != ntElement) return 0;
    return node->AttributeNodes()->Count();
}

// A missing attribute and one with an empty value both read as empty text, and so does any
// attribute of a node that is no element.
String TQxXMLDOMDocument::GetAttributeValue(const String& AName) {
    if (InView()) return String();
    IPtr<IXMLNode> node = CurrentNode();
    if (node->NodeType() != ntElement) return String();
    return ValueText(node->AttributeNodes()->FindNode(AName));
}

// Joins the values of all comments directly below the node, in order and with nothing between
// them.
String TQxXMLDOMDocument::GetComment() {
    if (InView()) return String();
    String result;
    IPtr<IXMLNodeList> children = CursorNode()->ChildNodes();
    for (Integer i = 0, n = children->Count(); i < n; ++i) {
        IPtr<IXMLNode> child = children->Nodes(i);
        if (child->NodeType() == ntComment) result += ValueText(child);
    }
    return result;
}

// Tries the view, then the DOM's own search, then node objects. All three match names by SameName,
// so they agree on the child. False means there is no such child; a child that exists but is empty
// gives true and an empty text.
bool TQxXMLDOMDocument::ReadElement(const String& AName, String& AText) {
    AText.clear();
    if (InView()) {
        const TViewIndex child = ViewFindChild(*fView->View, fViewNode, AName, 1);
        if (child == cNoNode) return false;
        ViewNodeText(*fView->View, child, AText);
        return true;
    }
    // a value read needs no node objects for the children: the DOM answers it directly where it can
    if (IPtr<IDOMChildText> direct = CurrentDirectChildren()) return direct->childText(AName, &SameName, AText);
    IPtr<IXMLNode> child = FindChild(CurrentNode(), AName);
    if (!child) return false;
    AText = NodeText(child);
    return true;
}

// The three arrays need ACount entries each. A view answers all names in one walk over the
// children, where ReadElement would start a walk for every name.
void TQxXMLDOMDocument::ReadElements(const String* ANames, size_t ACount, String* ATexts, bool* AFound) {
    if (ACount == 0) return;
    if (InView()) {
        ViewChildTexts(*fView->View, fViewNode, ANames, ACount, ATexts, AFound);
        return;
    }
    if (IPtr<IDOMChildText> direct = CurrentDirectChildren()) {
        // A name that is not found must leave an empty text and not the value of an earlier read.
        for (size_t i = 0; i < ACount; ++i) ATexts[i].clear();
        direct->childTexts(ANames, static_cast<Integer>(ACount), &SameName, ATexts, AFound);
        return;
    }
    for (size_t i = 0; i < ACount; ++i) AFound[i] = ReadElement(ANames[i], ATexts[i]);
}

// Reads children of the first child named AGroup without moving the cursor. True says only that
// the group exists and has content; single names may still be missing. Test the result first:
// without a group the found flags may be left as they were.
bool TQxXMLDOMDocument::ReadGroupElements(const String& AGroup, const String* ANames, size_t ACount, String* ATexts,
                                          bool* AFound) {
    if (InView()) {
        const TQxXMLView& view = *fView->View;
        // a text has no children to find the group among, and its reading leaves the texts alone
        if (view.IsText(fViewNode)) return false;
        for (size_t i = 0; i < ACount; ++i) ATexts[i].clear();
        const TViewIndex group = ViewFindChild(view, fViewNode, AGroup, 1);
        if (group == cNoNode || view.FirstChild(group) == cNoNode) return false;
        ViewChildTexts(view, group, ANames, ACount, ATexts, AFound);
        return true;
    }
    if (IPtr<IDOMChildText> direct = CurrentDirectChildren()) {
        // the DOM reads the group where it stands: it needs no node of its own
        for (size_t i = 0; i < ACount; ++i) ATexts[i].clear();
        return direct->groupTexts(AGroup, ANames, static_cast<Integer>(ACount), &SameName, ATexts, AFound);
    }
    // The search moves the cursor it is called on, so it runs on a clone and this one stays in
    // place.
    IPtr<IQxXMLDOMDocument> cursor = Clone();
    if (!cursor->FindElement(AGroup, false, 1) || !cursor->HasSubElements()) return false;
    ::ReadElements(cursor, ANames, ACount, ATexts, AFound);
    return true;
}

// True for any child node: an element that holds nothing but text also answers true.
bool TQxXMLDOMDocument::HasSubElements() {
    if (InView()) return fView->View->FirstChild(fViewNode) != cNoNode;
    if (fDOMNode) return fDOMNode->hasChildNodes();
    return CurrentNode()->HasChildNodes();
}

bool TQxXMLDOMDocument::HasDefaultNamespace(const IPtr<IXMLNode>& ANode) {
    IPtr<IXMLNode> node = ANode ? ANode : CurrentNode();
    while (node) {
        // A prefix on the node itself or on any element passed on the way up ends the search with
        // false.
        if (!node->Prefix().empty()) return false;
        if (node->NodeType() == ntElement) {
            IPtr<IXMLNodeList> attrs = node->AttributeNodes();
            for (Integer i = 0, n = attrs->Count(); i < n; ++i) {
                IPtr<IXMLNode> attr = attrs->Nodes(i);
                // The nearest declaration decides and nothing above it is looked at. For an
                // element without prefix or xmlns inside one that declares xmlns, the second step
                // of the walk finds it and answers true.
                if (attr->NodeName() == u"xmlns") return !attr->NodeValue().IsNull();
            }
        }
        node = node->ParentNode();
        if (node && node->NodeType() == ntDocument) break;
    }
    return false;
}

String TQxXMLDOMDocument::GetPath() {
    // Root first: "\Root[1]\Rows[1]\Row[2]", n counting the earlier sibling elements of the same name.
    String result;
    for (IPtr<IXMLNode> node = CursorNode(); node && node->NodeType() != ntDocument;) {
        const String name = node->NodeName();
        Integer n = 1;
        for (IPtr<IXMLNode> sibling = node->PreviousSibling(); sibling; sibling = sibling->PreviousSibling())
            if (sibling->NodeType() == ntElement && sibling->NodeName() == name) ++n;
        // The walk goes upwards, so each step is put in front of what is already there.
        result = u"\\" + name + u"[" + IntToStr(n) + u"]" + result;
        if (IsDocumentElement(node)) break;
        node = node->ParentNode();
    }
    return result;
}

String TQxXMLDOMDocument::GetFileName() {
    String rest = Document()->DocTypeSystemId();
    // Called for what it takes off the front of the text; the token it returns is not used.
    QRLToken::GetToken(rest, u":/");
    for (Char& c : rest)
        if (c == u'/') c = PathDelim;
    return rest;
}

TQxXMLStandAlone TQxXMLDOMDocument::GetStandAlone() {
    // Compared in lower case. Anything but yes or no, an empty value included, counts as
    // unspecified.
    const String value = LowerCase(Document()->StandAlone());
    if (value == u"yes") return xsaYes;
    if (value == u"no") return xsaNo;
    return xsaUnspecified;
}

void TQxXMLDOMDocument::SetStandAlone(TQxXMLStandAlone AValue) {
    // Unspecified is written as an empty text, which GetStandAlone reads back as unspecified.
    Document()->SetStandAlone(AValue == xsaYes ? String(u"yes") : AValue == xsaNo ? String(u"no") : String());
}

// --- moving ----------------------------------------------------------------------------------------------

void TQxXMLDOMDocument::OpenRoot() {
    if (InView()) {
        fViewNode = TQxXMLView::cRoot;
        return;
    }
    SetNode(Document()->DocumentElement());
}

bool TQxXMLDOMDocument::OpenParent() {
    if (InView()) {
        if (fViewNode == TQxXMLView::cRoot) return false;
        fViewNode = fView->View->Parent(fViewNode);
        return true;
    }
    IPtr<IXMLNode> node = CurrentNode();
    if (IsDocumentElement(node)) return false;
    IPtr<IXMLNode> parent = node->ParentNode();
    // a comment or instruction beside the root has the document above it: the cursor stays on elements and
    // their content (on the document, ClearChildElements would take the root away)
    if (!parent || parent->NodeType() == ntDocument) return false;
    SetNode(parent);
    return true;
}

// The index counts from 0 over all child nodes, while FindElement counts matches from 1. If there
// is no such child the cursor stays where it is.
bool TQxXMLDOMDocument::OpenElement(Integer AIndex) {
    if (AIndex >= 0 && InView()) {
        const TQxXMLView& view = *fView->View;
        TViewIndex c = view.FirstChild(fViewNode);
        for (Integer i = 0; c != cNoNode && i < AIndex; ++i) c = view.NextSibling(c);
        if (c == cNoNode) return false;
        fViewNode = c;
        return true;
    }
    IPtr<IXMLNodeList> children = CurrentNode()->ChildNodes();
    if (AIndex >= children->Count()) return false;
    SetNode(children->Nodes(AIndex));
    return true;
}

bool TQxXMLDOMDocument::OpenElement(const String& AName) {
    if (InView()) {
        const TViewIndex child = ViewFindChild(*fView->View, fViewNode, AName, 1);
        if (child == cNoNode) return false;
        fViewNode = child;
        return true;
    }
    IPtr<IXMLNode> child = FindChild(CurrentNode(), AName);
    if (!child) return false;
    SetNode(child);
    return true;
}

void TQxXMLDOMDocument::OpenFirstChild() {
    if (InView()) {
        // without children the cursor is empty, which reads as the document element
        const TViewIndex first = fView->View->FirstChild(fViewNode);
        fViewNode = first == cNoNode ? TQxXMLView::cRoot : first;
        return;
    }
    // the DOM gives the first child: no node objects are made for all the children (a list of rows
    // would get one for every row, kept as long as the parent's object lives), nor for the child itself
    // until it is needed
    if (PlatformDocument()) {
        IPtr<IDOMNode> first = CurrentDOMNode()->get_firstChild();
        // With no first child both members are null and the cursor reads as the document element,
        // the same as in the view.
        fNode = nullptr;
        fDOMNode = first;
        return;
    }
    SetNode(CurrentNode()->ChildNodes()->First());
}

// Works through node objects, so a cursor in a view goes over to the DOM together with its clones.
void TQxXMLDOMDocument::OpenLastChild() {
    SetNode(CurrentNode()->ChildNodes()->Last());
}

// Moves the cursor to the match at which the counter reaches 0; without one the cursor stays. The
// counter runs through the whole search, so matches on all levels count together in document
// order.
bool TQxXMLDOMDocument::FindIn(const IPtr<IXMLNode>& ANode, const String& AName, bool ARecursive, Integer& ACounter) {
    if (!ARecursive) {
        // the DOM finds the child: a node object is made for it alone, not for every sibling
        TXMLDocument* doc = PlatformDocument();
        if (IPtr<IDOMChildText> direct = doc ? DirectChildren(ANode) : IPtr<IDOMChildText>()) {
            IPtr<IDOMNode> found = direct->findChild(AName, &SameName, ACounter);
            if (!found) return false;
            SetNode(doc->NodeFor(found));
            return true;
        }
    }
    // Depth first without recursion: a document from outside may nest deeper than the stack goes.
    if (TXMLDocument* doc = ARecursive ? PlatformDocument() : nullptr) {
        // along the DOM's own nodes, so that no node object is made for each level passed
        IPtr<IDOMNode> n = ANode->DOMNode()->get_firstChild();
        // How far the walk is below the children of the starting node. It keeps the climb from
        // passing the starting node and going on among that node's own siblings.
        size_t depth = 0;
        while (n) {
            if (SameName(n->get_nodeName(), AName) && --ACounter == 0) {
                SetNode(doc->NodeFor(n));
                return true;
            }
            // Texts have nothing to go down into. For any other node its first child comes next,
            // before its siblings, which gives document order.
            IPtr<IDOMNode> next = n->get_nodeType() != TEXT_NODE ? n->get_firstChild() : IPtr<IDOMNode>();
            if (next) {
                ++depth;
            } else {
                next = n->get_nextSibling();
                // Climbs until an ancestor has a next sibling. With the children B and D, and C
                // inside B, the walk is at C with depth 1, climbs to B with depth 0 and goes on to
                // D. At depth 0 without a sibling it is over.
                while (!next && depth > 0) {
                    n = n->get_parentNode();
                    --depth;
                    next = n->get_nextSibling();
                }
            }
            n = next;
        }
        return false;
    }
    // One entry for each level that is open, with the index of the child to look at next. This
    // stack takes the place of recursion where the platform's document is not available.
    struct TLevel {
        IPtr<IXMLNodeList> Children;
        Integer Index;
    };
    std::vector<TLevel> levels{{ANode->ChildNodes(), 0}};
    while (!levels.empty()) {
        if (levels.back().Index >= levels.back().Children->Count()) {
            levels.pop_back();
            continue;
        }
        // The index moves on before the child's own level is pushed, so when that level is done
        // the walk continues with the next sibling.
        IPtr<IXMLNode> child = levels.back().Children->Nodes(levels.back().Index++);
        if (SameName(child->NodeName(), AName) && --ACounter == 0) {
            SetNode(child);
            return true;
        }
        if (ARecursive && child->NodeType() != ntText) levels.push_back({child->ChildNodes(), 0});
    }
    return false;
}

bool TQxXMLDOMDocument::FindElement(const String& AElementName, bool ARecursive, Integer APosition) {
    if (APosition < 1) return false; // positions count from 1: nothing can match
    if (InView()) {
        const TQxXMLView& view = *fView->View;
        if (!ARecursive) {
            const TViewIndex child = ViewFindChild(view, fViewNode, AElementName, APosition);
            if (child == cNoNode) return false;
            fViewNode = child;
            return true;
        }
        // every node below the cursor in document order, without recursion
        const TViewIndex top = fViewNode;
        Integer counter = APosition;
        TViewIndex n = view.FirstChild(top);
        while (n != cNoNode) {
            if (ViewNameIs(view, n, AElementName) && --counter == 0) {
                fViewNode = n;
                return true;
            }
            if (view.FirstChild(n) != cNoNode) {
                n = view.FirstChild(n);
                continue;
            }
            while (n != top && view.NextSibling(n) == cNoNode) n = view.Parent(n);
            // Back at the starting node everything below it has been seen; its own siblings are
            // not part of the search.
            if (n == top) break;
            n = view.NextSibling(n);
        }
        return false;
    }
    Integer counter = APosition;
    return FindIn(CurrentNode(), AElementName, ARecursive, counter);
}

// Goes to the next sibling of any kind, a text between two elements included. On false the cursor
// has not moved.
bool TQxXMLDOMDocument::NextElement() {
    if (InView()) {
        const TViewIndex next = fView->View->NextSibling(fViewNode);
        if (next == cNoNode) return false;
        fViewNode = next;
        return true;
    }
    return MoveToDOMSibling(true);
}

bool TQxXMLDOMDocument::PreviousElement() {
    if (InView()) {
        const TViewIndex previous = fView->View->PreviousSibling(fViewNode);
        if (previous == cNoNode) return false;
        fViewNode = previous;
        return true;
    }
    return MoveToDOMSibling(false);
}

// --- writing ---------------------------------------------------------------------------------------------

void TQxXMLDOMDocument::CreateChildElement(const String& AName) {
    IPtr<IXMLNode> node = CurrentNode();
    IPtr<IXMLNode> child;
    // A prefix has to be declared at the node or above it, or the assertion fails. Without a
    // prefix, a default namespace in force leaves the choice to AddChild; otherwise the child is
    // created with an explicitly empty namespace.
    if (QRLXmlFunc::IsPrefixed(AName)) {
        const String prefix = QRLXmlFunc::ExtractPrefix(AName);
        const String uri = node->FindNamespaceURI(AName);
        QX_ASSERT_MSG(!uri.empty(),
                      Format(u"Undeclared namespace prefix \"%s\" while creating child element by TQxXMLDOMDocument.",
                             {prefix}));
        child = node->AddChild(AName, uri, false, -1);
    } else if (HasDefaultNamespace(node)) {
        child = node->AddChild(AName, -1);
    } else {
        child = node->AddChild(AName, String(), false, -1);
    }
    SetNode(child);
}

void TQxXMLDOMDocument::CreateChildTextNode(const String& AText) {
    IPtr<IXMLNode> node = CurrentNode();
    QX_ASSERT(node->NodeType() == ntElement);
    node->SetText(AText);
    IPtr<IXMLNode> first = node->ChildNodes()->First();
    // A null first child passed to SetNode would silently put the cursor on the document element,
    // so the text node has to be there.
    QX_ASSERT(first && first->NodeType() == ntText);
    SetNode(first);
}

// Unlike CreateChildElement, this leaves the cursor on the parent, so several children can be
// added one after the other.
void TQxXMLDOMDocument::AddChildElementWithText(const String& AName, const String& AText) {
    IPtr<IXMLNode> node = CurrentNode();
    // A child that is written and left needs no node object: outside namespaces the DOM adds it directly
    // (the node lists above see the change at their next answer).
    if (node->NodeType() == ntElement && !QRLXmlFunc::IsPrefixed(AName)) {
        IPtr<IDOMNode> parent = node->DOMNode();
        if (IPtr<IDOMChildWriter> writer = Supports<IDOMChildWriter>(parent)) {
            // If the writer answers false, the child is added through the node object at the end.
            if (writer->appendElementWithText(AName, AText)) return;
        } else if (node->FindNamespaceURI(AName).empty()) {
            // Taken only when the name resolves to no namespace here, because createElement makes
            // an element without one.
            if (IPtr<IDOMDocument> doc = parent->get_ownerDocument()) {
                IPtr<IDOMElement> child = doc->createElement(AName);
                child->appendChild(IPtr<IDOMNode>(doc->createTextNode(AText)));
                parent->appendChild(IPtr<IDOMNode>(child));
                return;
            }
        }
    }
    IPtr<IXMLNode> child = node->AddChild(AName, -1);
    child->SetText(AText);
}

void TQxXMLDOMDocument::AddComment(const String& AComment) {
    // written as it is, such a comment would end early and the saved document would not load again
    if (AComment.find(u"--") != String::npos || (!AComment.empty() && AComment.back() == u'-'))
        throw EArgumentException(u"A comment cannot contain \"--\" or end with \"-\": " + AComment);
    IPtr<IXMLNode> node = CurrentNode();
    node->ChildNodes()->Add(node->OwnerDocument()->CreateNode(AComment, ntComment));
}

void TQxXMLDOMDocument::AddCData(const String& ACData) {
    IPtr<IXMLNode> node = CurrentNode();
    node->ChildNodes()->Add(node->OwnerDocument()->CreateNode(ACData, ntCData));
}

void TQxXMLDOMDocument::ClearChildElements() {
    // from the last: each child taken from the front moved every child behind it
    IPtr<IXMLNodeList> children = CurrentNode()->ChildNodes();
    // Removes every child node, texts and comments too; the attributes stay.
    for (Integer n = children->Count(); n > 0; n = children->Count()) children->Delete(n - 1);
}

void TQxXMLDOMDocument::SetAttributeValue(const String& AName, const String& AValue) {
    IPtr<IXMLNode> node = CurrentNode();
    if (node->NodeType() != ntElement) return;
    // Goes in escaped so that it reads back as AValue, for the reason given at newAttribute in
    // CopySnapshot.
    const String escaped = CFxXML::EscapeDelimiters(AValue);
    IPtr<IXMLNode> found;
    IPtr<IXMLNodeList> attrs = node->AttributeNodes();
    for (Integer i = 0, n = attrs->Count(); i < n; ++i) {
        IPtr<IXMLNode> attr = attrs->Nodes(i);
        // The loop runs to the end, so if several attributes match, the last one takes the value.
        if (QRLString::Same(attr->NodeName(), AName, false)) found = attr;
    }
    if (found) {
        found->SetNodeValue(Variant(escaped));
        return;
    }
    IPtr<IXMLNode> attr = Document()->CreateNode(AName, ntAttribute, escaped);
    attr->SetNodeValue(Variant(escaped));
    attrs->Add(attr);
}

// Writes only to a child that already exists and does not create one. The WriteAs methods ignore
// the result, so with a missing name they change nothing.
bool TQxXMLDOMDocument::WriteElement(const String& AName, const String& AText) {
    IPtr<IXMLNode> child = FindChild(CurrentNode(), AName);
    if (!child) return false;
    SetNodeText(child, AText);
    return true;
}

void TQxXMLDOMDocument::WriteAsFloat(const String& AElementName, Extended AValue) {
    WriteElement(AElementName, FloatToStr(AValue));
}

void TQxXMLDOMDocument::WriteAsString(const String& AElementName, const String& AValue) {
    WriteElement(AElementName, AValue);
}

void TQxXMLDOMDocument::WriteAsInteger(const String& AElementName, Integer AValue) {
    WriteElement(AElementName, IntToStr(AValue));
}

void TQxXMLDOMDocument::WriteAsDate(const String& AElementName, TDateTime AValue) {
    WriteElement(AElementName, DateToStrYYYYMMDD(AValue));
}

// --- typed reads -----------------------------------------------------------------------------------------

Extended TQxXMLDOMDocument::ReadAsFloat(const String& AElementName, Extended ADefaultValue) {
    // The default stands for a missing child only. A child that is there goes to the conversion
    // even if it is empty; the other typed reads work the same way.
    String text;
    if (!ReadElement(AElementName, text)) return ADefaultValue;
    return StrToFloatAny(text);
}

String TQxXMLDOMDocument::ReadAsString(const String& AElementName, const String& ADefaultValue) {
    String text;
    if (!ReadElement(AElementName, text)) return ADefaultValue;
    return text;
}

Integer TQxXMLDOMDocument::ReadAsInteger(const String& AElementName, Integer ADefaultValue) {
    String text;
    if (!ReadElement(AElementName, text)) return ADefaultValue;
    Integer value = 0;
    // A text that is no integer gives 0 and not the default.
    return TryStrToInt(text, value) ? value : 0;
}

TDateTime TQxXMLDOMDocument::ReadAsDateTime(const String& AElementName, TDateTime ADefaultValue) {
    String text;
    if (!ReadElement(AElementName, text)) return ADefaultValue;
    return StrYYYYMMDDToDate(text);
}

bool TQxXMLDOMDocument::ReadAsBoolean(const String& AElementName, bool ADefaultValue) {
    String text;
    if (!ReadElement(AElementName, text)) return ADefaultValue;
    return FlagStrToBool(text);
}

// --- encodings -------------------------------------------------------------------------------------------

String TQxXMLDOMDocument::Encoding() {
    return Document()->Encoding();
}

void TQxXMLDOMDocument::SetEncoding(const String& Value) {
    Document()->SetEncoding(Value);
}

String TQxXMLDOMDocument::GetXMLEncodingName(Integer AEncodingCodePage) {
    for (const auto& e : cXMLEncodings)
        if (e.CodePage == AEncodingCodePage) return e.Name;
    QX_ASSERT_MSG(false, u"Not supported encoding code page by TQxXMLDOMDocument.");
    return String();
}

Integer TQxXMLDOMDocument::GetXMLEncodingCodePage(const String& AEncodingName) {
    // Both sides are compared in upper case, so utf-8 gives 65001 like UTF-8. An empty name
    // matches no row.
    const String name = UpperCase(AEncodingName);
    for (const auto& e : cXMLEncodings)
        if (UpperCase(e.Name) == name && !name.empty()) return e.CodePage;
    QX_ASSERT_MSG(false, u"Not supported encoding encoding name by TQxXMLDOMDocument.");
    return 0;
}

namespace {

// Null for a cursor of some other class; the two functions below then use nothing but its
// interface.
TQxXMLDOMDocument* OwnCursor(const IPtr<IQxXMLDOMDocument>& ACursor) {
    QX_ASSERT(ACursor);
    // the interface is the object's own (the usual case), or the object is found through its instance
    if (auto* own = dynamic_cast<TQxXMLDOMDocument*>(ACursor.get())) return own;
    IPtr<IQxInstance> instance = Supports<IQxInstance>(ACursor);
    return instance ? dynamic_cast<TQxXMLDOMDocument*>(instance->GetInstance()) : nullptr;
}

} // namespace

void ReadElements(const IPtr<IQxXMLDOMDocument>& ACursor, const String* ANames, size_t ACount, String* ATexts,
                  bool* AFound) {
    if (TQxXMLDOMDocument* own = OwnCursor(ACursor)) {
        own->ReadElements(ANames, ACount, ATexts, AFound);
        return;
    }
    // A foreign cursor offers no reading of many names at once, so each name is a search of its
    // own.
    for (size_t i = 0; i < ACount; ++i) AFound[i] = ACursor->ReadElement(ANames[i], ATexts[i]);
}

bool ReadGroupElements(const IPtr<IQxXMLDOMDocument>& ACursor, const String& AGroup, const String* ANames,
                       size_t ACount, String* ATexts, bool* AFound) {
    if (TQxXMLDOMDocument* own = OwnCursor(ACursor)) return own->ReadGroupElements(AGroup, ANames, ACount, ATexts, AFound);
    // Searching moves the cursor, so it is done on a clone and the caller's cursor keeps its
    // place.
    IPtr<IQxXMLDOMDocument> cursor = ACursor->Clone();
    if (!cursor->FindElement(AGroup, false, 1) || !cursor->HasSubElements()) return false;
    ReadElements(cursor, ANames, ACount, ATexts, AFound);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// CFxXML

String CFxXML::EscapeDelimiters(const String& AText) {
    // Works out the final length first. A quote grows from 1 to 6 characters (5 more), an
    // ampersand to 5 (4 more), an angle bracket to 4 (3 more). A text of three characters with one
    // ampersand comes to 3 + 4 = 7.
    size_t length = AText.size();
    for (Char c : AText) {
        switch (c) {
        case u'"':
        case u'\'': length += 5; break;
        case u'&': length += 4; break;
        case u'<':
        case u'>': length += 3; break;
        default: break;
        }
    }
    // Every delimiter adds to the length, so an unchanged length means there is nothing to
    // replace.
    if (length == AText.size()) return AText;
    String result;
    result.reserve(length);
    // Ampersands of references already in the text are escaped as well, so a text must pass
    // through here only once.
    for (Char c : AText) {
        switch (c) {
        case u'"': result += u"&quot;"; break;
        case u'&': result += u"&amp;"; break;
        case u'\'': result += u"&apos;"; break;
        case u'<': result += u"&lt;"; break;
        case u'>': result += u"&gt;"; break;
        default: result += c;
        }
    }
    return result;
}

// Opens one child per name, starting below the cursor's node: the path A/B goes to the first child
// A and then to its first child B. It works on a clone, so AXML does not move. A name that is not
// found gives null.
IPtr<IQxXMLDOMDocument> CFxXML::GetXMLFromPath(const IPtr<IQxXMLDOMDocument>& AXML, const String& APath) {
    if (!AXML) return {};
    IPtr<IQxXMLDOMDocument> cursor = AXML->Clone();
    TQRLTokenReader rest(APath);
    bool stepped = false;
    for (;;) {
        const String token = rest.Next(u"/");
        // A blank token ends the path. Without a single step made, as for an empty path, the
        // answer is null and not the starting node.
        if (QRLString::IsBlank(token)) return stepped ? cursor : IPtr<IQxXMLDOMDocument>();
        if (!cursor->OpenElement(token)) return {};
        stepped = true;
    }
}

// The default answers a path that leads nowhere. A missing attribute on a node that was found
// reads as empty text, so it gives the default only with ADefaultWhenEmpty, which also covers a
// text that is blank.
String CFxXML::GetStringFromPath(const IPtr<IQxXMLDOMDocument>& AXML, const String& APath, const String& ADefault,
                                 bool ADefaultWhenEmpty, bool AGetAttribute, const String& AAttributeName) {
    IPtr<IQxXMLDOMDocument> found = GetXMLFromPath(AXML, APath);
    if (!found) return ADefault;
    const String text = AGetAttribute ? found->GetAttributeValue(AAttributeName) : found->GetElementText();
    if (ADefaultWhenEmpty && CFxString::IsBlank(text)) return ADefault;
    return text;
}
