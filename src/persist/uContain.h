// Ordered collections of buckets: each bucket carries one loosely typed value (a tag and a value, as an
// element of an argument list of mixed values) and converts it on demand; a bucket knows its container and
// tells it when it comes and goes, so a bucket freed by anyone leaves its collection by itself.
#pragma once

#include <deque>
#include <initializer_list>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/Generics.h"
#include "platform/rtl/Variants.h"

enum TQxBucketEventType { beInsert, beRemove, beChangeData, beChangeState };

// One element of an argument list of mixed values: the platform's type tags 0-17 and a value. Texts,
// floats, currency, 64-bit integers and variants are referred to, as the platform's elements do; a bucket
// keeps its own copies.
struct TQxVarRec {
    enum TType : uint8_t {
        vtInteger, vtBoolean, vtChar, vtExtended, vtString, vtPointer, vtPChar, vtObject, vtClass, vtWideChar,
        vtPWideChar, vtAnsiString, vtCurrency, vtVariant, vtInterface, vtWideString, vtInt64, vtUnicodeString
    };
    TType VType = vtInteger;
    union {
        Integer VInteger;
        bool VBoolean;
        AnsiChar VChar;
        const Double* VExtended;
        const RawByteString* VString; // the short string's characters (at most 255)
        void* VPointer;
        const AnsiChar* VPChar;
        TObject* VObject;
        TClass VClass;
        Char VWideChar;
        const Char* VPWideChar;
        const RawByteString* VAnsiString;
        const Currency* VCurrency;
        const Variant* VVariant;
        IInterface* VInterface;
        const String* VWideString;
        const Int64* VInt64;
        const String* VUnicodeString;
    };
    TQxVarRec() : VInteger(0) {}
};

// Helpers that build elements (the value must outlive the element, as on the platform).
namespace QxArg {
TQxVarRec Int(Integer v);
TQxVarRec Bool(bool v);
TQxVarRec AnsiCh(AnsiChar v);
TQxVarRec Ext(const Double& v);
TQxVarRec ShortStr(const RawByteString& v);
TQxVarRec Ptr(void* v);
TQxVarRec PChar(const AnsiChar* v);
TQxVarRec Obj(TObject* v);
TQxVarRec Cls(TClass v);
TQxVarRec WideCh(Char v);
TQxVarRec PWideChar(const Char* v);
TQxVarRec AnsiStr(const RawByteString& v);
TQxVarRec Curr(const Currency& v);
TQxVarRec Var(const Variant& v);
TQxVarRec Intf(IInterface* v);
TQxVarRec WideStr(const String& v);
TQxVarRec I64(const Int64& v);
TQxVarRec UniStr(const String& v);
} // namespace QxArg

class TQxContainer;
class TQxBucket;

using TQxBucketNotifyEvent = TMethodEvent<TObject*, Integer>;
using TQxContainerNotifyEvent = TMethodEvent<TQxBucket*, TQxBucketEventType>;

class TQxBucket : public TObject {
    QX_CLASS(TQxBucket, TObject)
public:
    explicit TQxBucket(const TQxVarRec& AData);
    // The base class ignores the key.
    TQxBucket(const String& AKey, const TQxVarRec& AData);
    ~TQxBucket() override;
    TQxBucket(const TQxBucket&) = delete;
    TQxBucket& operator=(const TQxBucket&) = delete;

    // A bucket of class T from the first element of the list (none: an integer 0).
    template <class T = TQxBucket> static T* New(std::initializer_list<TQxVarRec> AValues) {
        return new T(AValues.size() ? *AValues.begin() : TQxVarRec());
    }
    // A new bucket of the same class from this bucket's value, without owner. Descendants that add data of
    // their own override it.
    virtual TQxBucket* Clone() const;

    TQxContainer* Owner() const { return fOwner; }
    virtual void SetOwner(TQxContainer* AValue);
    TQxVarRec::TType DataType() const { return fType; }
    // The element, pointing into the bucket's own copies.
    TQxVarRec Data() const;

    // Conversions; a tag that a conversion does not take raises QxError 1001 "BucketConvert".
    virtual Integer AsInteger() const;
    virtual bool AsBoolean() const;
    virtual AnsiChar AsChar() const;
    virtual Double AsExtended() const;
    virtual String AsString() const;
    virtual void* AsPointer() const;
    virtual const AnsiChar* AsPChar() const;
    virtual TObject* AsObject() const;
    virtual TClass AsClass() const;
    virtual Char AsWideChar() const;
    virtual String AsWideString() const;
    virtual Currency AsCurrency() const;
    virtual Variant AsVariant() const;
    virtual IPtr<IInterface> AsInterface() const;
    virtual String Key() const { return AsString(); }
    virtual void SetKey(const String&) {}

    virtual void Notify(TObject* Sender, Integer EventCode);
    void NotifyContainer(TQxBucketEventType Event);
    TQxBucketNotifyEvent OnNotify;

private:
    friend class TQxContainer;
    friend class TQxBasicCollection;
    [[noreturn]] static void ConvertError();
    TQxContainer* fOwner = nullptr;
    bool fGoing = false; // being freed: its container's hook cannot keep it
    // the value and the bucket's own copies of what the element referred to
    TQxVarRec::TType fType = TQxVarRec::vtInteger;
    Integer fInteger = 0;
    bool fBoolean = false;
    AnsiChar fChar = 0;
    Double fExtended = 0;
    RawByteString fBytes; // short string, byte text, byte string
    void* fPointer = nullptr;
    TObject* fObject = nullptr;
    TClass fClass = nullptr;
    Char fWideChar = 0;
    String fText; // wide text, wide string, string
    bool fNilText = false; // the text stood for nil: a nil text pointer, or an empty counted string
    Currency fCurrency = 0;
    Variant fVariant;
    IPtr<IInterface> fInterface; // a reference, so that the interface lives as long as the bucket
    Int64 fInt64 = 0;
};

class TQxContainer : public TObject {
    QX_CLASS(TQxContainer, TObject)
public:
    TQxContainer() : fBucketOwner(this) {}
    TQxContainer(const TQxContainer&) = delete;
    TQxContainer& operator=(const TQxContainer&) = delete;

    virtual Integer Count() const = 0;
    virtual TQxBucket* GetBucket(Integer Index) const = 0;
    TQxBucket* Buckets(Integer Index) const { return GetBucket(Index); }
    virtual void DoBucketNotify(TQxBucket* Bucket, TQxBucketEventType Event);
    const TQxContainerNotifyEvent& OnBucketNotify() const { return fOnBucketNotify; }
    virtual void SetOnBucketNotify(const TQxContainerNotifyEvent& AValue) { fOnBucketNotify = AValue; }
    virtual void DoChange();
    virtual void Clear() = 0;
    virtual void ImportContainer(TQxContainer* AContainer) = 0;
    // Raises "not implemented"; collections override it.
    virtual Integer IndexOf(TQxBucket* AData) const;
    bool IsEmpty() const { return Count() <= 0; }

    TNotifyEvent OnChange;
    Integer Tag = 0;

protected:
    TQxContainerNotifyEvent fOnBucketNotify;
    TQxContainer* fBucketOwner;
};

class TQxCollection : public TQxContainer {
    QX_CLASS(TQxCollection, TQxContainer)
public:
    virtual TQxCollection* Clone() const = 0;
    virtual Integer Add(TQxBucket* AData) = 0;
    virtual void Delete(Integer Index) = 0;
    virtual void Exchange(Integer Index1, Integer Index2) = 0;
    virtual TQxBucket* First() const = 0;
    virtual TQxBucket* Last() const = 0;
    virtual void Insert(Integer Index, TQxBucket* AData) = 0;
    virtual void Move(Integer CurIndex, Integer NewIndex) = 0;
    virtual TQxBucket* ItemByKey(const String& AKey) const = 0;
    virtual void Pack() = 0;
    virtual Integer Remove(TQxBucket* AData) = 0;
    TQxBucket* Items(Integer Index) const { return GetBucket(Index); }
};

// Owns its buckets: frees them when they are deleted, removed or cleared and when it goes.
class TQxBasicCollection : public TQxCollection {
    QX_CLASS(TQxBasicCollection, TQxCollection)
public:
    // Compares buckets by their keys with the locale's case-sensitive comparison.
    class TQxBucketKeyComparer : public TInterfacedObject, public IComparer<TQxBucket*> {
        QX_CLASS(TQxBucketKeyComparer, TInterfacedObject)
        QX_INTERFACES(TInterfacedObject, IComparer<TQxBucket*>)
    public:
        // Raises Exception: use New.
        TQxBucketKeyComparer();
        static IPtr<IComparer<TQxBucket*>> New();
        Integer Compare(TQxBucket* const& left, TQxBucket* const& right) override;

    private:
        struct THidden {};
        explicit TQxBucketKeyComparer(THidden) {}
    };

    TQxBasicCollection() = default;
    ~TQxBasicCollection() override;

    Integer Count() const override { return static_cast<Integer>(fItems.size()); }
    TQxBucket* GetBucket(Integer Index) const override;
    void DoBucketNotify(TQxBucket* Bucket, TQxBucketEventType Event) override;
    void Clear() override;
    void ImportContainer(TQxContainer* AContainer) override;
    Integer IndexOf(TQxBucket* AData) const override;

    // A plain basic collection of clones, whatever the class of this one.
    TQxCollection* Clone() const override;
    // Appends the bucket and makes it ours (it leaves a collection it belonged to); a bucket that is
    // already here is not added twice.
    Integer Add(TQxBucket* AData) override;
    void Delete(Integer Index) override;
    void Exchange(Integer Index1, Integer Index2) override;
    TQxBucket* First() const override;
    TQxBucket* Last() const override;
    void Insert(Integer Index, TQxBucket* AData) override;
    void Move(Integer CurIndex, Integer NewIndex) override;
    TQxBucket* ItemByKey(const String& AKey) const override;
    void Pack() override;
    // AData must belong to this collection; answers its former index.
    Integer Remove(TQxBucket* AData) override;
    virtual void Sort();

private:
    void CheckIndex(Integer Index) const;
    void TakeOwnership(TQxBucket* AData);
    // a deque: the updates of a dataset are applied and let go from the front, each in constant time
    std::deque<TQxBucket*> fItems;
};
