/*
 * Runs the compile step in its fixed order: reset, read, check that a table exists, post-process,
 * stamp, write.
 */
#include "compile/compile_step.hpp"

#include "compile/binary_files.hpp"
#include "compile/check_codes.hpp"
#include "compile/reader.hpp"

namespace sb {

void memorizza_percorso(RunState& st, bool j, Descriptions& descriptions) {
    st.WritePlan = j ? 1 : 0;
    // Clearing the error fields and the scenario table keeps an earlier run's results from
    // carrying over.
    st.ErrorCode = 0;
    st.ErrorHasPosition = false;
    st.Scenario = ScenarioTable{};
    memorizza_dati(st, descriptions);
    if (descriptions.diagnostics) descriptions.diagnostics->end_reading();
    if (!st.Segments.exists)
        throw RunEnd{4, "Nessuna tabella dei segmenti: la descrizione della linea non è stata letta fino "
                        "alla lunghezza del percorso. Nessun file binario scritto."};
    post_processing(st, descriptions.diagnostics);
    // Through errore, this can end the run with status 3 before any binary file is written.
    stamp_tables(st);
    write_binary_files(st);
}

}  // namespace sb
