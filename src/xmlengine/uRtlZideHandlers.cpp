/*
 * Two links of a signal chain that runs from a reader towards its consumer. TXmlWFTestHandler
 * keeps the state of one input, checks the order and nesting of its signals, and passes on just
 * those without an error. TXmlNamespaceSignalGenerator holds a start element back until its
 * attributes are in, so that the prefix mappings found among them go out ahead of the element.
 * Each link points to a next handler that it does not own and drops the pointer when that handler
 * is destroyed. Signals belong to whoever sends them, so whatever must outlast a call is copied.
 */
#include "xmlengine/uRtlZideHandlers.h"

#include <type_traits>

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideReaders.h"

void RaiseInternalParserException() { throw EParserException(u"Internal Parser Exception"); }

// ---- TXmlCustomHandler ----

void TXmlCustomHandler::SendErrorNotification(TXmlCustomReader* AReader, TXmlErrorType XmlErrorType,
                                              IDomLocator* Location, const String& Code, const String& Clue) {
    // Without a reader a non-fatal error leaves no trace beyond the signal being withheld by the
    // handler that reported it.
    if (AReader) {
        AReader->SendErrorNotification(XmlErrorType, Location, Code, Clue);
        return;
    }
    if (IsFatalErrorType(XmlErrorType)) throw EParserException(u"Signal Processing Exception");
}

namespace {
// The handler a handler passes its signals on to: only these two pass them on.
TXmlCustomHandler* HandlerAfter(const TXmlCustomHandler* AHandler) {
    // A new handler class that passes signals on must be added here. For other classes the result
    // is null, which ends the walk in RefuseHandlerRing, and a ring through them would go unseen.
    if (const auto* h = dynamic_cast<const TXmlWFTestHandler*>(AHandler)) return h->NextHandler();
    if (const auto* h = dynamic_cast<const TXmlNamespaceSignalGenerator*>(AHandler)) return h->NextHandler();
    return nullptr;
}

// A chain that leads back to the handler would pass each signal round without end.
void RefuseHandlerRing(const TXmlCustomHandler* AHandler, const TXmlCustomHandler* ANext) {
    // The walk starts at ANext itself, so a handler cannot follow itself either. With A already
    // leading to B, setting A after B visits A, then B, and raises. A null ANext passes.
    for (const TXmlCustomHandler* h = ANext; h; h = HandlerAfter(h))
        if (h == AHandler) throw EHierarchy_Request_Err(u"Hierarchy request error.");
}
} // namespace

// ---- TXmlWFTestHandler ----

TXmlWFTestHandler::TXmlWFTestHandler(TComponent* AOwner)
    : TXmlCustomHandler(AOwner), FPrefixStack(std::make_unique<TUtilsWideStringList>()) {}

TXmlWFTestHandler::~TXmlWFTestHandler() = default;

void TXmlWFTestHandler::SetNextHandler(TXmlCustomHandler* Value) {
    if (Value == FNextHandler) return;
    // Checked before anything changes: when this raises, the old link and its notification are
    // still intact.
    RefuseHandlerRing(this, Value);
    if (FNextHandler) FNextHandler->RemoveFreeNotification(this);
    FNextHandler = Value;
    // The next handler is not owned. This registration brings the opRemove call that clears the
    // pointer when that handler goes first.
    if (FNextHandler) FNextHandler->FreeNotification(this);
}

void TXmlWFTestHandler::Notification(TComponent* AComponent, TOperation Operation) {
    TXmlCustomHandler::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FNextHandler) FNextHandler = nullptr;
}

// Setting the depth to 0 is enough to empty the tag stack, as entries at or above FTagDepth are
// never read before being overwritten.
void TXmlWFTestHandler::Reset() {
    FActivityStatus = asInactive;
    FDoctypeFound = false;
    FPrefixStack->Clear();
    FRootProcessingStatus = rsBeforeRoot;
    FTagDepth = 0;
}

namespace {
// The last entry of a non-empty list (asked at every end tag: no copy).
const String& LastOf(const TUtilsWideStringList& l) { return l.Strings(l.Count() - 1); }
} // namespace

// Works in three steps: the state machine judges whether the signal may occur here, the signal
// then checks its own content, and the outcome is either an error report or a call of the next
// handler. State changed in the first step stays changed even when the signal ends in an error.
void TXmlWFTestHandler::ProcessSignal(TXmlSignal* Signal) {
    TXmlErrorType errorType = ET_NONE;
    String flaw, clue;
    bool pushedName = false;     // a plain start signal put its name on the stack
    bool nameKnownValid = false; // an end signal whose only check has been passed already
    // An input that completed with elements still open leaves the depth and root status as they
    // were, so each document or fragment clears them at its start.
    auto startInput = [this]() {
        FPrefixStack->Clear();
        FTagDepth = 0;
        FDoctypeFound = false;
        FRootProcessingStatus = rsBeforeRoot;
    };
    switch (FActivityStatus) {
    case asInactive:
        if (SignalIs<TXmlStartDocumentSignal>(Signal)) {
            FActivityStatus = asDocActive;
            startInput();
        } else if (SignalIs<TXmlStartDocumentFragmentSignal>(Signal)) {
            FActivityStatus = asDocFragActive;
            startInput();
        } else if (SignalIs<TXmlStartExtDtdSignal>(Signal)) {
            FActivityStatus = asExtDtdActive;
        } else if (SignalIs<TXmlStartIntDtdSignal>(Signal)) {
            FActivityStatus = asIntDtdActive;
        } else if (SignalIs<TXmlAbortedSignal>(Signal)) {
            Reset();
        } else {
            RaiseInternalParserException();
        }
        break;
    case asDocActive:
    case asDocFragActive: {
        // A fragment may have several top-level elements and text beside them, so the root rules
        // are waived for it. Matching of start and end tags applies to both.
        const bool frag = FActivityStatus == asDocFragActive;
        // the kinds exclude each other; those of every element and text are asked first
        if (auto* s = SignalAs<TXmlStartElementSignal>(Signal)) {
            // In <a/><b/> the end of a brings the depth to 0 and the status to rsAfterRoot, so b
            // is refused. It is not pushed either, so its end tag would be reported as lacking a
            // start tag.
            if (!frag && FRootProcessingStatus == rsAfterRoot) {
                errorType = ET_DOUBLE_ROOT_ELEMENT;
                flaw = s->TagName();
            } else {
                FRootProcessingStatus = rsInRoot;
                // The vectors grow only when the depth reaches a new maximum. In <a><b/><c/></a> a
                // takes entry 0 and b entry 1, then c overwrites entry 1 and the size stays 2.
                if (FTagDepth == FTagStack.size()) {
                    FTagStack.push_back(s->TagName());
                    FTagNameValid.push_back(false);
                } else {
                    FTagStack[FTagDepth] = s->TagName();
                    // The old flag belonged to the previous name in this entry and must not vouch
                    // for the new one.
                    FTagNameValid[FTagDepth] = false;
                }
                ++FTagDepth;
                // The exact class is compared, not the inheritance. A descendant's name is never
                // marked valid, so its end tag gets the full check.
                pushedName = &s->Kind() == &TXmlStartElementSignal::StaticClassInfo();
            }
        } else if (auto* s = SignalAs<TXmlEndElementSignal>(Signal)) {
            // Only the innermost open element can be closed. For <a><b></a> the end tag a meets b,
            // is reported as the flaw, and the depth stays 2.
            if (FTagDepth > 0 && FTagStack[FTagDepth - 1] == s->TagName()) {
                // the plain end signal checks nothing but its name, which is the open element's and
                // was found a valid name at its start tag
                nameKnownValid = FTagNameValid[FTagDepth - 1] &&
                                 &s->Kind() == &TXmlEndElementSignal::StaticClassInfo();
                // Together with the start tag branch this keeps rsInRoot equal to "an element is
                // open", in fragments too, where the next top-level start tag sets it again. The
                // completed signal relies on that.
                if (--FTagDepth == 0) FRootProcessingStatus = rsAfterRoot;
            } else {
                errorType = ET_MISSING_START_TAG;
                flaw = s->TagName();
            }
        } else if (auto* s = SignalAs<TXmlPCDATASignal>(Signal)) {
            if (!frag && FRootProcessingStatus != rsInRoot) {
                // Outside the root literal white space is allowed, but a character reference is
                // not, even one that yields a space such as &#32;. Empty data is reported as well.
                if (s->CharRefGenerated()) {
                    errorType = ET_NOT_IN_ROOT_ELEMENT;
                    flaw = u"&#";
                } else if (s->Data().empty() || !XmlRules::IsXmlWhiteSpaceOnly(s->Data())) {
                    errorType = ET_NOT_IN_ROOT_ELEMENT;
                    flaw = s->Data();
                }
            }
        } else if (SignalIs<TXmlAttributeSignal>(Signal)) {
            // checked by the signal itself
        } else if (auto* s = SignalAs<TXmlCDATASignal>(Signal)) {
            if (!frag && FRootProcessingStatus != rsInRoot) {
                errorType = ET_NOT_IN_ROOT_ELEMENT;
                flaw = s->Data();
            }
        } else if (auto* s = SignalAs<TXmlDoctypeSignal>(Signal)) {
            if (FDoctypeFound) {
                errorType = ET_DOUBLE_DOCTYPE;
            } else {
                // Recorded even if the position is wrong, so a further doctype is reported as a
                // double one and not as misplaced.
                FDoctypeFound = true;
                if (FRootProcessingStatus != rsBeforeRoot) errorType = ET_WRONG_ORDER;
            }
            if (errorType != ET_NONE) flaw = s->DoctypeName();
        } else if (auto* s = SignalAs<TXmlEntityRefSignal>(Signal)) {
            if (!frag && FRootProcessingStatus != rsInRoot) {
                errorType = ET_NOT_IN_ROOT_ELEMENT;
                flaw = u"&" + s->EntityName() + u";";
            }
        } else if (SignalIs<TXmlSkippedEntitySignal>(Signal)) {
        } else if (auto* s = SignalAs<TXmlStartPrefixMappingSignal>(Signal)) {
            FPrefixStack->Add(s->Prefix());
        } else if (auto* s = SignalAs<TXmlEndPrefixMappingSignal>(Signal)) {
            // Mappings must end in the reverse order of their start: after p and q, q has to end
            // first. A mismatch leaves the stack as it is.
            if (FPrefixStack->Count() > 0 && LastOf(*FPrefixStack) == s->Prefix())
                FPrefixStack->Delete(FPrefixStack->Count() - 1);
            else {
                errorType = ET_WRONG_PREFIX_MAPPING_NESTING;
                flaw = s->Prefix();
            }
        } else if (SignalIs<TXmlCompletedSignal>(Signal)) {
            // Elements are still open at the end of the input. The clue names the innermost, b for
            // <a><b>.
            if (FRootProcessingStatus == rsInRoot) {
                errorType = ET_MISSING_END_TAG;
                clue = FTagDepth > 0 ? FTagStack[FTagDepth - 1] : String();
            } else if (!frag && FRootProcessingStatus == rsBeforeRoot) {
                errorType = ET_ROOT_ELEMENT_NOT_FOUND;
            } else {
                FDoctypeFound = false;
                FRootProcessingStatus = rsBeforeRoot;
            }
            // Done on the error paths too, so that the handler accepts the next start signal.
            FActivityStatus = asInactive;
        } else if (SignalIs<TXmlAbortedSignal>(Signal)) {
            Reset();
        } else if (!(Signal->Scope() & ssDoc)) {
            // Document signals without a branch above are not restricted in position and go on to
            // their own check.
            RaiseInternalParserException();
        }
        break;
    }
    case asExtDtdActive:
    case asIntDtdActive:
        // an aborted DTD leaves the handler ready for the next input, as an aborted document does
        if (SignalIs<TXmlAbortedSignal>(Signal))
            Reset();
        else if (!(Signal->Scope() & ssDtd))
            RaiseInternalParserException();
        else if (SignalIs<TXmlCompletedSignal>(Signal))
            FActivityStatus = asInactive;
        break;
    }
    // An error found by the state machine takes precedence: the signal's own check is skipped and
    // one signal yields at most one report.
    if (errorType == ET_NONE && !nameKnownValid) {
        Signal->CheckWellformedness(errorType, flaw, clue);
        // the plain start signal checks its name only
        if (pushedName && errorType == ET_NONE) FTagNameValid[FTagDepth - 1] = true;
    }
    if (errorType != ET_NONE) {
        // Returning here keeps the faulty signal from the next handler.
        SendErrorNotification(Signal->Reader(), errorType, Signal, flaw, clue);
        return;
    }
    if (FNextHandler) FNextHandler->ProcessSignal(Signal);
}

// ---- TXmlNamespaceSignalGenerator ----

TXmlNamespaceSignalGenerator::TXmlNamespaceSignalGenerator(TComponent* AOwner) : TXmlCustomHandler(AOwner) {}

TXmlNamespaceSignalGenerator::~TXmlNamespaceSignalGenerator() { TXmlNamespaceSignalGenerator::Reset(); }

// Same order of steps as in the other handler: refuse a ring first, then move the notification
// from the old handler to the new.
void TXmlNamespaceSignalGenerator::SetNextHandler(TXmlCustomHandler* Value) {
    if (Value == FNextHandler) return;
    RefuseHandlerRing(this, Value);
    if (FNextHandler) FNextHandler->RemoveFreeNotification(this);
    FNextHandler = Value;
    if (FNextHandler) FNextHandler->FreeNotification(this);
}

void TXmlNamespaceSignalGenerator::Notification(TComponent* AComponent, TOperation Operation) {
    TXmlCustomHandler::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FNextHandler) FNextHandler = nullptr;
}

void TXmlNamespaceSignalGenerator::ClearPrefixMappingStack() {
    while (!FPrefixMappingStack.empty()) FPrefixMappingStack.pop_back();
}

namespace {
// Released attribute signals kept for reuse: enough for the attributes of usual elements.
constexpr size_t kMaxSpareAttributes = 64;

// A descendant may carry fields that HoldAttribute does not copy, so only signals of exactly this
// class are pooled and refilled.
bool IsPlainAttribute(const TXmlSignal* s) { return &s->Kind() == &TXmlAttributeSignal::StaticClassInfo(); }
} // namespace

void TXmlNamespaceSignalGenerator::ReleaseHeldAttributes() {
    // Releasing the pointer moves a signal into the pool; whatever still has an owner here is
    // freed by the clear below. With 70 plain signals and an empty pool, 64 are kept and 6 freed.
    for (std::unique_ptr<TXmlSignal>& a : FAttributeSignals)
        if (a && IsPlainAttribute(a.get()) && FSpareAttributes.size() < kMaxSpareAttributes)
            FSpareAttributes.emplace_back(static_cast<TXmlAttributeSignal*>(a.release()));
    FAttributeSignals.clear();
}

// The copy is needed because the incoming signal stays the caller's, while the attribute has to
// wait for the flush.
std::unique_ptr<TXmlSignal> TXmlNamespaceSignalGenerator::HoldAttribute(TXmlAttributeSignal* Signal) {
    if (FSpareAttributes.empty() || !IsPlainAttribute(Signal))
        return std::unique_ptr<TXmlSignal>(Signal->CloneSignal(Signal->Reader()));
    // what CloneSignal copies: the locator part, then the attribute's own fields
    std::unique_ptr<TXmlAttributeSignal> a = std::move(FSpareAttributes.back());
    FSpareAttributes.pop_back();
    a->InitFromSignal(Signal->Reader(), *Signal);
    a->SetDataType(Signal->DataType());
    a->SetName(Signal->Name());
    a->SetValue(Signal->Value());
    return a;
}

// Discards a held start element without sending it. FElementName may keep its old text, as
// OpenStartElement overwrites it before the next use.
void TXmlNamespaceSignalGenerator::Reset() {
    ClearPrefixMappingStack(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the generator's own; no descendant overrides it
    ReleaseAttributeSignals();
    FStartElementIsOpen = false;
}

// For <p:a xmlns:p="u" x="1"/> the next handler gets the start of mapping p, the start element
// p:a, the attributes xmlns:p and x, the end element, and the end of mapping p. Attributes must be
// taken first, since any other signal closes the start tag.
void TXmlNamespaceSignalGenerator::ProcessSignal(TXmlSignal* Signal) {
    if (auto* a = SignalAs<TXmlAttributeSignal>(Signal)) {
        ProcessAttributeSignal(a);
        return;
    }
    // Comes before the flush, so that a half-collected element is dropped and not sent.
    if (SignalIs<TXmlAbortedSignal>(Signal)) {
        Reset();
        if (FNextHandler) FNextHandler->ProcessSignal(Signal);
        return;
    }
    FlushStartElementAt(Signal->Reader(), Signal);
    if (auto* s = SignalAs<TXmlStartElementSignal>(Signal)) {
        OpenStartElement(s);
    } else if (SignalIs<TXmlEndElementSignal>(Signal)) {
        // The element's end goes out before its mappings end, so that they enclose the whole
        // element.
        if (FNextHandler) FNextHandler->ProcessSignal(Signal);
        SendEndPrefixMappingSignals(Signal->Reader(), Signal);
    } else if (SignalIs<TXmlCompletedSignal>(Signal) || SignalIs<TXmlStartDocumentSignal>(Signal) ||
               SignalIs<TXmlStartDocumentFragmentSignal>(Signal)) {
        // The flush above has already sent the last open element. What goes here is the mapping
        // lists of elements that were never closed.
        Reset();
        if (FNextHandler) FNextHandler->ProcessSignal(Signal);
    } else if (FNextHandler) {
        FNextHandler->ProcessSignal(Signal);
    }
}

// Pushes one entry per element, which SendEndPrefixMappingSignals pops at the end tag. Both depend
// on FPrefixMapping, so that must not change while elements are open.
void TXmlNamespaceSignalGenerator::OpenStartElement(TXmlStartElementSignal* Signal) {
    // ProcessSignal has flushed by now, so this raises only for a direct call made with an element
    // still pending.
    if (FStartElementIsOpen) RaiseInternalParserException();
    FElementName = Signal->TagName();
    ReleaseAttributeSignals();
    FStartElementIsOpen = true;
    // the element's list of declared prefixes is made when it declares the first
    if (FPrefixMapping) FPrefixMappingStack.push_back(nullptr);
}

void TXmlNamespaceSignalGenerator::ProcessAttributeSignal(TXmlAttributeSignal* Signal) {
    if (!FStartElementIsOpen) RaiseInternalParserException();
    const String& name = Signal->Name();
    if (name.compare(0, 5, u"xmlns") == 0) {
        if (FPrefixMapping) {
            // "xmlns" has 5 characters and gives the empty prefix of the default namespace;
            // "xmlns:p" has 7, and the part from index 6 is "p".
            String prefix = name.size() < 7 ? String() : name.substr(6);
            if (FPrefixMappingStack.empty()) RaiseInternalParserException();
            std::unique_ptr<TUtilsWideStringList>& declared = FPrefixMappingStack.back();
            if (!declared) declared = std::make_unique<TUtilsWideStringList>();
            declared->Add(prefix);
            // Sent at once while element and attributes wait, which puts the mapping ahead of the
            // names that use it.
            SendStartPrefixMappingSignal(Signal->Reader(), Signal, prefix, Signal->Value());
        }
        // Suppression drops just the attribute; the mapping signal has been sent regardless.
        if (!FSuppressXmlns) FAttributeSignals.push_back(HoldAttribute(Signal));
        return;
    }
    FAttributeSignals.push_back(HoldAttribute(Signal));
}

template <class L> void TXmlNamespaceSignalGenerator::FlushStartElementAt(TXmlCustomReader* AReader, L* Location) {
    if (FStartElementIsOpen && FNextHandler) {
        // Cleared before the calls: if the next handler raises, the following flush finds no open
        // element and only releases the attributes, and the element is not sent twice.
        FStartElementIsOpen = false;
        {
            // the signal kept from the last element when there is one (its name keeps its room)
            std::unique_ptr<TXmlStartElementSignal> s =
                FSpareStartElement ? std::move(FSpareStartElement) : std::make_unique<TXmlStartElementSignal>();
            if constexpr (std::is_same_v<L, TXmlSignal>) {
                if (Location)
                    s->SetPositionsFrom(AReader, *Location); // the plain start signal: Init as it is
                else
                    s->InitFromLocator(AReader, nullptr);
            } else {
                s->InitFromLocator(AReader, Location);
            }
            s->SwapTagName(FElementName); // the name is not needed here any more
            // The signal and its name are reused for later elements, so the next handler must copy
            // what it wants to keep.
            FNextHandler->ProcessSignal(s.get());
            FSpareStartElement = std::move(s);
        }
        // in their order; a handler that fails leaves the rest to be released below
        for (size_t i = 0; i < FAttributeSignals.size() && FNextHandler; ++i)
            FNextHandler->ProcessSignal(FAttributeSignals[i].get());
    }
    // Without a next handler the element ends here unsent, and its attributes are still released.
    FStartElementIsOpen = false;
    ReleaseAttributeSignals();
}

void TXmlNamespaceSignalGenerator::FlushStartElement(TXmlCustomReader* AReader, IDomLocator* Location) {
    FlushStartElementAt(AReader, Location);
}

void TXmlNamespaceSignalGenerator::SendStartPrefixMappingSignal(TXmlCustomReader* AReader, IDomLocator* Location,
                                                                const String& Prefix, const String& Uri) {
    if (!FNextHandler) return;
    std::unique_ptr<TXmlStartPrefixMappingSignal> s(
        TXmlSignal::CreateFromLocator<TXmlStartPrefixMappingSignal>(AReader, Location));
    s->SetPrefix(Prefix);
    s->SetNamespaceUri(Uri);
    FNextHandler->ProcessSignal(s.get());
}

void TXmlNamespaceSignalGenerator::SendEndPrefixMappingSignals(TXmlCustomReader* AReader, IDomLocator* Location) {
    if (!FPrefixMapping || FPrefixMappingStack.empty()) return;
    std::unique_ptr<TUtilsWideStringList> top = std::move(FPrefixMappingStack.back());
    // Popped even if nothing can be sent, to stay level with the pushes. A null entry means that
    // the element declared no prefix.
    FPrefixMappingStack.pop_back();
    if (!FNextHandler || !top) return;
    // Last declared, first ended, which is the nesting TXmlWFTestHandler demands. The list is held
    // locally, so a Reset called by the next handler cannot free it during the loop.
    for (Integer i = top->Count() - 1; i >= 0; --i) {
        std::unique_ptr<TXmlEndPrefixMappingSignal> s(
            TXmlSignal::CreateFromLocator<TXmlEndPrefixMappingSignal>(AReader, Location));
        s->SetPrefix(top->Strings(i));
        if (FNextHandler) FNextHandler->ProcessSignal(s.get());
    }
}
