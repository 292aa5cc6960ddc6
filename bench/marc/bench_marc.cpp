// Records per second for reading a file of ISO 2709 records and writing every record again, compared
// with yaz-marcdump converting the same file (ISO 2709 in, ISO 2709 out) in the same run. Both sides
// are timed in processor time (ours of the benchmark thread, yaz's of the child process).
//
// The files are made here: CNMARC book records in GBK and USMARC records in UTF-8, with text drawn
// from a fixed pool so every run sees the same bytes. LENDORA_BENCH_MARC_RECORDS sets the number of
// records per file (default 100000); LENDORA_BENCH_MARC_FILE names a file of real records that is
// repeated to the same count and measured as a third file. LENDORA_BENCH_MARC_DIR keeps the files
// in that folder instead of a temporary one (kept files are used again).
//
// Besides, the whole "lendoractl marc dump" process against the whole "yaz-marcdump" process printing
// the same file as lines, in processor time and peak resident memory of each child.
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace catalix::marc;

namespace {

// Lets the record templates below write subfields as $a and swaps each $ for SubFieldDelimiter.
QString sf(QString text) {
    return text.replace(QLatin1Char('$'), SubFieldDelimiter);
}

// Drawn one character at a time when a text is not spaced.
const QString Hanzi =
    QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产"
                   "种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从"
                   "红楼梦西游记三国演义水浒传史记论语诗经楚辞唐宋元明清图书馆目录编著译注校");
// Drawn as whole words split at spaces when a text is spaced.
const QString Latin =
    QStringLiteral("the of and to in is was that for on with as by at from his an were are which this be or had");

// Unspaced draws count single characters with no separator; spaced draws count words joined by
// single spaces. Each draw uses the shared generator, so the text depends on how many draws came
// before.
QString words(QRandomGenerator& random, const QString& pool, int count, bool spaced) {
    QString text;
    for (int i = 0; i < count; ++i) {
        if (spaced) {
            const QStringList list = pool.split(u' ');
            text += (i ? QStringLiteral(" ") : QString()) + list.at(int(random.bounded(list.size())));
        } else {
            text += pool.at(int(random.bounded(pool.size())));
        }
    }
    return text;
}

QByteArray chineseRecord(QRandomGenerator& random, int serial) {
    TMarc marc;
    // The record is built as TcAnsi text and turned into GBK bytes only at the end.
    marc.SetMarcCode(TcAnsi);
    marc.SetLDR(QString::fromUtf16(CnMarcLeaderTemplate));
    // The serial is padded to nine digits: serial 42 gives 000000042.
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("%1").arg(serial, 9, 10, QLatin1Char('0')));
    marc.AddFieldByData(QStringLiteral("005"), QStringLiteral("20240315090502.0"));
    // serial % 90 + 10 runs from 10 to 99, so serial 95 gives CNY15.00.
    marc.AddFieldByData(QStringLiteral("010"),
                        sf(QStringLiteral("$a978-7-%1-2$b平装$dCNY%2.00").arg(serial % 100000).arg(serial % 90 + 10)));
    marc.AddFieldByData(QStringLiteral("100"), sf(QStringLiteral("$a20240315d2024    em y0chiy50      ea")));
    marc.AddFieldByData(QStringLiteral("101"), sf(QStringLiteral("$achi")), u'0');
    marc.AddFieldByData(QStringLiteral("102"), sf(QStringLiteral("$aCN$b110000")));
    marc.AddFieldByData(QStringLiteral("105"), sf(QStringLiteral("$aa   z   000yy")));
    marc.AddFieldByData(QStringLiteral("106"), sf(QStringLiteral("$ar")));
    marc.AddFieldByData(
        QStringLiteral("200"),
        sf(QStringLiteral("$a%1$9%2$e%3$f%4著$g%5译")
               .arg(words(random, Hanzi, 6, false), words(random, Latin, 3, true), words(random, Hanzi, 8, false),
                    words(random, Hanzi, 3, false), words(random, Hanzi, 3, false))),
        u'1');
    marc.AddFieldByData(QStringLiteral("210"),
                        sf(QStringLiteral("$a北京$c%1出版社$d2024").arg(words(random, Hanzi, 4, false))));
    marc.AddFieldByData(QStringLiteral("215"), sf(QStringLiteral("$a%1页$c图$d24cm").arg(200 + serial % 500)));
    marc.AddFieldByData(QStringLiteral("225"), sf(QStringLiteral("$a%1丛书").arg(words(random, Hanzi, 4, false))),
                        u'2');
    // 120 random characters make this the longest field of the record.
    marc.AddFieldByData(QStringLiteral("330"),
                        sf(QStringLiteral("$a") + words(random, Hanzi, 120, false) + QStringLiteral("。")));
    marc.AddFieldByData(QStringLiteral("606"),
                        sf(QStringLiteral("$a%1$x研究$y中国").arg(words(random, Hanzi, 4, false))), u'0');
    marc.AddFieldByData(QStringLiteral("690"), sf(QStringLiteral("$aI24%1.%2$v5").arg(serial % 10).arg(serial % 97)));
    marc.AddFieldByData(
        QStringLiteral("701"),
        sf(QStringLiteral("$a%1$9%2$4著").arg(words(random, Hanzi, 3, false), words(random, Latin, 2, true))), u' ',
        u'0');
    marc.AddFieldByData(QStringLiteral("801"), sf(QStringLiteral("$aCN$b北京图书馆$c20240315")), u' ', u'0');
    marc.AddFieldByData(QStringLiteral("905"), sf(QStringLiteral("$aNLC$dI247.5$e%1").arg(serial % 1000)));
    // The file's bytes are these GBK bytes, so our reader and yaz both get GBK input.
    return toGbk(marc.WriteIso2709());
}

QByteArray westernRecord(QRandomGenerator& random, int serial) {
    TMarc marc;
    // TcUtf8, together with the non-ASCII Latin letters, punctuation and Chinese below, makes the
    // file hold multibyte UTF-8.
    marc.SetMarcCode(TcUtf8);
    marc.ChangeMarcCategory(mcUSMarc);
    marc.SetLDR(QString::fromUtf16(UsMarcLeaderTemplate));
    // ocm plus an eight-digit serial: serial 42 gives ocm00000042.
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("ocm%1").arg(serial, 8, 10, QLatin1Char('0')));
    marc.AddFieldByData(QStringLiteral("005"), QStringLiteral("20240315090502.0"));
    marc.AddFieldByData(QStringLiteral("008"), QStringLiteral("240315s2024    nyu           000 1 eng d"));
    marc.AddFieldByData(QStringLiteral("020"),
                        sf(QStringLiteral("$a97801414%1$qpaperback").arg(serial % 10000, 4, 10, QLatin1Char('0'))));
    marc.AddFieldByData(QStringLiteral("040"), sf(QStringLiteral("$aDLC$beng$cDLC$erda")));
    marc.AddFieldByData(QStringLiteral("050"), sf(QStringLiteral("$aPR4034$b.P7 2024")), u'0', u'0');
    marc.AddFieldByData(QStringLiteral("100"),
                        sf(QStringLiteral("$aMüller, %1,$d1775-1817.").arg(words(random, Latin, 1, true))), u'1');
    marc.AddFieldByData(
        QStringLiteral("245"),
        sf(QStringLiteral("$a%1 /$c%2 ; 译者 %3.")
               .arg(words(random, Latin, 5, true), words(random, Latin, 2, true), words(random, Hanzi, 3, false))),
        u'1', u'0');
    marc.AddFieldByData(QStringLiteral("264"), sf(QStringLiteral("$aLondon :$bPenguin Books,$c2024.")), u' ', u'1');
    marc.AddFieldByData(QStringLiteral("300"), sf(QStringLiteral("$a%1 pages ;$c20 cm")).arg(200 + serial % 400));
    marc.AddFieldByData(QStringLiteral("520"), sf(QStringLiteral("$a") + words(random, Latin, 60, true) +
                                                  QStringLiteral(" — Æsop’s ¿fábula?")));
    marc.AddFieldByData(QStringLiteral("650"), sf(QStringLiteral("$a%1$vFiction.").arg(words(random, Latin, 2, true))),
                        u' ', u'0');
    marc.AddFieldByData(
        QStringLiteral("700"),
        sf(QStringLiteral("$a%1, %2,$eeditor.").arg(words(random, Latin, 1, true), words(random, Latin, 1, true))),
        u'1');
    return marc.WriteIso2709().toUtf8();
}

// A BenchFile with zero records marks a file that could not be made; main skips it and says so.
struct BenchFile {
    QString path;
    int records = 0;
    qint64 bytes = 0;
};

BenchFile writeFile(const QString& path, int count, const std::function<QByteArray(int)>& make) {
    // A file kept from an earlier run (LENDORA_BENCH_MARC_DIR) is used again: its name holds the count.
    if (const QFileInfo kept(path); kept.exists() && kept.size() > 0) {
        return {path, count, kept.size()};
    }
    QByteArray data;
    // make is called count times with serials 0 to count - 1, and the whole file is built in
    // memory before one write.
    for (int i = 0; i < count; ++i) {
        data += make(i);
    }
    QFile file(path);
    // A failed open or short write returns an empty BenchFile. So does a count of 0, because no
    // bytes are written.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        return {};
    }
    return {path, count, data.size()};
}

// Records of a real file, repeated until the count is reached.
BenchFile repeatFile(const QString& source, const QString& path, int count) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The views below point into bytes, which lives until writeFile has copied every record out.
    const QByteArray bytes = in.readAll();
    QList<QByteArrayView> records;
    TIsoReader reader(bytes);
    QString text;
    TMarcCode unit = TcUnicode;
    qsizetype end = 0;
    while (reader.next(&text, &unit)) {
        const qsizetype start = reader.offset();
        // A record's bytes run from the reader's offset to the next 0x1D, which is included (hence
        // end + 1), or to the end of the data.
        end = bytes.indexOf('\x1D', start);
        end = end < 0 ? bytes.size() : end + 1;
        records << QByteArrayView(bytes).sliced(start, end - start);
    }
    if (records.isEmpty()) {
        return {};
    }
    // The lambda ignores its serial and cycles through the records: with 3 records and a count of
    // 7, it writes records 0,1,2,0,1,2,0.
    int i = 0;
    return writeFile(path, count, [&records, &i](int) { return records.at(i++ % records.size()).toByteArray(); });
}

// Reads every record into a TMarc and writes it back as bytes in the unit it was read in.
void readAndRewrite(benchmark::State& state, const BenchFile& file) {
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the bench file");
        return;
    }
    // The file is read once before the loop, so disk reads are not timed.
    const QByteArray bytes = in.readAll();
    qint64 written = 0;
    for (auto _ : state) {
        // Written through a buffer that is emptied when full, as yaz writes to /dev/null.
        QByteArray out;
        // Output is flushed once it reaches 1 MiB, so memory stays near 1 MiB plus one record,
        // whatever the file size.
        out.reserve(1 << 20);
        // Reset each iteration, so bytes_out reports one pass and not the sum over all iterations.
        written = 0;
        TIsoReader reader(bytes);
        TMarc marc;
        // One TMarc is reused for every record.
        while (reader.next(marc)) {
            marc.AppendIso2709Bytes(out);
            if (out.size() >= (1 << 20)) {
                // DoNotOptimize keeps the compiler from dropping the writes whose result is never
                // read.
                benchmark::DoNotOptimize(out.data());
                written += out.size();
                out.truncate(0);
            }
        }
        written += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Records times iterations over the measured time: three iterations of 100000 records in 1.5 s
    // give 200000 records/s.
    state.counters["records/s"] =
        benchmark::Counter(double(file.records) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_out"] = double(written);
}

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void yazConvert(benchmark::State& state, const BenchFile& file, const QString& yaz) {
    // Single quotes keep the paths whole in the shell, and all output is discarded.
    const QByteArray command = (QStringLiteral("'") + yaz + QStringLiteral("' -i marc -o marc '") + file.path +
                                QStringLiteral("' > /dev/null 2>&1"))
                                   .toLocal8Bit();
    for (auto _ : state) {
        // The processor time of the child, like the processor time measured for our side: on a
        // shared machine the wall clock mostly measures the neighbours.
        const double before = childCpuSeconds();
        // std::system runs the command through a shell. RUSAGE_CHILDREN includes descendants that
        // have been waited for, so the difference covers both that shell and yaz-marcdump.
        const int status = std::system(command.constData());
        const double after = childCpuSeconds();
        if (status != 0) {
            state.SkipWithError("yaz-marcdump failed");
            return;
        }
        // The iteration time is processor seconds, so the milliseconds and records/s shown for yaz
        // are processor figures.
        state.SetIterationTime(after - before);
    }
    state.counters["records/s"] =
        benchmark::Counter(double(file.records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

struct ChildRun {
    bool ok = false;
    double cpuSeconds = 0;
    double peakKb = 0;
};

// Runs a program with its output to /dev/null and takes its own processor time and peak memory.
ChildRun runChild(const QStringList& command) {
    // argv points into these buffers, so they must stay alive until posix_spawn has returned.
    QList<QByteArray> bytes;
    for (const QString& part : command) {
        bytes << part.toLocal8Bit();
    }
    std::vector<char*> argv;
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error are reopened onto /dev/null in the child only, so
    // printing costs the child no terminal or pipe.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so command[0] must be a path: findExecutable returns one,
    // and so does the lendoractl setting. The environment is passed on unchanged.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, not the total of all children as RUSAGE_CHILDREN
    // would.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is in kilobytes.
    run.peakKb = double(usage.ru_maxrss);
    return run;
}

void dumpProcess(benchmark::State& state, const BenchFile& file, const QStringList& command) {
    double peak = 0;
    for (auto _ : state) {
        // The file path is appended as the last argument.
        const ChildRun run = runChild(command + QStringList{file.path});
        if (!run.ok) {
            state.SkipWithError("the dump did not run");
            return;
        }
        state.SetIterationTime(run.cpuSeconds);
        // The highest peak over all iterations is kept.
        peak = std::max(peak, run.peakKb);
    }
    state.counters["records/s"] =
        benchmark::Counter(double(file.records) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_kB"] = peak;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The temporary folder is made and checked even when LENDORA_BENCH_MARC_DIR names another one.
    QTemporaryDir temporary;
    const QString keep = qEnvironmentVariable("LENDORA_BENCH_MARC_DIR");
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    if (!temporary.isValid() || !dir.exists()) {
        std::fprintf(stderr, "bench_marc: no temporary folder\n");
        return 1;
    }
    // A set but non-numeric value gives 0 records. The generated files then come out empty and are
    // reported as not made.
    const int count = qEnvironmentVariableIsSet("LENDORA_BENCH_MARC_RECORDS")
                          ? qEnvironmentVariableIntValue("LENDORA_BENCH_MARC_RECORDS")
                          : 100000;
    // A fixed seed. The two generated files share this generator and are made in this order, so
    // the USMARC text depends on the CNMARC file having been generated first.
    QRandomGenerator random(20240315);
    QList<std::pair<QString, BenchFile>> files;
    // The count in the name keeps a kept file of another size from being reused.
    files << std::pair{QStringLiteral("cnmarc_gbk"),
                       writeFile(dir.filePath(QStringLiteral("cnmarc-gbk-%1.mrc").arg(count)), count,
                                 [&random](int i) { return chineseRecord(random, i); })};
    files << std::pair{QStringLiteral("usmarc_utf8"),
                       writeFile(dir.filePath(QStringLiteral("usmarc-utf8-%1.mrc").arg(count)), count,
                                 [&random](int i) { return westernRecord(random, i); })};
    if (const QString real = qEnvironmentVariable("LENDORA_BENCH_MARC_FILE"); !real.isEmpty()) {
        files << std::pair{QStringLiteral("real_file"),
                           repeatFile(real, dir.filePath(QStringLiteral("real-%1.mrc").arg(count)), count)};
    }

    const QString yaz = QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
    if (yaz.isEmpty()) {
        std::fprintf(stderr, "bench_marc: yaz-marcdump not found (Debian package yaz); comparison left out\n");
    }
    // lendoractl of the same build (LENDORA_BENCH_LENDORACTL names another).
    QString lendoractl = qEnvironmentVariable("LENDORA_BENCH_LENDORACTL");
    if (lendoractl.isEmpty()) {
        // LENDORA_BENCH_BIN_DIR is a string literal joined to the rest at compile time.
        lendoractl = QStringLiteral(LENDORA_BENCH_BIN_DIR "/lendoractl");
    }
    if (!QFileInfo(lendoractl).isExecutable()) {
        std::fprintf(stderr, "bench_marc: %s not built; the dump rows are left out\n", qPrintable(lendoractl));
        lendoractl.clear();
    }
    // The whole processes first, while this one holds no file in memory (a child started from a
    // big process counts its size in its peak).
    for (const auto& [name, file] : files) {
        // A file that could not be made is skipped quietly here; the second loop reports it.
        if (file.records == 0) {
            continue;
        }
        if (!lendoractl.isEmpty()) {
            benchmark::RegisterBenchmark(
                qPrintable(QStringLiteral("lendoractl_dump/") + name),
                [file = file, lendoractl](benchmark::State& state) {
                    dumpProcess(state, file, {lendoractl, QStringLiteral("marc"), QStringLiteral("dump")});
                })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
        if (!yaz.isEmpty()) {
            benchmark::RegisterBenchmark(
                qPrintable(QStringLiteral("yaz_dump/") + name),
                [file = file, yaz](benchmark::State& state) { dumpProcess(state, file, {yaz}); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
    }
    for (const auto& [name, file] : files) {
        if (file.records == 0) {
            std::fprintf(stderr, "bench_marc: could not make the %s file\n", qPrintable(name));
            continue;
        }
        std::fprintf(stderr, "bench_marc: %s: %d records, %lld bytes\n", qPrintable(name), file.records,
                     static_cast<long long>(file.bytes));
        // Registered after the dump rows, so they run after them; the full-file reads in
        // readAndRewrite happen only then.
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("read_rewrite/") + name),
                                     [file = file](benchmark::State& state) { readAndRewrite(state, file); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        if (!yaz.isEmpty()) {
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("yaz_marcdump/") + name),
                                         [file = file, yaz](benchmark::State& state) { yazConvert(state, file, yaz); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
        }
    }
    // Runs every registration above. The temporary folder and its files last until main returns.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
