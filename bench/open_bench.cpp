// Opening the demo's three queries on the large database, against the raw
// SQLite C API stepping the same rows; and the peak memory of a process that
// only opens them, against the database file's size.
#include "bench/BenchSupport.h"

#include "demo/uAppData.h"
#include <Quadrix/sql/DatabaseEngine.h>
#include <Quadrix/sql/Query.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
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

QStringList demoSql() {
    TAppData data;
    return {data.PartQuery->SQL().Text(), data.OrderQuery->SQL().Text(), data.ItemQuery->SQL().Text()};
}

void OpenQueries(benchmark::State& state) {
    TAppData data;
    TQuery* queries[] = {data.PartQuery, data.OrderQuery, data.ItemQuery};
    long long rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (TQuery* q : queries) {
            q->Open();
            rows += q->RecordCount();
        }
        state.PauseTiming();
        for (TQuery* q : queries) q->Close();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Every row of every query, every column read in its own storage class.
void RawSqlite(benchmark::State& state) {
    const QByteArray path = DatabaseEngine::ResolveAlias("DBDEMOS").toUtf8();
    std::vector<QByteArray> sql;
    for (const QString& text : demoSql()) sql.push_back(text.toUtf8());
    long long rows = 0;
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QByteArray& text : sql) {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_close(db);
                return;
            }
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_close(db);
                return;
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
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Runs the probe in a fresh process: nothing the benchmarks before it
// allocated can count against the figure.
void PeakMemory(benchmark::State& state) {
    const QString file = DatabaseEngine::ResolveAlias("DBDEMOS");
    long long baselineKb = -1, peakKb = -1;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QCoreApplication::applicationFilePath(), {kOpenOnlyFlag});
        if (!probe.waitForFinished(-1) || probe.exitCode() != 0) {
            state.SkipWithError("the memory probe failed");
            return;
        }
        const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
        baselineKb = figures.value(0).toLongLong();
        peakKb = figures.value(1).toLongLong();
    }
    const double fileMb = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = fileMb;
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["before_open_MiB"] = static_cast<double>(baselineKb) / 1024.0;
    state.counters["peak_per_file"] = static_cast<double>(peakKb) / 1024.0 / fileMb;
}

}  // namespace

void RegisterOpenBenchmarks() {
    benchmark::RegisterBenchmark("OpenQueries", OpenQueries)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("RawSqlite", RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
    benchmark::RegisterBenchmark("PeakMemory", PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
}

int RunOpenOnlyProbe(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long long before = statusKb("VmHWM");
    try {
        TAppData data;
        data.PartQuery->Open();
        data.OrderQuery->Open();
        data.ItemQuery->Open();
        const long long peak = statusKb("VmHWM");
        std::printf("%lld %lld\n", before, peak);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "memory probe: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace bench
