/*
 * Stores single values of varying type in buckets and keeps buckets in ordered collections that
 * own them. A QxArg helper tags a value, the bucket's constructor takes it over according to the
 * tag, and the accessors convert it back or raise error 1001. A bucket's owner and a collection's
 * list must agree: SetOwner tells the old container and then the new one, while a collection lists
 * a bucket before taking ownership and unlists it when told of its removal. A collection frees the
 * buckets it still lists, so a bucket belongs in one list at a time.
 */
#include "persist/uContain.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "system/iQRLSystem.h"
#include "system/uError.h"

namespace QxArg {
// Sets the tag together with the field the tag selects; readers go by the tag, so the two must
// agree.
TQxVarRec Int(Integer v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtInteger;
    r.VInteger = v;
    return r;
}
TQxVarRec Bool(bool v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtBoolean;
    r.VBoolean = v;
    return r;
}
TQxVarRec AnsiCh(AnsiChar v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtChar;
    r.VChar = v;
    return r;
}
// Keeps the address of v, so the record must not outlive it. A temporary lasts until the end of
// the full expression, which is enough for a bucket built there, as the bucket copies the number.
TQxVarRec Ext(const Double& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtExtended;
    r.VExtended = &v;
    return r;
}
TQxVarRec ShortStr(const RawByteString& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtString;
    r.VString = &v;
    return r;
}
TQxVarRec Ptr(void* v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtPointer;
    r.VPointer = v;
    return r;
}
// The pointer may be null; the bucket remembers that apart from an empty text.
TQxVarRec PChar(const AnsiChar* v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtPChar;
    r.VPChar = v;
    return r;
}
TQxVarRec Obj(TObject* v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtObject;
    r.VObject = v;
    return r;
}
TQxVarRec Cls(TClass v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtClass;
    r.VClass = v;
    return r;
}
TQxVarRec WideCh(Char v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtWideChar;
    r.VWideChar = v;
    return r;
}
TQxVarRec PWideChar(const Char* v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtPWideChar;
    r.VPWideChar = v;
    return r;
}
// Like ShortStr it refers to the caller's bytes, but the bucket keeps them at full length: 300
// bytes stay 300 here and become 255 there.
TQxVarRec AnsiStr(const RawByteString& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtAnsiString;
    r.VAnsiString = &v;
    return r;
}
TQxVarRec Curr(const Currency& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtCurrency;
    r.VCurrency = &v;
    return r;
}
TQxVarRec Var(const Variant& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtVariant;
    r.VVariant = &v;
    return r;
}
// The record takes no reference, so the caller must keep the interface alive until a bucket has
// taken its own.
TQxVarRec Intf(IInterface* v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtInterface;
    r.VInterface = v;
    return r;
}
TQxVarRec WideStr(const String& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtWideString;
    r.VWideString = &v;
    return r;
}
TQxVarRec I64(const Int64& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtInt64;
    r.VInt64 = &v;
    return r;
}
// Differs from WideStr in the tag alone, yet accessors treat the two differently: AsPChar takes
// this one and AsWideString the other.
TQxVarRec UniStr(const String& v) {
    TQxVarRec r;
    r.VType = TQxVarRec::vtUnicodeString;
    r.VUnicodeString = &v;
    return r;
}
} // namespace QxArg

namespace {
String FromAnsi(const RawByteString& s) { return TEncoding::ANSI()->GetString(TBytes(s.begin(), s.end())); }

Integer RoundToInteger(Double v) {
    const Double r = std::nearbyint(v); // to nearest, ties to even
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The test comes after rounding: 2147483647.4 passes as 2147483647, while 2147483647.5 becomes
    // 2147483648 and raises. Without it the cast would be undefined.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EIntOverflow(u"Integer overflow");
    return static_cast<Integer>(r);
}
} // namespace

// ---- TQxBucket

TQxBucket::TQxBucket(const TQxVarRec& AData) : fType(AData.VType) {
    using V = TQxVarRec;
    // Numbers and texts are copied out of the caller's storage, with a null address read as zero
    // or as empty. Plain pointers, objects and classes are kept as addresses, and the destructor
    // does not free them.
    switch (AData.VType) {
    case V::vtInteger: fInteger = AData.VInteger; break;
    case V::vtBoolean: fBoolean = AData.VBoolean; break;
    case V::vtChar: fChar = AData.VChar; break;
    case V::vtExtended: fExtended = AData.VExtended ? *AData.VExtended : 0; break;
    case V::vtString:
        if (AData.VString) fBytes = AData.VString->substr(0, 255); // a short string holds at most 255
        break;
    case V::vtPointer: fPointer = AData.VPointer; break;
    case V::vtPChar:
        // the text is copied, so that it outlives the caller's buffer
        if (AData.VPChar) fBytes = AData.VPChar;
        // Unlike the counted strings below, a character pointer can be null or point to an empty
        // text, so the flag follows the pointer and not the length.
        fNilText = !AData.VPChar;
        break;
    case V::vtObject: fObject = AData.VObject; break;
    case V::vtClass: fClass = AData.VClass; break;
    case V::vtWideChar: fWideChar = AData.VWideChar; break;
    case V::vtPWideChar:
        if (AData.VPWideChar) fText = AData.VPWideChar;
        fNilText = !AData.VPWideChar;
        break;
    case V::vtAnsiString:
        if (AData.VAnsiString) fBytes = *AData.VAnsiString;
        fNilText = fBytes.empty(); // a counted string that holds nothing is nil
        break;
    case V::vtCurrency: fCurrency = AData.VCurrency ? *AData.VCurrency : 0; break;
    case V::vtVariant:
        if (AData.VVariant) fVariant = *AData.VVariant;
        break;
    case V::vtInterface: fInterface = AData.VInterface; break; // held with a reference
    case V::vtWideString:
        if (AData.VWideString) fText = *AData.VWideString;
        fNilText = fText.empty();
        break;
    case V::vtInt64: fInt64 = AData.VInt64 ? *AData.VInt64 : 0; break; // a copy, not the caller's address
    case V::vtUnicodeString:
        if (AData.VUnicodeString) fText = *AData.VUnicodeString;
        fNilText = fText.empty();
        break;
    // An unlisted tag becomes an integer, so the other methods meet a type they know.
    default: fType = V::vtInteger; break;
    }
}

TQxBucket::TQxBucket(const String&, const TQxVarRec& AData) : TQxBucket(AData) {}

// A bucket that is freed goes whatever its container's hook answers: an exception cannot leave a destructor.
TQxBucket::~TQxBucket() {
    // Must be set before the notification: DoBucketNotify reads it to swallow an exception from
    // the hook and go on to forget the bucket. When a derived bucket is freed, its own part has
    // already been destroyed by the time the hook sees it.
    fGoing = true;
    try {
        NotifyContainer(beRemove);
    } catch (...) {
    }
}

// Goes through the record and the constructor, so numbers and texts are duplicated, while an
// object or pointer bucket shares its target with the copy.
TQxBucket* TQxBucket::Clone() const { return new TQxBucket(Data()); }

// The record points into this bucket's own fields for floats, strings, currency, variants and
// Int64, so it is valid while the bucket lives.
TQxVarRec TQxBucket::Data() const {
    using V = TQxVarRec;
    TQxVarRec r;
    r.VType = fType;
    switch (fType) {
    case V::vtInteger: r.VInteger = fInteger; break;
    case V::vtBoolean: r.VBoolean = fBoolean; break;
    case V::vtChar: r.VChar = fChar; break;
    case V::vtExtended: r.VExtended = &fExtended; break;
    case V::vtString: r.VString = &fBytes; break;
    case V::vtPointer: r.VPointer = fPointer; break;
    // Gives null back for a null that came in, so that Clone keeps the difference from an empty
    // text.
    case V::vtPChar: r.VPChar = fNilText ? nullptr : fBytes.c_str(); break;
    case V::vtObject: r.VObject = fObject; break;
    case V::vtClass: r.VClass = fClass; break;
    case V::vtWideChar: r.VWideChar = fWideChar; break;
    case V::vtPWideChar: r.VPWideChar = fNilText ? nullptr : fText.c_str(); break;
    case V::vtAnsiString: r.VAnsiString = &fBytes; break;
    case V::vtCurrency: r.VCurrency = &fCurrency; break;
    case V::vtVariant: r.VVariant = &fVariant; break;
    case V::vtInterface: r.VInterface = fInterface.get(); break;
    case V::vtWideString: r.VWideString = &fText; break;
    case V::vtInt64: r.VInt64 = &fInt64; break;
    case V::vtUnicodeString: r.VUnicodeString = &fText; break;
    }
    return r;
}

// Does not return, which is why the accessors can end in a default branch without a value.
void TQxBucket::ConvertError() { throw QxError(1001, u"BucketConvert", esFatal); }

// The old container is told first, and if its hook throws, the owner stays as it was. The new
// owner is set before its notification, so a throw from that one leaves the bucket with the new
// owner. Passing null just detaches the bucket.
void TQxBucket::SetOwner(TQxContainer* AValue) {
    if (AValue == fOwner) return;
    NotifyContainer(beRemove);
    fOwner = AValue;
    NotifyContainer(beInsert);
}

void TQxBucket::NotifyContainer(TQxBucketEventType Event) {
    if (fOwner) fOwner->DoBucketNotify(this, Event);
}

void TQxBucket::Notify(TObject* Sender, Integer EventCode) { OnNotify(Sender, EventCode); }

Integer TQxBucket::AsInteger() const {
    switch (fType) {
    case TQxVarRec::vtInteger: return fInteger;
    // Goes through an unsigned byte so that codes above 127 stay positive: 0xE9 gives 233, not
    // -23.
    case TQxVarRec::vtChar: return static_cast<uint8_t>(fChar);
    case TQxVarRec::vtExtended: return RoundToInteger(fExtended);
    case TQxVarRec::vtVariant: return fVariant.AsInteger();
    default: ConvertError();
    }
}

bool TQxBucket::AsBoolean() const {
    switch (fType) {
    case TQxVarRec::vtBoolean: return fBoolean;
    case TQxVarRec::vtVariant: return fVariant.AsBoolean();
    default: ConvertError();
    }
}

AnsiChar TQxBucket::AsChar() const {
    if (fType != TQxVarRec::vtChar) ConvertError();
    return fChar;
}

Double TQxBucket::AsExtended() const {
    switch (fType) {
    case TQxVarRec::vtInteger: return fInteger;
    case TQxVarRec::vtExtended: return fExtended; // the float itself, fractions kept
    // Currency is held as a whole number of ten-thousandths: 123456 stands for 12.3456.
    case TQxVarRec::vtCurrency: return static_cast<Double>(fCurrency) / 10000;
    case TQxVarRec::vtVariant: return fVariant.AsDouble();
    default: ConvertError();
    }
}

// The widest conversion: an object or class gives its class name and a null text gives an empty
// one. Interface and Int64 buckets raise the conversion error.
String TQxBucket::AsString() const {
    using V = TQxVarRec;
    switch (fType) {
    case V::vtInteger: return IntToStr(fInteger);
    case V::vtBoolean: return fBoolean ? u"true" : u"false";
    case V::vtChar: return FromAnsi(RawByteString(1, fChar));
    case V::vtExtended: return FloatToStr(fExtended);
    case V::vtString:
    case V::vtPChar:
    case V::vtAnsiString: return FromAnsi(fBytes);
    case V::vtPointer: return Format(u"%p", {static_cast<const void*>(fPointer)});
    case V::vtObject: return fObject ? fObject->ClassName() : String();
    case V::vtClass: return fClass ? String(fClass->Name) : String();
    case V::vtWideChar: return String(1, fWideChar);
    case V::vtPWideChar:
    case V::vtWideString:
    case V::vtUnicodeString: return fText;
    case V::vtCurrency: return FloatToStr(static_cast<Double>(fCurrency) / 10000);
    case V::vtVariant: return fVariant.AsString();
    default: ConvertError();
    }
}

// For text kinds the result is the address of the bucket's own buffer, which ends with the bucket.
// An empty counted string gives null.
void* TQxBucket::AsPointer() const {
    using V = TQxVarRec;
    switch (fType) {
    case V::vtPointer: return fPointer;
    case V::vtPChar:
    case V::vtAnsiString: return fNilText ? nullptr : const_cast<char*>(fBytes.c_str());
    case V::vtClass: return const_cast<TClassInfo*>(fClass);
    case V::vtPWideChar:
    case V::vtWideString:
    case V::vtUnicodeString: return fNilText ? nullptr : const_cast<Char*>(fText.c_str());
    case V::vtInterface: return fInterface.get();
    case V::vtObject: return fObject;
    case V::vtInteger: throw QxError(1001, u"BucketConvert not possible to have pointers coded as variant integer", esFatal);
    default: ConvertError();
    }
}

const AnsiChar* TQxBucket::AsPChar() const {
    using V = TQxVarRec;
    switch (fType) {
    case V::vtPointer: return static_cast<const AnsiChar*>(fPointer);
    case V::vtPChar:
    case V::vtAnsiString: return fNilText ? nullptr : fBytes.c_str();
    case V::vtUnicodeString: return fNilText ? nullptr : reinterpret_cast<const AnsiChar*>(fText.c_str());
    default: ConvertError();
    }
}

TObject* TQxBucket::AsObject() const {
    switch (fType) {
    // The cast is unchecked, so the stored pointer must have been a TObject pointer when it was
    // put in.
    case TQxVarRec::vtPointer: return static_cast<TObject*>(fPointer);
    case TQxVarRec::vtObject: return fObject;
    default: ConvertError();
    }
}

TClass TQxBucket::AsClass() const {
    if (fType != TQxVarRec::vtClass) ConvertError();
    return fClass;
}

Char TQxBucket::AsWideChar() const {
    if (fType != TQxVarRec::vtWideChar) ConvertError();
    return fWideChar;
}

// Stricter than AsString: numbers, byte texts and vtUnicodeString buckets raise instead of being
// converted.
String TQxBucket::AsWideString() const {
    switch (fType) {
    case TQxVarRec::vtWideChar: return String(1, fWideChar);
    case TQxVarRec::vtPWideChar:
    case TQxVarRec::vtWideString: return fText;
    case TQxVarRec::vtVariant: return fVariant.AsString();
    default: ConvertError();
    }
}

Currency TQxBucket::AsCurrency() const {
    switch (fType) {
    // Widened before the multiplication, because an integer such as 2147483647 times 10000 does
    // not fit in 32 bits.
    case TQxVarRec::vtInteger: return static_cast<Currency>(fInteger) * 10000;
    case TQxVarRec::vtExtended: {
        // Rounds to four decimals: 1.23456 becomes 12345.6 and is stored as 12346.
        const Double r = std::nearbyint(fExtended * 10000);
        // The upper bound is exclusive because the literal is 2 to the 63rd as a Double, one more
        // than the largest 64-bit integer; the lower bound itself fits. NaN fails the test as
        // well.
        if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) throw EOverflow(u"Floating point overflow");
        return static_cast<Currency>(r);
    }
    case TQxVarRec::vtCurrency: return fCurrency;
    case TQxVarRec::vtVariant: return fVariant.AsCurrency();
    default: ConvertError();
    }
}

Variant TQxBucket::AsVariant() const {
    using V = TQxVarRec;
    switch (fType) {
    case V::vtInteger: return Variant(fInteger);
    case V::vtBoolean: return Variant(fBoolean);
    // A character is passed as its unsigned code, 'A' as 65, not as a text.
    case V::vtChar: return Variant(static_cast<unsigned char>(fChar));
    case V::vtExtended: return Variant(fExtended); // the float, as AsExtended gives it
    case V::vtString:
    case V::vtAnsiString: return Variant(FromAnsi(fBytes));
    case V::vtWideChar: return Variant(String(1, fWideChar));
    case V::vtCurrency: return VarFromCurrency(fCurrency);
    case V::vtVariant: return fVariant;
    case V::vtInterface: return Variant(fInterface);
    // Converted to varOleStr so that the variant keeps a wide string apart from a Unicode string.
    case V::vtWideString: return VarAsType(Variant(fText), varOleStr);
    case V::vtUnicodeString: return Variant(fText);
    default: ConvertError();
    }
}

IPtr<IInterface> TQxBucket::AsInterface() const {
    switch (fType) {
    case TQxVarRec::vtPointer: return IPtr<IInterface>(static_cast<IInterface*>(fPointer));
    case TQxVarRec::vtInterface: return fInterface;
    default: ConvertError();
    }
}

// ---- TQxContainer

void TQxContainer::DoBucketNotify(TQxBucket* Bucket, TQxBucketEventType Event) {
    // The hook runs before the owner field changes, so by throwing it can refuse an ordinary
    // removal and the bucket keeps its owner.
    if (Event == beRemove && Bucket->fGoing) {
        // the hook is told, but the bucket is being freed: the container must forget it all the same
        try {
            fOnBucketNotify(Bucket, Event);
        } catch (...) {
        }
    } else {
        fOnBucketNotify(Bucket, Event);
    }
    // Records fBucketOwner, the same value that Add and TakeOwnership compare with to decide
    // whether a bucket is already theirs.
    if (Event == beInsert) Bucket->fOwner = fBucketOwner;
    else if (Event == beRemove) Bucket->fOwner = nullptr;
}

void TQxContainer::DoChange() { OnChange(this); }

// The base class has no list to search; TQxBasicCollection supplies the real lookup.
Integer TQxContainer::IndexOf(TQxBucket*) const { QRLSystem::NotImplemented(); }

// ---- TQxBasicCollection

TQxBasicCollection::TQxBucketKeyComparer::TQxBucketKeyComparer() {
    throw Exception(u"TQxBasicCollection.TQxBucketKeyComparer cannot be created directly");
}

// The way to get a comparer: the hidden tag selects the constructor that does not throw, and the
// counted pointer frees the object after its last use.
IPtr<IComparer<TQxBucket*>> TQxBasicCollection::TQxBucketKeyComparer::New() {
    return IPtr<IComparer<TQxBucket*>>(new TQxBucketKeyComparer(THidden{}));
}

Integer TQxBasicCollection::TQxBucketKeyComparer::Compare(TQxBucket* const& left, TQxBucket* const& right) {
    return AnsiCompareStr(left->Key(), right->Key());
}

TQxBasicCollection::~TQxBasicCollection() { TQxBasicCollection::Clear(); }

// Valid positions run from 0 to Count() - 1, so an empty collection refuses any index.
void TQxBasicCollection::CheckIndex(Integer Index) const {
    if (Index < 0 || Index >= Count()) QxRaiseArgumentOutOfRange(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the collection's own; no descendant overrides Count
}

TQxBucket* TQxBasicCollection::GetBucket(Integer Index) const {
    CheckIndex(Index);
    return fItems[static_cast<size_t>(Index)];
}

void TQxBasicCollection::DoBucketNotify(TQxBucket* Bucket, TQxBucketEventType Event) {
    // Comes first because it may throw: a refused removal then leaves the bucket both owned and
    // listed. For a bucket being freed it swallows the hook's exception, so the erase below is
    // reached.
    TQxCollection::DoBucketNotify(Bucket, Event);
    if (Event == beRemove) {
        auto it = std::find(fItems.begin(), fItems.end(), Bucket);
        if (it != fItems.end()) fItems.erase(it);
    }
}

void TQxBasicCollection::Clear() {
    while (Count() > 0) Delete(Count() - 1); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the collection's own; no descendant overrides Count or Delete
}

// Adds clones, and the source keeps its own buckets. The count is read once beforehand, so a
// collection of 2 imported into itself ends with 4 instead of growing without end.
void TQxBasicCollection::ImportContainer(TQxContainer* AContainer) {
    QX_ASSERT(AContainer != nullptr);
    const Integer n = AContainer->Count();
    for (Integer i = 0; i < n; ++i) Add(AContainer->GetBucket(i)->Clone());
}

Integer TQxBasicCollection::IndexOf(TQxBucket* AData) const {
    auto it = std::find(fItems.begin(), fItems.end(), AData);
    return it == fItems.end() ? -1 : static_cast<Integer>(it - fItems.begin());
}

// The caller owns the result, which holds clones and shares no bucket with this collection.
TQxCollection* TQxBasicCollection::Clone() const {
    auto* c = new TQxBasicCollection;
    for (TQxBucket* b : fItems) c->Add(b->Clone());
    return c;
}

// The bucket listed just now takes this collection as its owner. When its old collection refuses to let it go,
// it stays there and leaves this list again: in both lists it would be freed twice.
void TQxBasicCollection::TakeOwnership(TQxBucket* AData) {
    try {
        AData->SetOwner(fBucketOwner);
    } catch (...) {
        // Tells the two failures apart. If the old container refused, the owner is still the old
        // one and the bucket must leave this list. If this side's hook threw after the owner was
        // set, the bucket belongs here and stays listed, although the caller gets the exception.
        if (AData->Owner() != fBucketOwner) {
            auto it = std::find(fItems.begin(), fItems.end(), AData);
            if (it != fItems.end()) fItems.erase(it);
        }
        throw;
    }
}

Integer TQxBasicCollection::Add(TQxBucket* AData) {
    QX_ASSERT(AData != nullptr);
    // twice in the list would be freed twice; only a bucket this collection owns can be listed already
    if (AData->Owner() == fBucketOwner) {
        const Integer present = IndexOf(AData);
        // A bucket already listed keeps its place, and no change is signalled.
        if (present >= 0) return present;
    }
    fItems.push_back(AData);
    // Taken before TakeOwnership runs the hooks.
    const Integer index = Count() - 1;
    TakeOwnership(AData);
    DoChange();
    return index;
}

void TQxBasicCollection::Insert(Integer Index, TQxBucket* AData) {
    QX_ASSERT(AData != nullptr);
    // Count() itself is allowed and appends.
    if (Index < 0 || Index > Count()) QxRaiseArgumentOutOfRange();
    if (IndexOf(AData) >= 0) return;
    fItems.insert(fItems.begin() + Index, AData);
    TakeOwnership(AData);
    DoChange();
}

// Frees the bucket, so pointers to it are dead afterwards. The owner is cleared before the delete;
// otherwise the destructor would notify this container about a bucket it has already unlisted.
void TQxBasicCollection::Delete(Integer Index) {
    CheckIndex(Index);
    TQxBucket* b = fItems[static_cast<size_t>(Index)];
    fItems.erase(fItems.begin() + Index);
    b->fOwner = nullptr; // no notification comes back
    delete b;
    DoChange();
}

// Frees the bucket too and returns the position it had. To take a bucket out alive, call its
// SetOwner with null, which unlists it through DoBucketNotify.
Integer TQxBasicCollection::Remove(TQxBucket* AData) {
    const Integer i = IndexOf(AData);
    QX_ASSERT(i >= 0);
    Delete(i);
    return i;
}

void TQxBasicCollection::Exchange(Integer Index1, Integer Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(fItems[static_cast<size_t>(Index1)], fItems[static_cast<size_t>(Index2)]);
    DoChange();
}

TQxBucket* TQxBasicCollection::First() const { return GetBucket(0); }

// On an empty collection the index is -1, which GetBucket refuses.
TQxBucket* TQxBasicCollection::Last() const { return GetBucket(Count() - 1); }

// NewIndex is the final position, counted after the bucket has been taken out: with A, B, C, D,
// moving 0 to 2 leaves B, C, D and then gives B, C, A, D.
void TQxBasicCollection::Move(Integer CurIndex, Integer NewIndex) {
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    TQxBucket* b = fItems[static_cast<size_t>(CurIndex)];
    fItems.erase(fItems.begin() + CurIndex);
    fItems.insert(fItems.begin() + NewIndex, b);
    DoChange();
}

// Searches in list order, so the first of several equal keys wins, and the list need not be
// sorted. The result stays owned by the collection.
TQxBucket* TQxBasicCollection::ItemByKey(const String& AKey) const {
    for (TQxBucket* b : fItems)
        if (AnsiCompareStr(b->Key(), AKey) == 0) return b;
    return nullptr;
}

void TQxBasicCollection::Pack() {
    fItems.erase(std::remove(fItems.begin(), fItems.end(), nullptr), fItems.end());
    DoChange();
}

void TQxBasicCollection::Sort() {
    IPtr<IComparer<TQxBucket*>> comparer = TQxBucketKeyComparer::New();
    // The stable sort keeps buckets with equal keys in their previous order, so ItemByKey finds
    // the same one before and after. The test must be strictly below zero, as the algorithm
    // requires equal items to compare false.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](TQxBucket* a, TQxBucket* b) { return comparer->Compare(a, b) < 0; });
    DoChange();
}
