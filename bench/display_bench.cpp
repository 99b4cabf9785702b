// The latency of a click on a shown form: from the X server's button press (XTest) to the button's OnClick,
// through the display's events, the message chain and the loop that waits for them. Needs an X server in
// DISPLAY (for example Xvfb :99).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/vcl/Display.h"
#include "platform/vcl/StdCtrls.h"

bool OpenClicker(const std::string& ADisplay);
void ClickAtRoot(int x, int y);

namespace {

struct TClicks {
    int Count = 0;
    void Click(TObject*) { ++Count; }
};

} // namespace

static void BM_ClickToHandler(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !DisplayActive() || !OpenClicker(display)) {
        state.SkipWithError("no display");
        return;
    }
    TForm form(nullptr);
    form.SetCaption(u"Latency");
    form.SetBounds(100, 100, 240, 120);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(40, 30, 120, 30);
    button->SetCaption(u"Click");
    TClicks clicks;
    button->OnClick = TNotifyEvent(&clicks, &TClicks::Click);
    form.Show();
    // shown and painted on the server before the first click
    const auto ready = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < ready) {
        Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // a tick that ends a wait for a click that got lost
    SetTimer(form.Handle(), 1, 250, nullptr);
    const TPoint centre = button->ClientToScreen(TPoint(60, 15));
    for (auto _ : state) {
        const int before = clicks.Count;
        const auto start = std::chrono::steady_clock::now();
        ClickAtRoot(centre.X, centre.Y);
        // the loop as a modal one runs it: waiting for the display's events
        while (clicks.Count == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
            Application()->HandleMessage();
        if (clicks.Count == before) {
            state.SkipWithError("a click never reached its handler");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    KillTimer(form.Handle(), 1);
}
BENCHMARK(BM_ClickToHandler)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
