// The overlap of tab-strip bands: receivers paint the strip beside a producer's band in the band's colour,
// erase it in their own colour, refuse bands over their content, and ask producers to apply again after
// they repainted. Checked on the pixels of the window surface.
#include "ControlsFixture.h"
#include "controls/uQCLOverlapControl.h"

namespace {

// A receiver whose content area the test chooses: everything but a 10-pixel border by default.
class TReceiver : public TCustomControl, public IQCLOverlappedControlInfo, public IQCLOverlappedControl {
public:
    explicit TReceiver(TComponent* AOwner) : TCustomControl(AOwner) {}
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    TPoint GetScreenOrigin() override { return Parent()->ClientToScreen(TPoint(Left(), Top())); }
    TRect GetOverlapBand(const TRect& r, TQCLOverlappingDirection d) override {
        switch (d) {
        case odLeft: return TRect(0, r.Top, r.Left, r.Bottom);
        case odRight: return TRect(r.Right, r.Top, Width(), r.Bottom);
        case odTop: return TRect(r.Left, 0, r.Right, r.Top);
        default: return TRect(r.Left, r.Bottom, r.Right, Height());
        }
    }
    HWND GetOverlapHandle() override { return Handle(); }
    TRect GetContentArea() override { return Content; }
    TColor GetOverlapColor() override { return clWhite; }
    bool AddOverlap(HWND h, TRect& r, TQCLOverlappingDirection d, TColor c) override {
        return Executor()->AddOverlap(h, r, d, c);
    }
    void RemoveOverlap(HWND h, TQCLOverlappingDirection d) override { Executor()->RemoveOverlap(h, d); }
    void RefreshOverlaps() override { Executor()->RefreshOverlaps(); }
    TQCLOverlappedExecutor* Executor() {
        OverlappedExecutorOf(fExecutor, this);
        return static_cast<TQCLOverlappedExecutor*>(fExecutor.get());
    }
    TColor At(Integer x, Integer y) {
        HDC dc = GetWindowDC(Handle());
        TColor c = GetPixel(dc, x, y);
        ReleaseDC(Handle(), dc);
        return c;
    }
    void Fill(const TRect& r, TColor c) {
        HDC dc = GetWindowDC(Handle());
        FillRectColor(dc, r, c);
        ReleaseDC(Handle(), dc);
    }
    TRect Content{10, 10, 190, 190};

private:
    IPtr<IQCLOverlappedControl> fExecutor;
};

// A producer: counts the requests to apply its band again.
class TProducer : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<LPARAM> Requests;
    void Dispatch(TMessage& m) override {
        if (m.Msg == QM_REAPPLYOVERLAP) Requests.push_back(m.LParam);
        TCustomControl::Dispatch(m);
    }
};

class Overlap : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 400);
        Outer = new TReceiver(Form);
        Outer->SetParent(Form);
        Outer->SetBounds(0, 0, 300, 300);
        Outer->Content = TRect(20, 20, 280, 280);
        Inner = new TReceiver(Form);
        Inner->SetParent(Outer);
        Inner->SetBounds(20, 20, 200, 200);
        A = new TProducer(Form);
        A->SetParent(Inner);
        A->SetBounds(10, 10, 100, 30);
        B = new TProducer(Form);
        B->SetParent(Inner);
        B->SetBounds(10, 100, 100, 30);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        ControlsFixture::TearDown();
    }
    // A band in screen coordinates: the producer's own rectangle, or the rectangle given in its parent.
    TRect ScreenBand(TControl* p, TRect r) {
        TPoint o = p->Parent()->ClientToScreen(TPoint(0, 0));
        r.Offset(o.X, o.Y);
        return r;
    }
    TForm* Form = nullptr;
    TReceiver* Outer = nullptr;
    TReceiver* Inner = nullptr;
    TProducer* A = nullptr;
    TProducer* B = nullptr;
};

} // namespace

TEST_F(Overlap, BandsGoUpTheAncestorsUntilOneRefuses) {
    const TColor band = 0x0000A0F0;
    IPtr<IQCLOverlapper> o = MakeIntf<IQCLOverlapper, TQCLOverlapper>(A->Handle(), ScreenBand(A, A->BoundsRect()));
    o->ApplyToParents(A, odLeft, band);
    // Inner paints (0, 10, 10, 40) beside the band; Outer extends it on its left strip (0, 30, 20, 60).
    TRect held;
    ASSERT_TRUE(Inner->Executor()->RectCache(odLeft)->TryGetValue(A->Handle(), held));
    EXPECT_EQ(held, TRect(0, 10, 10, 40));
    EXPECT_EQ(Inner->At(5, 20), band);
    ASSERT_TRUE(Outer->Executor()->RectCache(odLeft)->TryGetValue(A->Handle(), held));
    EXPECT_EQ(held, TRect(0, 30, 20, 60));
    EXPECT_EQ(Outer->At(5, 40), band);

    // The same band again paints nothing (a pixel changed meanwhile stays changed).
    Inner->Fill(TRect(0, 10, 10, 40), clBlack);
    o->ApplyToParents(A, odLeft, band);
    EXPECT_EQ(Inner->At(5, 20), clBlack);

    // A band over Inner's content is refused there, and Outer loses what it held of it (erased white).
    IPtr<IQCLOverlapper> wide =
        MakeIntf<IQCLOverlapper, TQCLOverlapper>(A->Handle(), ScreenBand(A, TRect(10, 10, 100, 40)));
    wide->ApplyToParents(A, odRight, band); // (100, 10, 200, 40) in Inner: over its content
    EXPECT_FALSE(Inner->Executor()->RectCache(odRight)->TryGetValue(A->Handle(), held));
    Inner->Content = TRect(0, 0, 0, 0);
    o->ApplyToParents(A, odRight, band);
    Inner->Content = TRect(50, 50, 150, 150); // now (110, 10, 200, 40) lies clear of it; Outer's refuses
    Outer->Content = TRect(0, 0, 300, 300);
    o->ApplyToParents(A, odRight, band);
    EXPECT_TRUE(Inner->Executor()->RectCache(odRight)->TryGetValue(A->Handle(), held));
    EXPECT_FALSE(Outer->Executor()->RectCache(odRight)->TryGetValue(A->Handle(), held));

    // Removal erases in the receivers' colour.
    o->RemoveFromParents(A, odLeft);
    EXPECT_EQ(Outer->At(5, 40), clWhite);
    EXPECT_FALSE(Outer->Executor()->RectCache(odLeft)->TryGetValue(A->Handle(), held));
}

TEST_F(Overlap, AMovedBandErasesOnlyWhatNoOtherBandCovers) {
    const TColor red = 0x000000FF, blue = 0x00FF0000;
    // Producers' rectangles in Inner; their left bands are (0, 10, 10, 40) and (0, 30, 10, 60).
    TRect a(10, 10, 110, 40), b(10, 30, 110, 60);
    TRect ra = ScreenBand(A, a), rb = ScreenBand(A, b);
    ASSERT_TRUE(Inner->AddOverlap(A->Handle(), ra, odLeft, red));
    ASSERT_TRUE(Inner->AddOverlap(B->Handle(), rb, odLeft, blue));
    EXPECT_EQ(Inner->At(5, 35), blue);
    // A moves down: its old rows above B's band are erased, the rows B covers keep B's colour.
    TRect moved = ScreenBand(A, TRect(10, 70, 110, 80));
    ASSERT_TRUE(Inner->AddOverlap(A->Handle(), moved, odLeft, red));
    EXPECT_EQ(Inner->At(5, 15), clWhite);
    EXPECT_EQ(Inner->At(5, 35), blue);
    EXPECT_EQ(Inner->At(5, 75), red);

    // After the receiver repainted, every producer is asked to apply again, once per direction held.
    Inner->RefreshOverlaps();
    EXPECT_TRUE(A->Requests.empty()); // posted, not sent
    ProcessWindowMessages();
    EXPECT_EQ(A->Requests, std::vector<LPARAM>{LPARAM(odLeft)});
    EXPECT_EQ(B->Requests, std::vector<LPARAM>{LPARAM(odLeft)});
    TRect held;
    EXPECT_FALSE(Inner->Executor()->RectCache(odLeft)->TryGetValue(A->Handle(), held));
}

TEST_F(Overlap, AHiddenReceiverRefusesAndErasesNothing) {
    TRect r = ScreenBand(A, TRect(10, 10, 110, 40));
    ASSERT_TRUE(Inner->AddOverlap(A->Handle(), r, odLeft, clRed));
    EXPECT_EQ(Inner->At(5, 20), clRed);
    Inner->Fill(TRect(0, 0, 10, 100), clBlack);
    Inner->Hide();
    TRect again = ScreenBand(A, TRect(10, 10, 110, 40));
    EXPECT_FALSE(Inner->AddOverlap(B->Handle(), again, odLeft, clRed));
    Inner->RemoveOverlap(A->Handle(), odLeft);
    TRect held;
    EXPECT_FALSE(Inner->Executor()->RectCache(odLeft)->TryGetValue(A->Handle(), held));
    Inner->Show();
    EXPECT_EQ(Inner->At(5, 20), clBlack);
}
