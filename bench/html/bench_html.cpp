// Parse throughput of the catalogue's HTML parser on pages like the catalogue's, with gumbo parsing the
// same bytes in the same run when it is installed. At the end the ratio of the two is printed per page.
//   bench_html [--heap=warm] [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
#include "cataloguepages.h"

#include "cataloguing/opac/htmlparser.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>

#ifdef LENDORA_HAVE_GUMBO
#include <gumbo.h>
#endif

namespace {

struct Page {
    const char* name;
    QByteArray bytes;
};

// 0: a hit list of ten records, 1: a MARC display, 2: a large page of 1200 hits.
const Page& page(std::int64_t id) {
    static const Page pages[] = {
        {"hit-list", bench::hitListPage(10)},
        {"marc-display", bench::marcDisplayPage(40)},
        {"large", bench::hitListPage(1200)},
    };
    return pages[id];
}

// Bytes the heap holds, whether in the arena or in separately mapped blocks.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

template <typename Parse>
void measureMemory(benchmark::State& state, const Page& input, Parse parse) {
    const double before = heapInUse();
    const double after = parse(); // heap in use while the parsed page is still held
    state.counters["heap_per_input_byte"] = (after - before) / static_cast<double>(input.bytes.size());
}

void finish(benchmark::State& state, const Page& input) {
    state.SetBytesProcessed(state.iterations() * input.bytes.size());
    state.SetLabel(input.name);
}

// What the catalogue client does with a page: decode the UTF-8 body, then parse.
void BM_Catalix_Parse(benchmark::State& state) {
    const Page& input = page(state.range(0));
    for (auto _ : state) {
        const catalix::opac::IHtmlElementPtr root = catalix::opac::ParseHtmlText(QString::fromUtf8(input.bytes));
        benchmark::DoNotOptimize(root.get());
    }
    finish(state, input);
    // What one page takes, without the storage earlier pages left for reuse.
    catalix::opac::ReleaseSpareHtmlMemory();
    measureMemory(state, input, [&] {
        const catalix::opac::IHtmlElementPtr root = catalix::opac::ParseHtmlText(QString::fromUtf8(input.bytes));
        return heapInUse();
    });
}
BENCHMARK(BM_Catalix_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The parser alone, on text already decoded.
void BM_Catalix_ParseDecoded(benchmark::State& state) {
    const Page& input = page(state.range(0));
    const QString text = QString::fromUtf8(input.bytes);
    for (auto _ : state) {
        const catalix::opac::IHtmlElementPtr root = catalix::opac::ParseHtmlText(text);
        benchmark::DoNotOptimize(root.get());
    }
    finish(state, input);
}
BENCHMARK(BM_Catalix_ParseDecoded)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The table reader the client runs on every record page.
void BM_Catalix_TableRows(benchmark::State& state) {
    const Page& input = page(state.range(0));
    for (auto _ : state) {
        QStringList rows;
        catalix::opac::GetHtmlTableRows(QString::fromUtf8(input.bytes), rows);
        benchmark::DoNotOptimize(rows.size());
    }
    finish(state, input);
}
BENCHMARK(BM_Catalix_TableRows)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef LENDORA_HAVE_GUMBO
void BM_Gumbo_Parse(benchmark::State& state) {
    const Page& input = page(state.range(0));
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, input.bytes.constData(),
                                                       static_cast<std::size_t>(input.bytes.size()));
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    finish(state, input);
    measureMemory(state, input, [&] {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, input.bytes.constData(),
                                                       static_cast<std::size_t>(input.bytes.size()));
        const double inUse = heapInUse();
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return inUse;
    });
}
BENCHMARK(BM_Gumbo_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

// The floor: one pass over the bytes looking for "<".
void BM_ByteScan(benchmark::State& state) {
    const Page& input = page(state.range(0));
    for (auto _ : state) {
        std::size_t tags = 0;
        const char* at = input.bytes.constData();
        const char* const end = at + input.bytes.size();
        while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)))) != nullptr) {
            ++tags;
            ++at;
        }
        benchmark::DoNotOptimize(tags);
    }
    finish(state, input);
}
BENCHMARK(BM_ByteScan)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the parser's throughput over gumbo's for each page (the median when the run
// has repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) {
                continue;
            }
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[name] = rate->second.value;
            } else if (run.run_type == Run::RT_Iteration) {
                m_rates[name] = rate->second.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (int id = 0; id < 3; ++id) {
            const double ours = rate(std::string("BM_Catalix_Parse/").append(std::to_string(id)));
            const double gumbo = rate(std::string("BM_Gumbo_Parse/").append(std::to_string(id)));
            if (ours <= 0) {
                continue;
            }
            std::cout << page(id).name << ": " << ours / 1e6 << " MB/s";
            if (gumbo > 0) {
                std::cout << ", gumbo " << gumbo / 1e6 << " MB/s, ratio " << ours / gumbo << "x";
            } else {
                std::cout << " (gumbo not built in)";
            }
            std::cout << '\n';
        }
    }

private:
    double rate(const std::string& name) const {
        if (const auto median = m_medians.find(name); median != m_medians.end()) {
            return median->second;
        }
        const auto single = m_rates.find(name);
        return single == m_rates.end() ? 0.0 : single->second;
    }

    std::map<std::string, double> m_rates;
    std::map<std::string, double> m_medians;
};

} // namespace

// --heap=warm keeps freed memory in the process (no trimming, no separate mappings for large blocks), as in
// a long-running program; by default glibc gives large freed blocks back to the system, and every parse of
// a large page then pays for fresh pages, which on a virtual machine costs more than the parsing itself.
// The parser keeps the storage of a released page for the next one, so it pays that price once; gumbo's
// figures show the heap mode matters less to a parser made of small blocks.
int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--heap=warm") == 0) {
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            std::cout << "heap: warm (no trimming, no mapped blocks)\n";
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (int id = 0; id < 3; ++id) {
        std::cout << page(id).name << ": " << page(id).bytes.size() << " bytes\n";
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
