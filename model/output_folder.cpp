/*
 * Takes a scenario folder's lock, waiting and saying so while another run holds it, then puts in
 * order what dead runs left beside the chosen outputs.
 */
#include "model/output_folder.hpp"

#include <cerrno>

#include "platform/encoding.hpp"
#include "platform/interruption.hpp"

namespace sb {

void hold_output_folder(const ScenarioFiles& scenario, const FolderWait& how, FolderLock& lock,
                        const std::vector<OutputFile>& outputs) {
    const fs::path& folder = scenario.folder;
    const int err = lock.acquire(folder, how.wait, [&] {
        how.notices << "in attesa che termini un'altra compilazione nella stessa cartella \"" << utf8_of(folder) << "\""
                    << std::endl;
    });
    // Checked before the lock result, so an interruption during the wait ends the run whatever the
    // lock returned.
    stop_if_interrupted();
    // No permission or a read-only disk: the run goes on unlocked and fails at its first write.
    if (err == EACCES || err == EPERM || err == EROFS) return;
    if (err == folder_in_use) throw FileSystemError{FileAction::LockDirectory, folder, err};
    if (err) throw FileSystemError{FileAction::Write, folder / folder_lock_name, err};
    std::vector<fs::path> targets;
    for (OutputFile f : outputs) targets.push_back(output_path(scenario, f));
    recover_leftovers(how.files, targets);
}

void hold_output_folder(RunState& st, FolderLock& lock, const std::vector<OutputFile>& outputs, std::ostream& notices) {
    hold_output_folder(scenario_files(st), {*st.files, st.folder_wait, notices}, lock, outputs);
}

}  // namespace sb
