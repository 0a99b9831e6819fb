#pragma once
// The output folder, held by one run at a time for the length of the run.

#include <chrono>
#include <ostream>
#include <vector>

#include "model/file_names.hpp"
#include "model/run_state.hpp"
#include "platform/folder_lock.hpp"

namespace sb {

// How a run waits for its folder: the file layer it writes through, how long it
// waits for another run, and where it says that it waits.
struct FolderWait {
    FileLayer& files;
    std::chrono::milliseconds wait;
    std::ostream& notices;
};

// Takes the lock of the scenario's folder into `lock`, waiting while another run
// holds it, then puts in order what runs that died left beside `outputs`. A folder
// whose lock file cannot be made is one nobody may write in: the run goes on
// without the lock, to fail at its first write. Throws FileSystemError or Interrupted.
void hold_output_folder(const ScenarioFiles& scenario, const FolderWait& how, FolderLock& lock,
                        const std::vector<OutputFile>& outputs);
// The same for the run's own folder, through st.files and for st.folder_wait.
void hold_output_folder(RunState& st, FolderLock& lock, const std::vector<OutputFile>& outputs, std::ostream& notices);

}  // namespace sb
