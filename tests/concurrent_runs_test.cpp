// Runs that overlap in one output folder, and what runs that died left there:
// one writer at a time, a bounded wait, and leftovers put in order.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder/form_load.hpp"
#include "platform/folder_lock.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

#ifndef _WIN32
// Starts a process with its output in files of `capture`; standard input from /dev/null.
// With a gate (a pipe), it waits for the gate's end of file before it starts.
pid_t start(std::vector<std::string> args, const fs::path& cwd, const fs::path& capture, const int* gate = nullptr) {
    return test::start_process(std::move(args), cwd, capture, gate);
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts every command held at one barrier, lets them all go at once, and
// returns their statuses.
std::vector<int> run_together(const std::vector<std::vector<std::string>>& commands, const fs::path& cwd,
                              const TempDir& capture) {
    int gate[2];
    if (::pipe(gate) != 0) throw std::runtime_error("pipe");
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        pids.push_back(start(commands[i], cwd, capture / std::to_string(i), gate));
    }
    ::close(gate[0]);
    ::close(gate[1]);  // end of file for every child at once
    std::vector<int> statuses;
    for (pid_t pid : pids) statuses.push_back(wait_for(pid));
    return statuses;
}

#else
// Starts every command at once, each on a thread of its own, and returns
// their statuses; the output of the ith goes to `capture`/i.err.
std::vector<int> run_together(const std::vector<std::vector<std::string>>& commands, const fs::path& cwd,
                              const TempDir& capture) {
    std::vector<test::ProcessResult> results(commands.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < commands.size(); ++i)
        runs.emplace_back([&, i] { results[i] = test::run_process(commands[i], cwd); });
    for (auto& run : runs) run.join();
    std::vector<int> statuses;
    for (std::size_t i = 0; i < results.size(); ++i) {
        test::spit(capture / (std::to_string(i) + ".err"), results[i].err);
        statuses.push_back(results[i].status);
    }
    return statuses;
}

#endif

std::vector<std::string> hidden_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '.' && name != folder_lock_name) names.push_back(name);
    }
    return names;
}

TEST(FolderLock, SecondHolderWaitsItsTimeThenGivesUp) {
    TempDir dir;
    auto first = std::make_unique<FolderLock>();
    int waited = 0;
    ASSERT_EQ(first->acquire(dir.path(), std::chrono::milliseconds(0), [&] { ++waited; }), 0);
    EXPECT_EQ(waited, 0);
    {
        FolderLock second;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(second.acquire(dir.path(), std::chrono::milliseconds(300), [&] { ++waited; }), folder_in_use);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
        EXPECT_EQ(waited, 1);
        EXPECT_FALSE(second.held());
    }
    {
        FolderLock other_folder;
        TempDir elsewhere;
        EXPECT_EQ(other_folder.acquire(elsewhere.path(), std::chrono::milliseconds(0), [] {}), 0);
    }
    first.reset();
    EXPECT_FALSE(fs::exists(dir / folder_lock_name)) << "the holder removes the lock file as it lets go";
    {
        FolderLock third;
        EXPECT_EQ(third.acquire(dir.path(), std::chrono::milliseconds(0), [] {}), 0);
        EXPECT_TRUE(fs::is_regular_file(dir / folder_lock_name));
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST(FolderLock, BuilderThatCannotHaveTheFolderWritesNothing) {
    TempDir dir;
    FolderLock other_run;
    ASSERT_EQ(other_run.acquire(dir.path(), std::chrono::milliseconds(0), [] {}), 0);
    RunState st(system_files());
    st.OutputDir = dir.path();
    st.folder_wait = std::chrono::milliseconds(200);
    testing::internal::CaptureStderr();
    const int status = run_builder(st, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(contains(err, "in attesa che termini un'altra compilazione nella stessa cartella")) << err;
    EXPECT_TRUE(contains(err, "Impossibile riservare la cartella \"" + dir.path().string() +
                                  "\": un'altra compilazione la sta ancora usando"))
        << err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{folder_lock_name});
}

#ifndef _WIN32
// A compile that finds the folder busy says so, waits, and goes on once it is free;
// stopped by SIGTERM while it waits, it ends as the signal ends a process.
TEST(FolderLock, CompileWaitsForTheFolderAndStopsOnSigterm) {
    TempDir dir, capture;
    ASSERT_EQ(test::run_process({SB_TOOL_PATH, "descriptions", "--out", "."}, dir.path()).status, 0);
    fs::create_directory(dir / "out");
    const std::vector<std::string> compile = {SB_TOOL_PATH, "compile", "--route", "Canicattì_ZivuzodazI_linea.txt",
                                              "--service", "Canicattì_ZivuzodazI_823-.txt", "--out", "out"};
    const auto wait_until_waiting = [&](const std::string& which) {
        for (int i = 0; i < 400 && !contains(test::slurp(capture / (which + ".err")), "in attesa"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return contains(test::slurp(capture / (which + ".err")), "in attesa che termini");
    };
    for (const bool terminate : {false, true}) {
        const std::string which = terminate ? "terminated" : "released";
        auto other_run = std::make_unique<FolderLock>();
        ASSERT_EQ(other_run->acquire(dir / "out", std::chrono::milliseconds(0), [] {}), 0);
        const pid_t pid = start(compile, dir.path(), capture / which);
        ASSERT_TRUE(wait_until_waiting(which)) << which;
        if (terminate) ::kill(pid, SIGTERM);
        else other_run.reset();
        EXPECT_EQ(wait_for(pid), terminate ? 128 + SIGTERM : 0) << test::slurp(capture / (which + ".err"));
        EXPECT_TRUE(hidden_names(dir / "out").empty());
        // The set of the run that went on, the lock while the other run still holds it, and
        // nothing the stopped run began.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), terminate ? 4 : 3);
    }
}

#else
// A compile that finds the folder busy says so, waits, and goes on once it is
// free. (Stopping it while it waits needs a console event sent to another
// process, which the test cannot aim at one child: covered on POSIX only.)
TEST(FolderLock, CompileWaitsForTheFolderUntilItIsFree) {
    TempDir dir;
    ASSERT_EQ(test::run_process({SB_TOOL_PATH, "descriptions", "--out", "."}, dir.path()).status, 0);
    fs::create_directory(dir / "out");
    auto other_run = std::make_unique<FolderLock>();
    ASSERT_EQ(other_run->acquire(dir / "out", std::chrono::milliseconds(0), [] {}), 0);
    test::ProcessResult run;
    std::thread compile([&] {
        run = test::run_process({SB_TOOL_PATH, "compile", "--route", "Canicattì_ZivuzodazI_linea.txt", "--service",
                                 "Canicattì_ZivuzodazI_823-.txt", "--out", "out"},
                                dir.path());
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    other_run.reset();
    compile.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "in attesa che termini")) << run.err;
    EXPECT_TRUE(hidden_names(dir / "out").empty());
    // The set, and no lock file: it went with its last holder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 3);
}

#endif

// The folder is held only while binary files are written: a compile that ends
// with none to write (no route length, or `errore` 1250) never waits for it.
TEST(FolderLock, CompileWithNothingToWriteDoesNotWaitForTheFolder) {
    TempDir dir;
    ASSERT_EQ(test::run_process({SB_TOOL_PATH, "descriptions", "--out", "."}, dir.path()).status, 0);
    const std::string service = "Canicattì_ZivuzodazI_823-.txt";
    test::spit(dir / "senza_lunghezza.txt", "[generale]\r\n[fine]\r\n");
    std::string first_segment = test::slurp(dir / service);
    first_segment.replace(first_segment.find("segnale,    7350"), 16, "segnale,       0");
    test::spit(dir / "servizio_1250.txt", first_segment);
    fs::create_directory(dir / "out");
    FolderLock other_run;
    ASSERT_EQ(other_run.acquire(dir / "out", std::chrono::milliseconds(0), [] {}), 0);
    const struct {
        const char *route, *service;
        int status;
    } cases[] = {{"senza_lunghezza.txt", service.c_str(), 4},
                 {"Canicattì_ZivuzodazI_linea.txt", "servizio_1250.txt", 3}};
    for (const auto& c : cases) {
        const auto run = test::run_process(
            {SB_TOOL_PATH, "compile", "--route", c.route, "--service", c.service, "--out", "out", "--name", "n", "--train", "1"},
            dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_FALSE(contains(run.err, "in attesa")) << run.err;
    }
    // Only the lock file of the run that holds the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

// The lock file goes with its last holder, and a run that waited on it while
// the holder let go holds the folder alone: a third run finds it busy instead
// of locking a second lock file.
TEST(FolderLock, LockFileGoesWithItsLastHolder) {
    TempDir dir;
    auto first = std::make_unique<FolderLock>();
    ASSERT_EQ(first->acquire(dir.path(), std::chrono::milliseconds(0), [] {}), 0);
    first.reset();
    EXPECT_TRUE(dir.names().empty());
    first = std::make_unique<FolderLock>();
    ASSERT_EQ(first->acquire(dir.path(), std::chrono::milliseconds(0), [] {}), 0);
    std::promise<void> waiting;
    int second_result = -1;
    FolderLock second;
    std::thread waiter([&] {
        second_result = second.acquire(dir.path(), std::chrono::seconds(10), [&] { waiting.set_value(); });
    });
    waiting.get_future().wait();
    first.reset();
    waiter.join();
    ASSERT_EQ(second_result, 0);
    FolderLock third;
    EXPECT_EQ(third.acquire(dir.path(), std::chrono::milliseconds(100), [] {}), folder_in_use);
}

// What runs that died left beside a set of targets, and what is left of it
// once a run holding the folder has put it in order.
TEST(FolderLock, LeftoversOfRunsThatDiedArePutInOrder) {
    const struct {
        const char* name;
        std::map<std::string, std::string> before, after;
    } cases[] = {
        {"temporaries only", {{"a", "old a"}, {".a.tmp-x1", "part"}, {".b.tmp-x2", "new b"}}, {{"a", "old a"}}},
        {"died while renaming: the set goes back",
         {{"a", "new a"}, {".a.bak-x1", "old a"}, {"b", "old b"}, {".b.tmp-x2", "new b"}, {".b.bak-x2", "old b"}},
         {{"a", "old a"}, {"b", "old b"}}},
        {"died removing backups: the set is complete",
         {{"a", "new a"}, {".a.bak-x1", "old a"}, {"b", "new b"}},
         {{"a", "new a"}, {"b", "new b"}}},
        {"a missing file comes back from its backup", {{".a.bak-x1", "old a"}, {"b", "b"}},
         {{"a", "old a"}, {"b", "b"}}},
        {"another file's leftovers are not ours", {{".c.tmp-x1", "c"}, {".c.bak-x1", "c"}, {".a.tmpx", "a"}},
         {{".c.tmp-x1", "c"}, {".c.bak-x1", "c"}, {".a.tmpx", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, bytes] : c.before) test::spit(dir / name, bytes);
        recover_leftovers(system_files(), {dir / "a", dir / "b"});
        std::map<std::string, std::string> after;
        for (const auto& name : dir.names()) after[name] = test::slurp(dir / name);
        EXPECT_EQ(after, c.after);
    }
    // Names too long to give their temporaries whole: two targets may share a
    // stem, so a backup cannot be told apart and stays.
    TempDir dir;
    const std::string stem(max_temp_stem, 's');
    test::spit(dir / ("." + stem + ".bak-x1"), "old");
    test::spit(dir / ("." + stem + ".tmp-x1"), "part");
    recover_leftovers(system_files(), {dir / (stem + "_uno.dat")});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"." + stem + ".bak-x1"});
}

// Compiles of three different routes started at one barrier into one folder,
// round after round: each ends well and the folder always holds one whole set.
TEST(ConcurrentRuns, CompilesIntoOneFolderNeverMixTheirSets) {
    TempDir dir, capture;
    ASSERT_EQ(test::run_process({SB_TOOL_PATH, "descriptions", "--out", "."}, dir.path()).status, 0);
    const std::string service = "Canicattì_ZivuzodazI_823-.txt";
    const std::vector<std::string> names = {"Canicattì_ZivuzodazI_linea.dat", "Canicattì_ZivuzodazI_823.sim",
                                            "Canicattì_ZivuzodazI_823.dat"};
    std::vector<std::vector<std::string>> commands;
    std::vector<std::vector<std::string>> sets;
    for (const std::string length : {"2000", "2100", "2200"}) {
        const std::string route = "linea" + length + ".txt";
        test::spit(dir / route, "[generale]\r\nlunghezza percorso, " + length +
                                    "\r\n[curve]\r\ncurvad, 300, 400, 1000\r\n[fine]\r\n");
        commands.push_back({SB_TOOL_PATH, "compile", "--route", route, "--service", service, "--name",
                            "Canicattì_ZivuzodazI", "--out", "out"});
        std::vector<std::string> alone = commands.back();
        alone.back() = "solo" + length;
        test::run_process(alone, dir.path());
        std::vector<std::string> set;
        for (const auto& n : names) set.push_back(test::slurp(dir / alone.back() / n));
        sets.push_back(set);
    }
    ASSERT_NE(sets[0], sets[1]);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<int> statuses = run_together(commands, dir.path(), capture);
        for (std::size_t i = 0; i < statuses.size(); ++i)
            EXPECT_EQ(statuses[i], 2) << test::slurp(capture / (std::to_string(i) + ".err"));  // the sample service's stations lie beyond these routes
        std::vector<std::string> now;
        for (const auto& n : names) now.push_back(test::slurp(dir / "out" / n));
        EXPECT_NE(std::find(sets.begin(), sets.end(), now), sets.end()) << "a mixed set";
        EXPECT_TRUE(hidden_names(dir / "out").empty());
    }
}

TEST(ConcurrentRuns, BuildersInOneFolderEachEndWell) {
    TempDir dir, capture, reference;
    const fs::path program = fs::path(SB_BUILDER_PATH).filename();
    fs::copy_file(SB_BUILDER_PATH, dir.path() / program);
    fs::copy_file(SB_BUILDER_PATH, reference.path() / program);
    ASSERT_EQ(test::run_process({(reference.path() / program).string()}, reference.path()).status, 0);
    const std::vector<std::vector<std::string>> builders(3, {(dir.path() / program).string()});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int status : run_together(builders, dir.path(), capture)) EXPECT_EQ(status, 0);
        EXPECT_EQ(dir.names(), reference.names());
        for (const auto& name : reference.names()) EXPECT_EQ(test::slurp(dir / name), test::slurp(reference / name)) << name;
    }
}

}  // namespace
}  // namespace sb
