/*
 * Checks the small conversion helpers: flags to and from letters, strings between code pages,
 * objects and messages seen through other types, and lengths of arrays. Conversions are mostly
 * compared with exact bytes and, where a way back exists, followed back to the original. The
 * pointer and variant casts are held to sharing the original data rather than copying it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/iQRLArrays.h"
#include "runtime/iQRLBools.h"
#include "runtime/iQRLTypeCasts.h"

TEST(QRLBool, ReadsOnlyTheLetterA) {
    struct Case {
        const char16_t* text;
        bool value;
    } cases[] = {{u"A", true},  {u"a", true},   {u"N", false},  {u"", false},   {u" A", false},
                 {u"A ", false}, {u"1", false}, {u"Áno", false}, {u"AA", false}, {u"Á", false}};
    // The text must be exactly one letter, A or a. Blanks, accents or a second letter make it
    // false, and so does anything unknown; nothing is raised.
    for (const auto& c : cases) EXPECT_EQ(QRLBool::ToBool(c.text), c.value) << ToUtf8(c.text);
    EXPECT_EQ(QRLBool::ToStr(true), u"A");
    EXPECT_EQ(QRLBool::ToStr(false), u"N");
    for (bool b : {true, false}) EXPECT_EQ(QRLBool::ToBool(QRLBool::ToStr(b)), b);
}

TEST(QRLTypeCast, ByteStringsOfCodePages) {
    // Code page 1250 whatever the default is.
    const TQxAnsiString q = QRLTypeCast::StringToQxAnsiString(u"č");
    EXPECT_EQ(q.Data, "\xE8");
    EXPECT_EQ(q.CodePage, 1250);
    EXPECT_EQ(QRLTypeCast::AnsiStringToString(q), u"č");
    const AnsiString a = QRLTypeCast::StringToAnsiString(u"Ťava α");
    // The letter α has no place in code page 1250 and becomes a question mark. The literal is
    // split because the "a" after \x8D would otherwise be read as another hexadecimal digit.
    EXPECT_EQ(a.Data, "\x8D" "ava ?");
    EXPECT_EQ(a.CodePage, DefaultSystemCodePage);
    // An AnsiString is decoded from its own code page.
    EXPECT_EQ(QRLTypeCast::AnsiStringToString(AnsiString("\x9F", 852)), u"č");
    const UTF8String u = QRLTypeCast::StringToUTF8String(u"č");
    EXPECT_EQ(u.Data, "\xC4\x8D");
    EXPECT_EQ(QRLTypeCast::UTF8StringToString(u), u"č");
    EXPECT_EQ(QRLTypeCast::WideCharToAnsiString(u'ž').Data, "\x9E");
    EXPECT_EQ(QRLTypeCast::WideCharToQxAnsiString(u'ž').Data, "\x9E");
    // A pointer carries no length, so reading ends at the first zero character and "cd" is not
    // seen. A null pointer gives an empty string.
    EXPECT_EQ(QRLTypeCast::PWideCharToAnsiString(u"ab\0cd").Data, "ab");
    EXPECT_EQ(QRLTypeCast::PWideCharToQxAnsiString(nullptr).Data, "");
    EXPECT_EQ(QRLTypeCast::PAnsiCharToString("\xE8" "a\0b"), u"ča");
    EXPECT_EQ(QRLTypeCast::PAnsiCharToString(nullptr), u"");
    EXPECT_EQ(QRLTypeCast::AnsiCharToString('\x8A'), u"Š");
}

TEST(QRLTypeCast, ShortStringIsCutTo255Bytes) {
    // Each č takes a single byte here, so the cut at 255 bytes leaves 255 whole letters out of
    // 300.
    const ShortString s = QRLTypeCast::StringToShortString(String(300, u'č'));
    EXPECT_EQ(s.Length(), 255);
    EXPECT_EQ(QRLTypeCast::ShortStringToString(s), String(255, u'č'));
    EXPECT_EQ(QRLTypeCast::StringToShortString(u"").Length(), 0);
}

TEST(QRLTypeCast, ReferencesAndSmallPoints) {
    TObject o;
    EXPECT_EQ(QRLTypeCast::PointerToTObject(QRLTypeCast::TObjectToPointer(&o)), &o);
    EXPECT_EQ(QRLTypeCast::NativeIntToTObject(QRLTypeCast::TObjectToNativeInt(&o)), &o);
    EXPECT_EQ(QRLTypeCast::PWideCharToTObject(QRLTypeCast::TObjectToPWideChar(&o)), &o);
    // The first coordinate fills the low 16 bits and the second the high 16. For {1, -1} that is
    // 0x0001 below 0xFFFF; the sign of one half must not spill into the other.
    EXPECT_EQ(static_cast<uint32_t>(QRLTypeCast::SmallPointToInteger({1, -1})), 0xFFFF0001u);
    EXPECT_EQ(QRLTypeCast::SmallPointToInteger({-2, 3}), 0x0003FFFE);

    TMessage m{};
    m.Msg = 0x0100;
    m.WParam = 0x41;
    // The same value serves both views: as key data it is read whole, as a mouse position the low
    // word 0x10 is X and the high word 5 is Y.
    m.LParam = 0x00050010;
    const QRLMessageCast::PWMKey k = QRLMessageCast::MsgToTWMKey(&m);
    // The cast yields a view of the message itself, so it is valid only as long as m lives.
    EXPECT_EQ(static_cast<void*>(k), static_cast<void*>(&m));
    EXPECT_EQ(k->CharCode, 0x41);
    EXPECT_EQ(k->KeyData, 0x00050010);
    const QRLMessageCast::PWMMouse mm = QRLMessageCast::MsgToTWMMouse(&m);
    EXPECT_EQ(mm->XPos, 0x10);
    EXPECT_EQ(mm->YPos, 5);
}

TEST(QRLArray, Lengths) {
    EXPECT_EQ(QRLArray::Length(std::span<const Integer>()), 0);
    EXPECT_EQ(QRLArray::Length({1, 2, 3}), 3);
    const String strings[] = {u"a", u"b"};
    EXPECT_EQ(QRLArray::Length(strings), 2);
    EXPECT_EQ(QRLArray::Length({TVarRec(1), TVarRec(u"x")}), 2);
    EXPECT_EQ(QRLArray::Length({1.5, 2.5}), 2);
    EXPECT_EQ(QRLArray::Length({true}), 1);
    TObject* objects[] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(QRLArray::Length(objects), 4);
    EXPECT_EQ(QRLArray::Length(TBytes()), 0);
    EXPECT_EQ(QRLArray::Length(TBytes{1, 2}), 2);
    // Counts the elements of the outer array, not the bytes inside them, so the empty second
    // element counts too.
    const TBytes marks[] = {TBytes{1}, TBytes{}};
    EXPECT_EQ(QRLArray::Length(marks), 2);
}

#include "platform/rtl/Variants.h"

TEST(QRLTypeCastVariant, TVarDataIsABitwiseViewOfTheVariant) {
    // A named variable keeps the string alive while d, which holds the same string pointer, is
    // being read.
    const Variant s(u"text");
    const TVarData d = QRLTypeCast::VariantToTVarData(s);
    EXPECT_EQ(d.VType, varUString);
    EXPECT_EQ(d.VUString, s.Data().VUString); // the same string, not a copy
    // The temporary is gone after this statement, but an integer lies in the record itself, so o
    // stays readable.
    const TVarData o = QRLTypeCast::OLEVariantToTVarData(Variant(42));
    EXPECT_EQ(o.VType, varInteger);
    EXPECT_EQ(o.VInteger, 42);
}
