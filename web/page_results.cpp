// The page's JSON document, CSV files and calculation report: the command
// line's own writers (results_json, results_csv, korval_report_html), linked
// into the WebAssembly modules and handed to JavaScript as bytes, so that
// the page's files are the ones `korval run --json --csv --html` writes.
//
// A page run keeps one korval_page_results beside its korval_run: the
// findings of the checks, made before the run as korval run makes them,
// and the files of the run with whether each was written, which the JSON
// document lists. The CSV writers write files: here they go to the module's
// memory file system and are read back.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "check_command.h"
#include "korval/api.h"
#include "korval/pictures.h"
#include "output_file.h"
#include "results_csv.h"
#include "results_json.h"
#include "status_text.h"

struct korval_page_results {
    korval::cli::RunSummary summary;
};

// The run's progress to the module's onProgress(done, total), when the
// page has set one.
EM_JS(void, progressToPage, (int32_t done, int32_t total), {
    if (typeof Module['onProgress'] === 'function') Module['onProgress'](done, total);
});

namespace {

using korval::cli::OutputWriter;

// The bytes into a buffer the caller frees with korval_buffer_free.
int toBuffer(const std::string& text, korval_buffer* out) {
    auto* data = static_cast<char*>(std::malloc(text.size() + 1));
    if (data == nullptr) return KORVAL_ERROR_NO_MEMORY;
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    out->data = data;
    out->length = text.size();
    return KORVAL_OK;
}

// Emscripten's memory file system starts with a mask of 0777, which would
// make the writer's files unreadable (it gives a new file the mode the mask
// leaves): the usual 022 instead.
void usualMask() { ::umask(022); }

bool readBack(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[1 << 16];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

void followProgress(int32_t done, int32_t total, void*) { progressToPage(done, total); }

}  // namespace

extern "C" {

// Whether the run reports its progress to the page (follow 1) or not (0).
KORVAL_API int korval_page_follow_progress(korval_run* run, int follow) noexcept {
    return korval_run_set_progress_callback(run, follow != 0 ? followProgress : nullptr, nullptr);
}

// Checks the run's input as korval run does before it runs; input is the
// name its findings and the JSON document show. NULL when memory runs out.
KORVAL_API korval_page_results* korval_page_results_new(korval_run* run, const char* input) noexcept {
    try {
        auto* results = new korval_page_results;
        results->summary.input = input != nullptr ? input : "";
        if (!korval::cli::collectFindings(run, results->summary.diagnostics)) {
            delete results;
            return nullptr;
        }
        for (korval::cli::Diagnostic& d : results->summary.diagnostics) d.file = results->summary.input;
        return results;
    } catch (...) {
        return nullptr;
    }
}

KORVAL_API void korval_page_results_free(korval_page_results* results) noexcept { delete results; }

// One file of the run for the document's list, in the order korval run
// lists them: report, plot, trace, picture, profiles, json, html,
// points_csv, sublayers_csv.
KORVAL_API int korval_page_results_add_file(korval_page_results* results, const char* kind, const char* path,
                                            int written) noexcept {
    if (results == nullptr || kind == nullptr || path == nullptr) return KORVAL_ERROR_NULL;
    try {
        results->summary.files.push_back({kind, path, written != 0});
        return KORVAL_OK;
    } catch (...) {
        return KORVAL_ERROR_NO_MEMORY;
    }
}

// The JSON document of the executed run (status as korval_run_execute gave
// it; date as its pictures show it); the writer's message in error when it
// could not be made.
KORVAL_API int korval_page_results_json(korval_page_results* results, korval_run* run, int status, const char* date,
                                        korval_buffer* out, korval_buffer* error) noexcept {
    if (out == nullptr || error == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_buffer{};
    *error = korval_buffer{};
    if (results == nullptr || run == nullptr || date == nullptr) return KORVAL_ERROR_NULL;
    try {
        korval::cli::RunSummary& summary = results->summary;
        summary.status = status;
        summary.statusText = korval::cli::statusText(status);
        summary.date = date;
        const std::string path = "/results.json";
        usualMask();
        OutputWriter writer;
        if (writer.open(korval::cli::planDestination(path))) korval::cli::writeResultsJson(run, summary, writer);
        std::string text;
        const bool read = writer.finish() && readBack(path, text);
        std::remove(path.c_str());
        if (!read) {
            toBuffer(writer.error().empty() ? "results.json could not be read back" : writer.error(), error);
            return KORVAL_ERROR_STATE;
        }
        return toBuffer(text, out);
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

// points.csv (which 0) or sublayers.csv (which 1) of a run that ended
// normally; the writer's message in error when it could not be written.
KORVAL_API int korval_page_results_csv(korval_run* run, int which, korval_buffer* out, korval_buffer* error) noexcept {
    if (out == nullptr || error == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_buffer{};
    *error = korval_buffer{};
    if (run == nullptr) return KORVAL_ERROR_NULL;
    if (which != 0 && which != 1) return KORVAL_ERROR_ARGUMENT;
    try {
        const std::string path = which == 0 ? "/points.csv" : "/sublayers.csv";
        usualMask();
        std::string message;
        const korval::cli::Destination file = korval::cli::planDestination(path);
        const bool written = which == 0 ? korval::cli::writePointsCsv(run, file, message)
                                        : korval::cli::writeSublayersCsv(run, file, message);
        std::string text;
        const bool read = written && readBack(path, text);
        std::remove(path.c_str());
        if (!read) {
            toBuffer(message.empty() ? path.substr(1) + " could not be read back" : message, error);
            return KORVAL_ERROR_STATE;
        }
        return toBuffer(text, out);
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

// The calculation report, with the findings of the checks made before the
// run, footed with the input's name and the date as korval run foots it.
KORVAL_API int korval_page_results_html(const korval_page_results* results, const korval_run* run, const char* date,
                                        korval_buffer* out) noexcept {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_buffer{};
    if (results == nullptr || run == nullptr || date == nullptr) return KORVAL_ERROR_NULL;
    try {
        return korval::cli::calculationReport(run, results->summary, date, *out);
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

}  // extern "C"
