#pragma once
// The sample database of the demo: an invented marine chandlery, Gullwing
// Marine Supply, with its parts, customers, orders and order items, written
// into SQLite tables named like the original demo's files ("parts.db", ...).
//
// The same options give the same rows on every machine: all choices come
// from our own splitmix64 generator, never from a standard-library
// distribution whose output differs between implementations.

#include <cstdint>
#include <string>

struct SampleDbOptions {
    int parts = 50;                             // rows of "parts.db"
    int customers = 60;                         // rows of "customer.db"
    int orders = 300;                           // rows of "orders.db"
    long long items = 1500;                     // rows of "items.db"
    std::uint64_t seed = 0x5EA5A1D0C0FFEEull;   // drives every choice
};

// Command line: OUT [--parts N] [--customers N] [--orders N] [--items N] [--seed S]
// (also --name=N). False with a reason in error for anything else.
bool ParseSampleDbArgs(int argc, const char* const* argv, SampleDbOptions& options, std::string& out,
                       std::string& error);

// Checks that the options can be met: at least 2 parts, 1 customer and 2
// orders, and no more items than distinct (part, order) pairs once one part
// and one order are kept free of items.
bool ValidateSampleDbOptions(const SampleDbOptions& options, std::string& error);

// Writes the database to path + ".tmp" in one transaction and renames it to
// path; on failure nothing is left at either name.
bool WriteSampleDb(const std::string& path, const SampleDbOptions& options, std::string& error);

extern const char* const SampleDbUsage;
