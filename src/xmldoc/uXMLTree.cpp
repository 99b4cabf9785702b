/*
 * Keeps an XML document as linked records, with a cursor on one element and one of its attributes,
 * and reads and writes it through streams. The record behind fRoot can be shared by several trees
 * made by Clone, each with its own cursor and bookmarks, so a deletion first moves the cursors and
 * bookmarks of the sharing trees off what is about to be freed. Loading drives the expat library,
 * bound at run time: its callbacks build elements with the same cursor methods that callers use,
 * and keep exceptions until the parser has returned. Saving walks the records with a writer that
 * escapes, checks and encodes line by line.
 */
#include "xmldoc/uXMLTree.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "runtime/iQRLEncodings.h"
#include "runtime/iQRLStrings.h"
#include "runtime/iQRLStringsBytes.h"
#include "system/QxClasses.h"
#include "system/iQRLDllFunc.h"
#include "system/iQRLSystem.h"
#include "system/uQRLMemoryStream.h"
#include "platform/rtl/FalseAlarms.h"
#include "runtime/iQRLTokenReader.h"

using namespace QxExpat;

// ---------------------------------------------------------------------------------------------------------
// TQxDynamicLibrary

TQxDynamicLibrary::TQxDynamicLibrary(const String& ALibrary) {
    // A failed load throws here, so an object that exists holds a handle; GetProcedure and the
    // destructor build on that.
    fHandle = QRLDllFunc::LoadLibrary(ALibrary);
    if (fHandle == 0)
        throw EQxDynamicLibrary(Format(u"Nepodarilo sa otvoriť zdieľanú knižnicu \"%s\":\r\n%s",
                                       {ALibrary, QRLDllFunc::GetLoadErrorString()}));
    fLibrary = ALibrary;
}

TQxDynamicLibrary::~TQxDynamicLibrary() {
    if (fHandle != 0) QRLDllFunc::FreeLibrary(fHandle);
}

// Never returns nil: a missing symbol throws, with the loader's reason where it gives one and a
// fixed text otherwise. BindExpat therefore needs no checks of its own.
void* TQxDynamicLibrary::GetProcedure(const String& AProcName) {
    QX_ASSERT(fHandle != 0);
    void* p = QRLDllFunc::GetProcAddress(fHandle, AProcName);
    if (!p) {
        // the loader keeps the reason of the failed lookup until the next call
        const char* err = ::dlerror();
        const String reason = err ? FromUtf8(err) : String(u"The specified procedure could not be found.");
        throw EQxDynamicLibrary(Format(u"Nepodarilo sa nájsť procedúru \"%s\" v knižnici \"%s\":\r\n%s",
                                       {AProcName, fLibrary, reason}));
    }
    return p;
}

namespace {
// One name for the whole process, made on first use, so it is ready even for code that runs during
// static initialization.
String& ExpatLibraryName() {
    static String name = u"libexpatw.so.1";
    return name;
}
} // namespace

String GetXMLTreeExpatLibrary() { return ExpatLibraryName(); }
// Affects trees created from now on, clones included, since the library is loaded in the
// constructor; existing trees keep the one they have. The library must use the same 16-bit
// characters as Char, because the handlers read its strings as Char buffers.
void SetXMLTreeExpatLibrary(const String& ALibrary) { ExpatLibraryName() = ALibrary; }

// ---------------------------------------------------------------------------------------------------------
// Buffers of the records

namespace {
// Counts characters up to the terminator; nil counts as length 0, which matters because empty
// names and texts are stored as nil.
size_t BufLen(const Char* p) {
    size_t n = 0;
    if (p)
        while (p[n]) ++n;
    return n;
}

String BufStr(const Char* p) { return p ? String(p, BufLen(p)) : String(); }

// A zero-terminated copy, nil for an empty text.
Char* NewBuf(const Char* s, size_t len) {
    // Empty is stored as nil, so readers of the records must accept nil wherever a name, text or
    // value may stand.
    if (len == 0) return nullptr;
    Char* p = nullptr;
    QRLMem::CharGetMem(p, static_cast<NativeInt>(len + 1));
    std::char_traits<Char>::copy(p, s, len);
    p[len] = 0;
    return p;
}

void FreeBuf(Char*& p) {
    QRLMem::CharFreeMem(p);
    p = nullptr;
}

// The copy is made before the old buffer is freed: if the allocation throws, the record still owns
// its old text.
void StoreBuf(Char*& p, const String& s) {
    Char* n = NewBuf(s.data(), s.size());
    FreeBuf(p);
    p = n;
}

// StrIComp ignores case, so lookups by name treat "Item" and "ITEM" as the same; a nil name
// compares as an empty one.
bool SameName(const Char* AName, const String& AOther) {
    return QRLSystem::StrIComp(AName ? AName : u"", AOther.c_str()) == 0;
}

// Blank means nothing above the space character, so control characters count as blank too, and so
// does nil or an empty buffer.
bool BufIsBlank(const Char* p) {
    for (; p && *p; ++p)
        if (*p > u' ') return false;
    return true;
}

// Looks at direct children only and gives the first match in document order; later children of the
// same name are reached by walking the siblings.
PQxXMLElement FindChild(PQxXMLElement AParent, const String& AName) {
    QX_ASSERT(AParent);
    for (PQxXMLElement c = AParent->FirstChild; c; c = c->NextSibling)
        if (SameName(c->Name, AName)) return c;
    return nullptr;
}

PQxXMLAttribute FindAttribute(PQxXMLElement AElement, const String& AName) {
    QX_ASSERT(AElement);
    for (PQxXMLAttribute a = AElement->AttribsHead; a; a = a->Next)
        if (SameName(a->Name, AName)) return a;
    return nullptr;
}

// Puts the attribute at the end without looking for an existing one of that name; SetAttribute
// makes that check before calling this. If the value cannot be allocated, the name and the record
// are freed and the list is untouched.
PQxXMLAttribute AppendAttribute(PQxXMLElement AElement, const String& AName, const String& AValue) {
    QX_ASSERT(AElement);
    auto* a = new TQxXMLAttribute{};
    a->Name = NewBuf(AName.data(), AName.size());
    try {
        a->Value = NewBuf(AValue.data(), AValue.size());
    } catch (...) {
        FreeBuf(a->Name);
        delete a;
        throw;
    }
    // Linked only after both buffers exist, so the list never holds a half-made attribute.
    a->Prev = AElement->AttribsTail;
    if (AElement->AttribsTail)
        AElement->AttribsTail->Next = a;
    else
        AElement->AttribsHead = a;
    AElement->AttribsTail = a;
    return a;
}

void FreeAttribute(PQxXMLAttribute a) {
    FreeBuf(a->Name);
    FreeBuf(a->Value);
    delete a;
}

// Climbs from AElement to the root looking for ASubtree, so the cost is the depth and not the size
// of the subtree. An element is within itself; nil is within nothing.
bool IsWithin(PQxXMLElement AElement, PQxXMLElement ASubtree) {
    for (PQxXMLElement p = AElement; p; p = p->Parent)
        if (p == ASubtree) return true;
    return false;
}

// Sibling links: E is detached from its list (its parent stays set).
void DetachSibling(PQxXMLElement E) {
    // At either end of the list the parent's FirstChild or LastChild is what has to be moved. The
    // root has neither siblings nor parent, so for it nothing but its own links is written.
    QX_ASSERT(E);
    if (E->PrevSibling)
        E->PrevSibling->NextSibling = E->NextSibling;
    else if (E->Parent)
        E->Parent->FirstChild = E->NextSibling;
    if (E->NextSibling)
        E->NextSibling->PrevSibling = E->PrevSibling;
    else if (E->Parent)
        E->Parent->LastChild = E->PrevSibling;
    E->PrevSibling = nullptr;
    E->NextSibling = nullptr;
}

// E takes X's parent and must be detached or new: its old links are overwritten without being
// repaired. When X was the last child, the parent's LastChild moves on to E.
void InsertAfter(PQxXMLElement X, PQxXMLElement E) {
    E->Parent = X->Parent;
    E->PrevSibling = X;
    E->NextSibling = X->NextSibling;
    if (X->NextSibling)
        X->NextSibling->PrevSibling = E;
    else if (X->Parent)
        X->Parent->LastChild = E;
    X->NextSibling = E;
}

// The mirror of InsertAfter, with the same condition on E; here the parent's FirstChild moves when
// X was the first child.
void InsertBefore(PQxXMLElement X, PQxXMLElement E) {
    E->Parent = X->Parent;
    E->NextSibling = X;
    E->PrevSibling = X->PrevSibling;
    if (X->PrevSibling)
        X->PrevSibling->NextSibling = E;
    else if (X->Parent)
        X->Parent->FirstChild = E;
    X->PrevSibling = E;
}

// With children present this is an insertion after the last one; an only child becomes both
// FirstChild and LastChild of P.
void AppendChild(PQxXMLElement P, PQxXMLElement E) {
    if (P->LastChild) {
        InsertAfter(P->LastChild, E);
        return;
    }
    E->Parent = P;
    E->PrevSibling = E->NextSibling = nullptr;
    P->FirstChild = P->LastChild = E;
}

// "Back" is one place towards the end: in a, b, c moving a gives b, a, c. The neighbour is read
// before DetachSibling, which clears E's own links. False when E is already last.
bool MoveBack(PQxXMLElement E) {
    QX_ASSERT(E);
    PQxXMLElement n = E->NextSibling;
    if (!n) return false;
    DetachSibling(E);
    InsertAfter(n, E);
    return true;
}

// One place towards the beginning: in a, b, c moving c gives a, c, b. False when E is already
// first.
bool MoveForth(PQxXMLElement E) {
    QX_ASSERT(E);
    PQxXMLElement p = E->PrevSibling;
    if (!p) return false;
    DetachSibling(E);
    InsertBefore(p, E);
    return true;
}

bool MoveToBeginning(PQxXMLElement E) {
    QX_ASSERT(E);
    // Without this test for E being first already, E would be detached and then inserted before
    // itself. The root, having no parent, cannot be moved either.
    if (!E->Parent || E->Parent->FirstChild == E) return false;
    PQxXMLElement first = E->Parent->FirstChild;
    DetachSibling(E);
    InsertBefore(first, E);
    return true;
}

bool MoveToEnd(PQxXMLElement E) {
    QX_ASSERT(E);
    if (!E->Parent || E->Parent->LastChild == E) return false;
    PQxXMLElement last = E->Parent->LastChild;
    DetachSibling(E);
    InsertAfter(last, E);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Lifetime

TQxXMLTree::TQxXMLTree() : TQxXMLTree(TQxXMLConvertOptions(0)) {}

// Starts with a record of its own: no element, a count of one and this tree as the only sharer.
// The encoding UTF-16 stands until a load or a declaration names another.
TQxXMLTree::TQxXMLTree(TQxXMLConvertOptions AConvertOptions) : fConvertOptions(AConvertOptions) {
    fRoot = new TQxXMLTreeRoot{nullptr, 1, {this}};
    fDocumentEncoding = u"UTF-16";
    try {
        fExpatLib = new TQxDynamicLibrary(GetXMLTreeExpatLibrary());
        BindExpat();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the library and
        // the record are released here.
        delete fExpatLib;
        delete fRoot;
        throw;
    }
}

// Each field is cast to its own function pointer type, and GetProcedure throws on a missing
// symbol, so a constructed tree has every entry it binds.
void TQxXMLTree::BindExpat() {
    auto bind = [this](auto& AField, const char16_t* AName) {
        AField = reinterpret_cast<std::remove_reference_t<decltype(AField)>>(fExpatLib->GetProcedure(AName));
    };
    bind(XML_ParserCreate, u"XML_ParserCreate");
    bind(XML_ParserFree, u"XML_ParserFree");
    bind(XML_ParserReset, u"XML_ParserReset");
    bind(XML_SetElementHandler, u"XML_SetElementHandler");
    bind(XML_SetCharacterDataHandler, u"XML_SetCharacterDataHandler");
    bind(XML_SetUnknownEncodingHandler, u"XML_SetUnknownEncodingHandler");
    bind(XML_ParseBuffer, u"XML_ParseBuffer");
    bind(XML_GetBuffer, u"XML_GetBuffer");
    bind(XML_SetUserData, u"XML_SetUserData");
    bind(XML_GetErrorCode, u"XML_GetErrorCode");
    bind(XML_ErrorString, u"XML_ErrorString");
    bind(XML_SetXmlDeclHandler, u"XML_SetXmlDeclHandler");
}

TQxXMLTree::~TQxXMLTree() {
    // every tree holds one count of its record, so it is above 0 here
    if (fRoot) {
        // The tree leaves the list even when the record lives on; otherwise ForgetElement and its
        // like would later write into a destroyed tree.
        auto& trees = fRoot->Trees;
        for (auto it = trees.begin(); it != trees.end(); ++it)
            if (*it == this) {
                trees.erase(it);
                break;
            }
        // The last sharer frees the elements along with the record; the others keep the document.
        if (--fRoot->RefCount <= 0) {
            if (fRoot->Element) FreeElement(fRoot->Element);
            delete fRoot;
        }
        fRoot = nullptr;
    }
    XML_ParserCreate = nullptr;
    XML_ParserFree = nullptr;
    XML_ParserReset = nullptr;
    XML_SetXmlDeclHandler = nullptr;
    XML_SetElementHandler = nullptr;
    XML_SetCharacterDataHandler = nullptr;
    XML_SetUnknownEncodingHandler = nullptr;
    XML_ParseBuffer = nullptr;
    XML_GetBuffer = nullptr;
    XML_SetUserData = nullptr;
    XML_GetErrorCode = nullptr;
    XML_ErrorString = nullptr;
    // Comes after the pointers into the library are cleared, since unloading leaves them without a
    // target.
    delete fExpatLib;
}

// A second cursor on the same elements, not a copy of them: a change made through one tree is seen
// by the other. The caller owns the new tree. Bookmarks are not taken over.
TQxXMLTree* TQxXMLTree::Clone() {
    auto* t = new TQxXMLTree();
    // The constructor gave the new tree an empty record of its own; it is dropped for the shared
    // one. Raising the count and joining the Trees list belong together, as the destructor undoes
    // both.
    delete t->fRoot;
    t->fRoot = fRoot;
    ++fRoot->RefCount;
    fRoot->Trees.push_back(t);
    t->fIndented = fIndented;
    t->fCurrentElement = fCurrentElement;
    t->fCurrentAttribute = fCurrentAttribute;
    t->fReadBufferSize = fReadBufferSize;
    t->fDocumentEncoding = fDocumentEncoding;
    return t;
}

// Empties the document for every tree sharing the record, which is why their cursors and bookmarks
// are reset before anything is freed. The encoding goes back to UTF-16 in this tree only.
void TQxXMLTree::Clear() {
    ForgetAll();
    if (fRoot->Element) {
        PQxXMLElement e = fRoot->Element;
        fRoot->Element = nullptr;
        FreeElement(e);
    }
    fDocumentEncoding = u"UTF-16";
}

// Frees an element with its subtree, without recursion (deep documents must not exhaust the stack).
void TQxXMLTree::FreeElement(PQxXMLElement AElement) {
    PQxXMLElement e = AElement;
    while (e) {
        if (e->FirstChild) {
            e = e->FirstChild;
            continue;
        }
        // Children go before their parent, so the way on is chosen while e still exists: the next
        // sibling, or else the parent. At AElement itself the walk stops, leaving its siblings and
        // parent alone.
        PQxXMLElement next = e == AElement ? nullptr : (e->NextSibling ? e->NextSibling : e->Parent);
        // Once the last child is going, the parent must look childless, or the loop would descend
        // again into freed records. For a with children b and c: b is freed, then c clears a's
        // FirstChild, then a is freed as a leaf.
        if (e != AElement && !e->NextSibling) e->Parent->FirstChild = nullptr;
        for (PQxXMLAttribute a = e->AttribsHead; a;) {
            PQxXMLAttribute n = a->Next;
            FreeAttribute(a);
            a = n;
        }
        FreeBuf(e->Name);
        FreeBuf(e->Text);
        delete e;
        e = next;
    }
}

// Takes the element out of the document without freeing it; its subtree stays attached to it and
// its Parent link stays set.
void TQxXMLTree::Unlink(PQxXMLElement AElement) {
    QX_ASSERT(AElement);
    if (AElement == fRoot->Element) fRoot->Element = nullptr;
    DetachSibling(AElement);
}

// Every tree sharing the record moves off an element that is about to go: its cursor and its saved
// bookmarks fall back to the element's parent.
void TQxXMLTree::ForgetElement(PQxXMLElement AElement) {
    PQxXMLElement parent = AElement->Parent;
    for (TQxXMLTree* t : fRoot->Trees) {
        // SetCurrent also puts the attribute cursor on the parent's first attribute. When the root
        // goes, the parent is nil and the cursor becomes empty.
        if (t->fCurrentElement && IsWithin(t->fCurrentElement, AElement)) t->SetCurrent(parent);
        for (auto& b : t->fBookmarkStack)
            if (b.Element && IsWithin(b.Element, AElement)) {
                b.Element = parent;
                b.Attribute = parent ? parent->AttribsHead : nullptr;
            }
    }
}

// Cursors and bookmarks on the attribute step to the one before it, and to none when it was the
// first, even if others follow. Must run while the attribute is still linked, because it reads
// Prev.
void TQxXMLTree::ForgetAttribute(PQxXMLAttribute AAttribute) {
    for (TQxXMLTree* t : fRoot->Trees) {
        if (t->fCurrentAttribute == AAttribute) t->fCurrentAttribute = AAttribute->Prev;
        for (auto& b : t->fBookmarkStack)
            if (b.Attribute == AAttribute) b.Attribute = AAttribute->Prev;
    }
}

void TQxXMLTree::ForgetAll() {
    for (TQxXMLTree* t : fRoot->Trees) {
        t->fCurrentElement = nullptr;
        t->fCurrentAttribute = nullptr;
        for (auto& b : t->fBookmarkStack) b = TQxXMLTreeBookmark();
    }
}

// The order matters: ForgetElement climbs Parent links through the subtree, so it must run before
// any of it is freed, and Unlink keeps the document from pointing at freed records.
void TQxXMLTree::DeleteSubtree(PQxXMLElement AElement) {
    ForgetElement(AElement);
    Unlink(AElement);
    FreeElement(AElement);
}

// AAttribute is a copy of the pointer, so it stays usable when ForgetAttribute changes
// fCurrentAttribute, from which DeleteAttribute passes it. AOwner must be the element that holds
// the attribute, since its head and tail are repaired here.
void TQxXMLTree::DeleteAttr(PQxXMLElement AOwner, PQxXMLAttribute AAttribute) {
    QX_ASSERT(AOwner);
    ForgetAttribute(AAttribute);
    if (AAttribute->Prev)
        AAttribute->Prev->Next = AAttribute->Next;
    else
        AOwner->AttribsHead = AAttribute->Next;
    if (AAttribute->Next)
        AAttribute->Next->Prev = AAttribute->Prev;
    else
        AOwner->AttribsTail = AAttribute->Prev;
    FreeAttribute(AAttribute);
}

// Keeps the pair consistent: the current attribute belongs to the current element, so moving to an
// element always starts at its first attribute, or at none.
void TQxXMLTree::SetCurrent(PQxXMLElement AElement) {
    fCurrentElement = AElement;
    fCurrentAttribute = AElement ? AElement->AttribsHead : nullptr;
}

PQxXMLElement TQxXMLTree::NewElement(const String& AName) {
    auto* e = new TQxXMLElement{};
    try {
        e->Name = NewBuf(AName.data(), AName.size());
    } catch (...) {
        delete e;
        throw;
    }
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// Cursor

bool TQxXMLTree::GoToRootElement() {
    if (!fRoot->Element) return false;
    SetCurrent(fRoot->Element);
    return true;
}

// Climbs ALevel steps or does not move at all: two levels up from a child of the root gives False
// and leaves the cursor where it was. Level 0 succeeds and just returns to the first attribute.
bool TQxXMLTree::GoToParentElement(Integer ALevel) {
    if (!fCurrentElement) return false;
    PQxXMLElement e = fCurrentElement;
    for (Integer i = 0; i < ALevel; ++i) {
        e = e->Parent;
        if (!e) return false;
    }
    SetCurrent(e);
    return true;
}

bool TQxXMLTree::GoToFirstChildElement() {
    if (!fCurrentElement || !fCurrentElement->FirstChild) return false;
    SetCurrent(fCurrentElement->FirstChild);
    return true;
}

bool TQxXMLTree::GoToLastChildElement() {
    if (!fCurrentElement || !fCurrentElement->LastChild) return false;
    SetCurrent(fCurrentElement->LastChild);
    return true;
}

bool TQxXMLTree::GoToChildElement(const String& AName) {
    if (!fCurrentElement) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    if (!c) return false;
    SetCurrent(c);
    return true;
}

bool TQxXMLTree::GoToNextSiblingElement() {
    if (!fCurrentElement || !fCurrentElement->NextSibling) return false;
    SetCurrent(fCurrentElement->NextSibling);
    return true;
}

bool TQxXMLTree::GoToPreviousSiblingElement() {
    if (!fCurrentElement || !fCurrentElement->PrevSibling) return false;
    SetCurrent(fCurrentElement->PrevSibling);
    return true;
}

// Searches the parent's children from the first, so it may land on an earlier sibling or on the
// current element itself. The root has no parent and must not be current here.
bool TQxXMLTree::GoToSiblingElement(const String& AName) {
    if (!fCurrentElement) return false;
    QX_ASSERT(fCurrentElement->Parent);
    PQxXMLElement c = FindChild(fCurrentElement->Parent, AName);
    if (!c) return false;
    SetCurrent(c);
    return true;
}

bool TQxXMLTree::GoToFirstAttribute() {
    if (!fCurrentElement || !fCurrentElement->AttribsHead) return false;
    fCurrentAttribute = fCurrentElement->AttribsHead;
    return true;
}

bool TQxXMLTree::GoToLastAttribute() {
    if (!fCurrentElement || !fCurrentElement->AttribsTail) return false;
    fCurrentAttribute = fCurrentElement->AttribsTail;
    return true;
}

bool TQxXMLTree::GoToNextAttribute() {
    if (!fCurrentElement || !fCurrentAttribute || !fCurrentAttribute->Next) return false;
    fCurrentAttribute = fCurrentAttribute->Next;
    return true;
}

bool TQxXMLTree::GoToPreviousAttribute() {
    if (!fCurrentElement || !fCurrentAttribute || !fCurrentAttribute->Prev) return false;
    fCurrentAttribute = fCurrentAttribute->Prev;
    return true;
}

bool TQxXMLTree::GoToAttribute(const String& AName) {
    if (!fCurrentElement) return false;
    PQxXMLAttribute a = FindAttribute(fCurrentElement, AName);
    if (!a) return false;
    fCurrentAttribute = a;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Creation and deletion

void TQxXMLTree::NewRootElement(const String& AName) {
    // A document has one root; Clear or the deletion of the old root has to come first.
    QX_ASSERT_MSG(!fRoot->Element, u"Root element exists");
    fRoot->Element = NewElement(AName);
    SetCurrent(fRoot->Element);
}

// Appends after the existing children and moves the cursor into the new element, so successive
// calls nest; IncludeElement is the form that comes back to the parent.
void TQxXMLTree::NewChildElement(const String& AName) {
    QX_ASSERT_MSG(fCurrentElement, u"No element exists");
    PQxXMLElement e = NewElement(AName);
    AppendChild(fCurrentElement, e);
    SetCurrent(e);
}

void TQxXMLTree::NewSiblingElement(const String& AName) {
    QX_ASSERT_MSG(fCurrentElement, u"No element exists");
    // The root cannot have a sibling, which would make a second root.
    QX_ASSERT_MSG(fCurrentElement->Parent, u"Cannot create sibling for root element");
    PQxXMLElement e = NewElement(AName);
    InsertAfter(fCurrentElement, e);
    SetCurrent(e);
}

// When no child is named ABeforeElement, the new element goes to the end instead of failing. The
// cursor moves into it in both cases.
void TQxXMLTree::NewChildElementBefore(const String& ABeforeElement, const String& AName) {
    QX_ASSERT_MSG(fCurrentElement, u"No element exists");
    PQxXMLElement before = FindChild(fCurrentElement, ABeforeElement);
    PQxXMLElement e = NewElement(AName);
    if (before)
        InsertBefore(before, e);
    else
        AppendChild(fCurrentElement, e);
    SetCurrent(e);
}

// Adds a finished child and returns to the parent, so several calls in a row make siblings. An
// empty text is not stored, which leaves the element's text nil.
void TQxXMLTree::IncludeElement(const String& AName, const String& AText) {
    NewChildElement(AName);
    if (!AText.empty()) SetElementText(AText);
    GoToParentElement(1);
}

// AText serves only a child made here; one that already exists keeps its text.
void TQxXMLTree::EnsureChildElementExists(const String& AName, const String& AText) {
    QX_ASSERT(fCurrentElement);
    if (!FindChild(fCurrentElement, AName)) IncludeElement(AName, AText);
}

void TQxXMLTree::DeleteElement() {
    QX_ASSERT(fCurrentElement);
    PQxXMLElement e = fCurrentElement;
    // Read before the deletion frees e. Deleting the root leaves the cursor empty and the document
    // ready for NewRootElement.
    PQxXMLElement parent = e->Parent;
    DeleteSubtree(e);
    SetCurrent(parent);
}

bool TQxXMLTree::DeleteFirstChild() {
    if (!fCurrentElement || !fCurrentElement->FirstChild) return false;
    // The cursor stays on the parent, but bookmarks and other trees that stood inside the child
    // fall back to this element.
    DeleteSubtree(fCurrentElement->FirstChild);
    return true;
}

bool TQxXMLTree::DeleteLastChild() {
    if (!fCurrentElement || !fCurrentElement->LastChild) return false;
    DeleteSubtree(fCurrentElement->LastChild);
    return true;
}

bool TQxXMLTree::DeleteNextSibling() {
    if (!fCurrentElement || !fCurrentElement->NextSibling) return false;
    DeleteSubtree(fCurrentElement->NextSibling);
    return true;
}

bool TQxXMLTree::DeletePreviousSibling() {
    if (!fCurrentElement || !fCurrentElement->PrevSibling) return false;
    DeleteSubtree(fCurrentElement->PrevSibling);
    return true;
}

bool TQxXMLTree::DeleteChildElement(const String& AName) {
    if (!fCurrentElement) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    if (!c) return false;
    DeleteSubtree(c);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Reordering

bool TQxXMLTree::MoveElementBack() { return fCurrentElement && MoveBack(fCurrentElement); }
// Only sibling links change in the four moves, so the cursor stays on the same element at its new
// place.
bool TQxXMLTree::MoveElementForth() { return fCurrentElement && MoveForth(fCurrentElement); }
bool TQxXMLTree::MoveElementToBeginning() { return fCurrentElement && MoveToBeginning(fCurrentElement); }
bool TQxXMLTree::MoveElementToEnd() { return fCurrentElement && MoveToEnd(fCurrentElement); }

bool TQxXMLTree::MoveChildElementBack(const String& AName) {
    // FindChild must not be given nil, and HasChildren is False for an empty cursor as well, so
    // this test covers both. The cursor stays on the parent.
    if (!HasChildren()) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    return c && MoveBack(c);
}

bool TQxXMLTree::MoveChildElementForth(const String& AName) {
    if (!HasChildren()) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    return c && MoveForth(c);
}

bool TQxXMLTree::MoveChildElementToBeginning(const String& AName) {
    if (!HasChildren()) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    return c && MoveToBeginning(c);
}

bool TQxXMLTree::MoveChildElementToEnd(const String& AName) {
    if (!HasChildren()) return false;
    PQxXMLElement c = FindChild(fCurrentElement, AName);
    return c && MoveToEnd(c);
}

// ---------------------------------------------------------------------------------------------------------
// Names, texts, attributes

String TQxXMLTree::GetElementName() const { return fCurrentElement ? BufStr(fCurrentElement->Name) : String(); }

// Without a current element the call does nothing. The name is not checked here; a save refuses
// one that is empty or would break the markup.
void TQxXMLTree::SetElementName(const String& AValue) {
    if (fCurrentElement) StoreBuf(fCurrentElement->Name, AValue);
}

String TQxXMLTree::GetElementText() const { return fCurrentElement ? BufStr(fCurrentElement->Text) : String(); }

void TQxXMLTree::SetElementText(const String& AValue) {
    if (fCurrentElement) StoreBuf(fCurrentElement->Text, AValue);
}

// Goes into the child and back, so it throws when there is no such child; GetChildElementTextDef
// is the form for an optional one. The way back puts the attribute cursor on the first attribute.
String TQxXMLTree::GetChildElementText(const String& AName) {
    if (!GoToChildElement(AName))
        throw EQxXMLTree(Format(u"Vnorený element \"%s\" nebol nájdený", {AName}));
    String result = GetElementText();
    GoToParentElement(1);
    return result;
}

void TQxXMLTree::SetChildElementText(const String& AName, const String& AValue) {
    if (!GoToChildElement(AName))
        throw EQxXMLTree(Format(u"Vnorený element \"%s\" nebol nájdený", {AName}));
    SetElementText(AValue);
    GoToParentElement(1);
}

String TQxXMLTree::GetChildElementTextDef(const String& AName, const String& ADefault) {
    // Leaves before a bookmark is pushed: SetBookmark refuses an empty bookmark while the document
    // has a root.
    if (!fCurrentElement) return ADefault;
    PushBookmark();
    String result = ADefault;
    // The default stands for a missing child only; a child without text gives an empty string. The
    // bookmark brings back the attribute cursor too, which GetChildElementText does not.
    if (GoToChildElement(AName)) result = GetElementText();
    PopBookmark();
    return result;
}

void TQxXMLTree::AddAttribute(const String& AName, const String& AValue) {
    QX_ASSERT_MSG(fCurrentElement, u"No element exists");
    // Appends even if the name is already there and moves the attribute cursor to the new
    // attribute. SetAttribute changes the existing one instead and leaves the cursor alone.
    fCurrentAttribute = AppendAttribute(fCurrentElement, AName, AValue);
}

// A missing attribute and an empty value both give an empty string; HasAttribute tells them apart.
String TQxXMLTree::GetAttribute(const String& AName) const {
    if (!fCurrentElement) return String();
    PQxXMLAttribute a = FindAttribute(fCurrentElement, AName);
    return a ? BufStr(a->Value) : String();
}

void TQxXMLTree::SetAttribute(const String& AName, const String& AValue) {
    if (!fCurrentElement) return;
    PQxXMLAttribute a = FindAttribute(fCurrentElement, AName);
    if (a)
        StoreBuf(a->Value, AValue);
    else
        AppendAttribute(fCurrentElement, AName, AValue);
}

bool TQxXMLTree::HasAttribute(const String& AName) const {
    return fCurrentElement && FindAttribute(fCurrentElement, AName) != nullptr;
}

String TQxXMLTree::GetAttributeName() const {
    return fCurrentAttribute ? BufStr(fCurrentAttribute->Name) : String();
}

void TQxXMLTree::SetAttributeName(const String& AValue) {
    QX_ASSERT(fCurrentAttribute);
    StoreBuf(fCurrentAttribute->Name, AValue);
}

String TQxXMLTree::GetAttributeValue() const {
    return fCurrentAttribute ? BufStr(fCurrentAttribute->Value) : String();
}

void TQxXMLTree::SetAttributeValue(const String& AValue) {
    QX_ASSERT(fCurrentAttribute);
    StoreBuf(fCurrentAttribute->Value, AValue);
}

// The attribute cursor steps back: with a, b, c and the cursor on b it ends on a. After deleting
// the first attribute it is empty, and GoToFirstAttribute is needed to go on.
bool TQxXMLTree::DeleteAttribute() {
    if (!fCurrentElement || !fCurrentAttribute) return false;
    DeleteAttr(fCurrentElement, fCurrentAttribute);
    return true;
}

bool TQxXMLTree::DeleteAttribute(const String& AName) {
    if (!fCurrentElement) return false;
    PQxXMLAttribute a = FindAttribute(fCurrentElement, AName);
    if (!a) return false;
    DeleteAttr(fCurrentElement, a);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Bookmarks and paths

TQxXMLTreeBookmark TQxXMLTree::GetBookmark() const { return {fCurrentElement, fCurrentAttribute}; }

// A bookmark holds bare pointers. Those on fBookmarkStack are kept valid by deletions, but one
// that a caller got from GetBookmark is not known to the tree and must not outlive its element. An
// empty one is accepted only while the document is empty.
void TQxXMLTree::SetBookmark(const TQxXMLTreeBookmark& AValue) {
    QX_ASSERT(AValue.Element || !fRoot->Element);
    fCurrentElement = AValue.Element;
    fCurrentAttribute = AValue.Attribute;
}

void TQxXMLTree::PushBookmark() { fBookmarkStack.push_back(GetBookmark()); }

// Each PushBookmark needs its PopBookmark; the last one pushed is restored first.
void TQxXMLTree::PopBookmark() {
    QX_ASSERT(!fBookmarkStack.empty());
    const TQxXMLTreeBookmark b = fBookmarkStack.back();
    fBookmarkStack.pop_back();
    SetBookmark(b);
}

String TQxXMLTree::GetElementPath(const String& ASeparator) {
    String result;
    // Built from the cursor upwards, each name put in front, so every name has a separator before
    // it: on b inside a inside the root r, with "/", the result is "/r/a/b".
    for (PQxXMLElement e = fCurrentElement; e; e = e->Parent) result = ASeparator + BufStr(e->Name) + result;
    SetCurrent(fCurrentElement);
    return result;
}

// The path starts below the root and does not name it: "a/b" leads from root r to r, a, b,
// wherever the cursor was. An empty path ends on the root with True, and an empty document gives
// False even with AEnsureExists, as no root is made. When a step fails, the cursor returns to its
// old element, at that element's first attribute.
bool TQxXMLTree::WalkElementPath(const String& APath, const String& ASeparator, bool AEnsureExists) {
    PQxXMLElement saved = fCurrentElement;
    try {
        bool ok = GoToRootElement();
        TQRLTokenReader path(APath);
        while (ok) {
            const String token = path.Next(ASeparator);
            // a blank segment ends the walk: no element may be looked for or made with a blank name
            if (QRLString::IsBlank(token)) break;
            // Made without text, and only when no child of that name exists, so the step after it
            // finds the element in either case.
            if (AEnsureExists) EnsureChildElementExists(token, String());
            ok = GoToChildElement(token);
        }
        if (!ok) SetCurrent(saved);
        return ok;
    } catch (...) {
        SetCurrent(saved);
        throw;
    }
}

bool TQxXMLTree::GoToElementPath(const String& APath, const String& ASeparator) {
    return WalkElementPath(APath, ASeparator, false);
}

bool TQxXMLTree::GoToElementPathEnsureExists(const String& APath, const String& ASeparator) {
    return WalkElementPath(APath, ASeparator, true);
}

// ---------------------------------------------------------------------------------------------------------
// State

bool TQxXMLTree::IsEmpty() const { return fRoot->Element == nullptr; }
bool TQxXMLTree::IsRootElement() const { return fCurrentElement && fCurrentElement == fRoot->Element; }
bool TQxXMLTree::HasChildren() const { return fCurrentElement && fCurrentElement->FirstChild; }
bool TQxXMLTree::HasNextSiblingElement() const { return fCurrentElement && fCurrentElement->NextSibling; }
bool TQxXMLTree::HasPreviousSiblingElement() const { return fCurrentElement && fCurrentElement->PrevSibling; }

void TQxXMLTree::SetReadBufferSize(Integer AValue) {
    // Zero and negative sizes are ignored and the earlier size stays in force.
    if (AValue > 0) fReadBufferSize = AValue;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

// An exception raised inside a callback is kept here and raised again once the parser has returned:
// it must not unwind through the parser's own frames.
struct TQxXMLTree::TParseState {
    std::unique_ptr<Exception> Error;
    // The element text that the character data is growing (its slot in the element), with its length and
    // room: a text that comes in many pieces is neither measured nor moved for each of them.
    Char** Text = nullptr;
    // Both count characters: Length without the terminator, Room with it. Growth in
    // OnCharacterData compares against Room alone.
    size_t Length = 0, Room = 0;

    // Gives the text being grown its exact size; the next piece measures its element's text again.
    void EndText() noexcept {
        // a smaller block that cannot be had leaves the larger one, which is as good
        if (Text && *Text && Room > Length + 1)
            if (void* p = std::realloc(*Text, (Length + 1) * sizeof(Char))) *Text = static_cast<Char*>(p);
        // Letting go of the slot matters as much as the trimming: whoever frees or replaces an
        // element's text must have ended it here first, or the next piece would be written by a
        // stale length and room.
        Text = nullptr;
    }

    // Once an error is kept, later callbacks do nothing, so the first cause is the one reported
    // while the parser finishes its current buffer.
    template <class F> void Guard(F&& AWork) {
        if (Error) return;
        try {
            AWork();
        } catch (const Exception& e) {
            Error.reset(e.Clone());
        } catch (const std::exception& e) {
            Error = std::make_unique<Exception>(FromUtf8(e.what()));
        } catch (...) {
            Error = std::make_unique<Exception>(u"Unknown error in the XML parser's handler");
        }
    }
    // To be called only after the parser has returned; LoadFromStream does so after each buffer.
    void RaiseKept() {
        if (Error) Error->Raise();
    }
};

namespace {
TQxXMLTree* TreeOf(void* AUserData) { return static_cast<TQxXMLTree*>(AUserData); }

size_t XLen(const XML_Char* s) { return BufLen(s); }
} // namespace

void TQxXMLTree::OnXmlDecl(void* AUserData, const XML_Char* AVersion, const XML_Char* AEncoding, int) {
    TQxXMLTree* t = TreeOf(AUserData);
    t->fParse->Guard([&] {
        // A declaration without an encoding leaves the name as LoadFromStream set it. One that
        // names its encoding replaces even the AEncoding given to the load, and later saves use it
        // by default.
        if (AVersion && AEncoding) t->fDocumentEncoding = BufStr(AEncoding);
    });
}

void TQxXMLTree::OnStartElement(void* AUserData, const XML_Char* AName, const XML_Char** AAtts) {
    TQxXMLTree* t = TreeOf(AUserData);
    // Comes before the work below, which may free the very text that was being grown.
    t->fParse->EndText();
    t->fParse->Guard([&] {
        if (t->fRoot->Element) {
            // Blank text before a child element is taken as indentation and dropped. An element
            // without children keeps its text even when it is blank.
            if (t->fCurrentElement && t->fCurrentElement->Text && BufIsBlank(t->fCurrentElement->Text))
                FreeBuf(t->fCurrentElement->Text);
            t->NewChildElement(String());
        } else
            t->NewRootElement(String());
        t->fCanProcessText = true;
        // The element was made with an empty name, stored as nil, so the buffer can be set
        // straight from the parser's string with nothing to free.
        t->fCurrentElement->Name = NewBuf(AName, XLen(AName));
        for (const XML_Char** a = AAtts; a && a[0]; a += 2)
            t->AddAttribute(BufStr(a[0]), BufStr(a[1]));
    });
}

void TQxXMLTree::OnEndElement(void* AUserData, const XML_Char*) {
    TQxXMLTree* t = TreeOf(AUserData);
    t->fParse->EndText();
    t->fParse->Guard([&] {
        if (!t->IsRootElement()) QX_ASSERT(t->GoToParentElement(1));
        // After an end tag, text is ignored until the next start tag: from <a>x<b/>y</a> the
        // element a keeps "x", and "y" is dropped along with the indentation between elements.
        t->fCanProcessText = false;
    });
}

void TQxXMLTree::OnCharacterData(void* AUserData, const XML_Char* AChars, int ALen) {
    TQxXMLTree* t = TreeOf(AUserData);
    t->fParse->Guard([&] {
        if (!t->fCanProcessText || ALen <= 0) return;
        QX_ASSERT(t->fCurrentElement);
        // a line feed not preceded by a carriage return within this piece is kept as CR LF
        size_t extra = 0;
        for (int i = 0; i < ALen; ++i)
            if (AChars[i] == u'\n' && (i == 0 || AChars[i - 1] != u'\r')) ++extra;
        Char*& text = t->fCurrentElement->Text;
        TParseState& s = *t->fParse;
        // The address of the element's text slot tells whether this piece continues the same text.
        // A new slot is measured once, and later pieces go by the kept Length.
        if (s.Text != &text) {
            s.EndText();
            s.Text = &text;
            s.Length = BufLen(text);
            s.Room = text ? s.Length + 1 : 0;
        }
        // The 1 is for the terminator. For the piece "a\nb" in an empty element: 0 + 3 + 1 + 1 =
        // 5, stored as a, CR, LF, b and the zero, which leaves Length at 4.
        const size_t needed = s.Length + static_cast<size_t>(ALen) + extra + 1;
        if (needed > s.Room) {
            // At least doubling keeps the number of moves low for long texts: after the 5 above, a
            // piece of two characters needs 7 and gets 10. EndText gives the surplus back.
            const size_t room = std::max(needed, s.Room * 2);
            QRLMem::CharReallocMem(text, static_cast<NativeInt>(room));
            s.Room = room;
        }
        Char* d = text + s.Length;
        for (int i = 0; i < ALen; ++i) {
            if (AChars[i] == u'\n' && (i == 0 || AChars[i - 1] != u'\r')) *d++ = u'\r';
            *d++ = AChars[i];
        }
        *d = 0;
        s.Length = static_cast<size_t>(d - text);
    });
}

// Expat asks here for an encoding it does not know itself and gets a table from each byte to its
// character. Only single-byte encodings can be described fully, as no convert function is given.
int TQxXMLTree::OnUnknownEncoding(void* AData, const XML_Char* AName, XML_Encoding* AInfo) {
    int answer = 0;
    // an encoding that cannot be made is expat's unknown-encoding error, not a failure of ours
    try {
        std::unique_ptr<TEncoding> enc(QRLEncoding::NewEncoding(BufStr(AName)));
        // ASCII is taken as it is, without asking the encoding.
        for (int i = 0; i < 128; ++i) AInfo->map[i] = i;
        // Each upper byte is decoded alone: in windows-1250 the byte 0xE1 gives U+00E1. The value
        // -1 tells expat that the byte is invalid, so a document containing it fails to parse.
        for (int i = 128; i < 256; ++i) {
            const Byte b = static_cast<Byte>(i);
            const String s = enc->GetString(&b, 1);
            // a byte that is no whole character on its own (or decodes to the replacement) cannot stand alone
            AInfo->map[i] = (s.size() == 1 && s[0] != u'\xFFFD') ? static_cast<int>(s[0]) : -1;
        }
        AInfo->data = AData;
        AInfo->convert = nullptr;
        AInfo->release = nullptr;
        answer = 1;
    } catch (...) {
        answer = 0;
    }
    return answer;
}

// Replaces the document for every tree sharing the record. The old content is gone before the
// first byte is read, and after a failed load the elements built so far remain until Clear or
// another load.
void TQxXMLTree::LoadFromStream(TStream* AStream, const String& AEncoding) {
    QX_ASSERT(AStream);
    Clear();
    fCanProcessText = false;
    XML_Parser parser;
    // An encoding given to expat overrides the one declared in the document; without it expat
    // decides from the byte order mark and the declaration.
    if (!AEncoding.empty()) {
        fDocumentEncoding = AEncoding;
        parser = XML_ParserCreate(AEncoding.c_str());
    } else
        parser = XML_ParserCreate(nullptr);
    if (!parser) throw EOutOfMemory(u"Out of memory");
    auto parseError = [&]() {
        const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser));
        return EQxXMLTree(Format(u"Chyba XML parsera: %s", {FromUtf8(text ? text : "")}));
    };
    // Lives on this stack frame, so fParse is reset on every way out; the callbacks run only while
    // the loop below is parsing.
    TParseState state;
    fParse = &state;
    try {
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, &OnXmlDecl);
        XML_SetElementHandler(parser, &OnStartElement, &OnEndElement);
        XML_SetCharacterDataHandler(parser, &OnCharacterData);
        XML_SetUnknownEncodingHandler(parser, &OnUnknownEncoding, this);
        Int64 count = 0;
        do {
            void* buffer = XML_GetBuffer(parser, fReadBufferSize);
            // A finished parser also gives no buffer. That ends the loop normally, for instance
            // after a read that returned a negative count; any other reason is an error.
            if (!buffer) {
                if (XML_GetErrorCode(parser) != XML_ERROR_FINISHED) throw parseError();
                break;
            }
            count = AStream->Read(buffer, fReadBufferSize);
            // An empty read is passed on as the final piece, which lets expat report a document
            // that is cut short or has no element at all.
            const XML_Status status = XML_ParseBuffer(parser, static_cast<int>(count), count <= 0);
            // Checked before the status, so that a handler's own exception wins over a parse error
            // in the same buffer.
            state.RaiseKept();
            if (status != XML_STATUS_OK) throw parseError();
        } while (count != 0);
    } catch (...) {
        state.EndText();
        fParse = nullptr;
        XML_ParserFree(parser);
        throw;
    }
    state.EndText();
    fParse = nullptr;
    XML_ParserFree(parser);
    // Besides the element, this sets the attribute cursor to the root's first attribute; for a
    // root without children the handlers left it on the last.
    GoToRootElement();
}

void TQxXMLTree::LoadFromFile(const String& AFileName, const String& AEncoding) {
    TQxFileStream stream(AFileName, fmOpenRead);
    LoadFromStream(&stream, AEncoding);
}

// ---------------------------------------------------------------------------------------------------------
// Writing

namespace {
// The Windows numbers of UTF-16, UTF-32, UTF-7 and UTF-8. They can carry every code point, so
// Representable skips its trial conversion for them.
bool IsUnicodeCodePage(Word ACodePage) {
    return ACodePage == 1200 || ACodePage == 1201 || ACodePage == 12000 || ACodePage == 12001 ||
           ACodePage == 65000 || ACodePage == 65001;
}

// Digits come out lowest first and are put in front: 0xE1 gives "1", then "E1", and so "&#xE1;".
// The loop runs at least once, so 0 still gets a digit.
String HexRef(uint32_t ACode) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    String hex;
    do {
        hex.insert(hex.begin(), digits[ACode & 0xF]);
        ACode >>= 4;
    } while (ACode);
    return u"&#x" + hex + u";";
}
} // namespace

// Turns the records into text and sends it to the stream. Either Raw16 is set or Enc points to an
// encoding that outlives the writer; WriteTree sees to both. Strict separates a real save from the
// preview, which must show even content that a save would refuse.
struct TQxXMLTree::TWriter {
    TStream* Stream = nullptr;
    bool Raw16 = false;            // UTF-16LE code units as they are
    const TEncoding* Enc = nullptr; // otherwise every piece goes through this encoding
    bool Strict = false;           // saving: refuse what XML cannot carry, keep what the encoding cannot
    bool Indented = false;

    [[noreturn]] static void BadChar(uint32_t ACode) {
        throw EQxXMLTree(Format(u"Znak #%d nie je možné zapísať do XML.", {static_cast<Int64>(ACode)}));
    }

    bool Representable(StringView ACh) const {
        if (!Enc || IsUnicodeCodePage(Enc->CodePage())) return true;
        // Tested by converting there and back: a character that does not return unchanged was
        // replaced by the encoding, and Escape then writes it as a numeric reference.
        return Enc->GetString(Enc->GetBytes(ACh)) == ACh;
    }

    // Text and attribute values: the five markup characters as references; in attributes also the white
    // space that the reader would otherwise fold into spaces.
    String Escape(const Char* AText, bool AAttribute) const {
        String r;
        const size_t n = BufLen(AText);
        r.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Char c = AText[i];
            switch (c) {
            case u'&': r += u"&amp;"; continue;
            case u'<': r += u"&lt;"; continue;
            case u'>': r += u"&gt;"; continue;
            case u'"': r += u"&quot;"; continue;
            case u'\'': r += u"&apos;"; continue;
            default: break;
            }
            // CR LF within a text stays a pair here, and Piece drops the CR. In an attribute the
            // same pair becomes "&#xD;&#xA;", so a reader gets both characters back.
            if (c == u'\r') {
                // CR LF is the stored line break and leaves as a line feed; a lone CR would be read as one
                if (!AAttribute && i + 1 < n && AText[i + 1] == u'\n') {
                    r += u"\r\n";
                    ++i;
                } else
                    r += u"&#xD;";
                continue;
            }
            if (AAttribute && (c == u'\n' || c == u'\t')) {
                r += c == u'\n' ? u"&#xA;" : u"&#x9;";
                continue;
            }
            // The preview takes everything else as it is. When saving, control characters below
            // the space are refused, tab and line feed excepted, since XML 1.0 cannot carry them
            // even as references.
            if (!Strict || c < 0x80) {
                if (Strict && c < 0x20 && c != u'\t' && c != u'\n') BadChar(c);
                r += c;
                continue;
            }
            // a whole code point
            uint32_t code = c;
            size_t len = 1;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. A reference must name the whole code point, as XML does not allow
                // references to single surrogates.
                code = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
                len = 2;
            } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
                BadChar(c);
            const StringView ch(AText + i, len);
            if (Representable(ch))
                r.append(ch);
            else
                r += HexRef(code);
            // Steps over the low half of a pair; the loop itself adds the other 1.
            i += len - 1;
        }
        return r;
    }

    // Refuses an empty name and characters that would break the tag. Names cannot be escaped as
    // texts are, so refusal is the only choice; the preview skips the check.
    void CheckName(const Char* AName, const char16_t* AWhat) const {
        if (!Strict) return;
        static const StringView forbidden = u" \t\r\n<>&\"'=/?!";
        const size_t n = BufLen(AName);
        bool ok = n > 0;
        for (size_t i = 0; ok && i < n; ++i)
            if (AName[i] < 0x20 || forbidden.find(AName[i]) != StringView::npos) ok = false;
        if (!ok) throw EQxXMLTree(Format(u"Neplatný názov %s \"%s\" v XML.", {AWhat, BufStr(AName)}));
    }

    // The piece writer: CR LF leaves as a single line feed.
    void Piece(const String& AText) const {
        QX_ASSERT(Stream);
        String s;
        s.reserve(AText.size());
        for (size_t i = 0; i < AText.size(); ++i) {
            // Looks within one call only, so a pair split between two calls would keep its CR.
            // Tree therefore passes a start tag and its text together in one piece.
            if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') continue;
            s += AText[i];
        }
        if (s.empty()) return;
        if (Raw16) {
            Stream->WriteBuffer(s.data(), static_cast<Int64>(s.size() * sizeof(Char)));
            return;
        }
        const TBytes bytes = Enc->GetBytes(s);
        if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    }

    // Leaves the tag open: Tree adds either ">" with the text or "/>" once it knows whether there
    // is content.
    String StartLine(PQxXMLElement E, Integer ALevel) const {
        CheckName(E->Name, u"elementu");
        String line = Indented ? String(static_cast<size_t>(ALevel), u'\t') : String();
        line += u"<" + BufStr(E->Name);
        for (PQxXMLAttribute a = E->AttribsHead; a; a = a->Next) {
            CheckName(a->Name, u"atribútu");
            KB_RESTRICT_FALSE_ALARM_BEGIN
            line += u" " + BufStr(a->Name) + u"=\"" + Escape(a->Value, true) + u"\"";
            KB_RESTRICT_FALSE_ALARM_END
        }
        return line;
    }

    String EndLine(PQxXMLElement E, Integer ALevel) const {
        // An end tag is indented only after children, where it starts a line of its own. After a
        // plain text it follows directly, because added tabs would become part of the text.
        String line = (Indented && E->FirstChild) ? String(static_cast<size_t>(ALevel), u'\t') : String();
        line += u"</" + BufStr(E->Name) + u">";
        if (Indented) line += u"\n";
        return line;
    }

    // Element by element without recursion, so that a deep tree cannot exhaust the stack.
    void Tree(PQxXMLElement ARoot) const {
        PQxXMLElement e = ARoot;
        Integer level = 0;
        for (;;) {
            String line = StartLine(e, level);
            if ((e->Text && e->Text[0]) || e->FirstChild) {
                KB_RESTRICT_FALSE_ALARM_BEGIN
                line += u">" + Escape(e->Text, false);
                KB_RESTRICT_FALSE_ALARM_END
                Piece(line);
                // The end tag of an element with children is not written here but on the climb
                // below, when its last child is done.
                if (e->FirstChild) {
                    if (Indented) Piece(u"\n");
                    e = e->FirstChild;
                    ++level;
                    continue;
                }
                Piece(EndLine(e, level));
            } else {
                line += u"/>";
                if (Indented) line += u"\n";
                Piece(line);
            }
            // climb while the finished element is its parent's last child
            while (e != ARoot && !e->NextSibling) {
                e = e->Parent;
                --level;
                Piece(EndLine(e, level));
            }
            if (e == ARoot) return;
            e = e->NextSibling;
        }
    }
};

// Shared by the saves and the preview. Names and characters are checked as they are reached, so an
// exception can leave the beginning of the document in the stream. An empty document gives just
// the declaration, if one is wanted.
void TQxXMLTree::WriteTree(TStream* AStream, const String& AEncodingName, bool AWithDeclaration, bool AStrict) {
    PQxXMLElement saved = fCurrentElement;
    std::unique_ptr<TEncoding> enc;
    TWriter w;
    w.Stream = AStream;
    w.Strict = AStrict;
    w.Indented = fIndented;
    try {
        // A strict UTF-16 save writes the code units directly and needs no encoding object; any
        // other name must be one that NewEncoding can make.
        if (AStrict && QRLString::Same(AEncodingName, u"UTF-16", false))
            w.Raw16 = true;
        else {
            enc.reset(QRLEncoding::NewEncoding(AEncodingName));
            w.Enc = enc.get();
        }
        if (AWithDeclaration) w.Piece(Format(u"<?xml version=\"1.0\" encoding=\"%s\"?>", {AEncodingName}) + u"\n");
        if (fRoot->Element) w.Tree(fRoot->Element);
    } catch (...) {
        SetCurrent(saved);
        throw;
    }
    // The writer walks with its own pointer, so the element is unchanged, but SetCurrent puts the
    // attribute cursor on the first attribute.
    SetCurrent(saved);
}

void TQxXMLTree::SaveToStream(TStream* AStream, const String& AEncoding) {
    QX_ASSERT(AStream);
    // The encoding is the caller's, else the document's, else UTF-8. A document built from nothing
    // has UTF-16 from the constructor or Clear. A name given here holds for this save only.
    String name = AEncoding;
    if (name.empty()) name = fDocumentEncoding;
    if (name.empty()) name = u"UTF-8";
    WriteTree(AStream, name, true, true);
}

void TQxXMLTree::SaveToFile(const String& AFileName, const String& AEncoding) {
    TQxFileStream stream(AFileName, fmCreate);
    SaveToStream(&stream, AEncoding);
}

// The text of the document without a declaration, also for content that a save would refuse. It is
// written and decoded with the same encoding, so characters unknown to that encoding show as its
// substitutes.
String TQxXMLTree::GetPreviewString() {
    const String name = fDocumentEncoding.empty() ? String(u"UTF-8") : fDocumentEncoding;
    TQRLMemoryStream stream;
    WriteTree(&stream, name, false, false);
    std::unique_ptr<TEncoding> enc(QRLEncoding::NewEncoding(name));
    return enc->GetString(stream.ToBytes());
}
