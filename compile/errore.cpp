#include "compile/errore.hpp"

#include <charconv>
#include <system_error>

#include "model/run_state.hpp"
#include "platform/console.hpp"
#include "platform/encoding.hpp"

namespace sb {

namespace {

// The number shown, for callers that report it; 0 when `a` is not a plain number.
int errore_number(const Text& a) {
    int value = 0;
    const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), value);
    return ec == std::errc{} && end == a.data() + a.size() ? value : 0;
}

}  // namespace

void errore(bool wait, const Text& a, bool show) {
    if (show) show_message_box(to_utf8(" Errore n. " + a), wait);
    throw RunEnd{3, {}, errore_number(a)};
}

}  // namespace sb
