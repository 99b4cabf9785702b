// Row buffers over loopback: 100,000 rows of a ten-column buffer written with NetSaveS on one end of a
// loopback connection and loaded with NetLoad on the other, against copying the same number of bytes over
// the same connection as one block. The ratio of the two times is the cost of the row-buffer format.
#include <benchmark/benchmark.h>

#include <thread>

#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"

namespace {

constexpr int ROWS = 100000;

// Both ends are opened on one thread: Connect has to return before Accept is called, so the
// listener must already be queueing connections once its constructor is done.
struct Connection {
    TQxTCPListener Listener;
    IPtr<TQxTCPSocket> Client;
    IPtr<TQxTCPSocket> Server;
    Connection() {
        Client = TQxTCPSocket::Connect(u"127.0.0.1", Listener.Port());
        Server = Listener.Accept();
    }
};

void FillRows(TQxParamMultiRowsBuffer& ARows) {
    // Only the structure of this row is used; the values just give each column its type and name.
    // The order of the calls fixes the indices 0 to 9 that the loop below writes by.
    TQxInputRowBuffer shape;
    shape.NewIntData(u"ID", 0);
    shape.NewInt64Data(u"AMOUNT", 0);
    shape.NewFloatData(u"RATE", 0, dtFloat);
    shape.NewFloatData(u"BOOKED", 0, dtDate);
    shape.NewStrData(u"ACCOUNT", String(24, u' '));
    shape.NewStrData(u"NAME", String(30, u' '));
    shape.NewStrData(u"CURRENCY", u"EUR");
    shape.NewIntData(u"STATE", 0);
    shape.NewFloatData(u"CHANGED", 0, dtDateTime);
    shape.NewStrData(u"NOTE", String(40, u' '));
    ARows.Structure()->AssignFrom(shape.Structure());
    ARows.GuessRowsCount(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        ARows.NewRow();
        ARows.SetIntData(0, i);
        ARows.SetIntData(1, static_cast<Int64>(i) * 1000);
        ARows.SetFloatData(2, 1.0 + i / 1e6);
        // Day numbers run from 45000 to 45364 and start again after 365 rows.
        ARows.SetFloatData(3, 45000 + i % 365);
        ARows.SetStrData(4, u"SK3112000000198742637541");
        ARows.SetStrData(5, u"Príjemca platby číslo " + IntToStr(i));
        ARows.SetStrData(6, u"EUR");
        ARows.SetIntData(7, i % 4);
        ARows.SetFloatData(8, 45000.5);
        ARows.SetStrData(9, u"Úhrada faktúry");
    }
}

void BM_RowBufferOverLoopback(benchmark::State& state) {
    InitializeuParams();
    InitializeuParamsStream();
    Connection c;
    TQxParamMultiRowsBuffer rows;
    FillRows(rows);
    auto writer = NewTCPWriter(c.Client);
    auto reader = NewTCPReader(c.Server);
    for (auto _ : state) {
        // The sender needs a thread of its own. A frame of this size can fill the socket buffers,
        // and a single thread would then block in the send with nobody reading.
        std::thread sender([&] {
            writer->BeginWrite();
            rows.NetSaveS(writer);
            writer->Send();
        });
        TQxParamMultiRowsBuffer back;
        reader->BeginRead();
        back.NetLoad(reader);
        reader->EndRead();
        // The thread uses writer and rows by reference, so it has to end before the next iteration
        // touches them again.
        sender.join();
        benchmark::DoNotOptimize(back.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    // The writer lives through all iterations, so its byte count is divided by their number to
    // give one frame.
    state.counters["bytes_per_frame"] = static_cast<double>(writer->GetBytesSent()) / static_cast<double>(state.iterations());
}

void BM_SameBytesCopiedOverLoopback(benchmark::State& state) {
    InitializeuParams();
    InitializeuParamsStream();
    Connection c;
    TQxParamMultiRowsBuffer rows;
    FillRows(rows);
    // A writer without a socket: the frame is built but not sent, and its payload is then the
    // block that the loop copies.
    auto probe = NewTCPWriter(nullptr);
    probe->BeginWrite();
    rows.NetSaveS(probe);
    const TBytes payload = TCPWriterPayload(probe);
    // Sized once before the loop, so the runs allocate no receive buffer.
    TBytes in(payload.size());
    for (auto _ : state) {
        std::thread sender([&] { c.Client->SendAll(payload.data(), payload.size()); });
        c.Server->RecvAll(in.data(), in.size());
        sender.join();
        benchmark::DoNotOptimize(in.data());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    state.counters["bytes_per_frame"] = static_cast<double>(payload.size());
}

} // namespace

BENCHMARK(BM_RowBufferOverLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameBytesCopiedOverLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
