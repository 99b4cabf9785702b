#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "FreeingBehind.h"
#include "StyleFixture.h"
#include "platform/rtl/Filer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/GroupCtrls.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/StdCtrls.h"
#include "styles/uStyleEngine.h"
#include "styles/uVclButtonStyleHook.h"

namespace {

// A style with two bitmaps, an object of every kind, display names and changed tables.
void BuildStyleInStyleSource(TSeStyleSource& s) {
    s.SetSourceName(u"Zelvor Varn");
    s.SetAuthor(u"Kelvara");
    s.SetDescription(u"Skúšobný štýl");
    s.SetRetinaDisplay(true);
    s.DisplayNames()->Add(u"Zelvor");
    s.DisplayNames()->Add(u"Varn");
    s.Bitmaps()->Add(FramePicture(u"frame"));
    s.Bitmaps()->Add(SolidBitmap(u"hot", 6, 6, Opaque(0x336699)));
    auto* form = new TSeActiveObject();
    form->SetName(u"Form");
    form->SetKind(skForm);
    form->SetColor(0x102030);
    form->SetBoundsRect(TRect(0, 0, 300, 200));
    form->ActiveFont()->SetStyle(TFontStyles{fsBold});
    auto* title = new TSeTextObject(form);
    title->SetName(u"Title");
    title->SetKind(skTitle);
    title->SetAlign(saMostTop);
    title->SetHeight(24);
    title->FontFocused()->SetName(u"Verdana");
    auto* client = new TSeStyleObject(form);
    client->SetName(u"Client");
    client->SetKind(skClient);
    client->SetAlign(saClient);
    auto* frame = new TSeBitmapObject(form);
    frame->SetName(u"Frame");
    frame->Bitmap()->SetName(u"frame");
    frame->Bitmap()->SetRect(TRect(0, 0, 12, 12));
    frame->SetMarginLeft(4);
    frame->SetTileStyle(tsStretch);
    auto* active = new TSeActiveBitmap(form);
    active->SetName(u"Active");
    active->ActiveBitmap()->SetName(u"hot");
    auto* close = new TSeSystemButton(form);
    close->SetName(u"Close");
    close->SetAction(sbaClose);
    close->BitmapPressed()->SetName(u"hot");
    s.Add(form);
    auto* button = new TSeButtonObject();
    button->SetName(u"Button");
    button->Bitmap()->SetName(u"frame");
    button->Bitmap()->SetRect(TRect(0, 0, 12, 12));
    button->BitmapDisabled()->SetName(u"hot");
    auto* text = new TSeStyleObject(button);
    text->SetName(u"Text");
    text->SetParams(u"a=b");
    text->SetCornerRadius(3);
    s.Add(button);
    auto* others = new TSeStyleObject();
    others->SetName(u"Others");
    (new TSeLinkStyleObject(others))->SetName(u"Link");
    (new TSeActiveStyleObject(others))->SetName(u"ActiveStyle");
    auto* colour = new TSeColorButtonObject(others);
    colour->SetName(u"Colour");
    colour->SetHotColor(0x00AA00);
    auto* roll = new TSeRollPanelObject(others);
    roll->SetName(u"Roll");
    roll->SetRollKind(rkBottom);
    roll->SetRollValue(17);
    s.Add(others);
    s.Colors()->SetColor(ktcEdit, 0x00ABCDEF);
    s.Colors()->SetColor(ktcWindow, clBtnFace);
    s.SysColors()->SetColor(clBtnFace, 0x00C0FFEE);
    s.Fonts()->GetFont(ktfButtonTextHot)->SetStyle(TFontStyles{fsItalic, fsUnderline});
    s.Fonts()->GetFont(ktFMBoxTextDisabled)->SetColor(0x010203);
}

void ExpectSameTree(TSeStyleObject* a, TSeStyleObject* b) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->ClassName(), b->ClassName());
    EXPECT_EQ(a->Name(), b->Name());
    EXPECT_EQ(a->Kind(), b->Kind());
    EXPECT_EQ(a->Align(), b->Align());
    EXPECT_EQ(a->Color(), b->Color());
    EXPECT_EQ(a->BoundsRect(), b->BoundsRect());
    EXPECT_EQ(a->Params(), b->Params());
    EXPECT_EQ(a->CornerRadius(), b->CornerRadius());
    EXPECT_EQ(a->Locked(), b->Locked());
    ASSERT_EQ(a->Count(), b->Count());
    for (Integer i = 0; i < a->Count(); ++i) ExpectSameTree(a->GetObject(i), b->GetObject(i));
}

TBytes Saved(TSeStyleSource& s) {
    TBytesStream out;
    s.SaveToStream(&out);
    return out.Bytes();
}

// The body of a style file, decompressed.
TBytes Body(const TBytes& file) {
    TBytesStream in(TBytes(file.begin() + 13, file.end()));
    return DecompressStyleBody(&in);
}

TBytes WithBody(const char* sign, const TBytes& body) {
    TBytesStream out;
    out.WriteBuffer(sign, 13);
    CompressStyleBody(body, &out);
    return out.Bytes();
}

} // namespace

using StyleSource = StyleClasses;

TEST_F(StyleSource, WrittenAndReadBack) {
    TSeStyleSource s;
    BuildStyleInStyleSource(s);
    std::string file = ::testing::TempDir() + "style-roundtrip.vsf";
    s.SaveToFile(FromUtf8(file));
    TSeStyleSource r;
    r.LoadFromFile(FromUtf8(file));
    EXPECT_EQ(r.SourceName(), u"Zelvor Varn");
    EXPECT_EQ(r.Author(), u"Kelvara");
    EXPECT_EQ(r.Description(), u"Skúšobný štýl");
    EXPECT_TRUE(r.RetinaDisplay());
    EXPECT_FALSE(r.MobilePlatform());
    EXPECT_EQ(r.DisplayNames()->Text(), u"Zelvor\r\nVarn\r\n");
    ASSERT_EQ(r.Bitmaps()->Count(), 2);
    EXPECT_EQ(r.Bitmaps()->GetImage(0)->Name(), u"frame");
    EXPECT_EQ(std::memcmp(r.Bitmaps()->GetImage(0)->Memory(), s.Bitmaps()->GetImage(0)->Memory(), 12 * 12 * 4), 0);
    ASSERT_EQ(r.Count(), 3);
    for (Integer i = 0; i < 3; ++i) ExpectSameTree(s.GetObject(i), r.GetObject(i));
    // Kind-specific values and resolved links.
    auto* form = dynamic_cast<TSeActiveObject*>(r.GetObjectByName(u"form"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ActiveFont()->Style().Contains(fsBold));
    auto* title = dynamic_cast<TSeTextObject*>(r.GetObjectByName(u"Form\\Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->FontFocused()->Name(), u"Verdana");
    auto* frame = dynamic_cast<TSeBitmapObject*>(r.GetObjectByName(u"Form\\Frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Bitmap()->Assigned());
    EXPECT_EQ(frame->Bitmap()->Image(), r.Bitmaps()->GetImage(0));
    EXPECT_EQ(frame->TileStyle(), tsStretch);
    auto* close = dynamic_cast<TSeSystemButton*>(r.GetObjectByName(u"Form\\Close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->Action(), sbaClose);
    auto* roll = dynamic_cast<TSeRollPanelObject*>(r.GetObjectByName(u"Others\\Roll"));
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->RollValue(), 17);
    EXPECT_EQ(dynamic_cast<TSeColorButtonObject*>(r.GetObjectByName(u"Others\\Colour"))->HotColor(), 0x00AA00);
    // The client's mask is cleared by loading.
    EXPECT_FALSE(r.GetObjectByName(u"Form\\Client")->Masked());
    // Tables.
    EXPECT_EQ(r.Colors()->GetColor(ktcEdit), 0x00ABCDEF);
    EXPECT_EQ(r.Colors()->GetColor(ktcWindow), clBtnFace);
    EXPECT_EQ(r.SysColors()->GetColor(clBtnFace), 0x00C0FFEE);
    EXPECT_EQ(r.SysColors()->GetColor(clRed), 0x1FFFFFFF);
    EXPECT_EQ(r.Fonts()->GetFont(ktfButtonTextHot)->Style(), (TFontStyles{fsItalic, fsUnderline}));
    EXPECT_EQ(r.Fonts()->GetFont(ktFMBoxTextDisabled)->Color(), 0x010203);
    // Lookup: by path, by capitals, and nothing for an unknown head.
    EXPECT_EQ(r.GetObjectByName(u"BUTTON\\text"), r.GetObjectByName(u"Button")->GetObject(0));
    EXPECT_EQ(r.GetObjectByName(u"Nothing\\Text"), nullptr);
    EXPECT_EQ(r.Form(), form);
    EXPECT_EQ(r.GetObjectByKind(skForm), form);
    // Written again, the same bytes (loading cleared the client's mask).
    s.GetObjectByName(u"Form\\Client")->SetMasked(false);
    TBytes again = Body(Saved(r)), first = Body(Saved(s));
    ASSERT_EQ(again.size(), first.size());
    size_t diff = std::mismatch(again.begin(), again.end(), first.begin()).first - again.begin();
    EXPECT_EQ(diff, again.size()) << "first difference at " << diff;
    // A copy of the source is the same style, except for what copies of objects leave out (CornerRadius).
    TSeStyleSource copy;
    copy.Assign(&r);
    EXPECT_EQ(copy.GetObjectByName(u"Button\\Text")->CornerRadius(), 0);
    r.GetObjectByName(u"Button\\Text")->SetCornerRadius(0);
    EXPECT_TRUE(Body(Saved(copy)) == Body(Saved(r)));
}

TEST_F(StyleSource, VersionOneAndEmptyDisplayNames) {
    TSeStyleSource s;
    s.SetSourceName(u"Old");
    TBytes body = Body(Saved(s));
    // Version 1.0 has no mobile, retina and description fields: cut them out of the body.
    size_t header = 4 + 2 * 3 + 4 + 2 * 3 + 4 + 4 + 4; // Name "Old", Version "1.0", three empty strings
    TBytes old(body.begin(), body.begin() + header);
    old.insert(old.end(), body.begin() + header + 2 + 4, body.end());
    // The display names are empty: the 64-bit length 0 and nothing after it.
    int64_t len;
    std::memcpy(&len, &body[header + 6], 8);
    EXPECT_EQ(len, 0);
    TBytesStream in(WithBody("VCL_STYLE 1.0", old));
    TSeStyleSource r;
    r.SetDescription(u"stale");
    r.LoadFromStream(&in);
    EXPECT_EQ(r.SourceName(), u"Old");
    EXPECT_EQ(r.Description(), u"");
    EXPECT_FALSE(r.RetinaDisplay());
    EXPECT_EQ(r.DisplayNames()->Count(), 0);
    // An unknown signature leaves the source empty, without an error.
    TSeStyleSource other;
    BuildStyleInStyleSource(other);
    TBytesStream junk(WithBody("NOT_A_STYLE!!", old));
    other.LoadFromStream(&junk);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(other.Bitmaps()->Count(), 0);
    // So does a stream shorter than the signature.
    for (TBytes shortFile : {TBytes{}, TBytes{'V', 'C', 'L', '_'}}) {
        TSeStyleSource cut;
        BuildStyleInStyleSource(cut);
        TBytesStream in(shortFile);
        cut.LoadFromStream(&in);
        EXPECT_EQ(cut.Count(), 0);
        EXPECT_EQ(cut.Bitmaps()->Count(), 0);
    }
    // A missing file changes nothing.
    other.SetSourceName(u"kept");
    other.LoadFromFile(u"/nonexistent/style.vsf");
    other.LoadFromFile(u"C:\\styles\\x.vsf");
    EXPECT_EQ(other.SourceName(), u"kept");
}

TEST_F(StyleSource, ObjectsWithoutChildrenStillCarryTheirObjectsValue) {
    TSeStyleObject o;
    o.SetName(u"Alone");
    TBytesStream rec;
    WriteStyleObject(&rec, &o);
    TBytes b = rec.Bytes();
    const uint8_t marker[] = {'O', 'b', 'j', 'e', 'c', 't', 's', vaBinary, 4, 0, 0, 0, 0, 0, 0x0F, 0};
    EXPECT_NE(std::search(b.begin(), b.end(), std::begin(marker), std::end(marker)), b.end());
    // A record whose class name has two other letters in place of "Se" is read as that class.
    TBytesStream renamed;
    TSeBitmapObject bo;
    bo.SetName(u"Bmp");
    WriteStyleObject(&renamed, &bo);
    TBytes rb = renamed.Bytes();
    rb[4 + 2 * 1] = 'X';
    rb[4 + 2 * 2] = 'y';
    TBytesStream in(rb);
    std::unique_ptr<TSeStyleObject> read(ReadStyleObject(&in, nullptr));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ClassName(), u"TSeBitmapObject");
}

TEST_F(StyleSource, DamagedFilesAreRefused) {
    TSeStyleSource s;
    BuildStyleInStyleSource(s);
    TBytes file = Saved(s);
    TBytes body = Body(file);
    // A body that ends anywhere early fails the load with an error and never crashes.
    for (size_t cut : {size_t(3), size_t(30), body.size() / 3, body.size() / 2, body.size() - 5}) {
        TBytes part(body.begin(), body.begin() + cut);
        TBytesStream in(WithBody("VCL_STYLE 2.0", part));
        TSeStyleSource r;
        EXPECT_THROW(r.LoadFromStream(&in), Exception) << cut;
    }
    // A damaged zlib stream.
    TBytes broken = file;
    broken[20] ^= 0x55;
    broken[21] ^= 0x55;
    TBytesStream bin(broken);
    TSeStyleSource r1;
    EXPECT_THROW(r1.LoadFromStream(&bin), Exception);
    // Counts beyond what the body holds.
    size_t header = 0;
    {
        TBytesStream b(body);
        for (int i = 0; i < 5; ++i) ReadStyleString(&b);
        b.Seek(2, soCurrent);
        ReadStyleString(&b);
        int64_t n;
        b.ReadBuffer(&n, 8);
        b.Seek(n, soCurrent);
        header = size_t(b.Position());
    }
    TBytes hugeCount = body;
    int32_t big = 0x7FFFFFF0;
    std::memcpy(&hugeCount[header], &big, 4);
    TBytesStream hin(WithBody("VCL_STYLE 2.0", hugeCount));
    TSeStyleSource r2;
    EXPECT_THROW(r2.LoadFromStream(&hin), EReadError);
}

TEST_F(StyleSource, UnknownObjectClassesAreSkippedByTheirLength) {
    TSeStyleSource s;
    auto* a = new TSeStyleObject();
    a->SetName(u"First");
    auto* b = new TSeStyleObject();
    b->SetName(u"Second");
    s.Add(a);
    s.Add(b);
    TBytes body = Body(Saved(s));
    // Rename the first record's class to one nobody registered ("TSeStyleObjecz" fails both retries).
    const char16_t* from = u"TSeStyleObject";
    auto it = std::search(body.begin(), body.end(), reinterpret_cast<const uint8_t*>(from),
                          reinterpret_cast<const uint8_t*>(from) + 28);
    ASSERT_NE(it, body.end());
    *(it + 26) = 'z';
    TBytesStream in(WithBody("VCL_STYLE 2.0", body));
    TSeStyleSource r;
    r.LoadFromStream(&in);
    ASSERT_EQ(r.Count(), 1);
    EXPECT_EQ(r.GetObject(0)->Name(), u"Second");
    EXPECT_EQ(r.Fonts()->GetFont(ktfCaptionTextNormal)->Name(), u"Tahoma"); // the tables after it were read
}

TEST_F(StyleSource, TableBlocksAndFontTexts) {
    // A colour block with the highest index 20 fills 0 to 20 and leaves the rest.
    TSeStyleColors c;
    c.SetColor(ktcWindow, 0x777777);
    TBytesStream block;
    Byte n = 20;
    block.WriteBuffer(&n, 1);
    for (int i = 0; i <= 20; ++i)
        for (const char16_t* t : {u"x", u":", u"$00000101"}) WriteStyleString(&block, t);
    block.SetPosition(0);
    c.LoadFromStream(&block);
    EXPECT_EQ(c.GetColor(ktcBorder), 0x101);
    EXPECT_EQ(c.GetColor(ktcWindow), 0x777777);
    // Highest index 32: 33 entries read, 32 kept; above 32: a range error.
    TBytesStream b32;
    n = 32;
    b32.WriteBuffer(&n, 1);
    for (int i = 0; i <= 32; ++i)
        for (const char16_t* t : {u"x", u":", u"clRed"}) WriteStyleString(&b32, t);
    b32.SetPosition(0);
    c.LoadFromStream(&b32);
    EXPECT_EQ(b32.Position(), b32.Size());
    EXPECT_EQ(c.GetColor(ktsAlternatingRowBackground), clRed);
    TBytesStream b33;
    n = 33;
    b33.WriteBuffer(&n, 1);
    b33.SetPosition(0);
    EXPECT_THROW(c.LoadFromStream(&b33), ERangeError);
    // A system-colour block of 30 stores 23 and skips 7.
    TSeStyleSysColors sc;
    TBytesStream sys;
    int32_t count = 30;
    sys.WriteBuffer(&count, 4);
    for (int i = 0; i < 30; ++i)
        for (const char16_t* t : {u"x", u":", u"clLime"}) WriteStyleString(&sys, t);
    sys.SetPosition(0);
    sc.LoadFromStream(&sys);
    EXPECT_EQ(sys.Position(), sys.Size());
    EXPECT_EQ(sc.GetColor(clWindowText), clLime);
    // Font texts.
    TFont f;
    f.SetName(u"Tahoma");
    f.SetSize(9);
    f.SetCharset(1);
    f.SetColor(0);
    f.SetStyle(TFontStyles{fsItalic, fsUnderline});
    EXPECT_EQ(FontToStyleText(&f), u"Tahoma,9,1,0,0,0,italic,underline");
    TFont g;
    StyleTextToFont(u"Tahoma,9,1,0,0,0,italic,underline", &g);
    EXPECT_EQ(g.Name(), u"Tahoma");
    EXPECT_EQ(g.Size(), 9);
    EXPECT_EQ(g.Color(), 0);
    EXPECT_EQ(g.Style(), (TFontStyles{fsItalic, fsUnderline}));
    StyleTextToFont(u"Arial,10,1,255,128,0,bold", &g);
    EXPECT_EQ(g.Color(), RGB(255, 128, 0));
    EXPECT_THROW(StyleTextToFont(u"Arial,10,1,256,0,0", &g), ERangeError);
    EXPECT_THROW(StyleTextToFont(u"Arial,ten,1,0,0,0", &g), EConvertError);
    f.SetColor(clBtnText);
    EXPECT_THROW(FontToStyleText(&f), ERangeError);
    // The font for the default object is the table's own.
    TSeStyleFonts fonts;
    EXPECT_EQ(fonts.GetFontForObject(ktfButtonTextNormal, u"default"), fonts.GetFont(ktfButtonTextNormal));
    TSeStyleMetrics metrics;
    EXPECT_EQ(metrics.GetMargin(ktmiWindowDialog), TktlMargin());
    // Options: the highest index, then one byte each.
    TSeStyleOptions o;
    o.SetOptions(ktoptOneComboBox, true);
    TBytesStream os;
    o.SaveToStream(&os);
    EXPECT_EQ(os.Bytes(), (TBytes{1, 0, 1}));
}

TEST_F(StyleSource, ColoursAndFontsFromTheObjects) {
    TSeStyleSource s;
    BuildStyleInStyleSource(s);
    s.FillColorsAndFonts();
    EXPECT_EQ(s.Colors()->GetColor(ktcWindow), 0x102030);
    EXPECT_EQ(s.Colors()->GetColor(ktcBorder), 0);
    EXPECT_EQ(s.Colors()->GetColor(ktcHintGradientBase), static_cast<TColor>(0xFF000018)); // no "hint" object
    EXPECT_EQ(s.Fonts()->GetFont(ktfCaptionTextNormal)->Name(), u"Verdana");             // the title's focused font
    EXPECT_EQ(s.Fonts()->GetFont(ktfWindowTextNormal)->Size(), 8);
    // ReplaceBitmap: links that named the old bitmap find the new one.
    TseBitmap* old = s.Bitmaps()->GetImage(1);
    auto* fresh = SolidBitmap(u"other", 6, 6, Opaque(0x000000));
    s.ReplaceBitmap(old, fresh);
    EXPECT_EQ(fresh->Name(), u"hot");
    EXPECT_EQ(s.Bitmaps()->GetImage(1), fresh);
    auto* button = dynamic_cast<TSeButtonObject*>(s.GetObjectByName(u"Button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(dynamic_cast<TSeActiveBitmap*>(s.GetObjectByName(u"Form\\Active"))->ActiveBitmap()->Image(), nullptr);
}

// A bitmap replaced by itself, or by one the list holds already, stays listed once and alive: the list
// frees what it holds when it is cleared.
TEST_F(StyleSource, ReplacingABitmapByOneListedAlreadyListsItOnce) {
    TSeStyleSource s;
    BuildStyleInStyleSource(s);
    ASSERT_GE(s.Bitmaps()->Count(), 2);
    const Integer count = s.Bitmaps()->Count();
    TseBitmap* first = s.Bitmaps()->GetImage(0);
    TseBitmap* second = s.Bitmaps()->GetImage(1);
    const String secondName = second->Name();
    s.ReplaceBitmap(first, first);
    EXPECT_EQ(s.Bitmaps()->Count(), count);
    EXPECT_EQ(s.Bitmaps()->GetImage(0), first);
    s.ReplaceBitmap(second, first); // the first one takes the second's place and name; the second goes
    EXPECT_EQ(s.Bitmaps()->Count(), count - 1);
    EXPECT_EQ(s.Bitmaps()->IndexOf(first), 0);
    EXPECT_EQ(first->Name(), secondName);
    EXPECT_EQ(s.Bitmaps()->GetBitmapByName(secondName), first);
    // a bitmap added twice is listed once
    EXPECT_EQ(s.Bitmaps()->Add(first), 0);
    s.Bitmaps()->Insert(1, first);
    EXPECT_EQ(s.Bitmaps()->Count(), count - 1);
    s.Clear();
    EXPECT_EQ(s.Bitmaps()->Count(), 0);
}

TEST_F(StyleSource, ColoursAndCharacterSetsTravelAsIdentifiers) {
    TSeStyleObject o;
    o.SetName(u"Named");
    o.SetColor(clBtnFace);
    o.OwnFont()->SetColor(clBlack);
    o.OwnFont()->SetCharset(EASTEUROPE_CHARSET);
    TBytesStream rec;
    WriteStyleObject(&rec, &o);
    TBytes b = rec.Bytes();
    auto has = [&](const char* text) {
        return std::search(b.begin(), b.end(), text, text + std::strlen(text)) != b.end();
    };
    EXPECT_TRUE(has("\x09" "clBtnFace"));
    EXPECT_TRUE(has("\x07" "clBlack"));
    EXPECT_TRUE(has("\x12" "EASTEUROPE_CHARSET"));
    rec.SetPosition(0);
    std::unique_ptr<TSeStyleObject> back(ReadStyleObject(&rec, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Color(), clBtnFace);
    EXPECT_EQ(back->OwnFont()->Color(), clBlack);
    // The reader sets every font to the default character set after reading.
    EXPECT_EQ(back->OwnFont()->Charset(), DEFAULT_CHARSET);
}

TEST_F(StyleSource, ChildrenInTheOlderTextForm) {
    const String text =
        u"object Caption: TSeTextObject\r\n"
        u"  Color = clRed\r\n"
        u"  Font.Name = 'Arial'\r\n"
        u"  Font.Style = [fsBold]\r\n"
        u"  Kind = skTitle\r\n"
        u"  Left = -3\r\n"
        u"  Width = $10\r\n"
        u"  Params = 'a'#39'b' +\r\n"
        u"    'c'\r\n"
        u"  Objects = {00000F00}\r\n"
        u"  Locked = False\r\n"
        u"end\r\n";
    // "Objects" of the parent: the count without the marker bits, then class name and text per child.
    TBytesStream objects;
    int32_t one = 1;
    objects.WriteBuffer(&one, 4);
    WriteStyleString(&objects, u"TSeTextObject");
    WriteStyleString(&objects, text);
    TBytesStream component;
    {
        TWriter w(&component);
        w.WriteSignature();
        w.WriteStr(u"TSeStyleObject");
        w.WriteStr(u"Parent");
        w.WriteStr(u"Objects");
        w.WriteValue(vaBinary);
        int32_t n = static_cast<int32_t>(objects.Size());
        w.Write(&n, 4);
        w.Write(objects.Memory(), n);
        w.WriteListEnd();
        w.WriteListEnd();
        w.FlushBuffer();
    }
    TBytesStream record;
    WriteStyleString(&record, u"TSeStyleObject");
    int32_t len = static_cast<int32_t>(component.Size());
    record.WriteBuffer(&len, 4);
    record.WriteBuffer(component.Memory(), len);
    record.SetPosition(0);
    std::unique_ptr<TSeStyleObject> parent(ReadStyleObject(&record, nullptr));
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(parent->Count(), 1);
    auto* caption = dynamic_cast<TSeTextObject*>(parent->GetObject(0));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Name(), u"Caption");
    EXPECT_EQ(caption->Color(), clRed);
    EXPECT_EQ(caption->OwnFont()->Name(), u"Arial");
    EXPECT_TRUE(caption->OwnFont()->Style().Contains(fsBold));
    EXPECT_EQ(caption->Kind(), skTitle);
    EXPECT_EQ(caption->Left(), -3);
    EXPECT_EQ(caption->Width(), 16);
    EXPECT_EQ(caption->Params(), u"a'bc");
    EXPECT_FALSE(caption->Locked());
    // Malformed text is refused.
    TBytesStream bad;
    WriteStyleString(&bad, u"TSeTextObject");
    WriteStyleString(&bad, u"object X: TSeTextObject\r\n  Left = 'open\r\nend");
    bad.SetPosition(0);
    TSeStyleObject holder;
    EXPECT_THROW(ReadStyleObjectText(&bad, &holder), EReadError);
}

TEST(StyleTables, ParentBackgroundBehindAControl) {
    TForm form;
    form.SetBorderStyle(bsNone);
    form.SetColor(clYellow);
    form.SetBounds(0, 0, 100, 100);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 20, 30, 10);
    TBitmap b(30, 10);
    PaintParentBackground(edit, b.Canvas()->Handle());
    EXPECT_EQ(b.PixelValue(5, 5), Opaque(0xFFFF00));
    EXPECT_FALSE(edit->ControlState().Contains(csPaintCopy));
    PaintParentBackground(nullptr, b.Canvas()->Handle()); // nothing happens
}

namespace {

// A parent that paints a red line down its column 12 on yellow.
class TParentWithARedColumn : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clYellow);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(TRect(12, 0, 13, Height()));
    }
};

} // namespace

TEST(StyleTables, ParentBackgroundLinesUpWithTheClientAreaOfABorderedControl) {
    TParentWithARedColumn parent(nullptr);
    parent.SetBounds(0, 0, 100, 100);
    auto* edit = new TEdit(&parent);
    edit->SetParent(&parent);
    edit->SetBounds(10, 20, 30, 12);
    const TPoint origin = edit->ClientOrigin() - parent.ClientOrigin();
    ASSERT_NE(origin, TPoint(10, 20)); // the edit has a border
    TBitmap b(30, 12);
    PaintParentBackground(edit, b.Canvas()->Handle());
    // The parent's column 12 shows in the client area's column 12 - origin.X, and nowhere else.
    for (Integer x = 0; x < 8; ++x)
        EXPECT_EQ(b.PixelValue(x, 5), x == 12 - origin.X ? Opaque(0xFF0000) : Opaque(0xFFFF00)) << x;
}

namespace {

// A parent that counts its paintings, under graphic controls that paint its background behind them, as the
// styled speed buttons do.
class TCountingParent : public TParentWithARedColumn {
public:
    using TParentWithARedColumn::TParentWithARedColumn;
    int Paints = 0;

protected:
    void Paint() override {
        ++Paints;
        TParentWithARedColumn::Paint();
    }
};

class TSeeThroughControl : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int Paints = 0;

protected:
    void Paint() override {
        ++Paints;
        // past this the painting would not end in the test's time: stop and let the count tell
        if (static_cast<TCountingParent*>(Parent())->Paints > 1000) return;
        PaintParentBackground(this, Canvas()->Handle());
    }
};

} // namespace

TEST(StyleTables, ParentBackgroundIsPaintedOnceForEachOfARowOfSeeThroughControls) {
    TCountingParent parent(nullptr);
    parent.SetBounds(0, 0, 300, 40);
    const int kControls = 10;
    std::vector<TSeeThroughControl*> controls;
    for (int i = 0; i < kControls; ++i) {
        auto* c = new TSeeThroughControl(&parent);
        controls.push_back(c);
        c->SetParent(&parent);
        c->SetBounds(i * 20, 4, 20, 20);
    }
    TBitmap b(300, 40);
    parent.PaintTo(b.Canvas()->Handle(), 0, 0);
    // the parent itself, then once behind each control
    EXPECT_EQ(parent.Paints, 1 + kControls);
    // the background behind one control shows none of its siblings: they are not painted into it
    for (const TSeeThroughControl* c : controls) EXPECT_EQ(c->Paints, 1);
    // each control shows the parent behind it: the first its red column, the second yellow
    EXPECT_EQ(b.PixelValue(12, 10), Opaque(0xFF0000));
    EXPECT_EQ(b.PixelValue(25, 10), Opaque(0xFFFF00));
}

namespace {

// A style whose controls show their parent behind them, painted as the module's style paints it.
struct TSeeThroughStyle : TCustomStyleServices {
    String GetName() override { return u"See-through"; }
    bool HasTransparentParts(const TThemedElementDetails&) override { return true; }
    void DrawParentBackground(TControl* control, HDC dc, const TThemedElementDetails*, bool, const TRect*) override {
        PaintParentBackground(control, dc);
    }
};

} // namespace

// A control painted by its style hook over its parent's background: a handler run as the parent is painted
// behind it (a splitter under the control draws itself) frees the form with the control and its hook. The
// painting stops there; it went on into the freed hook.
TEST(StyleTables, AHookedControlWhoseParentsBackgroundFreesTheFormStopsPainting) {
    struct TCase {
        const char* Name;
        TClass Class;
        std::function<TWinControl*(TForm*)> Make;
    };
    const TCase cases[] = {
        {"radio button", &TRadioButton::StaticClassInfo(), [](TForm* f) { return new TRadioButton(f); }},
        {"group box", &TGroupBox::StaticClassInfo(), [](TForm* f) { return new TGroupBox(f); }},
        {"button", &TButton::StaticClassInfo(), [](TForm* f) { return new TButton(f); }},
    };
    std::vector<std::optional<std::vector<TStyleHookClass>>> saved;
    for (const TCase& c : cases) saved.push_back(TCustomStyleEngine::SavedStyleHooks(c.Class));
    TCustomStyleEngine::RegisterStyleHook<TRadioButton, TRadioButtonStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TGroupBox, TGroupBoxStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TButton, TVclButtonStyleHook>();
    TStyleEngine::Initialize();
    TSeeThroughStyle style;
    TStyleManager::SetStyle(&style);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PaintOverABackgroundThatFreesTheForm(c.Make);
    }
    TStyleManager::SetStyle(nullptr);
    TStyleEngine::Finalize();
    for (size_t i = 0; i < std::size(cases); ++i) TCustomStyleEngine::RestoreStyleHooks(cases[i].Class, saved[i]);
}
