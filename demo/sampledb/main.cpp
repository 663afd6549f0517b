// quadrix-sampledb: writes the demo's sample database, or loads it into PostgreSQL.
#include "demo/sampledb/SampleDb.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

// Help is checked before any parsing, so "-h" or "--help" anywhere wins even beside arguments the
// parser would reject, and it prints to stdout with exit code 0.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(SampleDbUsage, stdout);
            return 0;
        }
    SampleDbOptions options;
    std::string out, error;
    // Exit code 2 means a bad command line, whether parsing or validation failed; code 1 below
    // means the load or the write itself failed.
    if (!ParseSampleDbArgs(argc, argv, options, out, error) || !ValidateSampleDbOptions(options, error)) {
        std::fprintf(stderr, "quadrix-sampledb: %s\n%s", error.c_str(), SampleDbUsage);
        return 2;
    }
    // A non-empty alias selects loading into PostgreSQL; without one, the sample database is
    // written to the path the parser put in out.
    if (!options.alias.empty()) {
        QCoreApplication app(argc, argv);  // Qt's SQL drivers are plugins
        if (!LoadSampleIntoPostgres(options, error)) {
            std::fprintf(stderr, "quadrix-sampledb: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (!WriteSampleDb(out, options, error)) {
        std::fprintf(stderr, "quadrix-sampledb: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
