// The benchmarks' main: runs them as the library's own main does, but exits with failure when
// any benchmark ended with an error (a wrong result, a missing input), so scripts notice.
#include <benchmark/benchmark.h>

namespace
{
	class FErrorCountingReporter : public benchmark::ConsoleReporter
	{
	public:
		int Errors = 0;

		void ReportRuns(const std::vector<Run> &runs) override
		{
			for (const Run &run : runs)
			{
				if (run.error_occurred) Errors++;
			}
			ConsoleReporter::ReportRuns(runs);
		}
	};
} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
	FErrorCountingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return reporter.Errors > 0 ? 1 : 0;
}
