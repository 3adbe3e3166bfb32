// The host's files under attack: a symbolic link, a FIFO or a device at
// each kind of output, a full disk, an output that is another under a
// second name, a full standard output. Each case states what the files hold
// afterwards, byte for byte, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// A replaced file keeps its permissions; a new one gets what the mask
// allows; a failed write leaves no file behind.
TEST(OutputWriter, PermissionsAndNothingLeftBehind) {
    using korval::cli::planDestination;
    korval::testing::TempDir dir;
    std::string error;
    writeFile(dir.file("kept.txt"), "earlier\n");
    ASSERT_EQ(chmod(dir.file("kept.txt").c_str(), 0640), 0);
    ASSERT_TRUE(korval::cli::writeWholeFile(planDestination(dir.file("kept.txt")), "new\n", error)) << error;
    EXPECT_EQ(readFile(dir.file("kept.txt")), "new\n");
    EXPECT_EQ(fs::status(dir.file("kept.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = umask(027);
    const bool made = korval::cli::writeWholeFile(planDestination(dir.file("new.txt")), "new\n", error);
    umask(mask);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(fs::status(dir.file("new.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An unfinished writer removes its new file and leaves the old one.
    {
        korval::cli::OutputWriter writer;
        ASSERT_TRUE(writer.open(planDestination(dir.file("kept.txt"))));
        writer.put("never finished\n");
    }
    EXPECT_EQ(readFile(dir.file("kept.txt")), "new\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "new.txt"}));
}

#ifdef KORVAL_CLI_PATH

struct Outcome {
    int status = -1;  // -1: ended by a signal (the alarm of a run that hung)
    std::string out;
    std::string err;
};

// Runs korval in dir with arguments; standard output to stdoutTo when
// given, else captured; files no larger than fileLimit bytes when given
// (the write that would pass it fails, as on a full disk). A run that takes
// more than a minute is ended: a test that waits for ever fails instead.
Outcome korval(const std::string& dir, const std::vector<std::string>& arguments, rlim_t fileLimit = 0,
               const char* stdoutTo = nullptr) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (stdoutTo != nullptr) {
            const int fd = open(stdoutTo, O_WRONLY);
            dup2(fd, 1);
        } else {
            dup2(out[1], 1);
        }
        dup2(err[1], 2);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        if (fileLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit {fileLimit, fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        alarm(60);
        std::vector<char*> argv{const_cast<char*>(KORVAL_CLI_PATH)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KORVAL_CLI_PATH, argv.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    Outcome o;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&o.out, &o.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0)
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    int raw = 0;
    waitpid(child, &raw, 0);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
bool isFifo(const std::string& path) { return fs::is_fifo(fs::symlink_status(path)); }

// Files a writer left behind: none, whatever happened.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().find(".korval-") != std::string::npos) found.push_back(entry.path().string());
    return found;
}

// A folder with the example input job.dat and every output of a normal run
// of it (the reference bytes each case compares with).
struct Site {
    TempDir dir;
    std::map<std::string, std::string> reference;  // output name -> bytes
    const std::vector<std::string> runArguments = {"run",      "job.dat",   "--json", "job.json",
                                                   "--csv",    "csv",       "--html", "job.html"};

    Site() {
        fs::copy_file(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat", dir.file("job.dat"));
        const Outcome o = korval(dir.path(), runArguments);
        EXPECT_EQ(o.status, 0) << o.err;
        for (const char* name : {"job.rpt", "job.plt", "job.trc", "job.svg", "job.profiles.svg", "job.json",
                                 "job.html", "csv/points.csv", "csv/sublayers.csv"})
            reference[name] = readFile(dir.file(name));
        fs::create_directory(dir.file("elsewhere"));
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    // name becomes a symbolic link (by a relative name) to elsewhere/target,
    // which holds text.
    void linkToElsewhere(const std::string& name, const std::string& text) {
        writeFile(file("elsewhere/target"), text);
        fs::remove(file(name));
        const int depth = static_cast<int>(std::count(name.begin(), name.end(), '/'));
        std::string up;
        for (int i = 0; i < depth; ++i) up += "../";
        fs::create_symlink(up + "elsewhere/target", file(name));
    }
};

const char* const HostOutputs[] = {"job.svg",  "job.profiles.svg", "job.json",
                                   "job.html", "csv/points.csv",   "csv/sublayers.csv"};

// A symbolic link at any output is kept, and its target gets what the file
// would have held; a link whose target does not exist yet makes it.
TEST(CliOutputFiles, ALinkAtAnOutputIsWrittenThrough) {
    for (const char* name :
         {"job.rpt", "job.svg", "job.profiles.svg", "job.json", "job.html", "csv/points.csv", "csv/sublayers.csv"})
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " (dangling)" : ""));
            Site site;
            site.linkToElsewhere(name, "the user's own file\n");
            const std::string link = fs::read_symlink(site.file(name)).string();
            if (dangling) fs::remove(site.file("elsewhere/target"));
            const Outcome o = korval(site.dir.path(), site.runArguments);
            EXPECT_EQ(o.status, 0) << o.err;
            ASSERT_TRUE(isLink(site.file(name)));
            EXPECT_EQ(fs::read_symlink(site.file(name)).string(), link);
            EXPECT_EQ(readFile(site.file("elsewhere/target")), site.reference[name]);
            EXPECT_EQ(leftovers(site.dir.path()), std::vector<std::string>());
        }
}

// A FIFO at an output is refused at once: the run ends with 15 before
// anything is written, every earlier output stays as it was and the FIFO
// stays a FIFO.
TEST(CliOutputFiles, AFifoAtAnOutputIsRefusedAtOnce) {
    for (const char* name : HostOutputs) {
        SCOPED_TRACE(name);
        Site site;
        fs::remove(site.file(name));
        ASSERT_EQ(mkfifo(site.file(name).c_str(), 0644), 0);
        const Outcome o = korval(site.dir.path(), site.runArguments);
        EXPECT_EQ(o.status, 15) << o.err;
        EXPECT_NE(o.err.find("is a FIFO"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(name), std::string::npos) << o.err;
        EXPECT_TRUE(isFifo(site.file(name)));
        for (const auto& [file, bytes] : site.reference) {
            if (file == name) continue;
            EXPECT_EQ(readFile(site.file(file)), bytes) << file;
        }
    }
    // The engine refuses one at its own files as promptly.
    Site site;
    fs::remove(site.file("job.rpt"));
    ASSERT_EQ(mkfifo(site.file("job.rpt").c_str(), 0644), 0);
    const Outcome o = korval(site.dir.path(), site.runArguments);
    EXPECT_EQ(o.status, 15) << o.err;
    EXPECT_TRUE(isFifo(site.file("job.rpt")));
}

// A file that could not be written completely (here a file-size limit, as a
// full disk does) leaves the earlier file as it was and no piece of the new
// one; the run ends with 15, the summary and the JSON document say which.
TEST(CliOutputFiles, AFullDiskLeavesTheEarlierFile) {
    Site site;
    // Larger than the report, plot data, trace, depth profiles and CSV files
    // of the example, smaller than its plan view (the bands of its map).
    const rlim_t limit = 100000;
    ASSERT_LT(site.reference["job.rpt"].size(), limit);
    ASSERT_LT(site.reference["job.profiles.svg"].size(), limit);
    ASSERT_LT(site.reference["csv/sublayers.csv"].size(), limit);
    ASSERT_GT(site.reference["job.svg"].size(), limit);
    writeFile(site.file("job.svg"), "an earlier drawing\n");
    const Outcome o = korval(site.dir.path(), {"run", "job.dat", "--json", "-", "--csv", "csv"}, limit);
    EXPECT_EQ(o.status, 15) << o.err;
    EXPECT_EQ(readFile(site.file("job.svg")), "an earlier drawing\n");
    EXPECT_NE(o.err.find("cannot write " + site.file("job.svg")), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("job.svg (not written)"), std::string::npos) << o.err;
    for (const char* name : {"job.rpt", "job.profiles.svg", "csv/points.csv", "csv/sublayers.csv"})
        EXPECT_EQ(readFile(site.file(name)), site.reference[name]) << name;
    EXPECT_EQ(leftovers(site.dir.path()), std::vector<std::string>());
    const nlohmann::json document = nlohmann::json::parse(o.out);
    std::map<std::string, bool> written;
    for (const auto& f : document["files"]) written[f["kind"].get<std::string>()] = f["written"].get<bool>();
    EXPECT_EQ(written, (std::map<std::string, bool>{{"report", true},
                                                      {"plot", true},
                                                      {"trace", true},
                                                      {"picture", false},
                                                      {"profiles", true},
                                                      {"points_csv", true},
                                                      {"sublayers_csv", true}}));

    // The engine's report cut the same way is listed as not written.
    const rlim_t belowReport = 18432;
    ASSERT_LT(belowReport, site.reference["job.rpt"].size());
    const Outcome cut = korval(site.dir.path(), {"run", "job.dat", "--no-plot"}, belowReport);
    EXPECT_EQ(cut.status, 15) << cut.err;
    EXPECT_NE(cut.out.find("job.rpt (not written)"), std::string::npos) << cut.out;
}

// A problem without loaded areas ends normally with an empty trace: that
// file is complete, listed as written, and the run exits 0.
TEST(CliOutputFiles, AnEmptyTraceOfANormalRunIsWritten) {
    TempDir dir;
    std::string input = readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat");
    const std::string counts = "2 2 3 1 ", data = "1 0.0 0.0 10.0 10.0 0.0 2.0 0.0";
    ASSERT_NE(input.find(counts), std::string::npos);
    input.replace(input.find(counts), counts.size(), "2 2 3 0 ");
    const size_t area = input.find("F1 ");
    ASSERT_NE(area, std::string::npos);
    input.erase(area, input.find('\n', input.find(data)) + 1 - area);  // its two lines
    writeFile(dir.file("bare.dat"), input);
    const Outcome o = korval(dir.path(), {"run", "bare.dat", "--no-plot"});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(readFile(dir.file("bare.trc")), "");
    EXPECT_EQ(o.out.find("(not written)"), std::string::npos) << o.out;
}

// An output that is another output or the input under a second name (a
// link to the output folder, a hard link) is refused before anything is
// touched.
TEST(CliOutputFiles, OneFileUnderTwoNamesIsRefused) {
    const struct {
        const char* what;
        std::function<void(Site&)> setUp;
        std::vector<std::string> arguments;
        const char* err;
    } cases[] = {
        {"--json through a link to the output folder", [](Site& s) { fs::create_directory_symlink(s.dir.path(), s.file("linkdir")); },
         {"run", "job.dat", "--json", "linkdir/job.rpt"}, "is also this run's report file"},
        {"--json a hard link of the input", [](Site& s) { fs::create_hard_link(s.file("job.dat"), s.file("same.json")); },
         {"run", "job.dat", "--json", "same.json"}, "is also this run's json file"},
        {"--html naming the input", [](Site&) {}, {"run", "job.dat", "--html", "./job.dat"}, "is also this run's html file"},
        {"--html and --json naming one file", [](Site&) {},
         {"run", "job.dat", "--json", "both.out", "--html", "both.out"}, "both.out"},
        {"--csv into the folder of a picture of the same name",
         [](Site& s) { fs::create_directory_symlink(s.dir.path(), s.file("csvlink")); },
         {"run", "job.dat", "--json", "csvlink/points.csv", "--csv", "csvlink"}, "is also this run's json file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        c.setUp(site);
        const Outcome o = korval(site.dir.path(), c.arguments);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        for (const auto& [file, bytes] : site.reference) EXPECT_EQ(readFile(site.file(file)), bytes) << file;
        EXPECT_EQ(readFile(site.file("job.dat")), readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat"));
    }
}

// korval plot writes the profiles beside the plan view: a link there is
// written through as well, never truncated in place nor replaced.
TEST(CliOutputFiles, PlotWritesTheImpliedProfilesThroughALink) {
    Site site;
    const Outcome first = korval(site.dir.path(), {"plot", "job.json", "-o", "plan.svg"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string profiles = readFile(site.file("plan.profiles.svg"));
    site.linkToElsewhere("plan.profiles.svg", "the user's own file\n");
    const Outcome o = korval(site.dir.path(), {"plot", "job.json", "-o", "plan.svg"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(isLink(site.file("plan.profiles.svg")));
    EXPECT_EQ(readFile(site.file("elsewhere/target")), profiles);
    // A FIFO there is refused at once.
    fs::remove(site.file("plan.profiles.svg"));
    ASSERT_EQ(mkfifo(site.file("plan.profiles.svg").c_str(), 0644), 0);
    const Outcome fifo = korval(site.dir.path(), {"plot", "job.json", "-o", "plan.svg"});
    EXPECT_EQ(fifo.status, 1) << fifo.err;
    EXPECT_NE(fifo.err.find("is a FIFO"), std::string::npos) << fifo.err;
}

// Devices are written directly and stay devices; a standard output that
// loses what is written to it is an output error.
TEST(CliOutputFiles, DevicesAndStandardOutput) {
    Site site;
    fs::create_symlink("/dev/null", site.file("discard.json"));
    fs::create_symlink("loop.json", site.file("loop.json"));
    const struct {
        std::vector<std::string> arguments;
        const char* stdoutTo;
        int status;
        const char* err;
    } cases[] = {
        {{"run", "job.dat", "--json", "/dev/null"}, nullptr, 0, ""},
        {{"run", "job.dat", "--json", "discard.json"}, nullptr, 0, ""},
        // Standard output is a pipe here: /dev/stdout leads to a FIFO.
        {{"run", "job.dat", "--json", "/dev/stdout"}, nullptr, 15, "is a FIFO"},
        {{"run", "job.dat", "--json", "loop.json"}, nullptr, 15, "is a loop of symbolic links"},
        {{"run", "job.dat"}, "/dev/full", 15, "cannot write standard output"},
        {{"run", "job.dat", "-q", "--json", "-"}, "/dev/full", 15, "cannot write standard output"},
        {{"check", "job.dat"}, "/dev/full", 0, ""},  // nothing to say, nothing lost
        {{"plot", "job.json", "-o", "-", "--picture", "plan"}, "/dev/full", 1, ""},
    };
    for (const auto& c : cases) {
        std::string command;
        for (const std::string& a : c.arguments) command += a + " ";
        SCOPED_TRACE(command + (c.stdoutTo != nullptr ? std::string("> ") + c.stdoutTo : ""));
        const Outcome o = korval(site.dir.path(), c.arguments, 0, c.stdoutTo);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    EXPECT_TRUE(isLink(site.file("discard.json")));
}

// A run that ends early removes the pictures and CSV files of an earlier
// run, but a link there (and what it leads to) is left alone.
TEST(CliOutputFiles, AnEarlierRunsOutputsGoButLinksStay) {
    Site site;
    site.linkToElsewhere("job.svg", "the user's own file\n");
    writeFile(site.file("job.dat"), "NOT\nA PROBLEM\nx\n");
    const Outcome o = korval(site.dir.path(), site.runArguments);
    EXPECT_EQ(o.status, 14) << o.err;
    EXPECT_TRUE(isLink(site.file("job.svg")));
    EXPECT_EQ(readFile(site.file("elsewhere/target")), "the user's own file\n");
    for (const char* name : {"job.profiles.svg", "csv/points.csv", "csv/sublayers.csv", "job.plt", "job.trc"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(site.file(name)))) << name;
    EXPECT_NE(readFile(site.file("job.json")).find("\"status\": 14"), std::string::npos);
}

#endif

}  // namespace
