// The CSV export of the demo grid's whole matrix, interleaved with the full
// repaint, and proven: a sample of the records it wrote is parsed as CSV and
// compared field by field with the database read through SQLite. The XLSX
// export of the whole matrix and the PDF of its first rows beside it.
#include "bench/BenchSupport.h"

#include <Quadrix/QuadrixDocuments.h>
#include <Quadrix/QuadrixExport.h>
#include <Quadrix/TQuadrix.h>

#include <QIODevice>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench {

namespace {

// What an export wrote, as far as the check needs it.
struct Written {
    struct Record {
        long long index;   // 0 for the header row
        QByteArray bytes;  // without its CR LF
    };
    std::vector<Record> sample;  // the first 100 records and every 997th
    long long records = 0;       // records completed
    bool malformed = false;      // a record cut off at the end, or a line ended by LF alone
};

// A device that keeps only the sample of the CSV records written to it,
// split where a line break falls outside quotes; the rest is counted and
// dropped, so a 20-million-cell export costs no memory.
class SampleDevice : public QIODevice {
public:
    SampleDevice() { open(QIODevice::WriteOnly); }

    Written Result() const {
        Written w = written_;
        w.malformed = w.malformed || quoted_ || !current_.isEmpty();
        return w;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        for (qint64 i = 0; i < size; ++i) {
            const char ch = data[i];
            if (ch == '"') quoted_ = !quoted_;  // a doubled quote toggles twice
            if (ch == '\n' && !quoted_) {
                if (kept()) {
                    if (current_.endsWith('\r')) current_.chop(1);
                    else written_.malformed = true;
                    written_.sample.push_back({written_.records, current_});
                    current_.clear();
                }
                ++written_.records;
            } else if (kept()) {
                current_.append(ch);
            }
        }
        return size;
    }

private:
    bool kept() const { return written_.records < 100 || written_.records % 997 == 0; }

    Written written_;     // what is complete so far
    QByteArray current_;  // the kept record being written
    bool quoted_ = false; // inside a quoted field
};

// One record's fields by RFC 4180; nullopt when a quote is out of place.
std::optional<QStringList> parseRecord(const QByteArray& record) {
    QStringList fields;
    QByteArray field;
    qsizetype i = 0;
    for (;;) {
        field.clear();
        if (i < record.size() && record[i] == '"') {
            ++i;
            for (;;) {
                if (i >= record.size()) return std::nullopt;  // no closing quote
                if (record[i] == '"') {
                    if (i + 1 < record.size() && record[i + 1] == '"') {
                        field.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.append(record[i++]);
            }
            if (i < record.size() && record[i] != ',') return std::nullopt;  // text after the closing quote
        } else {
            while (i < record.size() && record[i] != ',') {
                if (record[i] == '"') return std::nullopt;  // a quote inside an unquoted field
                field.append(record[i++]);
            }
        }
        fields << QString::fromUtf8(field);
        if (i >= record.size()) return fields;
        ++i;  // the comma
    }
}

// The sample against SQLite: the header's captions and part names, each
// order row's CustNo and Company, every quantity (blank for no item), and
// the number of records. "" when all agree.
std::string verifyExport(TQuadrix& grid, const Written& device) {
    const Truth& truth = Truth::Get();
    const int fc = grid.FixedCols(), cols = grid.ColCount();
    const long long want = 1 + grid.RowCount() - grid.FixedRows();
    if (device.records != want || device.malformed)
        return QString("wrote %1 records%2, expected %3 (the header and one per data row)")
            .arg(device.records).arg(device.malformed ? " (one cut off, or ended by a bare LF)" : "").arg(want)
            .toStdString();
    long long quantities = 0;
    for (const Written::Record& r : device.sample) {
        const std::optional<QStringList> fields = parseRecord(r.bytes);
        if (!fields) return QString("record %1 is no CSV: %2").arg(r.index).arg(QString::fromUtf8(r.bytes.left(80))).toStdString();
        if (fields->size() != cols)
            return QString("record %1 has %2 fields, the grid %3 columns").arg(r.index).arg(fields->size()).arg(cols).toStdString();
        auto differs = [&](int c, const QString& expected) {
            return QString("record %1 field %2 is \"%3\", expected \"%4\"").arg(r.index).arg(c).arg((*fields)[c], expected).toStdString();
        };
        if (r.index == 0) {
            for (int c = 0; c < fc; ++c)
                if ((*fields)[c] != grid.ColumnCaptions()[c]) return differs(c, grid.ColumnCaptions()[c]);
            for (int c = fc; c < cols; ++c)
                if ((*fields)[c] != truth.PartDescription(c - fc + 1)) return differs(c, truth.PartDescription(c - fc + 1));
            continue;
        }
        const int recNo = grid.RecNoOfRow(static_cast<int>(r.index));
        for (int field = 0; field < 2; ++field)
            if ((*fields)[field] != truth.OrderField(recNo, field)) return differs(field, truth.OrderField(recNo, field));
        const long long order = truth.OrderNo(recNo);
        for (int c = fc; c < cols; ++c) {
            const QString qty = truth.Quantity(truth.PartNo(c - fc + 1), order).value_or(QString());
            if ((*fields)[c] != qty) return differs(c, qty);
            quantities += qty.isEmpty() ? 0 : 1;
        }
    }
    if (device.sample.size() < 100 || quantities < 100) return "too small a sample to prove anything";
    return {};
}

// The whole matrix through ExportCsv against the full repaint. Each export's
// sample is checked once the timing is over; one wrong export is an error.
void ExportVsRepaint(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    std::vector<Written> exports;
    bool refused = false;
    const Side exportCsv{[&] {
        SampleDevice device;
        refused = !ExportCsv(grid, device) || refused;
        exports.push_back(device.Result());
    }};
    const Side repaint{[&] {
        grid.Invalidate();
        grid.Repaint();
    }};
    // About 10 s per export at 1M items: three turns, each one export.
    for (auto _ : state) Report(state, Interleave(exportCsv, repaint, 3));
    state.counters["cells"] = static_cast<double>(grid.ColCount()) * grid.RowCount();
    if (refused) {
        state.SkipWithError("ExportCsv returned false");
        return;
    }
    for (const Written& w : exports)
        if (!Proven(state, verifyExport(grid, w), "the CSV export")) return;
    std::fprintf(stderr, "export check: %zu exports, %zu records each compared with SQLite of %lld\n", exports.size(),
                 exports.empty() ? size_t{0} : exports.front().sample.size(), exports.empty() ? 0LL : exports.front().records);
    scene.Home();
}

// Counts what is written and keeps its first and last bytes, for the check.
class CountingDevice : public QIODevice {
public:
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 bytes = 0;
    QByteArray head, tail;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (head.size() < 8) head.append(data, std::min<qint64>(size, 8 - head.size()));
        tail.append(data, size);
        if (tail.size() > 32) tail = tail.right(32);
        bytes += size;
        return size;
    }
};

// The rows the PDF benchmark prints: a whole matrix at 1M items would be
// some 40,000 pages, and the PDF writer makes about 12,000 cells a second.
constexpr int kPdfRows = 100;

// A document export against the full repaint; the file must have come out
// whole (its format's first and last bytes) each time.
void DocumentVsRepaint(benchmark::State& state, bool pdf) {
    DemoScene& scene = DemoScene::Get();
    scene.Home();
    TQuadrix& grid = scene.Grid();
    std::string fault;
    const Side exportDocument{[&] {
        CountingDevice device;
        QString error;
        TPrintOptions options;
        options.Cells = {grid.FixedCols(), grid.FixedRows(), grid.ColCount() - 1, grid.FixedRows() + kPdfRows - 1};
        const bool written = pdf ? ExportPdf(grid, device, options, {}, &error) : ExportXlsx(grid, device, {}, {}, &error);
        const bool whole = pdf ? device.head.startsWith("%PDF-") && device.tail.contains("%%EOF")
                               : device.head.startsWith("PK\x03\x04") && device.tail.contains("PK\x05\x06");
        if (!written) fault = "the export failed: " + error.toStdString();
        else if (!whole) fault = "the file is not whole";
    }};
    const Side repaint{[&] {
        grid.Invalidate();
        grid.Repaint();
    }};
    for (auto _ : state) Report(state, Interleave(exportDocument, repaint, 2));
    const double rows = pdf ? kPdfRows + grid.FixedRows() : grid.RowCount();
    state.counters["cells"] = static_cast<double>(grid.ColCount()) * rows;
    Proven(state, fault, pdf ? "the PDF export" : "the XLSX export");
    scene.Home();
}

}  // namespace

void RegisterExportBenchmarks() {
    benchmark::RegisterBenchmark("ExportCsv/Repaint", ExportVsRepaint)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("ExportXlsx/Repaint", DocumentVsRepaint, false)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("ExportPdf/Repaint", DocumentVsRepaint, true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace bench
