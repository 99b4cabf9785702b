// The framework's string-list base classes: a platform string list with a comparer-driven binary search.
#pragma once

#include "platform/rtl/Generics.h"
#include "platform/rtl/StringList.h"

// A string comparer: negative, zero or positive.
class IComparerString : public IComparer<String> {
public:
    QX_INTERFACE_ID("{85182EDE-23E5-4F7F-BF32-FBF964248A15}")
};

class TQRLStringListBase : public TStringList {
    QX_CLASS(TQRLStringListBase, TStringList)
public:
    using TStringList::TStringList;
};

class TQRLStringList : public TQRLStringListBase {
    QX_CLASS(TQRLStringList, TQRLStringListBase)
public:
    using TQRLStringListBase::TQRLStringListBase;
    // Binary search of S by Comparer.Compare(line, S) in a list sorted by that comparer. True when a line
    // compares equal; Index is that line (the first equal one with dupAccept) or the insertion place.
    bool FindComparer(const String& s, Integer& index, const IPtr<IComparerString>& comparer) const;
};

// Makes an IComparerString from a comparison function.
IPtr<IComparerString> NewComparerString(std::function<Integer(const String&, const String&)> compare);
