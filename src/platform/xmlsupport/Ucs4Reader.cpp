/*
 * Turns a stream's bytes into code points one at a time, keeping records for the previous, current
 * and look-ahead characters with byte, line, column and tab counts. At construction the first four
 * bytes and the requested encoding name decide the codec and whether a mark is skipped, and Reset
 * then decodes the first look-ahead. After that, Next shifts the records along and decodes one
 * more character. The codec and the reader's fast paths take bytes from the same input window, so
 * whoever consumes a byte there must advance Pos and count it in fDecodedBytes. A decoding failure
 * is stored with the look-ahead and raised by the following Next.
 */
#include "platform/xmlsupport/Ucs4Reader.h"

#include <cstring>

#include <vector>

namespace {

// Indexed directly by TUtilsByteOrderMark, so the rows must stay in the order of the enum.
const TUtilsByteOrderMarkInfo kMarks[] = {
    {bomNone, 0, u""},
    {bomUTF8, 3, u"UTF-8"},
    {bomUTF16BE, 2, u"UTF-16BE"},
    {bomUTF16LE, 2, u"UTF-16LE"},
    {bomUCS4BE, 4, u"UCS-4BE"},
    {bomUCS4LE, 4, u"UCS-4LE"},
    {bomUCS4_2143, 4, u"UCS-4-2143"},
    {bomUCS4_3412, 4, u"UCS-4-3412"},
};

// Folds ASCII letters and leaves other characters as they are, which is enough for the encoding
// names compared here.
Char AsciiUpperInUcs4Reader(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

bool SameName(StringView a, StringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpperInUcs4Reader(a[i]) != AsciiUpperInUcs4Reader(b[i])) return false;
    return true;
}

bool IsGenericUCS2Name(const String& n) {
    return SameName(n, u"UCS-2") || SameName(n, u"ISO-10646-UCS-2") || SameName(n, u"csUnicode");
}
bool IsGenericUCS4Name(const String& n) {
    return SameName(n, u"UCS-4") || SameName(n, u"ISO-10646-UCS-4") || SameName(n, u"csUCS4");
}

// Builds the record that follows r, where n is the encoded length. A line feed belongs to the new
// line as column 0, so the character after it has column 1. After "a", tab, "b" at the start of a
// line, CharsInLine is 3 and TabsInLine is 1. n is 0 for the record that stands in for an
// undecodable character.
TUtilsUCS4CharData Successor(const TUtilsUCS4CharData& r, UCS4Char c, Integer n) {
    TUtilsUCS4CharData d = r;
    d.ByteCount = r.ByteCount + n;
    d.CharCount = r.CharCount + 1;
    d.CodePoint = c;
    d.Size = static_cast<Cardinal>(n);
    if (c == 0x09) {
        d.CharsInLine = r.CharsInLine + 1;
        d.TabsInLine = r.TabsInLine + 1;
    } else if (c == 0x0A) {
        d.Line = r.Line + 1;
        d.CharsInLine = 0;
        d.TabsInLine = 0;
    } else {
        d.CharsInLine = r.CharsInLine + 1;
    }
    return d;
}

// Successor for a one-byte ASCII character: the same record Successor gives, without the copy.
inline void StepAscii(TUtilsUCS4CharData& d, Byte b) {
    d.ByteCount += 1;
    d.CharCount += 1;
    d.CodePoint = b;
    d.Size = 1;
    if (b == 0x09) {
        ++d.CharsInLine;
        ++d.TabsInLine;
    } else if (b == 0x0A) {
        ++d.Line;
        d.CharsInLine = 0;
        d.TabsInLine = 0;
    } else {
        ++d.CharsInLine;
    }
}


} // namespace

const TUtilsByteOrderMarkInfo& DetectByteOrderMark(const Byte* b, Integer count) {
    // Tells a four-byte mark from the two-byte mark it begins with: FF FE 00 00 gives bomUCS4LE,
    // while FF FE 41 00, or FF FE with fewer than four bytes available, gives bomUTF16LE. A
    // UTF-16LE text whose first character is U+0000 is therefore taken as UCS-4.
    const bool zeroPairFollows = count >= 4 && b[2] == 0 && b[3] == 0;
    if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kMarks[bomUTF8];
    if (count >= 2 && b[0] == 0xFE && b[1] == 0xFF) return kMarks[zeroPairFollows ? bomUCS4_3412 : bomUTF16BE];
    if (count >= 2 && b[0] == 0xFF && b[1] == 0xFE) return kMarks[zeroPairFollows ? bomUCS4LE : bomUTF16LE];
    if (count >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return kMarks[bomUCS4BE];
    if (count >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFF && b[3] == 0xFE) return kMarks[bomUCS4_2143];
    return kMarks[bomNone];
}

String TUtilsUCS4Reader::OrderedUCSCodecName(const String& Encoding, TUtilsByteOrderMark Mark, bool& MarkFits) {
    MarkFits = true;
    if (IsGenericUCS2Name(Encoding)) {
        if (Mark == bomUTF16BE) return u"UCS-2BE";
        if (Mark == bomUTF16LE) return u"UCS-2LE";
        // A missing mark, or one of another width, still yields a codec, but MarkFits stays false
        // so that the caller does not skip the bytes of the mark.
        MarkFits = false;
        return u"UCS-2LE";
    }
    if (IsGenericUCS4Name(Encoding)) {
        switch (Mark) {
        case bomUCS4BE: return u"UCS-4BE";
        case bomUCS4LE: return u"UCS-4LE";
        case bomUCS4_2143: return u"UCS-4-2143";
        case bomUCS4_3412: return u"UCS-4-3412";
        default: MarkFits = false; return u"UCS-4LE";
        }
    }
    MarkFits = false;
    // The empty name tells ChooseCodec that Encoding is not a generic UCS name and has to be
    // looked up as it stands.
    return String();
}

// ---------------------------------------------------------------------------------------------
// Buffered byte input over the caller's stream.

class TUtilsUCS4Reader::TBufferedInput {
public:
    TBufferedInput(TStream* stream, Integer bufSize)
        : fStream(stream), fBuffer(bufSize > 0 ? static_cast<size_t>(bufSize) : 0) {
        // Offsets are relative to where the caller left the stream, so input embedded in a larger
        // stream works.
        fOrigin = fStream->Position();
        fStart = fOrigin;
    }
    ~TBufferedInput() {
        // give back what was read ahead but never consumed
        const Int64 unread = fWindow.End - fWindow.Pos;
        if (unread > 0) {
            // An exception leaving a destructor would end the program, so a failed seek is
            // swallowed and the stream stays where the read-ahead left it.
            try {
                fStream->Seek(-unread, soCurrent);
            } catch (...) {
            }
        }
    }
    // Up to 4 bytes at the very start, without consuming them.
    Integer Peek(Byte* out, Integer count) {
        fStream->SetPosition(fOrigin);
        Integer got = 0;
        // Read may deliver fewer bytes than asked for, so it is repeated until count is reached or
        // nothing more comes; the result is below count for a short input.
        while (got < count) {
            const Int64 n = fStream->Read(out + got, count - got);
            if (n <= 0) break;
            got += static_cast<Integer>(n);
        }
        fStream->SetPosition(fOrigin);
        return got;
    }
    // Moves no stream position; the new start counts from the next SeekTo. With origin 10 and a
    // three-byte mark the start is 13, and SeekTo(5) then goes to 18.
    void SetStartOffset(Int64 offset) { fStart = fOrigin + offset; }
    void SeekTo(Int64 offset) {
        fStream->SetPosition(fStart + offset);
        // Buffered bytes belong to the old position. Emptying the window makes the next ReadByte
        // refill it from the new one.
        fWindow.Pos = fWindow.End = nullptr;
    }
    // The buffered bytes not consumed yet; the codec reads them in place.
    TCodecByteWindow* Window() { return fBuffer.empty() ? nullptr : &fWindow; }
    bool ReadByte(Byte& b) {
        if (fBuffer.empty()) return fStream->Read(&b, 1) == 1;
        if (fWindow.Pos == fWindow.End) {
            const Int64 n = fStream->Read(fBuffer.data(), static_cast<Int64>(fBuffer.size()));
            fWindow.Pos = fBuffer.data();
            // A result of zero or less leaves an empty window, which reads as the end of input and
            // also keeps the destructor from seeking back.
            fWindow.End = fBuffer.data() + (n > 0 ? n : 0);
            if (fWindow.Pos == fWindow.End) return false;
        }
        b = *fWindow.Pos++;
        return true;
    }

private:
    TStream* fStream;
    std::vector<Byte> fBuffer;
    Int64 fOrigin = 0, fStart = 0;
    TCodecByteWindow fWindow;
};

// ---------------------------------------------------------------------------------------------

TUtilsUCS4Reader::TUtilsUCS4Reader(TStream* Stream, Integer BufSize, const String& Encoding,
                                   Int64 InitialByteCount, Int64 InitialCharCount, Int64 InitialCharsInLine,
                                   Int64 InitialTabsInLine, Int64 InitialLine)
    : fBufSize(BufSize) {
    // Has to come before TBufferedInput is built, since its constructor asks the stream for its
    // position.
    if (!Stream) throw EUtilsUCS4ReaderException(u"Stream not specified.");
    fInitial.ByteCount = InitialByteCount;
    fInitial.CharCount = InitialCharCount;
    fInitial.CharsInLine = InitialCharsInLine;
    fInitial.CodePoint = UCS4_BEGIN_MARK;
    fInitial.Line = InitialLine;
    fInitial.Size = 0;
    fInitial.TabsInLine = InitialTabsInLine;
    fInput = std::make_unique<TBufferedInput>(Stream, BufSize);
    // Sets the codec and the start offset, both of which Reset needs to decode the first
    // look-ahead.
    ChooseCodec(Encoding);
    TUtilsUCS4Reader::Reset();
}

// Defined here, where TBufferedInput is complete, because unique_ptr needs the full type to delete
// it. fCodec is declared after fInput and so is destroyed first, while the input its ByteSupply
// refers to still exists.
TUtilsUCS4Reader::~TUtilsUCS4Reader() = default;

void TUtilsUCS4Reader::ChooseCodec(const String& Encoding) {
    Byte head[4] = {0, 0, 0, 0};
    const Integer got = fInput->Peek(head, 4);
    const TUtilsByteOrderMarkInfo& info = DetectByteOrderMark(head, got);
    fMark = info.Mark;

    std::unique_ptr<TUnicodeCodec> codec;
    bool skip = false;
    std::unique_ptr<TUnicodeCodec> markCodec(info.Mark != bomNone ? TEncodingRepository::CreateCodecByAlias(info.Codec)
                                                                   : nullptr);
    if (Encoding.empty()) {
        if (markCodec) {
            codec = std::move(markCodec);
            skip = true;
        } else {
            // The qualified call bypasses virtual dispatch, so an override of DefaultEncoding in a
            // derived class has no effect on this choice.
            codec.reset(TEncodingRepository::CreateCodecByAlias(TUtilsUCS4Reader::DefaultEncoding()));
        }
    } else if (markCodec && TEncodingRepository::CodecAnswersTo(*markCodec, Encoding)) {
        codec = std::move(markCodec);
        skip = true;
    } else if ((SameName(Encoding, u"UTF-16BE") && info.Mark == bomUTF16LE) ||
               ((SameName(Encoding, u"UTF-16LE") || SameName(Encoding, u"UTF-16")) && info.Mark == bomUTF16BE)) {
        // Reached when the codec of the mark does not answer to the name given. Plain "UTF-16"
        // counts as little-endian in this test.
        throw EConvertError(u"Specified input encoding does not match byte order mark.");
    } else {
        bool markFits = false;
        const String ordered = OrderedUCSCodecName(Encoding, info.Mark, markFits);
        if (!ordered.empty()) {
            // For "UCS-4" with the mark FE FF 00 00 this creates "UCS-4-3412" and skips four
            // bytes; with no mark it creates "UCS-4LE" and skips none.
            codec.reset(TEncodingRepository::CreateCodecByAlias(ordered));
            skip = markFits;
        } else if ((codec = std::unique_ptr<TUnicodeCodec>(TEncodingRepository::CreateCodecByAlias(Encoding)))) {
            skip = false; // a mark of another encoding is read as text
        } else if (markCodec) {
            // The requested name has no codec, so the mark decides, and without a mark the default
            // encoding does.
            codec = std::move(markCodec);
            skip = true;
        } else {
            codec.reset(TEncodingRepository::CreateCodecByAlias(TUtilsUCS4Reader::DefaultEncoding()));
        }
    }
    if (!codec) throw EUtilsUCS4ReaderException(u"Default Encoding not specified.");
    fMarkSkipped = skip;
    fInput->SetStartOffset(skip ? info.Length : 0);
    fCodec = std::move(codec);
    fCodec->ByteSupply = [this](Byte& b) { return fInput->ReadByte(b); };
    // Null for an unbuffered reader, which turns off the window fast paths; bytes then come
    // through ByteSupply.
    fCodec->InputWindow = fInput->Window();
    fAsciiBytesPlain = fCodec->DecodesAsciiBytesAsThemselves();
    fUTF8 = fCodec->DecodesUTF8();
}

void TUtilsUCS4Reader::SwitchCodec(const String& Encoding) {
    std::unique_ptr<TUnicodeCodec> codec(TEncodingRepository::CreateCodecByAlias(Encoding));
    if (!codec) throw EUtilsUCS4ReaderException(u"Character encoding scheme not supported.");
    // Settings are copied while the old codec still exists; the assignment below destroys it. The
    // look-ahead already in fNext is not decoded again.
    codec->AssignSettings(*fCodec);
    fCodec = std::move(codec);
    // Both flags cache answers of the codec and must follow it, or the fast paths would read bytes
    // by the old encoding's rules.
    fAsciiBytesPlain = fCodec->DecodesAsciiBytesAsThemselves();
    fUTF8 = fCodec->DecodesUTF8();
}

// Takes effect at the next Reset; negative values become 0.
void TUtilsUCS4Reader::SetResetPosition(Int64 Value) { fResetPosition = Value < 0 ? 0 : Value; }

void TUtilsUCS4Reader::ReadLookaheadDecoded() {
    // a two-byte UTF-8 character whole in the input window (the usual letters with diacritics): what
    // the codec would give, read here; U+009C goes the codec's way to be refused
    if (fUTF8 && !fCodec->HasPendingChar()) {
        TCodecByteWindow* w = fCodec->InputWindow;
        if (w && w->End - w->Pos >= 2) {
            const Byte b0 = w->Pos[0], b1 = w->Pos[1];
            // Lead bytes C0 and C1 are left to the codec because they could only start overlong
            // forms. C3 A9 passes and gives (3 << 6) | 0x29 = 0xE9.
            if (b0 >= 0xC2 && b0 <= 0xDF && (b1 & 0xC0) == 0x80) {
                const UCS4Char c = (static_cast<UCS4Char>(b0 & 0x1F) << 6) | (b1 & 0x3F);
                if (c != UCS4_END_MARK) {
                    w->Pos += 2;
                    fDecodedBytes += 2;
                    fNext = Successor(fCurrent, c, 2);
                    return;
                }
            }
        }
    }
    try {
        Integer n = 0;
        const UCS4Char c = fCodec->ReadUCS4Char(n);
        // A real U+009C would pass for the end mark and cut the text short without a word.
        if (c == UCS4_END_MARK && n > 0)
            throw EConvertError(u"Character U+009C is not supported in " + fCodec->Alias() + u" input");
        fDecodedBytes += n;
        fNext = Successor(fCurrent, c, n);
    } catch (const EConvertError& e) {
        // The error is held back so that the current character stays usable. U+FFFD with size 0
        // fills the look-ahead until NextSpecial raises the message.
        fNextFailed = true;
        fNextError = e.Message();
        fNext = Successor(fCurrent, 0xFFFD, 0);
    }
}

void TUtilsUCS4Reader::Reset() {
    fInput->SeekTo(fResetPosition);
    fCodec->ResetState();
    fDecodedBytes = fResetPosition;
    // Must precede ReadLookahead, which counts on from fCurrent. The begin mark is now current, so
    // the first Next makes the first character current.
    fPrevious = fCurrent = fNext = fInitial;
    fNextFailed = false;
    fNextError.clear();
    ReadLookahead();
}

void TUtilsUCS4Reader::NextSpecial() {
    if (fCurrent.CodePoint == UCS4_END_MARK) return;
    if (fNextFailed) {
        // the undecodable character is dropped; reading goes on after it
        fNextFailed = false;
        // Copied first, because ReadLookahead overwrites fNextError if the following character
        // fails as well. The current record does not move in this call.
        const String message = fNextError;
        ReadLookahead();
        throw EConvertError(message);
    }
    fPrevious = fCurrent;
    fCurrent = fNext;
    // Nothing is read past the end; fCurrent and fNext both hold the end record from here on.
    if (fCurrent.CodePoint == UCS4_END_MARK) return;
    ReadLookahead();
}

// Characters read stay consumed on a mismatch, with the differing one current. A code point above
// U+FFFF never equals a single code unit, and an empty S succeeds without reading.
bool TUtilsUCS4Reader::Match(const String& S) {
    for (Char u : S) {
        Next();
        if (fCurrent.CodePoint != u) return false;
    }
    return true;
}

Integer TUtilsUCS4Reader::SkipNext(const String& S) {
    Integer count = 0;
    Next();
    // The end test is needed because Next stands still there: an S containing U+009C would
    // otherwise loop forever. With S a single space and two spaces before "x", the result is 2 and
    // "x" is current.
    while (fCurrent.CodePoint != UCS4_END_MARK && fCurrent.CodePoint <= 0xFFFF &&
           S.find(static_cast<Char>(fCurrent.CodePoint)) != String::npos) {
        ++count;
        Next();
    }
    return count;
}

void AppendUCS4Char(String& Out, UCS4Char C) {
    if (C >= 0x10000) {
        if (C > 0x10FFFF) throw EConvertError(u"Invalid UCS-4 character.");
        // U+1F600 becomes 0xF600 here, whose upper bits 0x3D and lower ten bits 0x200 give the
        // pair D83D DE00.
        C -= 0x10000;
        Out.push_back(static_cast<Char>(0xD800 + (C >> 10)));
        Out.push_back(static_cast<Char>(0xDC00 + (C & 0x3FF)));
    } else {
        Out.push_back(static_cast<Char>(C));
    }
}

void TUtilsUCS4Reader::NextWhileNot(const TUtilsAsciiSet& Stops, String& Out) {
    for (;;) {
        const UCS4Char la = fNext.CodePoint;
        if (la == UCS4_END_MARK || Stops.Has(la)) return;
        // the plain ASCII bytes at the front of the input window; none while the codec holds a character
        // read behind a carriage return (the window is then ahead of the look-ahead)
        TCodecByteWindow* w = fCodec->InputWindow;
        size_t k = 0;
        uint8_t seen = 0; // the run classes met: whether a line feed or tab is in the run
        if (w && fAsciiBytesPlain && !fNextFailed && !fCodec->HasPendingChar() &&
            fCurrent.CodePoint != UCS4_END_MARK) {
            const Byte* q = w->Pos;
            const Byte* const end = w->End;
            // Stops at a byte in Stops, a carriage return, a byte from 0x80 up, or the end of the
            // window. A run longer than the window goes on in a later pass, after ReadLookahead
            // has refilled it.
            for (uint8_t c; q != end && (c = Stops.RunByte[*q]) != 0; ++q) seen |= c;
            k = static_cast<size_t>(q - w->Pos);
        }
        if (k == 0) {
            // Handles one character the ordinary way, which also raises a pending decoding error
            // before anything is appended for it.
            Next();
            if (fCurrent.CodePoint < 0x10000)
                Out.push_back(static_cast<Char>(fCurrent.CodePoint));
            else
                AppendUCS4Char(Out, fCurrent.CodePoint);
            continue;
        }
        // the look-ahead and the k bytes behind it become current in turn; the byte after them is
        // decoded as the new look-ahead the ordinary way
        const Byte* p = w->Pos;
        if (la >= 0x10000) AppendUCS4Char(Out, la);
        const size_t base = Out.size();
        // A look-ahead above U+FFFF was already appended as a pair, so it needs no slot in the
        // resized part.
        const size_t lead = la < 0x10000 ? 1 : 0;
        Out.resize(base + lead + k);
        Char* dst = Out.data() + base;
        if (lead) *dst++ = static_cast<Char>(la);
        for (size_t i = 0; i < k; ++i) dst[i] = static_cast<Char>(p[i]);
        // the record of the byte before the last, counted in locals: a line feed starts a new line
        TUtilsUCS4CharData r = fNext;
        // Steps r over the first k - 1 bytes at once, leaving the last for StepAscii, so that both
        // the previous and the current record come out right. With k = 1 the old look-ahead itself
        // becomes the previous record.
        if (k > 1) {
            // Holds as it stands for a run without line feeds or tabs. For "ab", line feed, "cd"
            // (k = 5) the four bytes before "d" contain one line feed, so line grows by 1 and col
            // becomes 4 - 3 = 1; StepAscii then puts "d" in column 2.
            Int64 line = r.Line, col = r.CharsInLine + static_cast<Int64>(k - 1), tabs = r.TabsInLine;
            if (seen == TUtilsAsciiSet::kRunCounted) {
                // line feeds and tabs are rare in a run: found by the library's byte search
                const Byte* const stop = p + (k - 1);
                const Byte* from = p;
                if (const auto* lastLF = static_cast<const Byte*>(memrchr(p, 0x0A, k - 1))) {
                    for (const Byte* q = p; q <= lastLF; ++q) {
                        // Needs no null check: the range always ends at lastLF, which is itself a
                        // line feed.
                        q = static_cast<const Byte*>(memchr(q, 0x0A, static_cast<size_t>(lastLF + 1 - q)));
                        ++line;
                    }
                    col = static_cast<Int64>(stop - (lastLF + 1)); // the characters after it
                    tabs = 0;
                    // Tabs before the last line feed belong to finished lines, so counting starts
                    // after it.
                    from = lastLF + 1;
                }
                for (const Byte* q = from; q < stop; ++q) {
                    q = static_cast<const Byte*>(memchr(q, 0x09, static_cast<size_t>(stop - q)));
                    if (!q) break;
                    ++tabs;
                }
            }
            r.ByteCount += static_cast<Int64>(k - 1);
            r.CharCount += static_cast<Int64>(k - 1);
            r.CharsInLine = col;
            r.CodePoint = p[k - 2];
            r.Line = line;
            r.Size = 1;
            r.TabsInLine = tabs;
        }
        fPrevious = r;
        StepAscii(r, p[k - 1]);
        fCurrent = r;
        // The window and fCurrent must both be advanced before ReadLookahead, which takes its byte
        // from the one and its counters from the other.
        w->Pos = p + k;
        fDecodedBytes += static_cast<Int64>(k);
        ReadLookahead();
    }
}
