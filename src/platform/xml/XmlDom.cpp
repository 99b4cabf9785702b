/*
 * Keeps one process-wide list of DOM vendor pointers, finds vendors in it by description, and
 * splits and joins qualified XML names. TDOMVendorList holds no data of its own: its methods and
 * the free functions work on the same registry under one lock. A vendor must be registered before
 * GetDOMVendor can return it. The name helpers touch no shared state.
 */
#include "platform/xml/XmlDom.h"

#include <algorithm>
#include <mutex>

const DOMString SXMLNamespaceURI = u"http://www.w3.org/XML/1998/namespace";
const DOMString SXMLNSNamespaceURI = u"http://www.w3.org/2000/xmlns/";

String DefaultDOMVendor;

namespace {

struct TVendorRegistry {
    // Recursive because RegisterDOMVendor and GetDOMVendor call Find, which locks again, while
    // they hold it.
    std::recursive_mutex Lock;
    std::vector<TDOMVendor*> Items;
};

// Built on the first call, so a vendor can register during another unit's static initialisation.
TVendorRegistry& Registry() {
    static TVendorRegistry registry;
    return registry;
}

[[noreturn]] void RaiseDOM(const String& msg, Word code = 0) {
    DOMException e(msg);
    e.code = code;
    throw e;
}

} // namespace

Integer TDOMVendorList::Count() const {
    std::lock_guard guard(Registry().Lock);
    return static_cast<Integer>(Registry().Items.size());
}

TDOMVendor* TDOMVendorList::Vendors(Integer index) const {
    std::lock_guard guard(Registry().Lock);
    auto& items = Registry().Items;
    if (index < 0 || index >= static_cast<Integer>(items.size()))
        throw EListError(Format(u"List index out of bounds (%d)", {index}));
    return items[static_cast<size_t>(index)];
}

TDOMVendor* TDOMVendorList::Find(const String& vendorName) const {
    std::lock_guard guard(Registry().Lock);
    for (TDOMVendor* v : Registry().Items)
        if (v->Description() == vendorName) return v;
    return nullptr;
}

TDOMVendorList& DOMVendors() {
    static TDOMVendorList list;
    return list;
}

void RegisterDOMVendor(TDOMVendor* vendor) {
    if (!vendor) RaiseDOM(u"DOM vendor not specified");
    std::lock_guard guard(Registry().Lock);
    const String name = vendor->Description();
    // Check and append share one lock hold, so two threads cannot both add the same description.
    if (DOMVendors().Find(name)) RaiseDOM(Format(u"DOM Vendor \"%s\" is already registered", {name}));
    Registry().Items.push_back(vendor);
}

void UnRegisterDOMVendor(TDOMVendor* vendor) {
    std::lock_guard guard(Registry().Lock);
    auto& items = Registry().Items;
    auto it = std::find(items.begin(), items.end(), vendor);
    if (it != items.end()) items.erase(it);
}

TDOMVendor* GetDOMVendor(const String& vendorDesc) {
    std::lock_guard guard(Registry().Lock);
    String name = vendorDesc.empty() ? DefaultDOMVendor : vendorDesc;
    TDOMVendor* found = nullptr;
    // Still empty only when neither the caller nor DefaultDOMVendor names a vendor; a default that
    // is set but not registered raises instead of falling back to the first entry.
    if (name.empty())
        found = Registry().Items.empty() ? nullptr : Registry().Items.front();
    else
        found = DOMVendors().Find(name);
    if (!found) RaiseDOM(Format(u"No matching DOM Vendor: \"%s\"", {name}));
    return found;
}

void DOMVendorNotSupported(const String& propOrMethod, const String& vendorName) {
    RaiseDOM(Format(u"Property or Method \"%s\" is not supported by DOM Vendor \"%s\"", {propOrMethod, vendorName}),
             NOT_SUPPORTED_ERR);
}

bool IsPrefixed(const DOMString& name) {
    return name.find(u':') != DOMString::npos;
}

// Splits at the first colon, as ExtractLocalName does: "a:b:c" gives "a" here and "b:c" there.
DOMString ExtractPrefix(const DOMString& qualifiedName) {
    const auto p = qualifiedName.find(u':');
    return p == DOMString::npos ? DOMString() : qualifiedName.substr(0, p);
}

DOMString ExtractLocalName(const DOMString& qualifiedName) {
    const auto p = qualifiedName.find(u':');
    return p == DOMString::npos ? qualifiedName : qualifiedName.substr(p + 1);
}

// An empty prefix adds no colon, so an unprefixed name survives splitting and joining unchanged.
DOMString MakeNodeName(const DOMString& prefix, const DOMString& localName) {
    return prefix.empty() ? localName : prefix + u":" + localName;
}
