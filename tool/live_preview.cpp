/*
 * Keeps the latest compile and answers the page from it, all under one mutex. `publish` swaps in a
 * new shared result, clears the file note and raises the version. `note_files` then attaches what
 * became of that result's binary files, but only while it is still the current one. `wait_change`
 * lets a connection sleep on the condition variable until the version moves, the timeout passes or
 * `stop` is called. `status_json` and `drawing_svg` copy the shared pointer under the lock and
 * build their text after releasing it, so a slow page does not hold up a publish.
 */
#include "tool/live_preview.hpp"

#include <cmath>
#include <sstream>

#include "tool/diagnostics_json.hpp"
#include "tool/json.hpp"

namespace sb::tool {

void LivePreview::publish(LiveResult result) {
    // The result becomes immutable and shared, so a reader still holding the previous pointer
    // keeps that result alive while this one replaces it.
    auto shared = std::make_shared<const LiveResult>(std::move(result));
    {
        std::lock_guard lock(mutex_);
        current_ = std::move(shared);
        // The note described the previous result's files and must not be shown against the new
        // compile.
        files_ = {};
        ++version_;
    }
    changed_.notify_all();
}

void LivePreview::note_files(const LiveResult* of, FilesNote note) {
    {
        std::lock_guard lock(mutex_);
        // Compared by address: a note for a compile that has since been replaced is dropped, so a
        // slow folder write cannot overwrite the newer result's note.
        if (current_.get() != of) return;
        files_ = std::move(note);
        ++version_;
    }
    changed_.notify_all();
}

std::shared_ptr<const LiveResult> LivePreview::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

unsigned long long LivePreview::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

unsigned long long LivePreview::wait_change(unsigned long long seen, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups. A stopped preview returns at once even with the
    // version unchanged, and the returned version is what the caller passes as `seen` next time.
    changed_.wait_for(lock, timeout, [&] { return version_ != seen || stopping_; });
    return version_;
}

void LivePreview::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool LivePreview::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

namespace {

// The page lists this many at most: a long list would cost every poll its
// time and the browser its memory; `compile` gives them all.
constexpr std::size_t PageDiagnostics = 500;

std::string counted(std::size_t n, const char* one, const char* many) {
    // counted(1, "errore", "errori") gives "1 errore"; 0 and 2 take the plural, "0 errori", "2
    // errori".
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

std::string status_line(const LiveResult& r) {
    const std::size_t notes = r.outcome.count(Severity::Note);
    return "compilato alle " + r.clock + " in " + std::to_string(std::llround(r.milliseconds)) + " ms: " +
           counted(r.errors(), "errore", "errori") + ", " + counted(r.warnings(), "avviso", "avvisi") +
           (notes > 0 ? ", " + counted(notes, "nota", "note") : "");
}

std::string outcome_summary(const LiveResult& r) {
    // A drawing with status 1 means the compile itself succeeded and only the files could not be
    // written.
    if (r.status == 0) return {};
    if (r.drawing) {
        if (r.status == 1)
            return "I file binari non si sono potuti scrivere nella cartella di --out (vedere la diagnostica); il "
                   "disegno mostra lo scenario compilato.";
        return "Lo scenario è stato compilato con errori: il disegno mostra i file costruiti con ciò che si è "
               "potuto leggere.";
    }
    // Without a drawing, status 3 quotes the error number (0 when absent), status 4 quotes
    // `end_message`, and any other status is a description that could not be read.
    switch (r.status) {
        case 3:
            return "La compilazione si è fermata all'errore " + std::to_string(r.outcome.errore.value_or(0)) +
                   ": nessun file binario, quindi nessun disegno. Correggere la riga indicata qui sotto.";
        case 4:
            return r.outcome.end_message + " Per questo non c'è disegno: correggere l'errore indicato qui sotto.";
        default:
            return "Una descrizione non si è potuta leggere (vedere la diagnostica): nessun file binario e nessun "
                   "disegno.";
    }
}

std::string LivePreview::status_json() const {
    unsigned long long version = 0;
    std::shared_ptr<const LiveResult> r;
    FilesNote files;
    {
        std::lock_guard lock(mutex_);
        // Copies taken under the lock; the JSON is written after it is released.
        version = version_;
        r = current_;
        files = files_;
    }
    std::ostringstream out;
    JsonWriter w(out);
    w.begin_object();
    w.key("version").value(static_cast<long long>(version));
    if (r) {
        // A file problem reported through `note_files` turns the shown status into 1.
        w.key("status").value(files.problem ? 1 : r->status);
        std::string line = status_line(*r);
        if (files.waiting) line += "; i file binari attendono la cartella, occupata da un'altra compilazione";
        if (files.problem) line += "; " + *files.problem;
        w.key("status_line").value(line);
        w.key("files_waiting").value(files.waiting);
        w.key("summary").value(outcome_summary(*r));
        w.key("drawing").value(r->drawing.has_value());
        w.key("errors").value(static_cast<long long>(r->errors()));
        w.key("warnings").value(static_cast<long long>(r->warnings()));
        w.key("milliseconds").value(r->milliseconds);
        // The profile's length in metres, the number of segments times SegmentLength; 0 without a
        // drawing.
        w.key("profile_end").value(r->drawing ? static_cast<double>(r->drawing->segments.size()) * SegmentLength : 0.0);
        w.key("written").begin_array();
        // The note's list is used when it names any file; otherwise the list the result carries is
        // shown.
        for (const auto& path : files.written.empty() ? r->written : files.written) w.value(path);
        w.end_array();
        w.key("diagnostics");
        // At most PageDiagnostics entries go to the page; the count it returns is reported as
        // diagnostics_left_out.
        const std::size_t left_out = write_shown_diagnostics(w, r->outcome, PageDiagnostics);
        w.key("diagnostics_left_out").value(static_cast<long long>(left_out));
    }
    w.end_object();
    return out.str();
}

std::string LivePreview::drawing_svg(const PlotView& view) const {
    const auto r = current();
    // Without a drawing, a fixed placeholder image of the page's width is returned, so the page
    // always has an image to show.
    if (r && r->drawing) return plot_svg(*r->drawing, view);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1400\" height=\"120\" viewBox=\"0 0 1400 120\">"
           "<text x=\"20\" y=\"60\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#922b21\">Nessun disegno: "
           "la compilazione non ha costruito i file binari (vedere la diagnostica).</text></svg>\n";
}

}  // namespace sb::tool
