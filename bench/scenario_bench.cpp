// Each case against its I/O floor: the same bytes to the same files, in the
// same directory, through the same safe-replacement path (temporary file,
// one write, fsync, close, rename). What a case costs above its floor is the
// builder's own work: text, parsing, placement, packing, and the read-back
// and deletion of the two descriptions in the whole run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/large_scenario.hpp"
#include "compile/compile_step.hpp"
#include "descriptions/description_content.hpp"
#include "descriptions/description_source.hpp"
#include "driver/document_writer.hpp"
#include "driver/error_messages.hpp"
#include "driver/file_layer.hpp"
#include "driver/file_names.hpp"
#include "driver/form_load.hpp"
#include "driver/run_state.hpp"

namespace sb::bench {
namespace {

namespace fs = std::filesystem;

// ---- small helpers ------------------------------------------------------------

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "scenario_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The wait window writes a line to standard error on every run; thousands of
// them would bury the report and cost a write each.
class QuietStandardError {
public:
    QuietStandardError() : saved_(std::cerr.rdbuf(&null_)) {}
    ~QuietStandardError() { std::cerr.rdbuf(saved_); }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    struct Null : std::streambuf {
        int overflow(int c) override { return c; }
    } null_;
    std::streambuf* saved_;
};

// A failed run is a broken benchmark, not a slow one.
struct RunFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check_run(const std::function<void()>& run, const RunState& st) {
    try {
        run();
    } catch (const RunEnd& end) {
        throw RunFailed("run ended with status " + std::to_string(end.status) + ": " + end.message);
    } catch (const FileSystemError& failure) {
        throw RunFailed(failure.message());
    }
    if (st.ErrorCode != 0) throw RunFailed(describe_error(st));
}

RunState named_state(const fs::path& dir) {
    RunState st;
    set_scenario_names(st);
    st.OutputDir = dir;
    return st;
}

// ---- the cases ------------------------------------------------------------------

using FileGroup = std::vector<std::pair<fs::path, std::string>>;

struct Case {
    std::string name;   // benchmark name
    std::string title;  // for the summary
    std::function<void()> load;  // makes the input; not part of a run
    std::function<void(const fs::path&)> run;
    // Filled by prepare(): the files the run writes, grouped as the run
    // replaces them (one group is one replace_file_set call).
    std::vector<FileGroup> floor;
    std::size_t files = 0, bytes = 0;
    std::unique_ptr<TempDir> dir;
};

void builder_run(const fs::path& dir) {
    RunState st;
    st.OutputDir = dir;
    check_run([&] { Form_Load(st); }, st);
}

void compile_run(const fs::path& dir, const std::string& route, const std::string& service) {
    RunState st = named_state(dir);
    MemoryDescription r("linea.txt", route), s("servizio.txt", service);
    Descriptions d{r, s};
    std::int32_t j = 1;
    check_run([&] { memorizza_percorso(st, j, d); }, st);
}

FileGroup binary_group(const RunState& names) {
    FileGroup group;
    for (OutputFile f : {OutputFile::TrackPlanFile, OutputFile::ScenarioFile, OutputFile::SegmentFile}) {
        const fs::path p = output_path(names, f);
        group.emplace_back(p, slurp(p));
    }
    return group;
}

// The builder writes five text files one by one, then the three binary files as a set.
std::vector<FileGroup> builder_floor(const fs::path& dir) {
    const RunState names = named_state(dir);
    std::vector<FileGroup> groups;
    groups.push_back({{output_path(names, OutputFile::RouteDescription), document_bytes(route_description_lines())}});
    groups.push_back(
        {{output_path(names, OutputFile::ServiceDescription), document_bytes(service_description_lines())}});
    for (OutputFile f : {OutputFile::RouteNotes, OutputFile::SlowdownOrder, OutputFile::TimetableSheet}) {
        const fs::path p = output_path(names, f);
        groups.push_back({{p, slurp(p)}});
    }
    groups.push_back(binary_group(names));
    return groups;
}

std::vector<FileGroup> compile_floor(const fs::path& dir) { return {binary_group(named_state(dir))}; }

// One run to warm the directory and to learn what the floor must write.
void prepare(Case& c, const std::function<std::vector<FileGroup>(const fs::path&)>& floor_of) {
    c.dir = std::make_unique<TempDir>();
    c.load();
    {
        QuietStandardError quiet;
        c.run(c.dir->path());
    }
    c.floor = floor_of(c.dir->path());
    c.files = c.bytes = 0;
    for (const auto& g : c.floor)
        for (const auto& [path, bytes] : g) {
            ++c.files;
            c.bytes += bytes.size();
        }
}

struct Texts {
    std::string route, service;
};

std::shared_ptr<const Texts> shipped_texts() {
    return std::make_shared<const Texts>(
        Texts{document_bytes(route_description_lines()), document_bytes(service_description_lines())});
}

std::shared_ptr<const Texts> generated_texts(std::int32_t length) {
    GeneratedScenario g = generate_scenario(length);
    return std::make_shared<const Texts>(Texts{std::move(g.route), std::move(g.service)});
}

constexpr std::int32_t GeneratedLengths[] = {100000, 300000, LargestRoute};

std::string generated_name(std::int32_t length) { return "compile/generated_" + std::to_string(length / 1000) + "km"; }

// Every case, without its floor (prepare() fills it).
std::vector<Case> make_cases() {
    const auto nothing = [] {};
    std::vector<Case> cases;
    cases.push_back({"builder_run/shipped", "Whole builder run, shipped scenario", nothing, builder_run, {}, 0, 0, {}});
    auto shipped = shipped_texts();
    cases.push_back({"compile/shipped", "Compile step, shipped descriptions", nothing,
                     [shipped](const fs::path& d) { compile_run(d, shipped->route, shipped->service); }, {}, 0, 0,
                     {}});
    for (const std::int32_t length : GeneratedLengths) {
        // Made on load: a peak-memory child wants only the one it measures.
        auto texts = std::make_shared<std::shared_ptr<const Texts>>();
        cases.push_back({generated_name(length), "Compile step, generated " + std::to_string(length / 1000) + " km",
                         [texts, length] { *texts = generated_texts(length); },
                         [texts](const fs::path& d) { compile_run(d, (*texts)->route, (*texts)->service); }, {}, 0, 0,
                         {}});
    }
    return cases;
}

// ---- benchmark bodies -------------------------------------------------------------

void bench_case(benchmark::State& state, Case& c) {
    QuietStandardError quiet;
    try {
        for (auto _ : state) c.run(c.dir->path());
    } catch (const RunFailed& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.bytes));
}

void bench_floor(benchmark::State& state, Case& c) {
    try {
        for (auto _ : state)
            for (const FileGroup& g : c.floor) replace_file_set(posix_files(), g);
    } catch (const FileSystemError& e) {
        state.SkipWithError(e.message().c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.bytes));
}

std::string floor_name(const Case& c) { return "floor/" + c.name; }

// ---- peak resident memory, each case in a fresh process ---------------------------

long max_rss_kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// In the child: one run of the case; prints "<peak before the run> <peak after>" in KiB.
int peak_child(const std::string& name) {
    auto cases = make_cases();
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.name == name; });
    if (it == cases.end()) return 2;
    TempDir dir;
    // The input counts in the peak, as a description on disk would once read.
    it->load();
    const long before = max_rss_kb();
    try {
        QuietStandardError quiet;
        it->run(dir.path());
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::printf("%ld %ld\n", before, max_rss_kb());
    return 0;
}

struct Peak {
    long before_kb = 0;  // the process with its input, before the run
    long peak_kb = 0;    // ru_maxrss after the run
};

// Runs "<self> --peak-child <name>". Called before this process holds any case,
// so the child starts small whatever fork copies.
std::optional<Peak> measure_peak(const std::string& name) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        const char* args[] = {"/proc/self/exe", "--peak-child", name.c_str(), nullptr};
        ::execv(args[0], const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Peak p;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(out.c_str(), "%ld %ld", &p.before_kb, &p.peak_kb) != 2)
        return std::nullopt;
    return p;
}

// ---- the summary ------------------------------------------------------------------

// Keeps the console report and collects each benchmark's median wall and
// processor time (this thread's, system time included; not time spent waiting).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    struct Times {
        double wall_ms, cpu_ms;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string& name = r.run_name.function_name;
            const double unit = to_ms(r.time_unit);
            const Times t{r.GetAdjustedRealTime() * unit, r.GetAdjustedCPUTime() * unit};
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") medians_[name] = t;
            if (r.run_type == Run::RT_Iteration) times_[name].push_back(t);
        }
    }
    std::optional<Times> median(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto t = times_.find(name);
        if (t == times_.end() || t->second.empty()) return std::nullopt;
        std::vector<double> wall, cpu;
        for (const Times& x : t->second) wall.push_back(x.wall_ms), cpu.push_back(x.cpu_ms);
        return Times{middle(wall), middle(cpu)};
    }

private:
    static double middle(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double to_ms(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1e-6;
            case benchmark::kMicrosecond: return 1e-3;
            case benchmark::kMillisecond: return 1;
            case benchmark::kSecond: return 1e3;
        }
        return 1;
    }
    std::map<std::string, Times> medians_;
    std::map<std::string, std::vector<Times>> times_;
};

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string verdict(bool holds) { return holds ? "holds" : "MISSED"; }

void print_summary(const std::vector<Case>& cases, const SummaryReporter& rep,
                   const std::map<std::string, std::optional<Peak>>& peaks) {
    std::printf("\nMedians of this run. Floor: the same bytes to the same files in the same directory,\n"
                "one write each, through the same temporary file + fsync + rename path.\n"
                "Wall: elapsed time. CPU: this thread's processor time, without time waiting for the disk.\n\n");
    std::printf("| %-35s | %5s | %8s | %9s | %9s | %10s | %8s | %9s | %6s | %8s |\n", "Case", "files", "bytes",
                "wall ms", "floor ms", "wall ratio", "CPU ms", "floor CPU", "growth", "peak MiB");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(37, '-').c_str(), std::string(7, '-').c_str(),
                std::string(10, '-').c_str(), std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(12, '-').c_str(), std::string(10, '-').c_str(), std::string(11, '-').c_str(),
                std::string(8, '-').c_str(), std::string(10, '-').c_str());
    std::map<std::string, SummaryReporter::Times> med, floor;
    for (const Case& c : cases) {
        const auto m = rep.median(c.name), f = rep.median(floor_name(c));
        if (!m || !f) continue;
        med[c.name] = *m;
        floor[c.name] = *f;
    }
    const std::string largest = generated_name(LargestRoute), smallest = generated_name(GeneratedLengths[0]);
    for (const Case& c : cases) {
        if (!med.count(c.name)) continue;
        const auto& m = med[c.name];
        const auto& f = floor[c.name];
        const auto p = peaks.find(c.name);
        const std::string peak =
            p != peaks.end() && p->second ? fixed(static_cast<double>(p->second->peak_kb) / 1024, 1) : "n/a";
        // Growth: wall time against the 100 km compile's.
        const bool generated = c.name.rfind("compile/generated_", 0) == 0;
        const std::string growth =
            generated && med.count(smallest) ? fixed(m.wall_ms / med[smallest].wall_ms, 2) + "x" : "";
        std::printf("| %-35s | %5zu | %8zu | %9s | %9s | %9sx | %8s | %9s | %6s | %8s |\n", c.title.c_str(), c.files,
                    c.bytes, fixed(m.wall_ms, 2).c_str(), fixed(f.wall_ms, 2).c_str(),
                    fixed(m.wall_ms / f.wall_ms, 2).c_str(), fixed(m.cpu_ms, 2).c_str(), fixed(f.cpu_ms, 2).c_str(),
                    growth.c_str(), peak.c_str());
    }
    std::printf("\nPeak resident memory: ru_maxrss of a fresh process that runs the case once; it includes\n"
                "the program itself and the case's input. Before the run each such process stood at");
    for (const auto& [name, p] : peaks)
        if (p) std::printf(" %s MiB (%s)", fixed(static_cast<double>(p->before_kb) / 1024, 1).c_str(), name.c_str());
    std::printf(".\nThis benchmark process, holding every case and floor, peaked at %s MiB.\n\n",
                fixed(static_cast<double>(max_rss_kb()) / 1024, 1).c_str());

    std::printf("Targets:\n");
    if (med.count("builder_run/shipped")) {
        const double r = med["builder_run/shipped"].wall_ms / floor["builder_run/shipped"].wall_ms;
        std::printf("  whole builder run, shipped, within 2x its floor:        %5sx  %s\n", fixed(r, 2).c_str(),
                    verdict(r <= 2).c_str());
    }
    if (med.count(largest)) {
        const double r = med[largest].wall_ms / floor[largest].wall_ms;
        std::printf("  largest compile (1000 km) within 2x its floor:          %5sx  %s\n", fixed(r, 2).c_str(),
                    verdict(r <= 2).c_str());
    }
    if (med.count(largest) && med.count(smallest)) {
        const double wall = med[largest].wall_ms / med[smallest].wall_ms;
        const double cpu = med[largest].cpu_ms / med[smallest].cpu_ms;
        std::printf("  1000 km compile within 12x the 100 km one (wall time):  %5sx  %s\n", fixed(wall, 2).c_str(),
                    verdict(wall <= 12).c_str());
        std::printf("  the same in processor time alone:                       %5sx  %s\n", fixed(cpu, 2).c_str(),
                    verdict(cpu <= 12).c_str());
    }
    if (const auto p = peaks.find(largest); p != peaks.end()) {
        if (p->second) {
            const double mib = static_cast<double>(p->second->peak_kb) / 1024;
            std::printf("  peak resident memory of the largest compile < 64 MiB: %6s MiB  %s\n", fixed(mib, 1).c_str(),
                        verdict(mib < 64).c_str());
        } else {
            std::printf("  peak resident memory of the largest compile: not measured (the child failed)\n");
        }
    }
}

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, flag.size()) == flag) return true;
    return false;
}

int bench_main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--peak-child") return peak_child(argv[2]);

    // Fresh children first, while this process is still small.
    std::map<std::string, std::optional<Peak>> peaks;
    const bool list_only = has_flag(argc, argv, "--benchmark_list_tests") || has_flag(argc, argv, "--help");
    if (!list_only)
        for (const Case& c : make_cases()) peaks[c.name] = measure_peak(c.name);

    // Timings on a shared machine are noisy: several short repetitions,
    // interleaved at random, and the median of each.
    std::vector<std::string> defaults;
    if (!has_flag(argc, argv, "--benchmark_repetitions")) defaults.push_back("--benchmark_repetitions=12");
    if (!has_flag(argc, argv, "--benchmark_min_time")) defaults.push_back("--benchmark_min_time=0.2");
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving"))
        defaults.push_back("--benchmark_enable_random_interleaving=true");
    if (!has_flag(argc, argv, "--benchmark_display_aggregates_only"))
        defaults.push_back("--benchmark_display_aggregates_only=true");
    std::vector<char*> args(argv, argv + argc);
    for (auto& d : defaults) args.push_back(d.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    std::vector<Case> cases = make_cases();
    for (Case& c : cases) {
        prepare(c, c.name == "builder_run/shipped" ? builder_floor : compile_floor);
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& s) { bench_case(s, c); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(floor_name(c).c_str(), [&c](benchmark::State& s) { bench_floor(s, c); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!list_only) print_summary(cases, reporter, peaks);
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace sb::bench

int main(int argc, char** argv) {
    try {
        return sb::bench::bench_main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "scenario_bench: " << e.what() << std::endl;
        return 1;
    }
}
