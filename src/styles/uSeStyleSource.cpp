/*
 * Keeps a style in memory and moves it between streams, files and other sources. Loading goes
 * through a filter, which checks a 13-byte signature, inflates the rest in one go and parses that
 * memory copy into the source; saving takes the same path in reverse. The filter works on the
 * source's private fields, and the reads in ReadSourceBody have to mirror the writes in
 * WriteSourceBody. The source owns its bitmaps and top-level objects. Objects are given the bitmap
 * list before AfterLoad, which is called again when a bitmap is swapped.
 */
#include "styles/uSeStyleSource.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/TypInfo.h"

namespace {

// The arrays hold 13 characters and no terminating zero, so they are compared by memcmp with a
// length of 13, not as C strings. The two differ only at index 10.
const char cSign20[13] = {'V', 'C', 'L', '_', 'S', 'T', 'Y', 'L', 'E', ' ', '2', '.', '0'};
const char cSign10[13] = {'V', 'C', 'L', '_', 'S', 'T', 'Y', 'L', 'E', ' ', '1', '.', '0'};
// No style comes near this; a body that inflates beyond it is refused rather than held in memory.
constexpr size_t cMaxBody = size_t(256) << 20;

} // namespace

void CompressStyleBody(const TBytes& body, TStream* out) {
    z_stream z{};
    // Window bits of 15 make zlib write its own header and checksum, the form that inflateInit
    // expects in DecompressStyleBody.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EWriteError(u"Stream write error");
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    uint8_t buf[65536];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        // All input is supplied up front, so Z_FINISH is passed from the first call. A full buffer
        // leads to another round: 150000 compressed bytes leave as 65536, 65536 and 18928, the
        // last with Z_STREAM_END.
        rc = deflate(&z, Z_FINISH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw EWriteError(u"Stream write error");
        }
        try {
            out->WriteBuffer(buf, Int64(sizeof buf - z.avail_out));
        } catch (...) {
            // z_stream has no destructor, so its internal state has to be freed here before the
            // exception goes on.
            deflateEnd(&z);
            throw;
        }
    } while (rc != Z_STREAM_END);
    deflateEnd(&z);
}

// Reads blocks of up to 64 KB until zlib reports the end of its stream. The last block may include
// bytes beyond that end, so the position of the input stream afterwards does not mark where the
// body stopped.
TBytes DecompressStyleBody(TStream* in) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EReadError(u"Style body cannot be decompressed");
    TBytes out;
    uint8_t inBuf[65536], outBuf[65536];
    int rc = Z_OK;
    try {
        while (rc != Z_STREAM_END) {
            // Input is refilled only once it is used up. When the output buffer fills first, the
            // leftover input stays and the next round goes on with an empty output buffer.
            if (z.avail_in == 0) {
                Int64 n = in->Read(inBuf, sizeof inBuf);
                if (n <= 0) throw EReadError(u"Style body ends early");
                z.next_in = inBuf;
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = outBuf;
            z.avail_out = sizeof outBuf;
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that this call could make no progress; the next round brings
            // fresh output space and, if needed, more input. A request for a preset dictionary
            // counts as damage, like the real errors.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EReadError(u"Style body is damaged");
            out.insert(out.end(), outBuf, outBuf + (sizeof outBuf - z.avail_out));
            // A round adds at most 65536 bytes, so this test stops the output no more than 64 KB
            // above cMaxBody.
            if (out.size() > cMaxBody) throw EReadError(u"Style body is too large");
        }
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    inflateEnd(&z);
    return out;
}

// ---- Source ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TSeStyleSource::QxPublishedInfo() {
    return QxPublish<TSeStyleSource>([](TPublisher<TSeStyleSource>& p) {
        using C = TSeStyleSource;
        p.Property(u"Name", &C::SourceName, &C::SetSourceName);
        p.Property(u"AuthorURL", &C::AuthorURL, &C::SetAuthorURL);
        p.Property(u"Version", &C::Version, &C::SetVersion);
        p.Property(u"Author", &C::Author, &C::SetAuthor);
        p.Property(u"AuthorEMail", &C::AuthorEMail, &C::SetAuthorEMail);
        // Default(false) has to agree with the initial value of the field in the class; the same
        // holds for RetinaDisplay.
        p.Property(u"MobilePlatform", &C::MobilePlatform, &C::SetMobilePlatform).Default(false);
        p.Property(u"RetinaDisplay", &C::RetinaDisplay, &C::SetRetinaDisplay).Default(false);
        p.Property(u"Description", &C::Description, &C::SetDescription);
    });
}

TSeStyleSource::TSeStyleSource(TComponent* owner)
    : TComponent(owner), FDisplayNames(std::make_unique<TStringList>()), FBitmaps(std::make_unique<TseBitmapList>()),
      FColors(std::make_unique<TSeStyleColors>()), FSysColors(std::make_unique<TSeStyleSysColors>()),
      FFonts(std::make_unique<TSeStyleFonts>()) {}

TSeStyleSource::~TSeStyleSource() {
    BeginDestroy();
    Clear();
}

// Frees the bitmaps and the top-level objects. The header texts, display names, colours and fonts
// keep their values, so a load that stops at the signature leaves those as they were.
void TSeStyleSource::Clear() {
    FBitmaps->Clear();
    for (TSeStyleObject* o : FObjects) delete o;
    FObjects.clear();
}

void TSeStyleSource::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TSeStyleSource*>(source);
    if (!s) {
        TComponent::Assign(source);
        return;
    }
    // Assigning a source to itself has to stop here, because Clear would free the very bitmaps and
    // objects about to be copied.
    if (s == this) return;
    Clear();
    FName = s->FName;
    FAuthorURL = s->FAuthorURL;
    FVersion = s->FVersion;
    FAuthor = s->FAuthor;
    FAuthorEMail = s->FAuthorEMail;
    FMobilePlatform = s->FMobilePlatform;
    FRetinaDisplay = s->FRetinaDisplay;
    FDescription = s->FDescription;
    FDisplayNames->Assign(s->FDisplayNames.get());
    for (Integer i = 0; i < s->FBitmaps->Count(); ++i) {
        auto* b = new TseBitmap();
        b->Assign(s->FBitmaps->GetImage(i));
        b->SetName(s->FBitmaps->GetImage(i)->Name());
        FBitmaps->Add(b);
    }
    for (TSeStyleObject* o : s->FObjects) {
        TSeStyleObject* copy = o->CreateCopy(nullptr);
        // An object that yields no copy is left out, so Count can end up lower than in the other
        // source.
        if (!copy) continue;
        FObjects.push_back(copy);
        // The copy is pointed at this source's own list instead of the one owned by s. That list
        // has to be filled by now, which is why the bitmaps are copied before the objects.
        copy->SetBitmaps(FBitmaps.get());
        copy->AfterLoad();
    }
    FFonts->Assign(s->FFonts.get());
    FColors->Assign(s->FColors.get());
    FSysColors->Assign(s->FSysColors.get());
}

void TSeStyleSource::ClearClientMasks() {
    for (TSeStyleObject* o : FObjects)
        if (TSeStyleObject* client = o->FindObjectByKind(skClient)) client->SetMasked(false);
}

// Clears first because ReadStyle may return without reading a body, and the old bitmaps and
// objects would then remain. An error from the filter passes through to the caller.
void TSeStyleSource::LoadFromStream(TStream* stream) {
    Clear();
    TSeStyleFilter filter;
    filter.SetStyleSource(this);
    filter.ReadStyle(stream);
    ClearClientMasks();
}

void TSeStyleSource::SaveToStream(TStream* stream) {
    TSeStyleFilter filter;
    filter.SetStyleSource(this);
    filter.WriteStyle(stream);
}

// Tries the name as given, then the folder of the program's module. If neither exists the call
// ends quietly before LoadFromStream, so the current style stays.
void TSeStyleSource::LoadFromFile(const String& fileName) {
    if (fileName.empty()) return;
    String name = fileName;
    if (!FileExists(name)) {
        // A colon in second place marks a drive path such as C:\a.vsf, which cannot be put behind
        // another folder. A plain a.vsf goes on to be looked up there.
        if (name.size() > 1 && name[1] == u':') return;
        name = ExtractFilePath(GetModuleFileName(0)) + fileName;
        if (!FileExists(name)) return;
    }
    TFileStream fs(name, fmOpenRead | fmShareDenyNone);
    LoadFromStream(&fs);
}

void TSeStyleSource::SaveToFile(const String& fileName) {
    if (fileName.empty()) return;
    TFileStream fs(fileName, fmCreate);
    SaveToStream(&fs);
}

// Takes ownership, since Clear deletes each listed object. The object must be non-null and not
// listed already.
void TSeStyleSource::Add(TSeStyleObject* object) { FObjects.push_back(object); }

// Takes the object off the list without deleting it, so the caller has to free it from then on. An
// unlisted object is ignored.
void TSeStyleSource::Remove(TSeStyleObject* object) {
    auto it = std::find(FObjects.begin(), FObjects.end(), object);
    if (it != FObjects.end()) FObjects.erase(it);
}

TSeStyleObject* TSeStyleSource::GetObject(Integer index) const {
    return index >= 0 && index < Count() ? FObjects[size_t(index)] : nullptr;
}

TSeStyleObject* TSeStyleSource::GetObjectByKind(TSeKind kind) const {
    for (TSeStyleObject* o : FObjects)
        if (o->Kind() == kind) return o;
    return nullptr;
}

// Splits at the first backslash: edit\text gives the head edit and the tail text, while a\b\c
// hands b\c to FindObjectByName.
TSeStyleObject* TSeStyleSource::GetObjectByName(const String& name) const {
    size_t bs = name.find(u'\\');
    String head = bs == String::npos ? name : name.substr(0, bs);
    String tail = bs == String::npos ? String() : name.substr(bs + 1);
    for (TSeStyleObject* o : FObjects) {
        if (SameText(o->Name(), name)) return o;
        // The first object whose name equals the head settles the result, even if it has no such
        // descendant and null comes back; later objects of that name are not tried.
        if (bs != String::npos && SameText(o->Name(), head)) return o->FindObjectByName(tail);
    }
    return nullptr;
}

TSeStyleObject* TSeStyleSource::Form() const {
    if (TSeStyleObject* f = GetObjectByName(u"Form")) return f;
    return GetObjectByKind(skForm);
}

// Puts dest in the list position of source and deletes source, so the caller must not use source
// after a successful swap. The list then owns dest.
void TSeStyleSource::ReplaceBitmap(TseBitmap* source, TseBitmap* dest) {
    // a bitmap replaced by itself stays: freeing it would leave it freed in the list
    if (!source || !dest || source == dest || FBitmaps->Count() == 0 || FObjects.empty()) return;
    dest->SetName(source->Name());
    if (FBitmaps->IndexOf(source) < 0) return;
    // a Dest listed already leaves its old place, so that the list holds it (and frees it) once
    FBitmaps->Remove(dest);
    // Looked up again after dest was taken out, since that can shift source: with dest at 0 and
    // source at 2, source now sits at 1, and dest goes in there.
    const Integer at = FBitmaps->IndexOf(source);
    FBitmaps->Remove(source);
    FBitmaps->Insert(at, dest);
    // The objects get AfterLoad while the old bitmap still exists; it is deleted only afterwards.
    for (TSeStyleObject* o : FObjects) o->AfterLoad();
    delete source;
}

// Derives colours and fonts from named style objects. A missing object leaves its entries as they
// are, with the hint colour as the exception. Lower-case names work because GetObjectByName
// compares top-level names through SameText, which ignores case.
void TSeStyleSource::FillColorsAndFonts() {
    auto colour = [&](const char16_t* name, std::initializer_list<TSeStyleColor> entries) {
        if (TSeStyleObject* o = GetObjectByName(name))
            for (TSeStyleColor e : entries) FColors->SetColor(e, o->Color());
    };
    auto fonts = [&](TSeStyleObject* o, std::initializer_list<std::pair<TSeStyleFont, TSeState>> entries) {
        if (!o) return;
        for (auto [f, s] : entries) StateFont(FFonts->GetFont(f), o, s);
    };
    auto child = [&](const char16_t* top, const char16_t* name) -> TSeStyleObject* {
        TSeStyleObject* o = GetObjectByName(top);
        return o ? o->FindObjectByName(name) : nullptr;
    };
    colour(u"form", {ktcWindow});
    colour(u"listbox", {ktcListBox, ktcListBoxDisabled, ktcListView, ktcTreeView});
    colour(u"categorybuttons", {ktcCategoryButtons});
    colour(u"categorypanelgroup", {ktcCategoryPanelGroup});
    colour(u"combobox", {ktcComboBox, ktcComboBoxDisabled});
    colour(u"grid", {ktcGrid});
    FColors->SetColor(ktcBorder, 0);
    colour(u"container", {ktcPanel, ktcPanelDisabled});
    colour(u"button", {ktcButton, ktcButtonHot, ktcButtonPressed, ktcButtonFocused, ktcButtonDisabled});
    colour(u"edit", {ktcEdit, ktcEditDisabled});
    if (TSeStyleObject* hint = GetObjectByName(u"hint")) FColors->SetColor(ktcHintGradientBase, hint->Color());
    else FColors->SetColor(ktcHintGradientBase, clInfoBk);
    // The title is found by its kind, not by name. Its focused state gives the normal caption font
    // and its normal state the inactive one.
    if (TSeStyleObject* form = GetObjectByName(u"form"))
        fonts(form->FindObjectByKind(skTitle), {{ktfCaptionTextNormal, ssFocused}, {ktfCaptionTextInactive, ssNormal}});
    fonts(child(u"button", u"text"), {{ktfButtonTextNormal, ssNormal}, {ktfButtonTextPressed, ssPressed},
                                       {ktfButtonTextHot, ssHot}, {ktfButtonTextFocused, ssFocused},
                                       {ktfButtonTextDisabled, ssDisabled}});
    fonts(child(u"checkbox", u"text"), {{ktfCheckBoxTextNormal, ssNormal}, {ktfCheckBoxTextPressed, ssPressed},
                                         {ktfCheckBoxTextHot, ssHot}, {ktfCheckBoxTextFocused, ssFocused},
                                         {ktfCheckBoxTextDisabled, ssDisabled}});
    fonts(child(u"radiobutton", u"text"), {{ktfRadioButtonTextNormal, ssNormal}, {ktfRadioButtonTextPressed, ssPressed},
                                            {ktfRadioButtonTextHot, ssHot}, {ktfRadioButtonTextFocused, ssFocused},
                                            {ktfRadioButtonTextDisabled, ssDisabled}});
    fonts(child(u"groupbox", u"caption"), {{ktfGroupBoxTextNormal, ssNormal}, {ktfGroupBoxTextDisabled, ssDisabled}});
    SetFontValues(FFonts->GetFont(ktfWindowTextNormal), u"Tahoma", 8, TFontStyles(), 0);
    SetFontValues(FFonts->GetFont(ktfWindowTextDisabled), u"Tahoma", 8, TFontStyles(), 0);
    if (TSeStyleObject* t = child(u"edit", u"text")) {
        fonts(t, {{ktfEditBoxTextNormal, ssNormal}, {ktfEditBoxTextFocused, ssFocused}, {ktfEditBoxTextHot, ssHot},
                  {ktfEditBoxTextSelected, ssNormal}, {ktfEditBoxTextDisabled, ssDisabled}});
        // Replaces the colour taken from the normal state with white, so it has to come after the
        // fonts call.
        FFonts->GetFont(ktfEditBoxTextSelected)->SetColor(0xFFFFFF);
    }
    fonts(child(u"listbox", u"item"), {{ktfListItemTextNormal, ssNormal}, {ktfListItemTextHot, ssNormal},
                                        {ktfListItemTextSelected, ssFocused}, {ktfListItemTextFocused, ssNormal},
                                        {ktfListItemTextDisabled, ssDisabled}});
    fonts(child(u"menubar", u"item"), {{ktfMenuItemTextNormal, ssNormal}, {ktfMenuItemTextHot, ssHot},
                                        {ktfMenuItemTextSelected, ssFocused}, {ktfMenuItemTextDisabled, ssDisabled}});
    fonts(child(u"menubar", u"toolbaritem"), {{ktfToolItemTextNormal, ssNormal}, {ktfToolItemTextHot, ssHot},
                                               {ktfToolItemTextSelected, ssFocused}, {ktfToolItemTextDisabled, ssDisabled}});
    TSeStyleObject* popupItem = child(u"popupmenu", u"item");
    // Returning here ends the whole method, so entries that do not depend on the popup menu have
    // to be filled above this line.
    if (!popupItem) return;
    fonts(popupItem, {{ktfPopupMenuItemTextNormal, ssNormal}, {ktfPopupMenuItemTextHot, ssHot},
                      {ktfPopupMenuItemTextSelected, ssFocused}, {ktfPopupMenuItemTextDisabled, ssDisabled}});
    FFonts->GetFont(ktfPopupMenuItemTextDisabled)->SetColor(0x808080);
}

// ---- Filter ------------------------------------------------------------------------------------------------------
String TSeStyleFilter::StyleFileDialogFilter() const {
    return GetFilterName() + u" (*" + GetFileExtension() + u")|*" + GetFileExtension();
}

void TSeStyleFilter::ReadStyle(TStream* stream) {
    // A file shorter than the signature has no known signature either: no error, nothing read.
    std::memset(FSign, 0, sizeof FSign);
    if (stream->Read(FSign, 13) != 13) return;
    // An accepted signature stays in FSign, where ReadSourceBody looks at it again to choose the
    // field layout.
    if (std::memcmp(FSign, cSign20, 13) != 0 && std::memcmp(FSign, cSign10, 13) != 0) return;
    // The body is read whole first, so that every count can be checked against what it holds.
    TBytesStream body(DecompressStyleBody(stream));
    ReadSourceBody(&body);
}

// Parses the inflated body in a fixed order. An exception part way leaves the source holding what
// was read so far.
void TSeStyleFilter::ReadSourceBody(TStream* s) {
    TSeStyleSource* src = FStyleSource;
    if (!src) return;
    src->Clear();
    src->FName = ReadStyleString(s);
    src->FVersion = ReadStyleString(s);
    src->FAuthor = ReadStyleString(s);
    src->FAuthorEMail = ReadStyleString(s);
    src->FAuthorURL = ReadStyleString(s);
    if (std::memcmp(FSign, cSign20, 13) == 0) {
        Byte b = 0;
        s->ReadBuffer(&b, 1);
        src->FMobilePlatform = b != 0;
        s->ReadBuffer(&b, 1);
        src->FRetinaDisplay = b != 0;
        src->FDescription = ReadStyleString(s);
    } else {
        // A 1.0 body has none of these three fields, so they are reset instead of being left over
        // from an earlier style.
        src->FMobilePlatform = false;
        src->FRetinaDisplay = false;
        src->FDescription.clear();
    }
    Int64 namesSize = 0;
    s->ReadBuffer(&namesSize, 8);
    if (namesSize < 0 || namesSize > StreamRemaining(s)) throw EReadError(u"Invalid display-name length");
    if (namesSize > 0) {
        TMemoryStream names;
        names.CopyFrom(s, namesSize);
        names.SetPosition(0);
        src->FDisplayNames->LoadFromStream(&names);
    } else {
        src->FDisplayNames->Clear();
    }
    int32_t bitmaps = 0;
    s->ReadBuffer(&bitmaps, 4);
    // A bitmap record takes at least 14 bytes (name count, width, height, two flags).
    if (bitmaps < 0 || Int64(bitmaps) * 14 > StreamRemaining(s)) throw EReadError(u"Invalid bitmap count");
    // The count is multiplied in 64 bits beforehand, because 200000000 records make 2800000000
    // bytes, more than an int32_t can hold.
    src->FBitmaps->SetCapacity(bitmaps);
    for (int32_t i = 0; i < bitmaps; ++i) {
        // The unique_ptr frees the bitmap if reading its record throws; after release the list
        // holds it.
        auto b = std::make_unique<TseBitmap>();
        b->LoadFromStream(s);
        Byte flag = 0;
        // Both flag bytes are read to move past them; their values do not affect the bitmap.
        s->ReadBuffer(&flag, 1);
        b->SetTransparent(false);
        s->ReadBuffer(&flag, 1);
        src->FBitmaps->Add(b.release());
    }
    int32_t objects = 0;
    s->ReadBuffer(&objects, 4);
    if (objects < 0 || Int64(objects) * 8 > StreamRemaining(s)) throw EReadError(u"Invalid object count");
    for (int32_t i = 0; i < objects; ++i) {
        TSeStyleObject* o = ReadStyleObject(s, nullptr);
        if (!o) continue;
        // Listed before AfterLoad, so that Clear can still free the object if that call throws.
        src->FObjects.push_back(o);
        o->SetBitmaps(src->FBitmaps.get());
        o->AfterLoad();
    }
    src->FColors->LoadFromStream(s);
    src->FSysColors->LoadFromStream(s);
    src->FFonts->LoadFromStream(s);
}

// Writes the 2.0 form whatever was loaded, so a 1.0 style becomes a 2.0 file when saved. The body
// is built in memory first because CompressStyleBody takes it as one block.
void TSeStyleFilter::WriteStyle(TStream* stream) {
    stream->WriteBuffer(cSign20, 13);
    std::memcpy(FSign, cSign20, 13);
    TMemoryStream body;
    WriteSourceBody(&body);
    TBytes bytes(static_cast<const uint8_t*>(body.Memory()), static_cast<const uint8_t*>(body.Memory()) + body.Size());
    CompressStyleBody(bytes, stream);
}

void TSeStyleFilter::WriteSourceBody(TStream* s) {
    TSeStyleSource* src = FStyleSource;
    if (!src) return;
    WriteStyleString(s, src->FName);
    WriteStyleString(s, src->FVersion);
    WriteStyleString(s, src->FAuthor);
    WriteStyleString(s, src->FAuthorEMail);
    WriteStyleString(s, src->FAuthorURL);
    Byte b = src->FMobilePlatform ? 1 : 0;
    s->WriteBuffer(&b, 1);
    b = src->FRetinaDisplay ? 1 : 0;
    s->WriteBuffer(&b, 1);
    WriteStyleString(s, src->FDescription);
    TMemoryStream names;
    if (src->FDisplayNames->Count() > 0) src->FDisplayNames->SaveToStream(&names);
    // An empty list gives a size of 0 and no bytes, on which ReadSourceBody clears the names.
    Int64 n = names.Size();
    s->WriteBuffer(&n, 8);
    if (n > 0) s->WriteBuffer(names.Memory(), n);
    int32_t count = src->FBitmaps->Count();
    s->WriteBuffer(&count, 4);
    for (Integer i = 0; i < count; ++i) {
        TseBitmap* bmp = src->FBitmaps->GetImage(i);
        bmp->SaveToStream(s);
        // These are the two flag bytes counted in the 14-byte minimum that ReadSourceBody uses.
        Byte t = bmp->TransparentMode() == tmFixed ? 1 : 0, a = bmp->AlphaFormat() == afDefined ? 1 : 0;
        s->WriteBuffer(&t, 1);
        s->WriteBuffer(&a, 1);
    }
    count = src->Count();
    s->WriteBuffer(&count, 4);
    for (TSeStyleObject* o : src->FObjects) WriteStyleObject(s, o);
    src->FColors->SaveToStream(s);
    src->FSysColors->SaveToStream(s);
    src->FFonts->SaveToStream(s);
}
