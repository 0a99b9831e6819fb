#include "model/output_folder.hpp"

#include <cerrno>

#include "platform/encoding.hpp"
#include "platform/interruption.hpp"

namespace sb {

void hold_output_folder(RunState& st, FolderLock& lock, const std::vector<OutputFile>& outputs, std::ostream& notices) {
    const fs::path lock_file = st.OutputDir / folder_lock_name;
    const int err = lock.acquire(st.OutputDir, st.folder_wait, [&] {
        notices << "in attesa che termini un'altra compilazione nella stessa cartella \"" << utf8_of(st.OutputDir)
                << "\"" << std::endl;
    });
    stop_if_interrupted();
    if (err == EACCES || err == EPERM || err == EROFS) return;
    if (err == folder_in_use) throw FileSystemError{FileAction::LockDirectory, st.OutputDir, err};
    if (err) throw FileSystemError{FileAction::Write, lock_file, err};
    std::vector<fs::path> targets;
    for (OutputFile f : outputs) targets.push_back(output_path(st, f));
    recover_leftovers(*st.files, targets);
}

}  // namespace sb
