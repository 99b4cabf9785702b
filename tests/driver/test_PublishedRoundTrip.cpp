// Every class the module registers, made on a form as a form file makes it: a new object writes nothing but
// what has no default, its constructor gives the defaults its published table declares, and every published
// property of a simple kind set away from its value reads back the same from a form file.
#include <gtest/gtest.h>

#include "platform/vcl/Menus.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ModuleStartupFixture.h"
#include "RegisteredClasses.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"

namespace {

using namespace registered;

// Skips one tagged value of a component stream.
void SkipValue(TReader& AReader) {
    switch (AReader.NextValue()) {
    case vaList:
        AReader.ReadValue();
        while (!AReader.EndOfList()) SkipValue(AReader);
        AReader.ReadListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
        AReader.ReadInteger();
        break;
    case vaInt64:
        AReader.ReadInt64();
        break;
    case vaExtended:
    case vaDouble:
    case vaSingle:
        AReader.ReadFloat();
        break;
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
        AReader.ReadString();
        break;
    case vaSet:
        AReader.ReadValue();
        while (!AReader.ReadStr().empty()) {
        }
        break;
    case vaBinary: {
        AReader.ReadValue();
        int32_t n = 0;
        AReader.Read(&n, 4);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(n, 0)));
        if (n > 0) AReader.Read(bytes.data(), n);
        break;
    }
    case vaCollection:
        AReader.ReadValue();
        while (!AReader.EndOfList()) {
            const TValueType t = AReader.NextValue();
            if (t == vaInt8 || t == vaInt16 || t == vaInt32) AReader.ReadInteger();
            AReader.ReadListBegin();
            while (!AReader.EndOfList()) {
                AReader.ReadStr();
                SkipValue(AReader);
            }
            AReader.ReadListEnd();
        }
        AReader.ReadListEnd();
        break;
    default:
        AReader.ReadIdent();
        break;
    }
}

// The names of the properties a stream of one component holds for it.
std::vector<String> WrittenNames(TComponent* AComponent) {
    TMemoryStream stream;
    WriteComponentToStream(&stream, AComponent);
    stream.SetPosition(0);
    TReader r(&stream);
    r.ReadSignature();
    if ((static_cast<uint8_t>(r.NextValue()) & 0xF0) == 0xF0) r.ReadValue();
    r.ReadStr();
    r.ReadStr();
    std::vector<String> names;
    while (!r.EndOfList()) {
        names.push_back(r.ReadStr());
        SkipValue(r);
    }
    return names;
}

// What may take no arbitrary value, or is written by every object: class ("" for any), property path, why.
struct TException {
    const char16_t* ClassName;
    const char16_t* Path;
    const char* Why;
};

// A new object writes these: they have no default.
const TException kAlwaysWritten[] = {
    {u"", u"Left", "a control's place is written wherever it is"},
    {u"", u"Top", "a control's place is written wherever it is"},
    {u"", u"Width", "a control's size is written whatever it is"},
    {u"", u"Height", "a control's size is written whatever it is"},
    {u"", u"TabOrder", "a windowed control's place among its siblings, written wherever it is"},
    {u"TQxMultiGrid", u"Options", "declared without default: always written"},
    {u"TQxMultiGrid", u"DefaultLayout", "declared without default: always written"},
    {u"TQCLDBGrid", u"FixedCols", "declared without default: always written"},
    {u"TQCLDBGrid", u"RowsHeight", "declared without default: always written"},
    {u"TQCLSpeedButton", u"ImageIndex", "declared without default: always written"},
    {u"TQCLSpeedButton", u"MarkDropDown", "declared without default: always written"},
    {u"TQxProfilerAreaForm", u"DockTo",
     "the parent of the form's panel, the form itself until it is docked elsewhere: a reference is written "
     "wherever it points"},
    {u"TQCLCustStringGrid", u"RowHeights",
     "the header row is higher than the others, so the grid keeps a list of row heights, written whenever there "
     "is one"},
};

// The form's own values, which its form file gives over the defaults of every form: written as any form's
// values are, and not the class's declared defaults.
const TException kFormValues[] = {
    {u"TModalDialog", u"BorderIcons", "a dialog's frame has the system menu only"},
    {u"TModalDialog", u"BorderStyle", "a dialog's frame"},
    {u"TModalDialog", u"KeyPreview", "the dialog sees the keys first (F1, Escape)"},
    {u"TModalDialog", u"Position", "a dialog opens in the middle of the screen"},
};

// These cannot be set to an arbitrary value and read back.
const TException kNoRoundTrip[] = {
    {u"", u"Name", "the object's name in the form, not one of its properties"},
    {u"", u"TabOrder", "the only control on the form has no other place among its siblings"},
    {u"", u"ItemIndex", "selects among the items, and a new list has none"},
    {u"", u"TabIndex", "selects among the pages, and a new page control has none"},
    {u"TQvclTabSheet", u"PageIndex", "a sheet outside a page control has no place among pages"},
    {u"TQvclTabSheet", u"Highlighted", "a sheet outside a page control draws no tab to highlight"},
    {u"TDataSet", u"Active", "opening needs the data a new dataset is not given"},
    {u"", u"BusinessObjectCLSID", "a class identifier is checked text that names a registered class"},
    {u"TVCLSpeedButton", u"Down", "a button outside a group (GroupIndex 0) does not stay down"},
    {u"TQCLSplitter", u"Left", "an aligned splitter takes its place and size from its parent"},
    {u"TQCLSplitter", u"Top", "an aligned splitter takes its place and size from its parent"},
    {u"TQCLSplitter", u"Height", "an aligned splitter takes its place and size from its parent"},
    {u"TQCLToolBar", u"Left", "a bar aligned to the top takes its place and width from its parent"},
    {u"TQCLToolBar", u"Top", "a bar aligned to the top takes its place and width from its parent"},
    {u"TQCLToolBar", u"Width", "a bar aligned to the top takes its place and width from its parent"},
    {u"TQALSynEdit", u"DataField", "reads the field's name only while bound to a data source, and a new editor has none"},
    {u"TQxMultiGridRollColumn", u"ClassID", "the packed text of a class identifier: other text is refused"},
    {u"TQCLDirectoryEdit", u"Height",
     "always sized to its font (it publishes no AutoSize): its height follows the font when it is loaded"},
};

// These read back as a rule of the class makes them, whatever was written.
const TException kReadBackByRule[] = {
    {u"TQCLCustPanel", u"PanelColor",
     "a custom colour over the button face is read as transparent (the older form files' way to say it)"},
    {u"TQCLDBGrid", u"Options", "the indicator column follows SuppressIndicatorColumn when the grid is loaded"},
    {u"TQCLDBGrid", u"FixedCols", "every layout fixes the indicator column only"},
    {u"TQCLDBGrid", u"RowsHeight",
     "every layout sets the row height from the grid's font, at least the least height of a data row"},
};

// Found by this test and not mended yet: each must still be found, so that a mended one leaves the list.
const std::vector<std::string> kNotMendedYet = {
};

// Forms that make their controls in code: they are never read from a form file, which would make the controls
// again; what a new one writes and the defaults its constructor gives are checked all the same.
const char16_t* const kMadeInCode[] = {u"TModalDialog", u"TQxProfilerAreaForm"};

// Classes that write every property whatever its value: style files hold their objects whole.
const char16_t* const kWrittenWhole[] = {u"TSeStyleObject", u"TSeStyleSource"};

bool Listed(const TException* ABegin, const TException* AEnd, TClass AClass, const String& APath) {
    return std::any_of(ABegin, AEnd, [&](const TException& e) {
        if (!SameText(e.Path, APath)) return false;
        if (!*e.ClassName) return true;
        for (TClass c = AClass; c; c = c->Parent)
            if (SameText(c->Name, e.ClassName)) return true;
        return false;
    });
}
template <size_t N> bool Listed(const TException (&AList)[N], TClass AClass, const String& APath) {
    return Listed(AList, AList + N, AClass, APath);
}

bool WrittenWhole(TClass AClass) {
    return std::any_of(std::begin(kWrittenWhole), std::end(kWrittenWhole), [&](const char16_t* AName) {
        const TClass c = GetClass(AName);
        return c && AClass->InheritsFrom(*c);
    });
}

class PublishedRoundTripTest : public TInTestFolder {
protected:
    void Finding(TClass AClass, const String& APath, const std::string& AWhat) {
        fFindings.insert(ToUtf8(AClass->Name) + (APath.empty() ? "" : "." + ToUtf8(APath)) + ": " + AWhat);
    }

    void Check(TClass AClass) {
        TMade fresh(AClass);
        TComponent* o = fresh.Object();
        std::vector<TReach> props;
        Reach(o, String(), 0, props);

        auto settable = [&](const TReach& r) {
            if (!r.Prop->HasSetter || Listed(kNoRoundTrip, AClass, r.Path)) return false;
            // a font's size is carried by its height
            TObject* h = Holder(o, r.Path);
            return !(h && h->Is<TFont>() && r.Prop->Name == u"Size");
        };

        // (c) the constructor gives the declared default
        for (const TReach& r : props) {
            const PPropInfo p = r.Prop;
            if (p->PropType->Kind == tkUString || !p->HasDefault || !Stored(o, r) || !settable(r) ||
                Listed(kFormValues, AClass, r.Path))
                continue;
            ++fDefaults;
            if (GetOrdProp(Holder(o, r.Path), p) != p->Default)
                Finding(AClass, r.Path,
                        "made with " + ToUtf8(Value(o, r)) + ", declared default " +
                            ToUtf8(p->PropType->Kind == tkEnumeration
                                       ? GetEnumName(p->PropType, static_cast<Integer>(p->Default))
                                       : IntToStr(p->Default)));
        }
        // (a) a new object writes only what has no default
        try {
            for (const String& name : WrittenNames(o)) {
                if (Listed(kAlwaysWritten, AClass, name) || Listed(kFormValues, AClass, name) || WrittenWhole(AClass))
                    continue;
                // a font has no defaults: where it is stored, it is written whole
                TObject* h = Holder(o, name);
                if (h && h != o && h->Is<TFont>()) continue;
                // a text has no default but the empty one: the text a constructor gives is written
                const PPropInfo p = h ? GetPropInfo(h, name.substr(name.rfind(u'.') + 1)) : nullptr;
                if (p && p->PropType->Kind == tkUString) continue;
                Finding(AClass, name, "a new object writes it");
            }
        } catch (const Exception& e) {
            Finding(AClass, u"", "a new object is not written: " + ToUtf8(e.Message()));
        }

        // (b) what was set reads back: all at once, then one by one what the others undid
        if (std::any_of(std::begin(kMadeInCode), std::end(kMadeInCode),
                        [&](const char16_t* AName) { return SameText(AClass->Name, AName); }))
            return;
        TMade all(AClass);
        std::vector<const TReach*> pending;
        std::set<const TReach*> untried;
        for (const TReach& r : props)
            if (settable(r) && !SetOther(all.Object(), r)) untried.insert(&r);
        std::unique_ptr<TMade> again;
        try {
            again = all.Again();
        } catch (const Exception& e) {
            Finding(AClass, u"", "the form with every property set does not read: " + ToUtf8(e.Message()));
        }
        for (const TReach& r : props) {
            if (!settable(r)) continue;
            const String set = Value(all.Object(), r);
            if (untried.count(&r) || !Stored(all.Object(), r) || set == Value(o, r) || !again) {
                pending.push_back(&r);
                continue;
            }
            ++fRoundTrips;
            const String read = Value(again->Object(), r);
            if (read != set && !Listed(kReadBackByRule, AClass, r.Path))
                Finding(AClass, r.Path, "set " + ToUtf8(set) + ", read back " + ToUtf8(read));
        }
        for (const TReach* r : pending) {
            TMade one(AClass);
            if (!SetOther(one.Object(), *r)) {
                Finding(AClass, r->Path, "takes no other value");
                continue;
            }
            const String set = Value(one.Object(), *r);
            if (!Stored(one.Object(), *r)) {
                Finding(AClass, r->Path, "set to " + ToUtf8(set) + ", not written");
                continue;
            }
            ++fRoundTrips;
            try {
                const String read = Value(one.Again()->Object(), *r);
                if (read != set && !Listed(kReadBackByRule, AClass, r->Path))
                    Finding(AClass, r->Path, "set " + ToUtf8(set) + ", read back " + ToUtf8(read));
            } catch (const Exception& e) {
                Finding(AClass, r->Path,
                        "set to " + ToUtf8(set) + ", the form does not read: " + ToUtf8(e.Message()));
            }
        }
    }

    std::set<std::string> fFindings;
    size_t fDefaults = 0, fRoundTrips = 0;
};

TEST_F(PublishedRoundTripTest, EveryRegisteredClassWritesOnlyWhatDiffersAndReadsBackWhatWasSet) {
    size_t classes = 0;
    std::string ownerMade;
    for (TClass cls : CreatableClasses(ownerMade)) {
        ++classes;
        try {
            Check(cls);
        } catch (const Exception& e) {
            Finding(cls, u"", "raised " + ToUtf8(e.Message()));
        } catch (const std::exception& e) {
            Finding(cls, u"", std::string("raised ") + e.what());
        }
    }
    std::string list, mended;
    for (const std::string& f : fFindings)
        if (std::find(kNotMendedYet.begin(), kNotMendedYet.end(), f) == kNotMendedYet.end())
            list += "\n  " + f;
    for (const std::string& known : kNotMendedYet)
        if (!fFindings.count(known)) mended += "\n  " + known;
    EXPECT_TRUE(list.empty()) << "findings:" << list;
    EXPECT_TRUE(mended.empty()) << "no longer found, to be taken off the list:" << mended;
    std::cout << "classes " << classes << ", declared defaults checked " << fDefaults
              << ", properties read back " << fRoundTrips << "; made only by their owners:" << ownerMade
              << "\n";
}

// A colour is written to a form file by its name ("clBtnFace") where it has one: every published colour
// property reads those names back, or a form that names a colour fails to load.
TEST_F(PublishedRoundTripTest, EveryColourPropertyReadsColourNames) {
    std::string missing;
    size_t checked = 0;
    for (TClass cls : GetRegisteredClasses()) {
        if (!Creatable(cls)) continue;
        try {
            TMade made(cls);
            std::vector<TReach> props;
            Reach(made.Object(), String(), 0, props);
            for (const TReach& r : props) {
                const String& name = r.Prop->Name;
                if (r.Prop->PropType->Kind != tkInteger || name.size() < 5 ||
                    name.compare(name.size() - 5, 5, u"Color") != 0)
                    continue;
                ++checked;
                Integer value = 0;
                if (!r.Prop->IdentToInt || !r.Prop->IdentToInt(u"clBtnFace", value) || value != clBtnFace)
                    missing += "\n  " + ToUtf8(cls->Name) + "." + ToUtf8(r.Path);
            }
        } catch (const Exception&) {
            // classes that cannot be made alone are the round trip's findings
        }
    }
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(missing.empty()) << "colour properties without colour names:" << missing;
}

} // namespace
