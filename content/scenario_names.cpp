/*
 * Supplies the shipped scenario's name, passed through w1252, and train number "823".
 * set_scenario_names copies both into RunState and leaves the folder empty.
 */
#include "content/scenario_names.hpp"

#include "platform/encoding.hpp"

namespace sb {

ScenarioFiles shipped_scenario(std::filesystem::path folder) {
    return {w1252("Canicattì_ZivuzodazI"), "823", std::move(folder)};
}

void set_scenario_names(RunState& st) {
    const ScenarioFiles shipped = shipped_scenario();
    st.ScenarioName = shipped.name;
    st.TrainNumber = shipped.train;
}

}  // namespace sb
