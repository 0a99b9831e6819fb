#include "tool/serve_http.hpp"

namespace sb::tool {

// Built when cpp-httplib was not found: everything else of the tool still works.
std::unique_ptr<PreviewServer> make_preview_server(const LivePreview&, const ServeSettings&, std::string& problem) {
    problem = "questa build di scenario_tool non contiene il server dell'anteprima: installare "
              "libcpp-httplib-dev e ricompilare";
    return nullptr;
}

}  // namespace sb::tool
