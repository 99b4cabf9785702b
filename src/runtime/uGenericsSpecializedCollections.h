// A dictionary with string keys that ignores their case: keys are stored upper-cased.
#pragma once

#include "runtime/uGenericsCollections.h"

// Upper case of the platform's AnsiUpperCase (full Unicode case mapping).
String QxDictionaryKeyUpperCase(const String& key);

template <class T> class TQxCaseInsensitiveDictionary : public TQxDictionary<String, T> {
    using Inherited = TQxDictionary<String, T>;
    QX_CLASS(TQxCaseInsensitiveDictionary, Inherited)
public:
    TQxCaseInsensitiveDictionary() = default;

    T GetItem(const String& key) override { return Inherited::GetItem(QxDictionaryKeyUpperCase(key)); }
    void SetItem(const String& key, const T& value) override {
        Inherited::SetItem(QxDictionaryKeyUpperCase(key), value);
    }
    void Add(const String& key, const T& value) override { Inherited::Add(QxDictionaryKeyUpperCase(key), value); }
    void Remove(const String& key) override { Inherited::Remove(QxDictionaryKeyUpperCase(key)); }
    TPair<String, T> ExtractPair(const String& key) override {
        return Inherited::ExtractPair(QxDictionaryKeyUpperCase(key));
    }
    bool TryGetValue(const String& key, T& value) override {
        return Inherited::TryGetValue(QxDictionaryKeyUpperCase(key), value);
    }
    void AddOrSetValue(const String& key, const T& value) override {
        Inherited::AddOrSetValue(QxDictionaryKeyUpperCase(key), value);
    }
    bool ContainsKey(const String& key) override { return Inherited::ContainsKey(QxDictionaryKeyUpperCase(key)); }
};
