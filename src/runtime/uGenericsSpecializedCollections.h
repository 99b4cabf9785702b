// A dictionary with string keys that ignores their case: keys are stored upper-cased.
#pragma once

#include "platform/rtl/StrUtils.h"
#include "runtime/uGenericsCollections.h"

template <class T> class TQxCaseInsensitiveDictionary : public TQxDictionary<String, T> {
    using Inherited = TQxDictionary<String, T>;
    QX_CLASS(TQxCaseInsensitiveDictionary, Inherited)
public:
    TQxCaseInsensitiveDictionary() = default;

    T GetItem(const String& key) override { return Inherited::GetItem(AnsiUpperCase(key)); }
    void SetItem(const String& key, const T& value) override {
        Inherited::SetItem(AnsiUpperCase(key), value);
    }
    void Add(const String& key, const T& value) override { Inherited::Add(AnsiUpperCase(key), value); }
    void Remove(const String& key) override { Inherited::Remove(AnsiUpperCase(key)); }
    TPair<String, T> ExtractPair(const String& key) override {
        return Inherited::ExtractPair(AnsiUpperCase(key));
    }
    bool TryGetValue(const String& key, T& value) override {
        return Inherited::TryGetValue(AnsiUpperCase(key), value);
    }
    void AddOrSetValue(const String& key, const T& value) override {
        Inherited::AddOrSetValue(AnsiUpperCase(key), value);
    }
    bool ContainsKey(const String& key) override { return Inherited::ContainsKey(AnsiUpperCase(key)); }
};
