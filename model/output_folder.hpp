#pragma once
// The output folder, held by one run at a time for the length of the run.

#include <ostream>
#include <vector>

#include "model/file_names.hpp"
#include "model/run_state.hpp"
#include "platform/folder_lock.hpp"

namespace sb {

// Takes the lock of st.OutputDir into `lock`, waiting up to st.folder_wait
// (and saying so on `notices`) while another run holds it, then puts in order
// what runs that died left beside `outputs`. A folder whose lock file cannot
// be made is one nobody may write in: the run goes on without the lock, to
// fail at its first write. Throws FileSystemError or Interrupted.
void hold_output_folder(RunState& st, FolderLock& lock, const std::vector<OutputFile>& outputs, std::ostream& notices);

}  // namespace sb
