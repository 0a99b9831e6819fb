#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "model/run_state.hpp"
#include "platform/encoding.hpp"
#include "platform/session.hpp"
#include "tool/commands.hpp"
#include "tool/live_build.hpp"
#include "tool/live_preview.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"
#include "tool/serve_http.hpp"

namespace sb::tool {
namespace {

constexpr OptionSpec serve_options[] = {
    {"--route", "FILE", "descrizione della linea (obbligatoria)", {}, true},
    {"--service", "FILE", "descrizione del servizio (obbligatoria)", {}, true},
    DescribedNameOption,
    DescribedTrainOption,
    {"--out", "CARTELLA", "dopo ogni compilazione vi scrive i file binari, come compile"},
    {"--encoding", "CODIFICA",
     "codifica delle descrizioni: auto (predefinita), utf-8 o\n"
     "windows-1252, come per compile"},
    {"--port", "N", "porta (predefinita: 8080 o la prima libera dopo; 0: una qualsiasi)"},
    {"--no-open", {}, "non apre il browser"},
};

// A save is seen within two polls: one to notice it, one to see it has settled.
constexpr auto Poll = std::chrono::milliseconds(25);

// The two descriptions' stamps; a change counts once it has held still for one poll,
// so that an editor still writing is not compiled half-way.
class Watch {
public:
    explicit Watch(const LiveSetup& setup) : setup_(setup), seen_(stamps()) {}
    bool changed() {
        const auto now = stamps();
        if (now == seen_) return false;
        std::this_thread::sleep_for(Poll);
        if (stamps() != now) return false;  // still moving: the next poll looks again
        seen_ = now;
        return true;
    }

private:
    std::pair<FileStamp, FileStamp> stamps() const { return {file_stamp(setup_.route), file_stamp(setup_.service)}; }
    const LiveSetup& setup_;
    std::pair<FileStamp, FileStamp> seen_;
};

void report(const LiveResult& r) {
    std::cout << status_line(r) << std::endl;
}

// At the end, how long a compile under way may take to finish before the
// process ends without it: the whole end stays within two seconds.
constexpr auto StopWait = std::chrono::milliseconds(1500);

// Compiles at once and after each save, in a thread of its own. The page has
// each compile before its binary files go to --out, which may wait for a
// folder another run holds; the wait ends as soon as the preview does.
class LiveWatcher {
public:
    LiveWatcher(const LiveSetup& setup, LivePreview& live)
        : setup_(setup), live_(live), watch_(setup), thread_([this] { run(); }) {}
    ~LiveWatcher() { stop(std::chrono::hours(1)); }
    // Ends the watching; false, leaving the thread behind, when a compile still runs after `wait`.
    bool stop(std::chrono::milliseconds wait) {
        stopping_ = true;
        if (!thread_.joinable()) return true;
        std::unique_lock lock(mutex_);
        if (!ended_signal_.wait_for(lock, wait, [&] { return ended_; })) {
            thread_.detach();
            return false;
        }
        lock.unlock();
        thread_.join();
        return true;
    }

private:
    void run() {
        compile_once();
        while (!stopping_) {
            if (watch_.changed()) compile_once();
            std::this_thread::sleep_for(Poll);
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        ended_signal_.notify_all();
    }
    // The page gets one version per compile, with its files; only when the
    // files must wait for their folder does it get the compile first.
    void compile_once() {
        StagedFiles staged;
        LiveResult result = compile_live(setup_, staged);
        report(result);
        std::shared_ptr<const LiveResult> shown;
        FilesNote note = put_live_files(
            setup_, staged,
            [&] {
                live_.publish(std::move(result));
                shown = live_.current();
                FilesNote waiting;
                waiting.waiting = true;
                live_.note_files(shown.get(), waiting);
            },
            [&] { return stopping_.load(); });
        if (note.problem) std::cerr << "scenario_tool serve: " << *note.problem << std::endl;
        if (shown) {
            live_.note_files(shown.get(), std::move(note));
            return;
        }
        take_files(result, std::move(note));
        live_.publish(std::move(result));
    }

    const LiveSetup& setup_;
    LivePreview& live_;
    Watch watch_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable ended_signal_;
    bool ended_ = false;
    std::thread thread_;
};

std::optional<int> parse_port(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

}  // namespace

const CommandSpec serve_spec{
    "Uso: scenario_tool serve --route FILE --service FILE [--name NOME] [--train NUMERO]\n"
    "                         [--out CARTELLA] [--encoding CODIFICA] [--port N] [--no-open]\n\n"
    "Anteprima dal vivo: compila le due descrizioni come compile e mostra nel browser il\n"
    "disegno dello scenario con tutti gli errori, gli avvisi e le note. A ogni salvataggio\n"
    "di una delle due descrizioni ricompila e aggiorna la pagina da sé, mantenendo\n"
    "ingrandimento e posizione. Risponde solo su 127.0.0.1. Ctrl-C la termina.\n\n",
    serve_options,
    "\nStato d'uscita: 0 terminata con Ctrl-C; 1 uso errato o porta non disponibile.\n",
};

int cmd_serve(const Args& args, FileLayer& files) {
    Options options(serve_spec);
    if (const auto mistake = options.parse(args)) return usage_error(*mistake);
    if (options.help()) {
        std::cout << help_text(serve_spec, help_defaults());
        return 0;
    }
    if (const auto mistake = options.check()) return usage_error(*mistake);
    LiveSetup setup{path_from_utf8(*options.get("--route")), path_from_utf8(*options.get("--service")), {}, {}, {}};
    setup.files = &files;
    if (const auto bad = take_encoding(options.get("--encoding"), setup.encoding)) return usage_error(*bad);
    ServeSettings settings;
    if (const auto port = options.get("--port")) {
        const auto parsed = parse_port(*port);
        if (!parsed) return usage_error("la porta deve essere un numero da 0 a 65535");
        settings.port = *parsed;
        settings.port_given = true;
    }
    const auto out = options.get("--out");
    if (out && out->empty()) return usage_error("il valore di --out non può essere vuoto");
    ScenarioId id;
    if (const auto bad = names_for_descriptions(options, setup.route, setup.service, id)) return usage_error(*bad);
    setup.scenario_name = id.name;
    setup.train_number = id.train;
    if (out) {
        setup.out = path_from_utf8(*out);
        // The descriptions are the author's: a binary file must never land on one of them.
        const ScenarioFiles written{setup.scenario_name, setup.train_number, *setup.out};
        if (const auto refused = replaces_description(written, true, setup.route, setup.service))
            return usage_error(*refused);
    }

    // Before any thread starts, so that Ctrl-C reaches only the wait below.
    hold_interrupts();
    LivePreview live;
    // The port before the first compile: a serve that cannot run writes nothing.
    std::string problem;
    auto server = make_preview_server(live, settings, problem);
    if (!server) {
        std::cerr << "scenario_tool serve: " << problem << std::endl;
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
    std::cout << "Anteprima su " << url << " (Ctrl-C per terminare)" << std::endl;

    std::atomic<bool> finished{false};
    std::thread serving([&] {
        if (!server->serve()) std::cerr << "scenario_tool serve: il server si è fermato" << std::endl;
        finished = true;
    });
    LiveWatcher watcher(setup, live);
    if (!options.has("--no-open")) open_in_browser(url);

    const bool interrupted = wait_for_interrupt(finished, Poll);
    live.stop();
    server->stop();
    finished = true;
    serving.join();
    if (!watcher.stop(StopWait)) {
        // A compile in memory cannot be cut short, and what it would give is no longer wanted.
        std::cout << "Anteprima terminata." << std::endl;
        std::_Exit(interrupted ? 0 : 1);
    }
    std::cout << "Anteprima terminata." << std::endl;
    return interrupted ? 0 : 1;
}

}  // namespace sb::tool
