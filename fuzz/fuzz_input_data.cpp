// Fuzzes the input data file through a whole run: the fuzzer's bytes are the
// input data file of a fixed job, and the run goes from the job file to the
// closed output files, as a call of IKORVAL does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "korval.h"

using namespace korval::fuzz;

namespace {

const char* const Job = "FUZZ\r\nuser line one\r\nuser line two\r\n1\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n";

// What each ending leaves in the plot and trace files, which this harness
// always starts without: a run that ends early writes nothing to the files
// that come after the phase that stopped it.
void checkEnding(int32_t status, const std::string& report, const std::string& plot, const std::string& trace) {
    switch (status) {
        case StatusNormal:
            if (report.size() < 3 || report.compare(report.size() - 3, 3, "\f\r\n") != 0)
                broken("a normal run's report does not end with a page break");
            if (plot.size() < 5 || plot.compare(plot.size() - 5, 5, "END\r\n") != 0)
                broken("a normal run's plot file does not end with END");
            break;
        case StatusLoadedAreaErrors:
            if (!plot.empty()) broken("status 12 wrote the plot file");
            if (trace.empty()) broken("status 12 did not copy its listings to the trace file");
            break;
        case StatusCurveTooLong:
        case StatusZeroPressure:
        case StatusInputError:
            if (!plot.empty() || !trace.empty())
                broken("status " + std::to_string(status) + " wrote the plot or trace file");
            if (status == StatusInputError && !contains(report, "************ERROR**************"))
                broken("status 14 without a message on the report");
            break;
        default:
            broken("undefined status " + std::to_string(status));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static korval::RunContext context;  // its 2 MB store is never on the stack
    const WorkDir& dir = WorkDir::instance();
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    dir.clean();
    dir.write("names.dat", Job);
    dir.write("input.dat", input);

    const int32_t status = dir.run(context);

    std::string report, plot, trace;
    if (!dir.read("report.out", report) || report.empty()) broken("no report");
    dir.read("plot.out", plot);
    dir.read("trace.out", trace);
    std::string stored;
    if (!dir.read("input.dat", stored) || stored != input) broken("the input data file was changed");
    checkOutputFile("report.out", report, input);
    checkOutputFile("plot.out", plot, input);
    checkOutputFile("trace.out", trace, input);
    checkEnding(status, report, plot, trace);
    return 0;
}
