// Vocabulary of the XML engine's node model, the DOM exception family, the non-counting interface base
// and the method-pointer events of the engine.
#pragma once

#include "platform/rtl/Events.h"

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

// Forward declarations are enough, as the event types below use only pointers to these classes.
class TDomNode;
class TDomAttr;

// ---- node model vocabulary ----

enum TDomNodeType : uint8_t {
    // The ordinals serve as bit numbers in TDomWhatToShow, so they must stay below 16. They are
    // not the DOM nodeType numbers throughout: a processing instruction is 6 here and 7 in the
    // DOM.
    ntUnknown,
    ntElement_Node,
    ntAttribute_Node,
    ntText_Node,
    ntCDATA_Section_Node,
    ntEntity_Reference_Node,
    ntProcessing_Instruction_Node,
    ntComment_Node,
    ntDocument_Node,
    ntDocument_Fragment_Node,
    ntDocument_Type_Decl_Node,
    ntXPath_Namespace_Node
};

// Set of node types, bit n = ordinal n.
using TDomWhatToShow = uint16_t;
// Text has ordinal 3, so its mask is 0x0008.
constexpr TDomWhatToShow ShowOf(TDomNodeType t) { return static_cast<TDomWhatToShow>(1u << t); }
// Peels off one type per call until the plain overload takes the last. Element and text give
// 0x0002 | 0x0008 = 0x000A.
template <class... T> constexpr TDomWhatToShow ShowOf(TDomNodeType t, T... more) { return ShowOf(t) | ShowOf(more...); }
constexpr bool InWhatToShow(TDomWhatToShow mask, Integer ordinal) {
    // The range test comes before the shift, since shifting by a negative or too large count is
    // undefined. An ordinal outside 0 to 15 is simply not shown, even with SHOW_ALL.
    return ordinal >= 0 && ordinal <= 15 && (mask & (1u << ordinal)) != 0;
}
// Bits 12 to 15 are set too although no node type uses them yet, so a type added there is shown by
// default.
constexpr TDomWhatToShow SHOW_ALL = 0xFFFF;

// Flags of a document position (bit values as DOM Level 3 gives them).
using TDomDocumentPosition = uint8_t;
// Each flag has a bit of its own, so several can be combined: contains and preceding together are
// 0x22.
constexpr TDomDocumentPosition Document_Position_Contained_By = 0x01;
constexpr TDomDocumentPosition Document_Position_Contains = 0x02;
constexpr TDomDocumentPosition Document_Position_Disconnected = 0x04;
constexpr TDomDocumentPosition Document_Position_Equivalent = 0x08;
constexpr TDomDocumentPosition Document_Position_Following = 0x10;
constexpr TDomDocumentPosition Document_Position_Preceding = 0x20;
constexpr TDomDocumentPosition Document_Position_Same_Node = 0x40;

// T_FALSE is 2, hence non-zero: compare with the names and do not test a value as a bool.
enum TDomTrinarean : uint8_t { T_UNKNOWN, T_TRUE, T_FALSE };
enum TDomOperationType : uint8_t { OT_NODE_ADOPTED, OT_NODE_CLONED, OT_NODE_DESTROYED, OT_NODE_IMPORTED, OT_NODE_RENAMED };
enum TDomAttrChange : uint8_t { AC_ADDITION, AC_MODIFICATION, AC_REMOVAL };
enum TDomXmlnsDeclType : uint8_t { NSDT_DEFAULT, NSDT_PREFIXED, NSDT_NONE };
// Acceptance is zero, so a plain truth test would read the answer backwards. The tree walker drops
// the subtree of a rejected node but looks into a skipped one; the node iterator treats both
// alike.
enum TDomFilterResult : uint8_t { filter_accept, filter_reject, filter_skip };
// The side of its reference node on which a node iterator stands.
enum TDomPosition : uint8_t { posBefore, posAfter };
// Zero means yes, so a field left zeroed does not read as unspecified; set it explicitly.
enum TDomStandalone : uint8_t { STANDALONE_YES, STANDALONE_NO, STANDALONE_UNSPECIFIED };

// The values follow from the order alone, so an insertion in the middle renumbers all entries
// after it. A zeroed variable reads as the string type.
enum TXmlDataType : uint8_t {
    AS_STRING_DATATYPE,
    AS_NOTATION_DATATYPE,
    AS_ID_DATATYPE,
    AS_IDREF_DATATYPE,
    AS_IDREFS_DATATYPE,
    AS_ENTITY_DATATYPE,
    AS_ENTITIES_DATATYPE,
    AS_NMTOKEN_DATATYPE,
    AS_NMTOKENS_DATATYPE,
    AS_BOOLEAN_DATATYPE,
    AS_FLOAT_DATATYPE,
    AS_DOUBLE_DATATYPE,
    AS_DECIMAL_DATATYPE,
    AS_HEXBINARY_DATATYPE,
    AS_BASE64BINARY_DATATYPE,
    AS_ANYURI_DATATYPE,
    AS_QNAME_DATATYPE,
    AS_DURATION_DATATYPE,
    AS_DATETIME_DATATYPE,
    AS_DATE_DATATYPE,
    AS_TIME_DATATYPE,
    AS_GYEARMONTH_DATATYPE,
    AS_GYEAR_DATATYPE,
    AS_GMONTHDAY_DATATYPE,
    AS_GDAY_DATATYPE,
    AS_GMONTH_DATATYPE,
    AS_INTEGER_DATATYPE,
    AS_NAME_DATATYPE,
    AS_NCNAME_DATATYPE,
    AS_NORMALIZEDSTRING_DATATYPE,
    AS_TOKEN_DATATYPE,
    AS_LANGUAGE_DATATYPE,
    AS_NONPOSITIVEINTEGER_DATATYPE,
    AS_NEGATIVEINTEGER_DATATYPE,
    AS_LONG_DATATYPE,
    AS_INT_DATATYPE,
    AS_SHORT_DATATYPE,
    AS_BYTE_DATATYPE,
    AS_NONNEGATIVEINTEGER_DATATYPE,
    AS_UNSIGNEDLONG_DATATYPE,
    AS_UNSIGNEDINT_DATATYPE,
    AS_UNSIGNEDSHORT_DATATYPE,
    AS_UNSIGNEDBYTE_DATATYPE,
    AS_POSITIVEINTEGER_DATATYPE,
    AS_ANYSIMPLETYPE_DATATYPE,
    AS_ANYTYPE_DATATYPE
};

// ---- events: object plus method, comparable for identity (platform/rtl/Events.h) ----



using TDomUserDataEvent =
    TMethodEvent<TDomOperationType, const String&, TObject*, TDomNode*, TDomNode*>;
using TDomAttrModifiedEvent = TMethodEvent<TObject*, TDomNode*, TDomAttrChange, TDomAttr*>;
using TDomNotifyNodeEvent = TMethodEvent<TObject*, TDomNode*>;

// ---- DOM exceptions ----

QX_EXCEPTION(EDomException, Exception)
QX_EXCEPTION(EIndex_Size_Err, EDomException)
QX_EXCEPTION(EHierarchy_Request_Err, EDomException)
QX_EXCEPTION(EWrong_Document_Err, EDomException)
QX_EXCEPTION(EInvalid_Character_Err, EDomException)
QX_EXCEPTION(ENo_Modification_Allowed_Err, EDomException)
QX_EXCEPTION(ENot_Found_Err, EDomException)
QX_EXCEPTION(ENot_Supported_Err, EDomException)
QX_EXCEPTION(EInuse_Err, EDomException)
QX_EXCEPTION(EInvalid_State_Err, EDomException)
QX_EXCEPTION(ENamespace_Err, EDomException)
QX_EXCEPTION(EWrong_DOM_Implementation_Err, EDomException)
QX_EXCEPTION(EParserException, EDomException)
QX_EXCEPTION(EXPath_Exception, EDomException)
QX_EXCEPTION(EXPath_Invalid_Expression_Err, EXPath_Exception)
QX_EXCEPTION(EXPath_Invalid_Function_Call_Err, EXPath_Exception)
QX_EXCEPTION(EXPath_Type_Err, EXPath_Exception)

// ---- interfaces without reference counting ----

// Implements interfaces without counting: _AddRef/_Release answer -1, whoever created it frees it.
// Derived classes list their interfaces with QX_INTERFACES(TUtilsNoRefCount, IFoo).
class TUtilsNoRefCount : public TObject, public IInterface {
    QX_CLASS(TUtilsNoRefCount, TObject)
public:
    TUtilsNoRefCount() = default;
    TUtilsNoRefCount(const TUtilsNoRefCount&) = delete;
    TUtilsNoRefCount& operator=(const TUtilsNoRefCount&) = delete;
    // Only the owner's delete ends the object, as _Release frees nothing.
    ~TUtilsNoRefCount() override = default;

    // The result is cleared before the lookup, so a failed query yields null even if an override
    // leaves it untouched. The obj pointer itself must not be null.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        *obj = nullptr;
        return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
    }
    // Holding an interface pointer does not keep the object alive, so the owner has to outlast all
    // holders.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

protected:
    // An override should fall back to this one for identifiers it does not know, or IInterface
    // itself is no longer answered. The pointer stored must be cast to the interface asked for,
    // because the interface part may lie at another address than the object.
    virtual bool GetInterface(const TGUID& iid, void** obj) {
        if (iid == IInterface::IID) {
            *obj = static_cast<IInterface*>(this);
            return true;
        }
        return false;
    }
};
