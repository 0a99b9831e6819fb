// Each case against its I/O floor: the least a durable run must do. Each
// output that stays is written once to a temporary file beside it, flushed
// and renamed over it; then the directory is flushed once. A file the run
// deletes again costs the floor nothing. What a case costs above its floor is
// the builder's own work: text, parsing, placement, packing, the backups that
// make the binary files one set, and the writing, read-back and deletion of
// the two descriptions in the whole run.
//
// Every iteration runs the case and its floor back to back, in alternating
// order, so that each ratio compares two runs that met the same disk: on a
// shared machine the time fsync takes swings tenfold from one second to the
// next, and medians of separate runs would compare different weather.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "content/description_content.hpp"
#include "format/description_source.hpp"
#include "format/document_writer.hpp"
#include "compile/error_messages.hpp"
#include "platform/file_layer.hpp"
#include "model/file_names.hpp"
#include "builder/form_load.hpp"
#include "content/scenario_names.hpp"
#include "model/run_state.hpp"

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
    RunState st(system_files());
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
    // Filled by prepare(): the files the run leaves, with their bytes.
    FileGroup floor;
    std::size_t files = 0, bytes = 0;
    std::unique_ptr<TempDir> dir;
    // Every timed pair of the run.
    struct Sample {
        double wall_ms, cpu_ms;
    };
    std::vector<Sample> runs, floors;
};

void builder_run(const fs::path& dir) {
    RunState st(system_files());
    st.OutputDir = dir;
    check_run([&] { Form_Load(st); }, st);
}

void compile_run(const fs::path& dir, const std::string& route, const std::string& service) {
    RunState st = named_state(dir);
    MemoryDescription r("linea.txt", route), s("servizio.txt", service);
    Descriptions d{r, s};
    check_run([&] { memorizza_percorso(st, true, d); }, st);
}

FileGroup kept_files(const fs::path& dir, std::initializer_list<OutputFile> files) {
    const ScenarioFiles names = shipped_scenario(dir);
    FileGroup kept;
    for (OutputFile f : files) {
        const fs::path p = output_path(names, f);
        kept.emplace_back(p, slurp(p));
    }
    return kept;
}

// The two descriptions are deleted by the run itself: not in the floor.
FileGroup builder_floor(const fs::path& dir) {
    return kept_files(dir, {OutputFile::RouteNotes, OutputFile::SlowdownOrder, OutputFile::TimetableSheet,
                            OutputFile::TrackPlanFile, OutputFile::ScenarioFile, OutputFile::SegmentFile});
}

FileGroup compile_floor(const fs::path& dir) {
    return kept_files(dir, {OutputFile::TrackPlanFile, OutputFile::ScenarioFile, OutputFile::SegmentFile});
}

// One run to warm the directory and to learn what the floor must write.
void prepare(Case& c, const std::function<FileGroup(const fs::path&)>& floor_of) {
    c.dir = std::make_unique<TempDir>();
    c.load();
    {
        QuietStandardError quiet;
        c.run(c.dir->path());
    }
    c.floor = floor_of(c.dir->path());
    c.files = c.floor.size();
    c.bytes = 0;
    for (const auto& [path, bytes] : c.floor) c.bytes += bytes.size();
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

Case make_case(std::string name, std::string title, std::function<void()> load,
               std::function<void(const fs::path&)> run) {
    Case c;
    c.name = std::move(name);
    c.title = std::move(title);
    c.load = std::move(load);
    c.run = std::move(run);
    return c;
}

// Every case, without its floor (prepare() fills it).
std::vector<Case> make_cases() {
    const auto nothing = [] {};
    std::vector<Case> cases;
    cases.push_back(make_case("builder_run/shipped", "Whole builder run, shipped scenario", nothing, builder_run));
    auto shipped = shipped_texts();
    cases.push_back(make_case("compile/shipped", "Compile step, shipped descriptions", nothing,
                              [shipped](const fs::path& d) { compile_run(d, shipped->route, shipped->service); }));
    for (const std::int32_t length : GeneratedLengths) {
        // Made on load: a peak-memory child wants only the one it measures.
        auto texts = std::make_shared<std::shared_ptr<const Texts>>();
        cases.push_back(make_case(
            generated_name(length), "Compile step, generated " + std::to_string(length / 1000) + " km",
            [texts, length] { *texts = generated_texts(length); },
            [texts](const fs::path& d) { compile_run(d, (*texts)->route, (*texts)->service); }));
    }
    return cases;
}

// ---- benchmark body --------------------------------------------------------------

double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename F>
Case::Sample timed(F&& f) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_ms();
    f();
    const double cpu = thread_cpu_ms() - cpu0;
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count(), cpu};
}

void write_floor(const Case& c) {
    for (const auto& [path, bytes] : c.floor) replace_file(system_files(), path, bytes, Durability::DirectoryLater);
    flush_directory(system_files(), c.floor.front().first);
}

// The reported time is the case's; the floor's goes into the counters.
void bench_pair(benchmark::State& state, Case& c) {
    QuietStandardError quiet;
    double case_ms = 0, floor_ms = 0;
    bool floor_first = (c.runs.size() % 2) != 0;
    try {
        for (auto _ : state) {
            Case::Sample run{}, floor{};
            if (floor_first) {
                floor = timed([&] { write_floor(c); });
                run = timed([&] { c.run(c.dir->path()); });
            } else {
                run = timed([&] { c.run(c.dir->path()); });
                floor = timed([&] { write_floor(c); });
            }
            floor_first = !floor_first;
            state.SetIterationTime(run.wall_ms / 1e3);
            c.runs.push_back(run);
            c.floors.push_back(floor);
            case_ms += run.wall_ms;
            floor_ms += floor.wall_ms;
        }
    } catch (const RunFailed& e) {
        state.SkipWithError(e.what());
        return;
    } catch (const FileSystemError& e) {
        state.SkipWithError(e.message().c_str());
        return;
    }
    state.counters["floor_ms"] = benchmark::Counter(floor_ms, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor_ms > 0 ? case_ms / floor_ms : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.bytes));
}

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

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string verdict(bool holds) { return holds ? "holds" : "MISSED"; }

struct Summary {
    double wall_ms, floor_ms, ratio, cpu_ms, floor_cpu_ms;
    std::size_t pairs;
};

Summary summarise(const Case& c) {
    std::vector<double> wall, floor, ratio, cpu, floor_cpu;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        wall.push_back(c.runs[i].wall_ms);
        floor.push_back(c.floors[i].wall_ms);
        ratio.push_back(c.runs[i].wall_ms / c.floors[i].wall_ms);
        cpu.push_back(c.runs[i].cpu_ms);
        floor_cpu.push_back(c.floors[i].cpu_ms);
    }
    return {median(wall), median(floor), median(ratio), median(cpu), median(floor_cpu), c.runs.size()};
}

void print_summary(const std::vector<Case>& cases, const std::map<std::string, std::optional<Peak>>& peaks) {
    std::printf("\nMedians over every timed pair of this run. Floor: each file the case leaves, written once\n"
                "to a temporary file beside it, flushed and renamed over it, then one flush of the directory,\n"
                "run back to back with the case. Ratio: median of case / floor over the pairs.\n"
                "CPU: this thread's processor time, without the time spent waiting for the disk.\n"
                "Growth: against the 100 km compile.\n\n");
    std::printf("| %-35s | %5s | %8s | %5s | %8s | %8s | %6s | %7s | %9s | %11s | %8s |\n", "Case", "files",
                "bytes", "pairs", "wall ms", "floor ms", "ratio", "CPU ms", "floor CPU", "growth wall", "peak MiB");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(37, '-').c_str(), std::string(7, '-').c_str(),
                std::string(10, '-').c_str(), std::string(7, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(8, '-').c_str(), std::string(9, '-').c_str(),
                std::string(11, '-').c_str(), std::string(13, '-').c_str(), std::string(10, '-').c_str());
    std::map<std::string, Summary> sum;
    for (const Case& c : cases)
        if (!c.runs.empty()) sum[c.name] = summarise(c);
    const std::string largest = generated_name(LargestRoute), smallest = generated_name(GeneratedLengths[0]);
    for (const Case& c : cases) {
        if (!sum.count(c.name)) continue;
        const Summary& m = sum[c.name];
        const auto p = peaks.find(c.name);
        const std::string peak =
            p != peaks.end() && p->second ? fixed(static_cast<double>(p->second->peak_kb) / 1024, 1) : "n/a";
        const bool generated = c.name.rfind("compile/generated_", 0) == 0;
        const std::string growth =
            generated && sum.count(smallest) ? fixed(m.wall_ms / sum[smallest].wall_ms, 2) + "x" : "";
        std::printf("| %-35s | %5zu | %8zu | %5zu | %8s | %8s | %5sx | %7s | %9s | %11s | %8s |\n", c.title.c_str(),
                    c.files, c.bytes, m.pairs, fixed(m.wall_ms, 2).c_str(), fixed(m.floor_ms, 2).c_str(),
                    fixed(m.ratio, 2).c_str(), fixed(m.cpu_ms, 2).c_str(), fixed(m.floor_cpu_ms, 2).c_str(),
                    growth.c_str(), peak.c_str());
    }
    std::printf("\nPeak resident memory: ru_maxrss of a fresh process that runs the case once; it includes\n"
                "the program itself and the case's input. Before the run each such process stood at");
    for (const auto& [name, p] : peaks)
        if (p) std::printf(" %s MiB (%s)", fixed(static_cast<double>(p->before_kb) / 1024, 1).c_str(), name.c_str());
    std::printf(".\nThis benchmark process, holding every case and floor, peaked at %s MiB.\n\n",
                fixed(static_cast<double>(max_rss_kb()) / 1024, 1).c_str());

    std::printf("Targets:\n");
    if (sum.count("builder_run/shipped")) {
        const double r = sum["builder_run/shipped"].ratio;
        std::printf("  whole builder run, shipped, within 1.3x its floor:      %5sx  %s\n", fixed(r, 2).c_str(),
                    verdict(r <= 1.3).c_str());
    }
    if (sum.count(largest)) {
        const double r = sum[largest].ratio;
        std::printf("  largest compile (1000 km) within 1.5x its floor:        %5sx  %s\n", fixed(r, 2).c_str(),
                    verdict(r <= 1.5).c_str());
    }
    if (sum.count(largest) && sum.count(smallest)) {
        const double wall = sum[largest].wall_ms / sum[smallest].wall_ms;
        const double cpu = sum[largest].cpu_ms / sum[smallest].cpu_ms;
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
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& s) { bench_pair(s, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::ConsoleReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!list_only) print_summary(cases, peaks);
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
