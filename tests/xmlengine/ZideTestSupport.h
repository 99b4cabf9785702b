// Shared fixtures of the engine tests: an implementation with documents of each kind and event recording.
#pragma once

#include <gtest/gtest.h>

#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideUtils.h"

// Runs f and turns its outcome into text that a test can compare in one line. E is named by the
// caller and its handler stands first; any other Exception gets the prefix "unexpected ", so a
// wrong class fails the comparison even when the message is right. Something not derived from
// either passes through.
template <class E, class F> String ZideMessageOf(F f) {
    try {
        f();
    } catch (const E& e) {
        return e.ClassName() + u": " + e.Message();
    } catch (const Exception& e) {
        return u"unexpected " + e.ClassName() + u": " + e.Message();
    }
    return u"<no exception>";
}

// A tree replayed into another node: DOM reader -> namespace generator -> builder of the target.
struct TReplayChain {
    TXmlStandardDomReader Reader{nullptr};
    TXmlNamespaceSignalGenerator Gen{nullptr};
    TXmlDomBuilder Builder{nullptr};
    // Links the three members by address, so the chain must stay where it was built: a copy would
    // not be linked to its own parts. The caller then starts the reader, and the nodes are built
    // at target.
    explicit TReplayChain(TDomNode* target) {
        Reader.SetNextHandler(&Gen);
        Gen.SetNextHandler(&Builder);
        Builder.SetReferenceNode(target);
    }
};

// Records the notifications a document sends.
class TEventLog : public TObject {
public:
    std::vector<String> Entries;
    void AttrModified(TObject*, TDomNode* node, TDomAttrChange change, TDomAttr* attr) {
        // Indexed by the enumerator, so the table must keep the order of TDomAttrChange. Adding x
        // to root is logged as "attr add root/x".
        static const char16_t* names[] = {u"add", u"mod", u"rem"};
        Entries.push_back(String(u"attr ") + names[change] + u" " + node->NodeName() + u"/" + attr->NodeName());
    }
    // Like the other handlers, it stores the name as text at the moment of the call, so an entry
    // can still be read after the node is gone.
    void CharData(TObject*, TDomNode* node) { Entries.push_back(u"chardata " + node->NodeName()); }
    void Clearing(TObject*, TDomNode* node) { Entries.push_back(u"clearing " + node->NodeName()); }
    void Inserted(TObject*, TDomNode* node) { Entries.push_back(u"inserted " + node->NodeName()); }
    void Removing(TObject*, TDomNode* node) { Entries.push_back(u"removing " + node->NodeName()); }
    // Replaces the five handlers of the document with ones that point to this log, so the log must
    // live as long as the document can send events. One log may serve several documents, but its
    // entries don't tell them apart.
    void Attach(TDomCustomDocument* d) {
        d->OnAttrModified = TDomAttrModifiedEvent(this, &TEventLog::AttrModified);
        d->OnCharacterDataModified = TDomNotifyNodeEvent(this, &TEventLog::CharData);
        d->OnNodeClearing = TDomNotifyNodeEvent(this, &TEventLog::Clearing);
        d->OnNodeInserted = TDomNotifyNodeEvent(this, &TEventLog::Inserted);
        d->OnNodeRemoving = TDomNotifyNodeEvent(this, &TEventLog::Removing);
    }
};

class ZideDomTest : public ::testing::Test {
protected:
    void SetUp() override {
        impl = new TDomImplementation(nullptr);
        // Both documents come from one implementation. El and Txt create nodes for doc, ElNS for
        // nsdoc.
        doc = TDomDocument::Create(impl);
        nsdoc = TDomDocumentNS::Create(impl);
    }
    void TearDown() override { delete impl; }

    // The node is created for doc but not put into the tree; the test appends it where it wants
    // it.
    TDomElement* El(const String& name) { return TDomElement::Create(doc, name); }
    TDomText* Txt(const String& data) {
        TDomText* t = TDomText::Create(doc);
        t->SetData(data);
        return t;
    }
    TDomElement* ElNS(const String& uri, const String& qname) { return TDomElement::CreateNS(nsdoc, uri, qname); }

    TDomImplementation* impl = nullptr;
    TDomDocument* doc = nullptr;
    TDomDocumentNS* nsdoc = nullptr;
};
