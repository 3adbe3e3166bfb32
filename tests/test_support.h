// Helpers shared by the test suites: temporary directories, whole files, and
// runs of the real shared library through dlopen, as a host would.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korval/api.h"

namespace korval::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Every entry under dir, by its name relative to dir: a file's content,
// "<dir>", "<link TARGET>" or "<fifo>" (never opened: it would block).
std::map<std::string, std::string> snapshot(const std::string& dir);

// The number of open file descriptors of the process.
int openDescriptors();

// The lines of an output file; every line must end with CR LF, otherwise the
// test fails and the offending line number is reported.
std::vector<std::string> readCrlfLines(const std::string& path);
// The same for a text held in memory; what names it in failures.
std::vector<std::string> splitCrlfLines(const std::string& text, const std::string& what = "memory");

// Writes names.dat in dir naming input.dat, report.out, plot.out and trace.out.
void writeStandardJob(const std::string& dir, const std::string& version = "TEST 1.0", int userNumber = 42);

// Calls IKORVAL of the built shared library with dir as the current directory.
int runEngine(const std::string& dir, int requestCode = 4, int reserved = 0);
// Calls IKORVAL of the built shared library in the current directory, as it
// is: for calls from several threads, which share one current directory.
int callEntryPoint(int requestCode = 4, int reserved = 0);

// The example problem: two layers, one curve of three pairs, one point and
// one 10 x 10 square at the surface, with no 2:1 areas.
std::string exampleProblem(const std::string& title1 = "TITLE LINE ONE", const std::string& title2 = "TITLE LINE TWO");

// The title block that opens every report page, its title lines cut or
// padded to 68 columns: 11 lines.
std::vector<std::string> titleBlockLines(const std::string& title1, const std::string& title2);

// Writes the standard job and input.dat into dir and runs the engine.
int runProblem(const std::string& dir, const std::string& input);

// A run of the reentrant API, freed with the object.
struct RunDeleter {
    void operator()(korval_run* run) const { korval_run_free(run); }
};
using RunHandle = std::unique_ptr<korval_run, RunDeleter>;

// The three outputs of a run kept in memory, and its status.
struct MemoryRun {
    int status = 0;
    std::string report, plot, trace;
};

// Runs input through the API as the standard job describes it (the same
// texts, names and number as writeStandardJob), with every output in
// memory; inputName is the name the banner prints.
MemoryRun runInMemory(const std::string& input, const std::string& inputName = "input.dat");
// The same, on a handle the caller keeps for the results.
MemoryRun runInMemory(korval_run* run, const std::string& input, const std::string& inputName = "input.dat");

#if defined(KORVAL_SOURCE_DIR) && defined(KORVAL_TEST_DATA)
// Every example problem and the input of every end-to-end fixture.
inline std::vector<std::filesystem::path> exampleAndFixtureInputs() {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".dat") inputs.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_TEST_DATA) / "e2e"))
        if (fs::exists(entry.path() / "input.dat")) inputs.push_back(entry.path() / "input.dat");
    return inputs;
}
#endif

}  // namespace korval::testing
