// A tokenizer over an ordered list of rules: the first rule that matches at the scan position gives the next
// token; recognised tokens form a singly linked chain that grows one token per Next.
#pragma once

#include <vector>

#include "backend/iTokenizer.h"
#include "system/uInterfacedObjects.h"

template <class T> class IQxTokenizerRule : public IInterface {
public:
    QX_INTERFACE_ID("{62DD71B4-46F9-4745-8DE9-085673117396}")
    // On success moves ADataPos (1-based) past the recognised text.
    virtual bool Match(Integer& ADataPos) = 0;
    virtual T GetToken() = 0;
    virtual String GetValue() = 0;
};

template <class T> class IQxTokenizerChain : public IInterface {
public:
    QX_INTERFACE_ID("{43369B57-1238-49E6-8CA3-D9C1786F3C98}")
    virtual IPtr<IQxTokenizerToken<T>> GetToken() = 0;
    virtual IPtr<IQxTokenizerChain<T>> GetNext() = 0;
    virtual void SetNext(const IPtr<IQxTokenizerChain<T>>& AValue) = 0;
};

template <class T> class TQxTokenizerToken : public TQRLInterfacedObject, public IQxTokenizerToken<T> {
    QX_INTERFACES(TQRLInterfacedObject, IQxTokenizerToken<T>)
public:
    TQxTokenizerToken(T AToken, const String& AValue) : fToken(AToken), fValue(AValue) {
        if (fValue.empty()) throw EEmptyValue(u"Value nemôže byť prázdny reťazec.");
    }
    T GetToken() override { return fToken; }
    String GetValue() override { return fValue; }

private:
    T fToken;
    String fValue;
};

template <class T> class TQxTokenizerChain : public TQRLInterfacedObject, public IQxTokenizerChain<T> {
    QX_INTERFACES(TQRLInterfacedObject, IQxTokenizerChain<T>)
public:
    explicit TQxTokenizerChain(const IPtr<IQxTokenizerToken<T>>& AToken) : fToken(AToken) {
        if (!fToken) throw ETokenizerChainNotAssignedToken(u"Parameter AToken musí byť vyplnený.");
    }
    IPtr<IQxTokenizerToken<T>> GetToken() override { return fToken; }
    IPtr<IQxTokenizerChain<T>> GetNext() override { return fNext; }
    // A link that leads back here would make a ring: the tokenizer's walk to the end would never end.
    void SetNext(const IPtr<IQxTokenizerChain<T>>& AValue) override {
        for (IPtr<IQxTokenizerChain<T>> n = AValue; n; n = n->GetNext())
            if (n.get() == static_cast<IQxTokenizerChain<T>*>(this))
                throw ETokenizer(u"Reťaz nemôže viesť späť sama do seba.");
        fNext = AValue;
    }

private:
    IPtr<IQxTokenizerToken<T>> fToken;
    IPtr<IQxTokenizerChain<T>> fNext;
};

template <class T> class TQxTokenizerRule : public TQRLInterfacedObject, public IQxTokenizerRule<T> {
    QX_INTERFACES(TQRLInterfacedObject, IQxTokenizerRule<T>)
public:
    explicit TQxTokenizerRule(T AToken) : fToken(AToken) {}
    T GetToken() override { return fToken; }

protected:
    T fToken;
};

template <class T> class TQxTokenizer : public TQRLInterfacedObject, public IQxTokenizer<T> {
    QX_INTERFACES(TQRLInterfacedObject, IQxTokenizer<T>)
public:
    ~TQxTokenizer() override { ClearChain(); }

    void First() override {
        fCurrent = fFirst;
        fCurrentPos = 1;
    }
    void Next() override {
        IPtr<IQxTokenizerChain<T>> chainEnd = fLast;
        ParseNext(chainEnd);
        if (fCurrent) {
            fCurrentPos += Integer(fCurrent->GetToken()->GetValue().size());
            fCurrent = fCurrent->GetNext();
        }
    }
    IPtr<IQxTokenizerToken<T>> GetCurrent() override {
        if (!fCurrent) throw ENilCurrent(u"Aktuálna pozícia nie je definovaná");
        return fCurrent->GetToken();
    }
    bool IsValid() override { return true; }
    bool GetEOF() override { return !fCurrent; }
    String GetData() override { return fData; }
    // Kept along with the current node: a walk that asks at every token does not count from the first.
    Integer GetPosition() override { return fFirst ? fCurrentPos : 0; }

protected:
    TQxTokenizer() = default;

    // Called by the descendant's factory once the object is complete: the rules, then the first token.
    void Initialize(const String& AData) {
        fData = AData;
        fDataPos = 1;
        fRules.clear();
        RegisterRules(AData);
        IPtr<IQxTokenizerChain<T>> chainEnd = fCurrent;
        ParseNext(chainEnd);
        fCurrent = fFirst;
        fCurrentPos = 1;
    }
    virtual void RegisterRules(const String&) {}
    virtual IPtr<IQxTokenizerChain<T>> CreateChain(const IPtr<IQxTokenizerToken<T>>& AToken) {
        return IPtr<IQxTokenizerChain<T>>(QxNew<TQxTokenizerChain<T>>(AToken));
    }
    void AddRule(const IPtr<IQxTokenizerRule<T>>& ARule) { fRules.push_back(ARule); }

private:
    // The chain is only ever extended at its end; the next Next after a rewind walks the existing nodes.
    void ParseNext(IPtr<IQxTokenizerChain<T>>& AChainEnd) {
        if (fCurrent && fCurrent->GetNext()) return; // already recognised earlier (after First)
        if (fDataPos > Integer(fData.size())) {
            AChainEnd = nullptr;
            return;
        }
        for (const IPtr<IQxTokenizerRule<T>>& rule : fRules) {
            if (rule->Match(fDataPos)) {
                AddToken(rule, AChainEnd);
                return;
            }
        }
        const Integer pos0 = fDataPos - 1; // 0-based scan position
        const Integer from = pos0 > 15 ? pos0 - 15 : 0;
        const String context = fData.substr(size_t(from), size_t(pos0 - from)) + u"^^^" + fData.substr(size_t(pos0), 15);
        throw ENotMatched(u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: " + context);
    }
    void AddToken(const IPtr<IQxTokenizerRule<T>>& ARule, IPtr<IQxTokenizerChain<T>>& AChainEnd) {
        if (!ARule) throw ENilRule(u"Pravidlo nemôže byť nil.");
        IPtr<IQxTokenizerToken<T>> token(QxNew<TQxTokenizerToken<T>>(ARule->GetToken(), ARule->GetValue()));
        IPtr<IQxTokenizerChain<T>> node = CreateChain(token);
        if (fFirst) {
            if (!AChainEnd) throw ENilChain(u"Reťaz nemôže byť nil.");
            AChainEnd->SetNext(node);
        } else {
            fFirst = node;
        }
        AChainEnd = node;
        fLast = node;
    }
    // Node by node from the first, so that a long chain is not released recursively.
    void ClearChain() {
        fCurrent = nullptr;
        fLast = nullptr;
        IPtr<IQxTokenizerChain<T>> node = fFirst;
        fFirst = nullptr;
        while (node) {
            IPtr<IQxTokenizerChain<T>> next = node->GetNext();
            node->SetNext(nullptr);
            node = next;
        }
    }

    std::vector<IPtr<IQxTokenizerRule<T>>> fRules;
    IPtr<IQxTokenizerChain<T>> fFirst;
    IPtr<IQxTokenizerChain<T>> fCurrent;
    IPtr<IQxTokenizerChain<T>> fLast;
    Integer fDataPos = 1;
    Integer fCurrentPos = 1; // of the current node: 1 plus the lengths of the tokens before it
    String fData;
};
