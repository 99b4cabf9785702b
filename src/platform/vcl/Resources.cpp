/*
 * Keeps a process-wide table that maps an instance, type and name to either a drawing procedure or
 * a block of bytes, guarded by one mutex. Registering and removing edit the table under the lock,
 * while a load copies the entry out and works on the copy once the lock is free. Bitmaps live in
 * the same table as data blocks, under a type of their own.
 */
#include "platform/vcl/Resources.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/rtl/StrUtils.h"


const char16_t* const RT_RCDATA = u"RCDATA";

namespace {

const char16_t* const kBitmapType = u"BITMAP";

struct TResource {
    TBitmapResourceProc Make;
    TBytes Data;
};
using TKey = std::tuple<HINST, String, String>; // instance, type and name in upper case

// Built at first use, so a registration from another unit's static initializer already finds a
// working lock and table.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::map<TKey, TResource>& Table() {
    static std::map<TKey, TResource> t;
    return t;
}
// Storing and finding both build their key here, so "Logo" and "LOGO" meet in one entry.
TKey Key(HINST instance, const String& type, const String& name) {
    return {instance, UpperCase(type), UpperCase(name)};
}
// With a null out this only tests for presence; otherwise the entry is copied while the lock is
// held.
bool Lookup(HINST instance, const String& type, const String& name, TResource* out) {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Table().find(Key(instance, type, name));
    if (it == Table().end()) return false;
    if (out) *out = it->second;
    return true;
}
[[noreturn]] void NotFound(const String& name) {
    throw EResNotFound(Format(u"Resource %s not found", {name}));
}

} // namespace

HINST HInstance() {
    return 1;
}

void RegisterBitmapResource(HINST instance, const String& name, TBitmapResourceProc make) {
    std::lock_guard<std::mutex> g(Lock());
    Table()[Key(instance, kBitmapType, name)] = TResource{std::move(make), {}};
}

void RegisterDataResource(HINST instance, const String& type, const String& name, TBytes data) {
    std::lock_guard<std::mutex> g(Lock());
    Table()[Key(instance, type, name)] = TResource{nullptr, std::move(data)};
}

// An empty type stands for a bitmap; removing a name that is not in the table does nothing.
void UnregisterResource(HINST instance, const String& type, const String& name) {
    std::lock_guard<std::mutex> g(Lock());
    Table().erase(Key(instance, type.empty() ? String(kBitmapType) : type, name));
}

bool FindBitmapResource(HINST instance, const String& name) {
    return Lookup(instance, kBitmapType, name, nullptr);
}

bool FindDataResource(HINST instance, const String& type, const String& name) {
    return Lookup(instance, type, name, nullptr);
}

void LoadBitmapResource(TBitmap* bitmap, HINST instance, const String& name) {
    TResource r;
    // An entry stored as data under the bitmap type has no procedure and counts as not found here.
    if (!Lookup(instance, kBitmapType, name, &r) || !r.Make) NotFound(name);
    // the picture is drawn outside the lock: a drawing procedure may load other resources
    TBitmap made;
    // Drawn into a temporary, so the caller's bitmap keeps its picture if the procedure throws.
    r.Make(&made);
    bitmap->Assign(&made);
}

TBytes LoadDataResource(HINST instance, const String& type, const String& name) {
    TResource r;
    if (!Lookup(instance, type, name, &r)) NotFound(name);
    return r.Data;
}
