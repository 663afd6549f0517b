// Opening the demo's data up to the first picture on the large database,
// against the raw SQLite C API stepping the same rows; and the memory of a
// process that only opens it and paints once.
#include "bench/BenchSupport.h"

#include <Quadrix/ui/Application.h>
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/sql/Query.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <sqlite3.h>

namespace bench {

namespace {

// The kB figure of one line of /proc/self/status ("VmHWM:   1234 kB"); -1 if absent.
long long statusKb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Every row of every query stepped, every column read in its own storage
// class, each on a connection opened as Qt's driver opens it.
bool stepRaw(const QByteArray& path, const std::vector<QByteArray>& sql, std::uint64_t& checksum, long long& rows) {
    rows = 0;
    for (const QByteArray& text : sql) {
        sqlite3* db = OpenLikeQtDriver(path);
        if (!db) return false;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: checksum += static_cast<std::uint64_t>(sqlite3_column_int64(stmt, c)); break;
                case SQLITE_FLOAT: checksum += static_cast<std::uint64_t>(sqlite3_column_double(stmt, c)); break;
                case SQLITE_NULL: break;
                default: {
                    const unsigned char* t = sqlite3_column_text(stmt, c);
                    const int bytes = sqlite3_column_bytes(stmt, c);
                    checksum += static_cast<std::uint64_t>(bytes) + (bytes > 0 ? t[0] : 0);
                }
                }
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    return true;
}

// From the "open" click to the end of the first full paint (reading the
// three queries, building the Locate index, drawing), against stepping the
// same SQL texts with the SQLite C API.
void OpenVsRawSqlite(benchmark::State& state) {
    DemoScene& scene = DemoScene::Get();
    const QByteArray path = DatabaseEngine::ResolveAlias("DBDEMOS").toUtf8();
    std::vector<QByteArray> sql;
    for (const QString& text : DemoSql()) sql.push_back(text.toUtf8());
    std::uint64_t checksum = 0;
    long long rows = 0;
    if (!stepRaw(path, sql, checksum, rows)) {
        state.SkipWithError("the raw SQLite side failed");
        return;
    }
    const Side open{[&] { scene.OpenToFirstPicture(); }, [&] { scene.CloseData(); }};
    const Side raw{[&] { stepRaw(path, sql, checksum, rows); }};
    for (auto _ : state) Report(state, Interleave(open, raw, 5, 0));
    benchmark::DoNotOptimize(checksum);
    state.counters["rows"] = static_cast<double>(rows);
    scene.Home();
    Proven(state, VerifyView(scene), "the grid after opening");
    scene.Home();
}

// Runs the probe in a fresh process: nothing the benchmarks before it
// allocated can count against the figure.
void PeakMemory(benchmark::State& state) {
    const QString file = DatabaseEngine::ResolveAlias("DBDEMOS");
    long long beforeKb = -1, afterKb = -1, peakKb = -1, items = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList args{kOpenOnlyFlag, QString::fromLatin1(Size().flag)};
        probe.start(QCoreApplication::applicationFilePath(), args);
        if (!probe.waitForFinished(-1) || probe.exitCode() != 0) {
            state.SkipWithError("the memory probe failed");
            return;
        }
        const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
        beforeKb = figures.value(0).toLongLong();
        afterKb = figures.value(1).toLongLong();
        peakKb = figures.value(2).toLongLong();
        items = figures.value(3).toLongLong();
    }
    if (beforeKb <= 0 || afterKb <= 0 || peakKb <= 0 || items <= 0) {
        state.SkipWithError("the memory probe printed no figures");
        return;
    }
    const double fileMb = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = fileMb;
    state.counters["before_open_MiB"] = static_cast<double>(beforeKb) / 1024.0;
    state.counters["after_paint_MiB"] = static_cast<double>(afterKb) / 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["peak_growth_per_file"] = static_cast<double>(peakKb - beforeKb) / 1024.0 / fileMb;
    state.counters["bytes_per_item"] = static_cast<double>(afterKb - beforeKb) * 1024.0 / static_cast<double>(items);
    state.counters["items"] = static_cast<double>(items);
}

}  // namespace

void RegisterOpenBenchmarks() {
    benchmark::RegisterBenchmark("OpenToFirstPicture/RawSqlite", OpenVsRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("PeakMemory", PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
}

// The demo window with its data closed, then "open" and the first paint: the
// resident memory before and after, and the peak.
int RunOpenOnlyProbe(int argc, char** argv) {
    TApplication app(argc, argv);
    if (!PrepareDatabase()) return 1;
    DemoScene& scene = DemoScene::GetUnopened();
    const long long before = statusKb("VmRSS");
    scene.OpenToFirstPicture();
    QApplication::processEvents();
    const long long after = statusKb("VmRSS");
    const long long peak = statusKb("VmHWM");
    std::printf("%lld %lld %lld %d\n", before, after, peak, scene.Items().RecordCount());
    std::fflush(stdout);
    DemoScene::Release();
    return 0;
}

}  // namespace bench
