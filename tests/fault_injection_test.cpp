// File failures at every point of a builder run and of "scenario_tool
// compile": whatever fails, the run ends with a message that names the file and the reason, and every output
// holds either what an earlier run left or its complete new bytes, the three
// binary files all old or all new, with no temporary or backup file left.

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/description_content.hpp"
#include "compile/reader.hpp"
#include "model/file_names.hpp"
#include "builder/form_load.hpp"
#include "content/scenario_names.hpp"
#include "faulty_files.hpp"
#include "platform/folder_lock.hpp"
#include "platform/interruption.hpp"
#include "test_support.hpp"
#include "tool/commands.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

using test::FaultyFiles;
using test::Op;
using test::TempDir;

const std::vector<OutputFile> outputs = {OutputFile::RouteNotes,    OutputFile::SlowdownOrder,
                                         OutputFile::TimetableSheet, OutputFile::TrackPlanFile,
                                         OutputFile::ScenarioFile,  OutputFile::SegmentFile};
const std::vector<OutputFile> binaries = {OutputFile::TrackPlanFile, OutputFile::ScenarioFile,
                                          OutputFile::SegmentFile};
const std::vector<OutputFile> descriptions = {OutputFile::RouteDescription, OutputFile::ServiceDescription};

std::string name_of(OutputFile file) {
    return utf8_of(output_path(shipped_scenario(), file).filename());
}

// A run that SIGTERM stopped.
constexpr int interrupted = 128 + SIGTERM;

struct Outcome {
    int status = -1;
    std::string err;
};

Outcome build(const std::filesystem::path& dir, FileLayer& files) {
    RunState st(files);
    st.OutputDir = dir;
    testing::internal::CaptureStderr();
    int status = 0;
    try {
        status = run_builder(st, false);
    } catch (const Interrupted& stop) {
        status = 128 + stop.signal;
    }
    return {status, testing::internal::GetCapturedStderr()};
}

// The complete bytes of every file a run writes, by file name.
const std::map<std::string, std::string>& fresh() {
    static const auto bytes = [] {
        TempDir dir;
        if (build(dir.path(), system_files()).status != 0) throw std::runtime_error("reference run failed");
        std::map<std::string, std::string> m;
        for (OutputFile f : outputs) m[name_of(f)] = test::slurp(dir / name_of(f));
        m[name_of(OutputFile::RouteDescription)] = document_bytes(route_description_lines());
        m[name_of(OutputFile::ServiceDescription)] = document_bytes(service_description_lines());
        return m;
    }();
    return bytes;
}

// The message's part for a directory standing where `path` should go. Built
// by appending: GCC 12 warns wrongly (-Wrestrict) on a literal + a temporary string.
std::string in_the_way(const std::filesystem::path& path) {
    std::string part = "\"";
    part += utf8_of(path);
    part += "\": È una directory";
    return part;
}

// What an earlier run left: other bytes, of another length.
std::string previous(const std::string& name) { return "vecchio " + name + "\r\n"; }

void leave_previous_run(const TempDir& dir) {
    for (OutputFile f : outputs) test::spit(dir / name_of(f), previous(name_of(f)));
}

// Whether each output holds what an earlier run left or the complete bytes
// this run meant for it, the binary files all old or all new, nothing else
// in the directory, and a message that names the file and `reason`.
// `files`: the layer of the run, when it can tell what was meant for a file;
// without it, new bytes must be those of a complete run. `blocked`: a name
// taken by a directory, which must stay as it is.
void expect_nothing_lost(const TempDir& dir, const Outcome& run, const std::string& reason,
                         const FaultyFiles* files = nullptr, const std::string& blocked = "") {
    std::set<std::string> known;
    for (OutputFile f : outputs) known.insert(name_of(f));
    for (OutputFile f : descriptions) known.insert(name_of(f));
    known.insert(folder_lock_name);
    for (const auto& name : dir.names()) EXPECT_TRUE(known.count(name)) << "left behind: " << name;
    if (!blocked.empty()) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / blocked));
    }

    int new_binaries = 0;
    for (OutputFile f : outputs) {
        const std::string name = name_of(f);
        if (name == blocked) continue;
        const std::string bytes = test::slurp(dir / name);
        if (bytes == previous(name)) continue;
        const std::string* meant = files ? files->meant_for(dir / name) : nullptr;
        EXPECT_EQ(bytes, meant ? *meant : fresh().at(name)) << name << " is neither old nor complete";
        new_binaries += std::count(binaries.begin(), binaries.end(), f) > 0;
    }
    EXPECT_TRUE(new_binaries == 0 || new_binaries == 3) << new_binaries << " of the binary files are new";
    if (run.status == 0) {
        for (OutputFile f : outputs) EXPECT_EQ(test::slurp(dir / name_of(f)), fresh().at(name_of(f)));
    }
    // A description left by a run that ended early is complete.
    for (OutputFile f : descriptions) {
        const std::string name = name_of(f);
        if (name == blocked || !std::filesystem::exists(dir / name)) continue;
        EXPECT_NE(run.status, 0) << name << " left after a complete run";
        EXPECT_EQ(test::slurp(dir / name), fresh().at(name)) << name;
    }

    if (run.status != 0 && run.status != interrupted) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Impossibile "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\"" + utf8_of(dir.path() / "")), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": " + reason + "\n"), std::string::npos) << run.err;
    }
}

// The only failures a run may pass over: a clean-up that succeeds when tried
// again, and the flush of a directory after its files are all in place.
bool harmless(const FaultyFiles& files) {
    const std::string& what = files.injected();
    return what.find(".bak-") != std::string::npos || what.rfind("sync-directory ", 0) == 0;
}

TEST(FaultInjection, EveryFailingOperationOfABuilderRunLosesNothing) {
    FaultyFiles counting;
    {
        TempDir dir;
        leave_previous_run(dir);
        const Outcome run = build(dir.path(), counting);
        ASSERT_EQ(run.status, 0) << run.err;
        expect_nothing_lost(dir, run, "");
    }
    for (Op op : {Op::Open, Op::Write, Op::Sync, Op::SyncDirectory, Op::Close, Op::Rename, Op::Remove, Op::Link,
                  Op::Read})
        EXPECT_GT(counting.operations(op), 0) << test::op_name(op) << " never tried";

    for (long n = 1; n <= counting.operations(); ++n) {
        TempDir dir;
        leave_previous_run(dir);
        FaultyFiles faulty;
        faulty.fail_nth(n);
        const Outcome run = build(dir.path(), faulty);
        SCOPED_TRACE("operation " + std::to_string(n) + " failed: " + faulty.injected() + run.err);
        ASSERT_FALSE(faulty.injected().empty());
        expect_nothing_lost(dir, run, "Errore di input/output", &faulty);
        if (run.status == 0) {
            EXPECT_TRUE(harmless(faulty)) << "a failure went unreported";
        }
    }
}

// Each file the run leaves is flushed once, and the folder once whatever the
// outcome; the two descriptions, deleted by the same run, are never flushed.
TEST(FaultInjection, ABuilderRunFlushesEachKeptFileOnceAndItsFolderOnce) {
    const struct {
        std::optional<OutputFile> in_the_way;  // a directory where this output goes
        int status;
        long file_flushes;
    } cases[] = {
        {std::nullopt, 0, 6},
        {OutputFile::RouteNotes, 1, 1},  // stops at the first document's rename
        {OutputFile::SegmentFile, 1, 6},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.in_the_way) std::filesystem::create_directories(dir / name_of(*c.in_the_way) / "dentro");
        FaultyFiles counting;
        const Outcome run = build(dir.path(), counting);
        SCOPED_TRACE(c.in_the_way ? name_of(*c.in_the_way) : "a whole run");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(counting.operations(Op::Sync), c.file_flushes);
        EXPECT_EQ(counting.operations(Op::SyncDirectory), 1);
    }
}

TEST(FaultInjection, DiskFillingUpAtAnyWrite) {
    FaultyFiles counting;
    TempDir scratch;
    ASSERT_EQ(build(scratch.path(), counting).status, 0);
    for (long k = 1; k <= counting.operations(Op::Write); ++k) {
        TempDir dir;
        leave_previous_run(dir);
        FaultyFiles faulty;
        faulty.fail_from(Op::Write, k, ENOSPC);
        const Outcome run = build(dir.path(), faulty);
        SCOPED_TRACE("full from write " + std::to_string(k) + ": " + run.err);
        EXPECT_EQ(run.status, 1);
        expect_nothing_lost(dir, run, "Spazio esaurito sul dispositivo", &faulty);
    }
}

TEST(FaultInjection, OutputNameTakenByADirectory) {
    std::vector<OutputFile> every = outputs;
    every.insert(every.end(), descriptions.begin(), descriptions.end());
    for (OutputFile f : every) {
        TempDir dir;
        leave_previous_run(dir);
        const std::string name = name_of(f);
        std::filesystem::remove(dir / name);
        std::filesystem::create_directories(dir / name / "dentro");
        const Outcome run = build(dir.path(), system_files());
        SCOPED_TRACE(name + ": " + run.err);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(in_the_way(dir / name)), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(dir / name / "dentro"));
        expect_nothing_lost(dir, run, "È una directory", nullptr, name);
    }
}

// What a read-only directory does, for any user: every change is refused.
TEST(FaultInjection, RefusingEveryChange) {
    TempDir dir;
    leave_previous_run(dir);
    FaultyFiles faulty;
    for (Op op : {Op::Open, Op::Rename, Op::Remove, Op::Link}) faulty.fail_from(op, 1, EACCES);
    const Outcome run = build(dir.path(), faulty);
    EXPECT_EQ(run.status, 1);
    expect_nothing_lost(dir, run, "Permesso negato", &faulty);
    for (OutputFile f : outputs) EXPECT_EQ(test::slurp(dir / name_of(f)), previous(name_of(f)));
}

// The set on its own, with some of its files missing beforehand: a file that
// did not exist before does not exist after a failure either.
TEST(FaultInjection, FileSetIsAllOrNothing) {
    const std::vector<std::string> names = {"a.dat", "b.sim", "c.dat"};
    const std::vector<std::vector<bool>> before = {
        {true, true, true}, {false, false, false}, {true, false, false}, {false, false, true}, {false, true, false}};
    const auto contents = [&](const TempDir& dir) {
        std::vector<std::pair<fs::path, std::string>> set;
        for (const auto& n : names) set.emplace_back(dir / n, std::string(1000, 'n') + n);
        return set;
    };
    for (const auto& present : before) {
        long total = 0;
        {
            TempDir dir;
            FaultyFiles counting;
            replace_file_set(counting, test::as_set(contents(dir)));
            total = counting.operations();
        }
        for (long n = 1; n <= total; ++n) {
            TempDir dir;
            std::vector<std::string> expected_old;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!present[i]) continue;
                test::spit(dir / names[i], "vecchio " + names[i]);
                expected_old.push_back(names[i]);
            }
            FaultyFiles faulty;
            faulty.fail_nth(n);
            bool failed = false;
            try {
                replace_file_set(faulty, test::as_set(contents(dir)));
            } catch (const FileSystemError& e) {
                failed = true;
                EXPECT_NE(e.message().find("Errore di input/output"), std::string::npos);
            }
            SCOPED_TRACE(std::to_string(n) + ": " + faulty.injected());
            if (failed) {
                EXPECT_EQ(dir.names(), expected_old);
                for (const auto& name : expected_old) EXPECT_EQ(test::slurp(dir / name), "vecchio " + name);
            } else {
                EXPECT_EQ(dir.names(), names);
                for (const auto& [path, bytes] : contents(dir)) EXPECT_EQ(test::slurp(path), bytes);
            }
        }
    }
}

// "scenario_tool compile" of the shipped descriptions over an earlier compile:
// the author's descriptions are never touched, and the three binary files are
// all old or all new.
class ToolCompile {
public:
    ToolCompile() {
        test::spit(route_, fresh().at(name_of(OutputFile::RouteDescription)));
        test::spit(service_, fresh().at(name_of(OutputFile::ServiceDescription)));
    }
    // A fresh output directory holding what an earlier compile left.
    void leave_previous_compile() const {
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        for (OutputFile f : binaries) test::spit(out_ / name_of(f), previous(name_of(f)));
    }
    const std::filesystem::path& out() const { return out_; }

    Outcome compile(FileLayer& files) const {
        const tool::Args args = {"--route", utf8_of(route_), "--service", utf8_of(service_), "--out", utf8_of(out_)};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = 0;
        try {
            status = tool::cmd_compile(args, files);
        } catch (const Interrupted& stop) {
            status = 128 + stop.signal;
        }
        testing::internal::GetCapturedStdout();
        return Outcome{status, testing::internal::GetCapturedStderr()};
    }

    // As expect_nothing_lost, for the tool's output directory.
    void expect_nothing_lost(const Outcome& run, const std::string& reason, const FaultyFiles* files,
                             const std::string& blocked = "") const {
        EXPECT_EQ(test::slurp(route_), fresh().at(name_of(OutputFile::RouteDescription)));
        EXPECT_EQ(test::slurp(service_), fresh().at(name_of(OutputFile::ServiceDescription)));
        std::vector<std::string> expected_names;
        for (OutputFile f : binaries) expected_names.push_back(name_of(f));
        std::sort(expected_names.begin(), expected_names.end());
        std::vector<std::string> names = test::names_in(out_);
        std::erase(names, folder_lock_name);  // made or not, as the run got as far as the lock
        EXPECT_EQ(names, expected_names);
        int new_binaries = 0;
        for (OutputFile f : binaries) {
            const std::string name = name_of(f);
            if (name == blocked) {
                EXPECT_TRUE(std::filesystem::is_directory(out_ / name));
                continue;
            }
            const std::string bytes = test::slurp(out_ / name);
            if (bytes == previous(name)) continue;
            ++new_binaries;
            const std::string* meant = files ? files->meant_for(out_ / name) : nullptr;
            EXPECT_EQ(bytes, meant ? *meant : fresh().at(name)) << name << " is neither old nor complete";
        }
        EXPECT_TRUE(new_binaries == 0 || new_binaries == 3) << new_binaries << " of the binary files are new";
        if (run.status == 0) {
            EXPECT_EQ(new_binaries, 3);
            for (OutputFile f : binaries) EXPECT_EQ(test::slurp(out_ / name_of(f)), fresh().at(name_of(f)));
        } else if (run.status != interrupted) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("Impossibile "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("\"" + utf8_of(work_.path() / "")), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(": " + reason + "\n"), std::string::npos) << run.err;
        }
    }

private:
    TempDir work_;
    // Named as the builder names them, so that the binary files take the shipped names.
    std::filesystem::path route_ = work_.path() / path_from_utf8(name_of(OutputFile::RouteDescription));
    std::filesystem::path service_ = work_.path() / path_from_utf8(name_of(OutputFile::ServiceDescription));
    std::filesystem::path out_ = work_ / "uscita";
};

TEST(FaultInjection, EveryFailingOperationOfAToolCompileLosesNothing) {
    ToolCompile tool;
    FaultyFiles counting;
    tool.leave_previous_compile();
    ASSERT_EQ(tool.compile(counting).status, 0);
    for (long n = 1; n <= counting.operations(); ++n) {
        tool.leave_previous_compile();
        FaultyFiles faulty;
        faulty.fail_nth(n);
        const Outcome run = tool.compile(faulty);
        SCOPED_TRACE("operation " + std::to_string(n) + " failed: " + faulty.injected() + run.err);
        ASSERT_FALSE(faulty.injected().empty());
        tool.expect_nothing_lost(run, "Errore di input/output", &faulty);
        if (run.status == 0) {
            EXPECT_TRUE(harmless(faulty)) << "a failure went unreported";
        }
    }
}

TEST(FaultInjection, ToolCompileOnAFullDiskARefusingDirectoryAndADirectoryInTheWay) {
    ToolCompile tool;
    FaultyFiles counting;
    tool.leave_previous_compile();
    ASSERT_EQ(tool.compile(counting).status, 0);
    for (long k = 1; k <= counting.operations(Op::Write); ++k) {
        tool.leave_previous_compile();
        FaultyFiles faulty;
        faulty.fail_from(Op::Write, k, ENOSPC);
        SCOPED_TRACE("full from write " + std::to_string(k));
        tool.expect_nothing_lost(tool.compile(faulty), "Spazio esaurito sul dispositivo", &faulty);
    }
    {
        tool.leave_previous_compile();
        FaultyFiles faulty;
        for (Op op : {Op::Open, Op::Rename, Op::Remove, Op::Link}) faulty.fail_from(op, 1, EACCES);
        tool.expect_nothing_lost(tool.compile(faulty), "Permesso negato", &faulty);
    }
    for (OutputFile f : binaries) {
        tool.leave_previous_compile();
        std::filesystem::remove(tool.out() / name_of(f));
        std::filesystem::create_directories(tool.out() / name_of(f) / "dentro");
        SCOPED_TRACE(name_of(f));
        const Outcome run = tool.compile(system_files());
        tool.expect_nothing_lost(run, "È una directory", nullptr, name_of(f));
        EXPECT_NE(run.err.find(in_the_way(tool.out() / name_of(f))), std::string::npos);
    }
}

// SIGTERM at every file operation of a builder run and of a compile: the
// run stops at its next step with the same guarantees as for a failure.
TEST(FaultInjection, SigtermAtEveryFileOperationLeavesNoTemporary) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows notes Ctrl-C on a thread of the console's own, not through raise()";
#else
    catch_interruptions();
    FaultyFiles counting;
    {
        TempDir dir;
        ASSERT_EQ(build(dir.path(), counting).status, 0);
    }
    for (long n = 1; n <= counting.operations(); ++n) {
        TempDir dir;
        leave_previous_run(dir);
        FaultyFiles faulty;
        faulty.interrupt_nth(n, SIGTERM);
        const Outcome run = build(dir.path(), faulty);
        SCOPED_TRACE("builder, SIGTERM at operation " + std::to_string(n) + ": " + run.err);
        EXPECT_EQ(interruption(), SIGTERM);
        forget_interruption();
        EXPECT_TRUE(run.status == interrupted || run.status == 0) << run.status;
        expect_nothing_lost(dir, run, "", &faulty);
    }
    ToolCompile tool;
    FaultyFiles compile_counting;
    tool.leave_previous_compile();
    ASSERT_EQ(tool.compile(compile_counting).status, 0);
    int stopped = 0;
    for (long n = 1; n <= compile_counting.operations(); ++n) {
        tool.leave_previous_compile();
        FaultyFiles faulty;
        faulty.interrupt_nth(n, SIGTERM);
        const Outcome run = tool.compile(faulty);
        SCOPED_TRACE("compile, SIGTERM at operation " + std::to_string(n) + ": " + run.err);
        EXPECT_EQ(interruption(), SIGTERM);
        forget_interruption();
        stopped += run.status == interrupted;
        EXPECT_TRUE(run.status == interrupted || run.status == 0) << run.status;
        tool.expect_nothing_lost(run, "", &faulty);
    }
    EXPECT_GT(stopped, 0);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
#endif
}

// Permissions bind every user but root; RefusingEveryChange and the tool's
// refusing directory cover the same ground for root too.
TEST(FaultInjection, ReadOnlyOutputDirectory) {
    if (const char* why = test::read_only_folders_unenforced()) GTEST_SKIP() << why;
    const auto read_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
    TempDir dir;
    leave_previous_run(dir);
    std::filesystem::permissions(dir.path(), read_only);
    const Outcome run = build(dir.path(), system_files());
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    expect_nothing_lost(dir, run, "Permesso negato");

    ToolCompile tool;
    tool.leave_previous_compile();
    std::filesystem::permissions(tool.out(), read_only);
    const Outcome compiled = tool.compile(system_files());
    std::filesystem::permissions(tool.out(), std::filesystem::perms::owner_all);
    EXPECT_EQ(compiled.status, 1);
    tool.expect_nothing_lost(compiled, "Permesso negato", nullptr);
}

// A description that cannot be read is named in the error, not the one before it.
TEST(FaultInjection, UnreadableServiceIsNotBlamedOnTheRoute) {
    RunState st;
    set_scenario_names(st);
    st.WritePlan = 1;
    MemoryDescription route("linea.txt", document_bytes(route_description_lines()));
    MemoryDescription service("servizio.txt", std::nullopt);
    Descriptions d{route, service};
    memorizza_dati(st, d);
    EXPECT_EQ(st.ErrorCode, 25);
    EXPECT_EQ(st.ErrorSource.file, "servizio.txt");
    EXPECT_EQ(st.ErrorSource.line, 0);
}

}  // namespace
}  // namespace sb
