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
