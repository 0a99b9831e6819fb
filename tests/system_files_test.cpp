#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "platform/folder_lock.hpp"
#include "test_support.hpp"

namespace sb {
namespace {

using test::TempDir;

// The binary set of a run over an older one; returns the set's contents.
std::vector<std::pair<fs::path, std::string>> older_set(const TempDir& dir) {
    std::vector<std::pair<fs::path, std::string>> set;
    for (const char* name : {"Canicattì_ZivuzodazI_linea.dat", "Canicattì_ZivuzodazI_823.sim", "Canicattì_ZivuzodazI_823.dat"}) {
        test::spit(dir / name, std::string("vecchio ") + name);
        set.emplace_back(dir / name, std::string("nuovo ") + name);
    }
    return set;
}

void expect_old_set_and_nothing_else(const TempDir& dir, const std::vector<std::pair<fs::path, std::string>>& set) {
    for (const auto& [path, bytes] : set) EXPECT_EQ(test::slurp(path), "vecchio " + utf8_of(path.filename()));
    EXPECT_EQ(dir.names().size(), set.size());
}

// Windows refuses to replace a file another program holds open (the
// simulator keeps its ".dat" open) or one with the read-only attribute:
// the person is told which file and why, and the older set stays whole.
TEST(SystemFiles, FileThatCannotBeReplacedKeepsTheOlderSetAndSaysWhy) {
    struct Case {
        const char* name;
        bool (*block)(const fs::path&, std::unique_ptr<test::Holder>&);
        const char* reason;
    };
    const Case cases[] = {
        {"held open by another program",
         [](const fs::path& p, std::unique_ptr<test::Holder>& h) { return (h = test::hold_open(p)) != nullptr; },
         "Il file è aperto in un altro programma"},
        {"read-only attribute", [](const fs::path& p, std::unique_ptr<test::Holder>&) { return test::set_read_only(p); },
         "Il file è di sola lettura"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto set = older_set(dir);
        const fs::path blocked = set.back().first;
        std::unique_ptr<test::Holder> holder;
        if (!c.block(blocked, holder)) GTEST_SKIP() << "only Windows locks files against replacement";
        const std::string expected = "Impossibile sostituire \"" + utf8_of(blocked) + "\": " + c.reason;
        try {
            replace_file_set(system_files(), test::as_set(set));
            ADD_FAILURE() << "the set was replaced";
        } catch (const FileSystemError& failure) {
            EXPECT_EQ(failure.message(), expected);
        }
        try {
            replace_file(system_files(), blocked, "nuovo");
            ADD_FAILURE() << "the file was replaced";
        } catch (const FileSystemError& failure) {
            EXPECT_EQ(failure.message(), expected);
        }
        holder.reset();
        expect_old_set_and_nothing_else(dir, set);
        fs::permissions(blocked, fs::perms::owner_write, fs::perm_options::add);
    }
}

// A description another program holds without sharing (an editor in the
// middle of a save) is a read failure that says why, not a hang or a crash;
// once it is let go, the same read succeeds.
TEST(SystemFiles, FileHeldByAnotherProgramIsNotReadAndSaysWhy) {
    TempDir dir;
    const fs::path held = dir / "linea è.txt";
    test::spit(held, "[fine]\r\n");
    auto holder = test::hold_exclusively(held);
    if (!holder) GTEST_SKIP() << "only Windows keeps other programs from reading an open file";
    std::string bytes = "avanzo";
    const int err = system_files().read_up_to(held, bytes, 1 << 20);
    EXPECT_EQ(FileSystemError({FileAction::Read, held, err}).message(),
              "Impossibile leggere \"" + utf8_of(held) + "\": Il file è aperto in un altro programma");
    EXPECT_EQ(bytes, "");
    holder.reset();
    EXPECT_EQ(system_files().read_up_to(held, bytes, 1 << 20), 0);
    EXPECT_EQ(bytes, "[fine]\r\n");
}

// Deep folders work: Windows needs the long form of the name beyond 260 characters.
TEST(SystemFiles, DeepFoldersWork) {
    TempDir dir;
    fs::path deep = dir.path();
    for (int level = 0; level < 8; ++level) deep /= path_from_utf8("cartella_di_prova_numero_" + std::to_string(level) + "_ì");
    ASSERT_GT(utf8_of(deep).size(), 260u);
    ASSERT_EQ(system_files().create_directories(deep), 0);
    FolderLock lock;
    ASSERT_EQ(lock.acquire(deep, std::chrono::milliseconds(0), [] {}), 0);
    const fs::path target = deep / "Canicattì_ZivuzodazI_823.dat";
    replace_file(system_files(), target, "nuovo");
    replace_file(system_files(), target, "nuovissimo");
    std::string bytes;
    ASSERT_EQ(system_files().read_all(target, bytes), 0);
    EXPECT_EQ(bytes, "nuovissimo");
    EXPECT_EQ(system_files().remove(target), 0);
    EXPECT_FALSE(system_files().exists(target));
}

TEST(SystemFiles, AccentedNamesReachTheDiskAsTheyAre) {
    TempDir dir;
    replace_file(system_files(), dir / "Canicattì_ZivuzodazI_823.dat", "nuovo");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"Canicattì_ZivuzodazI_823.dat"});
}

}  // namespace
}  // namespace sb
