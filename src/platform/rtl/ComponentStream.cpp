/*
 * Saves a component tree as a binary stream, rebuilds the tree from such a stream, and turns the
 * text form of a tree into the same binary layout. A component is laid out as class name, name,
 * properties, list end, children, list end, and both writer and reader walk this by recursion. The
 * reader collects references to other components by name and sets them once the whole tree stands,
 * and it records what it made or moved so that a refused read can be undone. The text converter
 * writes while it parses and makes no components, so unknown classes or properties only show up
 * when the result is read.
 */
#include "platform/rtl/ComponentStream.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Prefix flags before a component's class name (a byte 0xF0 | flags).
constexpr uint8_t ffInherited = 1;
// When this flag is set, an integer follows the prefix byte: the child's position, which ReadChild
// hands to SetChildOrder.
constexpr uint8_t ffChildPos = 2;

// Children nest through recursion: a damaged or hostile stream must not exhaust the stack.
constexpr int kMaxDepth = 200;
// Dotted property paths through owned persistent objects, and nested objects on writing.
constexpr int kMaxPathDepth = 32;

// Folds only the ASCII letters, by taking 32 from a lower-case one (a, 97, becomes A, 65). Other
// characters must match exactly, so the outcome does not depend on a locale.
bool SameIdent(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        Char x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = Char(x - 32);
        if (y >= u'a' && y <= u'z') y = Char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A digit is accepted anywhere but first, and a dot nowhere. That keeps a component's name apart
// from the dotted form ReferenceName builds out of owner and name.
bool IsValidIdent(const String& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const Char c = s[i];
        const bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!alpha && !(digit && i > 0)) return false;
    }
    return true;
}

// ---- writing

class TComponentWriter {
public:
    TComponentWriter(TWriter& writer, TComponent* root) : w(writer), fRoot(root) {}

    // The two list ends are both needed even when a component has no children: the first closes
    // the properties, the second the children, and ReadData consumes exactly these two. The root
    // starts at depth 0, so a component nested 200 levels below it is still written and the next
    // level raises.
    void WriteComponent(TComponent* c, int depth) {
        if (depth > kMaxDepth) throw EWriteError(u"Stream write error");
        w.WriteStr(c->ClassName());
        w.WriteStr(c->Name());
        WriteProperties(c, String(), 0);
        WriteDefinedProperties(c, String());
        w.WriteListEnd();
        c->GetChildren([&](TComponent* child) { WriteComponent(child, depth + 1); }, fRoot);
        w.WriteListEnd();
    }

private:
    // The properties an object defines itself; those of an owned object carry its property path.
    void WriteDefinedProperties(TPersistent* c, const String& prefix) {
        // The handlers live on the shared writer and hold a reference to prefix, a parameter of
        // this call. They are therefore taken off again on both the normal and the failing way
        // out.
        w.OnDefineProperty = [this, &prefix](const String& name, const TReaderProc&, const TWriterProc& write,
                                             bool hasData) {
            if (!hasData || !write) return;
            w.WriteStr(prefix + name);
            write(w);
        };
        w.OnDefineBinaryProperty = [this, &prefix](const String& name, const TStreamProc&, const TStreamProc& write,
                                          bool hasData) {
            if (!hasData || !write) return;
            // The length comes before the bytes in the stream, so the data is first gathered in
            // memory to learn its size. Nothing of the property has been written yet if the write
            // procedure raises or the size does not fit the signed 32-bit length.
            TMemoryStream data;
            write(&data);
            if (data.Size() > 0x7FFFFFFF) throw EWriteError(u"Stream write error");
            w.WriteStr(prefix + name);
            w.WriteValue(vaBinary);
            const int32_t n = static_cast<int32_t>(data.Size());
            w.Write(&n, 4);
            if (n > 0) w.Write(data.Memory(), n);
        };
        try {
            c->DefineProperties(&w);
        } catch (...) {
            w.OnDefineProperty = nullptr;
            w.OnDefineBinaryProperty = nullptr;
            throw;
        }
        w.OnDefineProperty = nullptr;
        w.OnDefineBinaryProperty = nullptr;
    }

    // A component owned by the root needs only its own name, as the reader looks names up from the
    // root. One owned elsewhere is written as owner and name, such as Form2.Button1. An empty
    // result makes WriteProperties leave the property out.
    String ReferenceName(TComponent* c) const {
        if (c == fRoot || c->Owner() == fRoot) return c->Name();
        if (c->Owner() && !c->Name().empty() && !c->Owner()->Name().empty())
            return c->Owner()->Name() + u"." + c->Name();
        return c->Name();
    }

    // Properties of an owned object are flattened into the component's own list under a dotted
    // path: Size inside Font is written as Font.Size. The depth limit stops objects that refer to
    // each other in a circle from recursing without end.
    void WriteProperties(TObject* instance, const String& prefix, int depth) {
        if (depth > kMaxPathDepth) throw EWriteError(u"Stream write error");
        for (PPropInfo p : GetPropList(instance->ClassType())) {
            const TTypeKind kind = p->PropType->Kind;
            // what could not be read back is not written (owned objects are written through their own
            // properties)
            if (!p->HasGetter || (!p->HasSetter && kind != tkClass) || !IsStoredProp(instance, p)) continue;
            if (kind == tkMethod) continue;
            if (kind == tkClass) {
                TObject* obj = GetObjectProp(instance, p);
                if (!obj) continue;
                // A component is written as a reference by name, not by its contents; those are
                // written where GetChildren lists it as a child.
                if (obj->Is<TComponent>()) {
                    const String ref = ReferenceName(static_cast<TComponent*>(obj));
                    if (ref.empty()) continue;
                    w.WriteStr(prefix + p->Name);
                    w.WriteIdent(ref);
                } else if (obj->Is<TPersistent>()) {
                    WriteProperties(obj, prefix + p->Name + u".", depth + 1);
                    WriteDefinedProperties(static_cast<TPersistent*>(obj), prefix + p->Name + u".");
                } else {
                    WriteProperties(obj, prefix + p->Name + u".", depth + 1);
                }
                continue;
            }
            // A property at its default value is left out, so a read leaves it at whatever the
            // newly made or existing object holds.
            if (IsDefaultPropValue(instance, p)) continue;
            w.WriteStr(prefix + p->Name);
            WriteValue(instance, p);
        }
    }

    void WriteValue(TObject* instance, PPropInfo p) {
        switch (p->PropType->Kind) {
        case tkInteger:
        case tkInt64: {
            const Int64 v = GetOrdProp(instance, p);
            String ident;
            // The range test comes before the cast because IntToIdent takes a 32-bit Integer: a
            // larger Int64 value would be cut and could match the wrong identifier.
            if (p->IntToIdent && v >= INT32_MIN && v <= INT32_MAX && p->IntToIdent(static_cast<Integer>(v), ident))
                w.WriteIdent(ident);
            else
                w.WriteInteger(v);
            break;
        }
        case tkChar:
        case tkWChar: w.WriteString(String(1, static_cast<Char>(GetOrdProp(instance, p)))); break;
        case tkEnumeration: w.WriteIdent(GetEnumProp(instance, p)); break;
        case tkSet: {
            // Each set bit is written as the name of its element and an empty string closes the
            // list. Bits 0 and 3 give two names and the terminator; an empty set gives the
            // terminator alone.
            const uint32_t bits = static_cast<uint32_t>(GetOrdProp(instance, p));
            w.WriteValue(vaSet);
            for (Integer i = 0; i < 32; ++i)
                if (bits & (uint32_t(1) << i)) w.WriteStr(GetEnumName(p->PropType->CompType, i));
            w.WriteStr(String());
            break;
        }
        case tkFloat:
            if (p->PropType->FloatType == TFloatType::ftSingle) {
                // Single values are laid out by hand, lowest byte first, so the stream does not
                // depend on the machine's byte order. 1.0 has the bits 3F800000 and is written as
                // the tag followed by 00 00 80 3F.
                const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(GetFloatProp(instance, p)));
                uint8_t b[5] = {vaSingle, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
                w.Write(b, 5);
            } else {
                w.WriteFloat(GetFloatProp(instance, p));
            }
            break;
        case tkUString: w.WriteString(GetStrProp(instance, p)); break;
        case tkVariant: WriteVariant(GetVariantProp(instance, p)); break;
        default: throw EWriteError(u"Stream write error");
        }
    }

    // Only the value is kept, not always the exact variant type: a date or currency goes out as a
    // plain floating-point number, and ReadVariant cannot tell it from a double. Types that are
    // not listed, arrays included, are refused.
    void WriteVariant(const Variant& v) {
        switch (v.VType() & varTypeMask) {
        case varEmpty: w.WriteValue(vaNil); break;
        case varNull: w.WriteValue(vaNull); break;
        case varBoolean: w.WriteBoolean(v.AsBoolean()); break;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord: w.WriteInteger(v.AsInteger()); break;
        // An unsigned 32-bit value takes the 64-bit way because its upper half, such as
        // 4294967295, does not fit a signed Integer.
        case varLongWord:
        case varInt64: w.WriteInteger(v.AsInt64()); break;
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate: w.WriteFloat(v.AsDouble()); break;
        case varOleStr:
        case varString:
        case varUString: w.WriteString(v.AsString()); break;
        default: throw EWriteError(u"Stream write error");
        }
    }

    TWriter& w;
    TComponent* fRoot;
};

// ---- reading

struct TFixup {
    // The object that holds the property. For a dotted path this is the nested object the path led
    // to, not the component being read.
    TObject* Instance;
    PPropInfo Prop;
    String Name;
};

// One object serves one read: its lists are not emptied at the end, so ReadRootComponent makes a
// new one for each call.
class TComponentReader {
public:
    explicit TComponentReader(TReader& reader) : r(reader) {}

    // With no root given, one is made from the class name in the stream and handed to the owner.
    // With a root given, the class name is read but not compared, and the stream's contents are
    // loaded into that object.
    TComponent* ReadRoot(TComponent* root, TComponent* owner) {
        r.ReadSignature();
        Integer childPos = -1;
        // The prefix is read to step over it; its flags and child position have no effect on a
        // root.
        ReadPrefix(childPos);
        const String className = r.ReadStr();
        const String name = r.ReadStr();
        TComponent* created = nullptr;
        if (!root) {
            created = CreateComponent(FindClass(className), owner);
            root = created;
        }
        fRoot = root;
        try {
            // A root passed in that already has a name keeps it; the stream's name is used only
            // for a root made here or one still without a name.
            if (!name.empty() && (created || root->Name().empty())) {
                CheckName(name, root);
                root->SetName(name);
            }
            Begin(root);
            ReadData(root, 0);
            // References are set only now because one may name a component that comes later in the
            // stream.
            for (const TFixup& f : fFixups) {
                TComponent* target = SameIdent(f.Name, fRoot->Name()) ? fRoot : fRoot->FindComponent(f.Name);
                // a reference outside the root (another form) stays unset, as on the platform
                if (target) SetObjectProp(f.Instance, f.Prop, target);
            }
            // Two passes, so that when the first Loaded runs, csReading has been cleared on all
            // components of this read and their references are set.
            for (TComponent* c : fLoaded) c->SetComponentState(csReading, false);
            for (TComponent* c : fLoaded) c->Loaded();
        } catch (...) {
            // The components made by the read are owned by the root, so deleting a root made here
            // takes them along. A root that came from the caller must survive, and its additions
            // are removed one by one.
            if (created) {
                delete created;
            } else {
                // the root stays, without what the read made in it: read again, the stream's names would clash
                GiveBackFound(0);
                // Going backwards frees later components before the earlier ones that may contain
                // them. The survival mark is tested because ReadChild, or the deletion of another
                // component, may have freed an entry already.
                for (auto made = fMade.rbegin(); made != fMade.rend(); ++made)
                    if (made->second) delete made->first;
                root->SetComponentState(csReading, false);
                root->SetComponentState(csLoading, false);
            }
            throw;
        }
        return root;
    }

private:
    // Called before the component's data is read, so fLoaded holds a parent ahead of its children,
    // and Loaded is later called in that order.
    void Begin(TComponent* c) {
        c->SetComponentState(csLoading, true);
        c->SetComponentState(csReading, true);
        fLoaded.push_back(c);
    }

    // A refused read hands the components the root held already back to their parents, no longer loading,
    // before it frees what it made: one the stream placed in a new component would go with it.
    void GiveBackFound(size_t from) {
        // The newest record is undone first. If the stream names the same component twice, the
        // second record holds the parent set by the first, so only this order ends at the parent
        // it had before the read.
        while (fFound.size() > from) {
            const TFound f = fFound.back();
            fFound.pop_back();
            if (!f.Alive) continue;
            f.Component->SetParentComponent(f.Parent);
            f.Component->SetComponentState(csReading, false);
            f.Component->SetComponentState(csLoading, false);
        }
    }

    // The first byte is only looked at, and is left for the class name unless its upper four bits
    // are all set. F2, for example, is a prefix with flags 2, so a position follows; without the
    // flag childPos keeps the caller's -1.
    uint8_t ReadPrefix(Integer& childPos) {
        const uint8_t b = static_cast<uint8_t>(r.NextValue());
        if ((b & 0xF0) != 0xF0) return 0;
        r.ReadValue();
        const uint8_t flags = b & 0x0F;
        if (flags & ffChildPos) childPos = r.ReadInteger();
        return flags;
    }

    // The name must be free among what the root finds, except for self, which lets a root be given
    // the name it already answers to. Callers skip the check for an empty name.
    void CheckName(const String& name, TComponent* self) {
        if (!IsValidIdent(name)) throw EReadError(u"'" + name + u"' is not a valid component name");
        TComponent* other = fRoot ? fRoot->FindComponent(name) : nullptr;
        if (other && other != self) throw EReadError(u"A component named " + name + u" already exists");
    }

    // Consumes the lists in the order WriteComponent produces them. The depth test bounds the
    // recursion through ReadChild, whatever the stream claims.
    void ReadData(TComponent* instance, int depth) {
        if (depth > kMaxDepth) throw EReadError(u"Invalid stream format");
        while (!r.EndOfList()) ReadProperty(instance);
        r.ReadListEnd();
        while (!r.EndOfList()) ReadChild(instance, depth + 1);
        r.ReadListEnd();
    }

    // Reads one child and puts it under parent. A new child is owned by the root however deep it
    // sits, which is what lets FindComponent on the root resolve later names.
    void ReadChild(TComponent* parent, int depth) {
        Integer childPos = -1;
        const uint8_t flags = ReadPrefix(childPos);
        const String className = r.ReadStr();
        const String name = r.ReadStr();
        TComponent* child;
        TComponent* created = nullptr;
        if (flags & ffInherited) {
            child = fRoot->FindComponent(name);
            if (!child) throw EReadError(u"Ancestor for '" + name + u"' not found");
            // The parent is noted before SetParentComponent below changes it; GiveBackFound needs
            // the old one.
            fFound.push_back({child, child->GetParentComponent(), TSurvival(child)});
        } else {
            const TClass cls = FindClass(className);
            // Checked before the component is made, so a bad or duplicate name leaves nothing to
            // free.
            if (!name.empty()) CheckName(name, nullptr);
            created = CreateComponent(cls, fRoot);
            fMade.emplace_back(created, TSurvival(created));
            child = created;
        }
        // Taken before Begin adds the child, so cutting fLoaded back to this mark also drops the
        // child itself. Fixups need no such mark: they are applied only when the whole read
        // succeeds.
        const size_t mark = fLoaded.size(), foundMark = fFound.size();
        try {
            if (created && !name.empty()) child->SetName(name);
            Begin(child);
            child->SetParentComponent(parent);
            ReadData(child, depth);
            // The position is applied after the child's data, and only when it is zero or more; -1
            // means the prefix carried none.
            if (childPos >= 0) parent->SetChildOrder(child, childPos);
        } catch (...) {
            if (created) {
                // what was read into it goes with it; components made meanwhile stay with the root until the
                // read ends (a refused read frees them there)
                fLoaded.resize(mark);
                GiveBackFound(foundMark);
                delete created;
            }
            throw;
        }
    }

    // Builds messages such as "Error reading Form1.Font.Size: ..." from the component's name and
    // the full path. For a component without a name the path stands alone.
    [[noreturn]] void PropError(TObject* instance, const String& path, const String& message) {
        String owner;
        if (instance->Is<TComponent>()) owner = static_cast<TComponent*>(instance)->Name();
        throw EReadError(u"Error reading " + owner + (owner.empty() ? u"" : u".") + path + u": " + message);
    }

    // A property the instance defines itself; false when it defines none of that name.
    bool ReadDefinedProperty(TPersistent* instance, const String& name) {
        bool handled = false;
        // DefineProperties offers the instance's names one after another, and only the first that
        // matches is read. The flag is set before the read, so a second definition of the same
        // name cannot consume the data that follows.
        r.OnDefineProperty = [&](const String& n, const TReaderProc& read, const TWriterProc&, bool) {
            if (handled || !read || !SameIdent(n, name)) return;
            handled = true;
            read(r);
        };
        r.OnDefineBinaryProperty = [&](const String& n, const TStreamProc& read, const TStreamProc&, bool) {
            if (handled || !read || !SameIdent(n, name)) return;
            handled = true;
            r.CheckValue(vaBinary);
            int32_t size = 0;
            r.Read(&size, 4);
            if (size < 0) TReader::PropValueError();
            // Taken in pieces as they arrive: a damaged length cannot reserve more than the stream holds.
            TMemoryStream data;
            uint8_t chunk[4096];
            // A length of 10000 is taken as 4096, 4096 and 1808 bytes.
            for (int32_t left = size; left > 0;) {
                const int32_t n = left < int32_t(sizeof chunk) ? left : int32_t(sizeof chunk);
                r.Read(chunk, n);
                data.WriteBuffer(chunk, n);
                left -= n;
            }
            data.SetPosition(0);
            read(&data);
        };
        // The handlers refer to local variables of this call, so they must be gone from the reader
        // before it returns or raises.
        auto clear = [&] {
            r.OnDefineProperty = nullptr;
            r.OnDefineBinaryProperty = nullptr;
        };
        try {
            instance->DefineProperties(&r);
        } catch (...) {
            clear();
            throw;
        }
        clear();
        return handled;
    }

    void ReadProperty(TComponent* instance) {
        const String path = r.ReadStr();
        // a published object that is not stored by itself (a grid's columns) is read through the property the
        // instance defines under the same name
        if (path.find(u'.') == String::npos) {
            // When the instance defines nothing under this name either, control falls through to
            // the path walk below, which sets the published property or reports it missing.
            const PPropInfo own = GetPropInfo(instance, path);
            if ((!own || (own->PropType->Kind == tkClass && !IsStoredProp(instance, own))) &&
                ReadDefinedProperty(instance, path))
                return;
        }
        TObject* target = instance;
        PPropInfo prop = nullptr;
        size_t start = 0;
        // Walks one segment per turn. Font.Size first finds Font on the component and moves target
        // to that object, then finds Size on it and leaves the loop with prop set.
        for (int depth = 0;; ++depth) {
            if (depth > kMaxPathDepth) PropError(instance, path, u"Invalid property path");
            size_t dot = path.find(u'.', start);
            const bool last = dot == String::npos;
            if (last) dot = path.size();
            const String segment = path.substr(start, dot - start);
            prop = GetPropInfo(target, segment);
            // the last step may be a property that an owned object defines itself (a string list's lines)
            if (!prop && last && target != instance && target->Is<TPersistent>() &&
                ReadDefinedProperty(static_cast<TPersistent*>(target), segment))
                return;
            if (!prop) PropError(instance, path, u"Property " + segment + u" does not exist");
            if (last) break;
            TObject* sub = prop->PropType->Kind == tkClass ? GetObjectProp(target, prop) : nullptr;
            // A path may lead only through existing owned objects. Stepping into another component
            // is refused, since components are written as references and carry their own property
            // lists.
            if (!sub || sub->Is<TComponent>()) PropError(instance, path, u"Invalid property path");
            target = sub;
            start = dot + 1;
        }
        // These two kinds of error know nothing of the place in the stream, so they are raised
        // again as a read error with the component and path.
        try {
            ReadValue(target, prop);
        } catch (const EPropertyError& e) {
            PropError(instance, path, e.Message());
        } catch (const EPropertyConvertError& e) {
            PropError(instance, path, e.Message());
        }
    }

    void ReadValue(TObject* target, PPropInfo p) {
        const TTypeKind kind = p->PropType->Kind;
        if (!p->HasSetter || kind == tkMethod) {
            if (kind == tkMethod) throw EPropertyError(u"Invalid property type: " + p->PropType->Name);
            throw EPropertyError(u"Property is read-only");
        }
        switch (kind) {
        case tkInteger:
        case tkInt64:
            // An identifier is accepted only where the property has a table of names; otherwise
            // the value must be a number.
            if (p->IdentToInt && r.NextValue() == vaIdent) {
                Integer v = 0;
                if (!p->IdentToInt(r.ReadIdent(), v)) TReader::PropValueError();
                SetOrdProp(target, p, v);
            } else {
                SetOrdProp(target, p, r.ReadInt64());
            }
            break;
        case tkChar:
        case tkWChar: {
            const String s = r.ReadString();
            if (s.size() != 1) TReader::PropValueError();
            SetOrdProp(target, p, s[0]);
            break;
        }
        case tkEnumeration: {
            const Integer v = GetEnumValue(p->PropType, r.ReadIdent());
            if (v < 0) TReader::PropValueError();
            SetOrdProp(target, p, v);
            break;
        }
        case tkSet: {
            r.CheckValue(vaSet);
            uint32_t bits = 0;
            // Names are collected until the empty string the writer ends a set with. Elements 0
            // and 3 give the bits 9. An ordinal of 32 or more is refused because the shift would
            // be undefined for a 32-bit value.
            for (;;) {
                const String name = r.ReadStr();
                if (name.empty()) break;
                const Integer v = GetEnumValue(p->PropType->CompType, name);
                if (v < 0 || v >= 32) TReader::PropValueError();
                bits |= uint32_t(1) << v;
            }
            SetOrdProp(target, p, bits);
            break;
        }
        case tkFloat: SetFloatProp(target, p, r.ReadFloat()); break;
        case tkUString: SetStrProp(target, p, r.ReadString()); break;
        case tkVariant: SetVariantProp(target, p, ReadVariant()); break;
        case tkClass: {
            // Mirrors WriteProperties: nil clears the reference at once, while a name is kept
            // until the tree is complete. Any other kind of value is an error.
            const TValueType next = r.NextValue();
            if (next == vaNil) {
                r.ReadValue();
                SetObjectProp(target, p, nullptr);
            } else if (next == vaIdent) {
                fFixups.push_back({target, p, r.ReadIdent()});
            } else {
                TReader::PropValueError();
            }
            break;
        }
        default: throw EPropertyError(u"Invalid property type: " + p->PropType->Name);
        }
    }

    // Looks at the tag without taking it, because the Read methods consume it themselves; nil and
    // null have no further data, so their tag is taken here. The default branch returns nothing
    // and relies on PropValueError to raise.
    Variant ReadVariant() {
        switch (r.NextValue()) {
        case vaNil: r.ReadValue(); return Variant();
        case vaNull: r.ReadValue(); return Null();
        case vaFalse:
        case vaTrue: return Variant(r.ReadBoolean());
        case vaInt8:
        case vaInt16:
        case vaInt32: return Variant(r.ReadInteger());
        case vaInt64: return Variant(static_cast<long long>(r.ReadInt64()));
        case vaExtended:
        case vaDouble:
        case vaSingle: return Variant(r.ReadFloat());
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String: return Variant(r.ReadString());
        default: TReader::PropValueError();
        }
    }

    TReader& r;
    TComponent* fRoot = nullptr;
    std::vector<TComponent*> fLoaded;
    std::vector<std::pair<TComponent*, TSurvival>> fMade; // every component the read created, in order
    struct TFound {
        TComponent* Component;
        TComponent* Parent; // the one it had before the read
        TSurvival Alive;
    };
    std::vector<TFound> fFound; // every component the stream named as held by the root already, in order
    std::vector<TFixup> fFixups;
};

} // namespace

// Does not flush: a caller with its own writer must call FlushBuffer when done, as
// WriteComponentToStream does.
void WriteRootComponent(TWriter& writer, TComponent* root) {
    QX_ASSERT(root != nullptr);
    writer.WriteSignature();
    TComponentWriter(writer, root).WriteComponent(root, 0);
}

void WriteComponentToStream(TStream* stream, TComponent* root) {
    TWriter writer(stream);
    WriteRootComponent(writer, root);
    writer.FlushBuffer();
}

// Returns the root it was given, or the newly made one when root is null. On failure the exception
// passes through, after a root made here has been deleted.
TComponent* ReadRootComponent(TReader& reader, TComponent* root, TComponent* owner) {
    return TComponentReader(reader).ReadRoot(root, owner);
}

TComponent* ReadComponentFromStream(TStream* stream, TComponent* root, TComponent* owner) {
    TReader reader(stream);
    return ReadRootComponent(reader, root, owner);
}

// ---- text form

namespace {

// A recursive-descent parser with one cursor, p, into the text. It keeps only a reference to the
// text, which must outlive it.
class TTextToBinary {
public:
    TTextToBinary(const String& text, TWriter& writer) : t(text), w(writer) {}

    void Convert() {
        w.WriteSignature();
        Object(0);
        Skip();
        if (p < t.size()) Error(u"Text after the last end");
    }

private:
    // Positions in messages count from 1, while the cursor counts from 0.
    [[noreturn]] void Error(const String& what) {
        throw EParserError(what + u" at position " + IntToStr(static_cast<Int64>(p) + 1));
    }
    void Skip() {
        while (p < t.size() && (t[p] == u' ' || t[p] == u'\t' || t[p] == u'\r' || t[p] == u'\n')) ++p;
    }
    static bool IdentStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool IdentPart(Char c) { return IdentStart(c) || (c >= u'0' && c <= u'9'); }
    // With dotted set, the dots of a property path or a qualified reference are taken as part of
    // the name.
    String Ident(bool dotted = false) {
        Skip();
        if (p >= t.size() || !IdentStart(t[p])) Error(u"Identifier expected");
        size_t s0 = p;
        while (p < t.size() && (IdentPart(t[p]) || (dotted && t[p] == u'.'))) ++p;
        return t.substr(s0, p - s0);
    }
    bool Peek(Char c) {
        Skip();
        return p < t.size() && t[p] == c;
    }
    void Expect(Char c) {
        if (!Peek(c)) Error(String(u"'") + c + u"' expected");
        ++p;
    }
    // Matches whole words only, whatever their case: "end" does not match the start of "EndColor".
    // On failure the cursor has moved past white space at most, so callers can try one keyword
    // after another.
    bool Keyword(const char16_t* kw) {
        Skip();
        size_t n = std::char_traits<char16_t>::length(kw);
        if (p + n > t.size() || !SameIdent(t.substr(p, n), kw)) return false;
        if (p + n < t.size() && IdentPart(t[p + n])) return false;
        p += n;
        return true;
    }

    // Accepts "object Name: Class" as well as "object Class", where the single word is the class
    // and the name is written empty. Properties must come before nested objects, as the binary
    // layout has them in that order.
    void Object(int depth) {
        if (depth > kMaxDepth) Error(u"Objects nested too deep");
        if (!Keyword(u"object") && !Keyword(u"inherited") && !Keyword(u"inline")) Error(u"object expected");
        String name = Ident();
        String cls;
        if (Peek(u':')) {
            ++p;
            cls = Ident();
        } else {
            cls = name;
            name.clear();
        }
        if (Peek(u'[')) { // a child position
            ++p;
            while (p < t.size() && t[p] != u']') ++p;
            Expect(u']');
        }
        w.WriteStr(cls);
        w.WriteStr(name);
        for (;;) {
            Skip();
            if (Keyword(u"end")) {
                // No nested object came, so both lists end here: the properties and the empty list
                // of children.
                w.WriteListEnd();
                w.WriteListEnd();
                return;
            }
            // Finding a nested object's keyword moves the cursor past it. It is set back because
            // Object expects to read the keyword itself.
            size_t mark = p;
            if (Keyword(u"object") || Keyword(u"inherited") || Keyword(u"inline")) {
                p = mark;
                break;
            }
            w.WriteStr(Ident(true));
            Expect(u'=');
            Value(depth);
        }
        w.WriteListEnd();
        while (!Keyword(u"end")) Object(depth + 1);
        w.WriteListEnd();
    }

    // The first character decides the kind of value. The depth goes on from the enclosing object,
    // so objects and nested values share one limit.
    void Value(int depth) {
        if (depth > kMaxDepth) Error(u"Values nested too deep");
        Skip();
        if (p >= t.size()) Error(u"Value expected");
        const Char c = t[p];
        if (c == u'\'' || c == u'#') {
            w.WriteString(StringValue());
        } else if (c == u'-' || c == u'+' || c == u'$' || (c >= u'0' && c <= u'9')) {
            Number();
        } else if (c == u'[') {
            ++p;
            w.WriteValue(vaSet);
            // Commas between names are optional. At the end of the text Peek is false and Ident
            // raises, so a missing bracket cannot keep the loop running.
            while (!Peek(u']')) {
                w.WriteStr(Ident());
                if (Peek(u',')) ++p;
            }
            ++p;
            w.WriteStr(String());
        } else if (c == u'(') {
            ++p;
            // The values are written between list marks with no count, and they need no separator
            // in the text.
            w.WriteListBegin();
            while (!Peek(u')')) Value(depth + 1);
            ++p;
            w.WriteListEnd();
        } else if (c == u'{') {
            ++p;
            TBytes data;
            // Holds the first digit of a pair, or -1 between bytes. In {0AFF} the digits 0 and A
            // give byte 0A, then F and F give FF. White space may stand anywhere, even inside a
            // pair.
            int nibble = -1;
            for (;; ++p) {
                if (p >= t.size()) Error(u"'}' expected");
                Char h = t[p];
                if (h == u'}') break;
                if (h == u' ' || h == u'\r' || h == u'\n' || h == u'\t') continue;
                int v = h >= u'0' && h <= u'9' ? h - u'0' : h >= u'A' && h <= u'F' ? h - u'A' + 10
                        : h >= u'a' && h <= u'f' ? h - u'a' + 10 : -1;
                if (v < 0) Error(u"Hexadecimal digit expected");
                if (nibble < 0) nibble = v;
                else {
                    data.push_back(static_cast<uint8_t>(nibble * 16 + v));
                    nibble = -1;
                }
            }
            ++p;
            if (nibble >= 0) Error(u"Odd number of hexadecimal digits");
            // Written only after all digits are read, because the 32-bit count precedes the bytes.
            // This is the layout that ReadDefinedProperty takes apart.
            w.WriteValue(vaBinary);
            const int32_t n = static_cast<int32_t>(data.size());
            w.Write(&n, 4);
            if (n > 0) w.Write(data.data(), n);
        } else if (c == u'<') {
            ++p;
            // Each item becomes a list of its own with name and value pairs, and one more list end
            // closes the whole collection.
            w.WriteValue(vaCollection);
            while (!Peek(u'>')) {
                if (!Keyword(u"item")) Error(u"item expected");
                w.WriteListBegin();
                while (!Keyword(u"end")) {
                    w.WriteStr(Ident(true));
                    Expect(u'=');
                    Value(depth + 1);
                }
                w.WriteListEnd();
            }
            ++p;
            w.WriteListEnd();
        } else if (IdentStart(c)) {
            // Other words, such as enumeration elements or component names, go out as identifiers.
            // What they mean is settled by the type of the property when the stream is read.
            String id = Ident(true);
            if (SameIdent(id, u"True")) w.WriteBoolean(true);
            else if (SameIdent(id, u"False")) w.WriteBoolean(false);
            else if (SameIdent(id, u"nil")) w.WriteValue(vaNil);
            else w.WriteIdent(id);
        } else {
            Error(u"Value expected");
        }
    }

    // Joins quoted parts and character codes into one value: 'a'#13'b' is three characters. It
    // returns at the first thing that does not continue the string.
    String StringValue() {
        String out;
        for (;;) {
            Skip();
            if (p < t.size() && t[p] == u'\'') {
                ++p;
                for (;;) {
                    if (p >= t.size()) Error(u"Unterminated string");
                    if (t[p] == u'\'') {
                        // A doubled quote stands for one quote inside the string: 'It''s' gives
                        // It's.
                        if (p + 1 < t.size() && t[p + 1] == u'\'') {
                            out += u'\'';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    out += t[p++];
                }
            } else if (p < t.size() && t[p] == u'#') {
                ++p;
                // The digit loop stops once the code passes 65535, so a long run of digits cannot
                // overflow it. A code is one UTF-16 unit, and a character beyond that range needs
                // two codes.
                Int64 code = 0;
                size_t s0 = p;
                while (p < t.size() && t[p] >= u'0' && t[p] <= u'9' && code <= 0xFFFF) code = code * 10 + (t[p++] - u'0');
                if (p == s0 || code > 0xFFFF) Error(u"Character code expected");
                out += static_cast<Char>(code);
            } else {
                return out;
            }
            // A + joins the parts of a long string over lines.
            size_t mark = p;
            Skip();
            if (p < t.size() && t[p] == u'+') {
                ++p;
                continue;
            }
            // parts join only when they touch: 'a' 'b' in a list are two strings
            if (p == mark && p < t.size() && (t[p] == u'\'' || t[p] == u'#')) continue;
            p = mark;
            return out;
        }
    }

    // Reads hexadecimal after a dollar sign, otherwise decimal. The sign is applied through neg
    // only for hexadecimal; a decimal number keeps it in the text handed to the conversion.
    void Number() {
        Skip();
        size_t s0 = p;
        bool neg = false;
        if (t[p] == u'-' || t[p] == u'+') neg = t[p++] == u'-';
        if (p < t.size() && t[p] == u'$') {
            ++p;
            UInt64 v = 0;
            size_t d0 = p;
            // isxdigit is defined only for values of an unsigned char, so characters beyond ASCII
            // are replaced by 0, which is no digit.
            while (p < t.size() && std::isxdigit(static_cast<int>(t[p] < 128 ? t[p] : 0))) {
                Char h = t[p++];
                v = v * 16 + static_cast<UInt64>(h <= u'9' ? h - u'0' : (h | 0x20) - u'a' + 10);
                // Tested after each digit, so v stays below 2 to the 52nd and cannot wrap. Under
                // the 32-bit rule below, $FFFFFFFF becomes -1, while $100000000 stays 4294967296.
                if (v > 0xFFFFFFFFFFFFull) Error(u"Number too large");
            }
            if (p == d0) Error(u"Hexadecimal number expected");
            // As the platform reads $FFFFFFFF: a 32-bit pattern.
            Int64 iv = v <= 0xFFFFFFFFull ? static_cast<Int64>(static_cast<int32_t>(static_cast<uint32_t>(v))) : static_cast<Int64>(v);
            w.WriteInteger(neg ? -iv : iv);
            return;
        }
        bool isFloat = false;
        // A sign belongs to the number only right after an exponent letter: 1.5e-3 is taken whole.
        // The loop collects loosely, and the conversion below rejects text such as 1.2.3 because
        // it stops before the end.
        while (p < t.size() && ((t[p] >= u'0' && t[p] <= u'9') || t[p] == u'.' || t[p] == u'e' || t[p] == u'E' ||
                                ((t[p] == u'-' || t[p] == u'+') && (t[p - 1] == u'e' || t[p - 1] == u'E')))) {
            if (t[p] == u'.' || t[p] == u'e' || t[p] == u'E') isFloat = true;
            ++p;
        }
        std::string digits = ToUtf8(t.substr(s0, p - s0));
        if (digits.empty() || digits == "-" || digits == "+") Error(u"Number expected");
        if (isFloat) {
            char* end = nullptr;
            double d = std::strtod(digits.c_str(), &end);
            if (*end) Error(u"Number expected");
            w.WriteFloat(d);
        } else {
            char* end = nullptr;
            // strtoll sets errno only on failure, so it has to be cleared first or an older ERANGE
            // would reject a good number.
            errno = 0;
            long long v = std::strtoll(digits.c_str(), &end, 10);
            if (*end || errno == ERANGE) Error(u"Number expected");
            w.WriteInteger(static_cast<Int64>(v));
        }
    }

    const String& t;
    TWriter& w;
    size_t p = 0;
};

} // namespace

// Writes the signature and one object tree to the output, in the layout ReadComponentFromStream
// takes. The flush hands on what the writer still buffers, and is reached only when the whole text
// has parsed.
void ObjectTextToBinary(const String& text, TStream* output) {
    TWriter writer(output);
    TTextToBinary(text, writer).Convert();
    writer.FlushBuffer();
}
