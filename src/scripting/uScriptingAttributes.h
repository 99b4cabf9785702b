// Scripting attributes: marks that a registration carries (deprecated, malfunctioning, experimental), owned by
// the item they are attached to.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

class TScriptingAttribute : public TObject {
    QX_CLASS(TScriptingAttribute, TObject)
public:
    TScriptingAttribute(const String& ADescription, const String& AValidFromVersion)
        : fDescription(ADescription), fValidFromVersion(AValidFromVersion) {}
    const String& Description() const { return fDescription; }
    const String& ValidFromVersion() const { return fValidFromVersion; }

protected:
    String fDescription;
    String fValidFromVersion;
};

// An attribute that marks a registration as problematic; the scripting service may hide such items.
class TCustomProblematicSA : public TScriptingAttribute {
    QX_CLASS(TCustomProblematicSA, TScriptingAttribute)
public:
    enum TScriptingItemType : int { smtConst, smtType, smtProc, smtFunc, smtMethod, smtProp, smtClass };

    // Description (the default sentence when empty) and an optional substitution stored as given. Call
    // Init after construction: the texts come from the kind's virtual operations.
    TCustomProblematicSA(const String& ADescription, const String& AValidFromVersion,
                         const String& ARecomendedSubstitution);
    // The sentence for the item kind followed by the formatted substitution ("not defined" when empty).
    TCustomProblematicSA(TScriptingItemType AScriptingMemberType, const String& ARecomendedSubstitution,
                         const String& AValidFromVersion);

    virtual String GetDefaultDescription() const = 0;
    virtual String GetItemDescription(TScriptingItemType AType) const = 0;
    virtual String FormatSubstitution(const String& ASubstitution) const;
    virtual String GetNotDefinedText() const;
    static String GetItemTypeCaption(TScriptingItemType AType);
    const String& RecomendedSubstitution() const { return fRecomendedSubstitution; }

protected:
    // The kind's sentence with %s for the item caption.
    String Sentence(const char16_t* AText, const String& ACaption) const;
    // Fills the texts that depend on the kind; the constructors of the kinds call it.
    void Init();

    String fRecomendedSubstitution;

private:
    bool fByType = false;
    TScriptingItemType fType = smtConst;
    String fGivenDescription;
    String fGivenSubstitution;
};

#define QX_PROBLEMATIC_SA(Name)                                                                            \
    class Name : public TCustomProblematicSA {                                                              \
        QX_CLASS(Name, TCustomProblematicSA)                                                                \
    public:                                                                                                 \
        Name(const String& ADescription, const String& AValidFromVersion,                                   \
             const String& ARecomendedSubstitution = String())                                              \
            : TCustomProblematicSA(ADescription, AValidFromVersion, ARecomendedSubstitution) {              \
            Init();                                                                                         \
        }                                                                                                   \
        Name(TScriptingItemType AScriptingMemberType, const String& ARecomendedSubstitution = String(),      \
             const String& AValidFromVersion = String())                                                    \
            : TCustomProblematicSA(AScriptingMemberType, ARecomendedSubstitution, AValidFromVersion) {      \
            Init();                                                                                         \
        }                                                                                                   \
        String GetDefaultDescription() const override;                                                      \
        String GetItemDescription(TScriptingItemType AType) const override;                                 \
    };

QX_PROBLEMATIC_SA(TDeprecatedSA)
QX_PROBLEMATIC_SA(TMalfunctionSA)
QX_PROBLEMATIC_SA(TExperimentalSA)
#undef QX_PROBLEMATIC_SA

// Frees every attribute it holds when it goes.
class TScriptingAttributeList {
public:
    TScriptingAttributeList() = default;
    ~TScriptingAttributeList() { Clear(); }
    TScriptingAttributeList(const TScriptingAttributeList&) = delete;
    TScriptingAttributeList& operator=(const TScriptingAttributeList&) = delete;
    void Add(TScriptingAttribute* A) { fItems.push_back(A); }
    Integer Count() const { return static_cast<Integer>(fItems.size()); }
    TScriptingAttribute* operator[](Integer I) const { return fItems[static_cast<size_t>(I)]; }
    void Clear() {
        for (TScriptingAttribute* a : fItems) delete a;
        fItems.clear();
    }

private:
    std::vector<TScriptingAttribute*> fItems;
};

// Attributes handed to a registration: the registration takes them over (attaches or frees them).
using TScriptingAttributes = std::vector<TScriptingAttribute*>;
