// Inputs an attacker would give the tool: FIFOs where files are expected, a
// description too big to hold, names that break a file system or a list.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "format/description_source.hpp"
#include "platform/encoding.hpp"
#include "platform/folder_lock.hpp"
#include "tests/tool_process.hpp"

namespace sb {
namespace {

using testing_tool::Outcome;

// The tool's messages are Italian and carry paths and values, so the tests match a fragment rather
// than the whole text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every test starts in the base fixture's `dir_`, which holds a route and a service description
// written by the tool itself and a compiled set of binary files in `"set"`.
class HostileInput : public testing_tool::ToolTest {
protected:
    // With a deadline: a run that hangs ends killed, status 124.
    Outcome tool_within(std::vector<std::string> args, const char* seconds = "20") const {
#ifdef _WIN32
        (void)seconds;  // the test's own time limit stands in
        // No wrapper here, so a hanging run is stopped only by the test's own time limit.
        return tool(std::move(args));
#else
        // For example {"inspect", "fifo"} becomes "/usr/bin/timeout -s KILL 20 <tool> inspect
        // fifo", so a run blocked on opening a FIFO is killed rather than hanging the suite. The
        // tests expect status 1, so a killed run still fails them.
        args.insert(args.begin(), {"/usr/bin/timeout", "-s", "KILL", seconds, SB_TOOL_PATH});
        return test::run_process(std::move(args), dir_);
#endif
    }
    // The sample descriptions and, in "set", the binary files compiled from them.
    void SetUp() override {
        // The descriptions go into `dir_` itself, so the loop below finds them beside the folder
        // lock.
        ASSERT_EQ(tool({"descriptions", "--out", "."}).status, 0);
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            // The lock file is not a description and would otherwise be taken as the service.
            if (name == folder_lock_name) continue;
            (name.find("_linea.txt") != std::string::npos ? route_ : service_) = name;
        }
        // `"set"` gives the plot and inspect cases real binary files to swap for a FIFO one at a
        // time.
        ASSERT_EQ(tool({"compile", "--route", route_, "--service", service_, "--out", "set"}).status, 0);
    }
    std::string route_, service_;
};

#ifndef _WIN32
TEST_F(HostileInput, FifoInPlaceOfAFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    std::vector<std::string> set_files;
    // Only the files the compile wrote are collected, without the lock, so the check below counts
    // exactly the three binaries.
    for (const auto& e : fs::directory_iterator(dir_ / "set"))
        if (e.path().filename() != folder_lock_name) set_files.push_back(e.path().filename().string());
    ASSERT_EQ(set_files.size(), 3u);
    const std::vector<std::vector<std::string>> cases = {
        {"compile", "--route", "fifo", "--service", service_, "--out", "out", "--name", "n", "--train", "1"},
        {"compile", "--route", route_, "--service", "fifo", "--out", "out", "--json", "--name", "n", "--train", "1"},
        {"inspect", "--kind", "dat", "fifo"},
        {"inspect", "--kind", "plan", "--json", "fifo"},
    };
    for (const auto& args : cases) {
        const Outcome run = tool_within(args);
        // `args[2]` is the route name for a compile and the kind for an inspect, enough to tell
        // the four cases apart.
        SCOPED_TRACE(args[0] + " " + args[2] + "\n" + run.err);
        EXPECT_EQ(run.status, 1);
        // The path is quoted as given, so the message shows "fifo" itself.
        EXPECT_TRUE(contains(run.err, "\"fifo\": non è un file regolare"));
    }
    // Each file plot reads, in turn a FIFO.
    for (const auto& name : set_files) {
        SCOPED_TRACE(name);
        // The complete set is copied afresh on every pass, so exactly one file is a FIFO and the
        // rest are readable.
        fs::copy(dir_ / "set", dir_ / "plotted", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::remove(dir_ / "plotted" / name);
        ASSERT_EQ(::mkfifo((dir_ / "plotted" / name).c_str(), 0644), 0);
        const Outcome run = tool_within({"plot", "--dir", "plotted", "--out", "disegno.svg"});
        EXPECT_EQ(run.status, 1) << run.err;
        // The tool quotes a path under `"plotted"`, so only its end, name and closing quote, is
        // matched.
        EXPECT_TRUE(contains(run.err, name + "\": non è un file regolare")) << run.err;
        // Removed so that the next pass's copy starts from an empty folder.
        fs::remove_all(dir_ / "plotted");
    }
    // Neither the plot nor any compile produced output while refusing.
    EXPECT_FALSE(fs::exists(dir_ / "disegno.svg"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / set_files.front()));
}

#else
// Windows has no FIFOs in folders; its devices answer to any name.
TEST_F(HostileInput, DeviceInPlaceOfAFileIsRefusedWithoutWaiting) {
    const std::vector<std::vector<std::string>> cases = {
        {"compile", "--route", "NUL", "--service", service_, "--out", "out", "--name", "n", "--train", "1"},
        {"compile", "--route", route_, "--service", "CON", "--out", "out", "--json", "--name", "n", "--train", "1"},
        {"inspect", "--kind", "dat", "NUL"},
    };
    for (const auto& args : cases) {
        const Outcome run = tool_within(args);
        SCOPED_TRACE(args[0] + " " + args[2] + "\n" + run.err);
        EXPECT_EQ(run.status, 1);
        // Only the closing quote and the message are matched, not the device name.
        EXPECT_TRUE(contains(run.err, "\": non è un file regolare"));
    }
    // The refusal comes before the output folder is even created.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}
#endif

TEST_F(HostileInput, DescriptionAboveTheLimitIsRefusedBeforeReading) {
    // Sparse: refused by its size alone, so the test needs neither the disk nor the memory.
    fs::copy_file(dir_ / route_, dir_ / "grande.txt");
    // One byte over the limit. The file's contents are never read, only its size.
    fs::resize_file(dir_ / "grande.txt", max_description_bytes + 1);
    const Outcome run =
        tool_within({"compile", "--route", "grande.txt", "--service", service_, "--out", "out", "--name", "n", "--train", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "La descrizione \"grande.txt\" è troppo grande: supera il limite di 256 MB"))
        << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));


    // The limit itself is allowed; one byte more is not.
    test::spit(dir_ / "dieci.txt", "0123456789");
    std::string bytes;
    // A limit equal to the file's size is allowed: the result is 0 and all ten bytes are read.
    EXPECT_EQ(system_files().read_up_to(dir_ / "dieci.txt", bytes, 10), 0);
    EXPECT_EQ(bytes, "0123456789");
    // With a limit of 9 the result is `EFBIG`, and `bytes`, which still held the ten characters,
    // is left empty rather than partly filled.
    EXPECT_EQ(system_files().read_up_to(dir_ / "dieci.txt", bytes, 9), EFBIG);
    EXPECT_EQ(bytes, "");
}

TEST_F(HostileInput, NamesAsLongAsTheFileSystemAllows) {
    const std::string name(240, 'n');  // "<name>_linea.dat" is 250 bytes, its temporaries would be 262
    for (const char* command : {"compile", "descriptions"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "--out", "lunghi", "--name", name};
        // Only compile reads descriptions, so only it gets the route and service.
        if (args[0] == "compile") args.insert(args.end(), {"--route", route_, "--service", service_});
        const Outcome run = tool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& e : fs::directory_iterator(dir_ / "lunghi")) {
            if (e.path().filename() == folder_lock_name) continue;
            // `rfind(name, 0) == 0` is a prefix test: every file left must start with the long
            // name, so no temporary survives under another name.
            EXPECT_EQ(utf8_of(e.path().filename()).rfind(name, 0), 0u) << "left behind: " << e.path();
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "lunghi"), fs::directory_iterator()), 5);

    // One byte too many for the file system: the message names the file that cannot be.
    const std::string too_long(246, 'n');
    const Outcome run = tool({"compile", "--route", route_, "--service", service_, "--out", "troppo", "--name", too_long});
    EXPECT_EQ(run.status, 1);
#ifdef _WIN32
    // Wine reports the name the Linux file system refused as a missing path.
    const std::string reason = "\": ";
#else
    const std::string reason = "\": Nome del file troppo lungo";
#endif
    // The message names the plan file by its full relative path, followed by the reason.
    EXPECT_TRUE(contains(run.err, utf8_of(fs::path("troppo") / (too_long + "_linea.dat")) + reason)) << run.err;
    // The folder exists but is empty: no file was left half written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "troppo"), fs::directory_iterator()), 0);
}

TEST_F(HostileInput, ControlCharactersInANameAreRefused) {
    // Newline, carriage return, a leading tab, DEL (0x7F) and ESC are all refused, DEL although it
    // lies above the printable range.
    for (const std::string& bad : std::vector<std::string>{"a\nb", "a\rb", "\tx", "x\x7f", "\x1b"}) {
        for (const char* option : {"--name", "--train"}) {
            for (const char* command : {"compile", "descriptions"}) {
                std::vector<std::string> args = {command, "--out", "out", option, bad};
                if (args[0] == "compile") args.insert(args.end(), {"--route", route_, "--service", service_});
                const Outcome run = tool(args);
                // The first character is shown by its number, since the character itself would
                // garble the trace.
                SCOPED_TRACE(std::string(command) + " " + option + " " + std::to_string(bad.front()));
                EXPECT_EQ(run.status, 1);
                EXPECT_TRUE(contains(run.err, "non può contenere caratteri di controllo")) << run.err;
                // The refusal happens before anything is printed and before the output folder is
                // made.
                EXPECT_EQ(run.out, "");
                EXPECT_FALSE(fs::exists(dir_ / "out"));
            }
        }
    }
}

// Whatever the run, the JSON's "stato" follows the exit status.
TEST_F(HostileInput, JsonStatoNeverSaysOkForAFailure) {
    // An existing regular file given as `--out` cannot become a folder, which is the file-error
    // case.
    test::spit(dir_ / "file", "");
    // A route description that the compiler rejects, giving status 2 and "errori".
    test::spit(dir_ / "errata.txt", "[generale]\r\nlunghezza percorso, 2000\r\n[curve]\r\ncurvad, 100, 200\r\n[fine]\r\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* stato;
    } cases[] = {
        {{"--route", route_, "--service", service_, "--out", "out"}, 0, "ok"},
        {{"--route", "errata.txt", "--service", service_, "--out", "out", "--name", "n", "--train", "1"}, 2, "errori"},
        {{"--route", "nessuna.txt", "--service", service_, "--out", "out", "--name", "n", "--train", "1"}, 4, "errori"},
        {{"--route", route_, "--service", service_, "--out", "file"}, 1, "errore_file"},
        {{"--route", route_, "--service", service_, "--out", "out", "--name", "a\nb"}, 1, "uso"},
        {{"--route", route_, "--service", service_}, 1, "uso"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case runs compile with `--json`, so the check is the same: the output must open
        // with the expected stato.
        args.insert(args.begin(), {"compile", "--json"});
        const Outcome run = tool(args);
        SCOPED_TRACE(run.out + run.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.rfind(std::string("{\"stato\":\"") + c.stato + "\",", 0), 0u);
    }
}

#ifndef _WIN32
// Output nobody received is a failure, whatever the command.
TEST_F(HostileInput, FullStandardOutputEndsWithStatusOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"compile", "--route", route_, "--service", service_, "--out", "out", "--json"},
        {"compile", "--route", route_, "--service", service_, "--out", "out"},
        {"descriptions", "--out", "out"},
        {"inspect", "set/Canicattì_ZivuzodazI_823.sim"},
        {"--help"},
        {"compile", "--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        // The shell replaces itself with the tool (`$0`) and passes `$@` on, with standard output
        // on `/dev/full`, where every write fails. Help and version text must fail as well as
        // compile output.
        std::vector<std::string> full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", SB_TOOL_PATH};
        full.insert(full.end(), args.begin(), args.end());
        const Outcome run = test::run_process(full, dir_);
        SCOPED_TRACE(args[0] + " " + args.back());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, "impossibile scrivere su standard output")) << run.err;
    }
}

#else
TEST_F(HostileInput, FullStandardOutputEndsWithStatusOne) {
    // Reported as skipped rather than absent, so the suite's list of tests is the same on both
    // systems.
    GTEST_SKIP() << "Windows has no full device to write to (/dev/full)";
}
#endif

}  // namespace
}  // namespace sb
