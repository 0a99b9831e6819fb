#include "content/scenario_names.hpp"

#include "platform/encoding.hpp"

namespace sb {

void set_scenario_names(RunState& st) {
    st.ScenarioName = w1252("Canicattì_ZivuzodazI");
    st.TrainNumber = "823";
}

}  // namespace sb
