/*
 * Gives the benchmark programs their data folder, a memory reading and a common run sequence.
 * Flags are parsed before the data is prepared, so a mistyped flag ends the program with status 1
 * before any long generation starts.
 */
#include "BenchSupport.h"

#include "common/Error.h"

#include <QDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace kel::bench {

QString benchHome(const QString& name) {
    // An empty KEL_BENCH_DIR counts as unset.
    const QByteArray env = qgetenv("KEL_BENCH_DIR");
    const QDir base(env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env));
    const QString home = base.filePath(name);
    QDir().mkpath(home);
    return home;
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes on Linux
}

int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare) {
        try {
            // Runs outside every measurement; an exception here ends the program before any
            // benchmark starts.
            prepare();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot prepare the benchmark data: %s\n",
                         errorText(e).toLocal8Bit().constData());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kel::bench
