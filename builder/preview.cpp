// A window program for the pictures in docs/windows.md: "attesa N" shows the
// builder's wait window for N seconds; "errore" runs the compile step on a
// description with a signal in segment 1, so that `errore` shows its message
// box. The builder itself never gets there: its descriptions are fixed.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "builder/form_load.hpp"
#include "compile/compile_step.hpp"
#include "content/scenario_names.hpp"
#include "format/description_source.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
    sb::prepare_console_output();
    const auto args = sb::command_line_arguments(argc, argv);
    sb::RunState st(sb::system_files());
    sb::set_scenario_names(st);
    sb::show_wait_window();
    if (args.size() == 2 && args[0] == "attesa") {
        int seconds = 0;
        const auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), seconds);
        if (ec != std::errc{} || end != args[1].data() + args[1].size() || seconds < 0) return 1;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return 0;
    }
    if (args.size() != 1 || args[0] != "errore") return 1;
    st.OutputDir = std::filesystem::temp_directory_path();
    sb::MemoryDescription route("linea.txt", "[generale]\r\nlunghezza percorso,    2000\r\n[curve]\r\n[fine]\r\n");
    sb::MemoryDescription service("servizio.txt",
                                  "[generale]\r\nvelocita, 0, 80\r\naderenza, 0, 100\r\n"
                                  "segnale, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0\r\n[fine]\r\n");
    sb::Descriptions descriptions{route, service};
    try {
        sb::memorizza_percorso(st, false, descriptions);
    } catch (const sb::RunEnd& end) {
        return sb::show_run_end(end, sb::input_is_interactive());
    }
    return 0;
}
