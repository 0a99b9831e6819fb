#include "tool/serve_http.hpp"

namespace sb::tool {

// Built when cpp-httplib was not found: everything else of the tool still works.
std::unique_ptr<PreviewServer> make_preview_server(const LivePreview&, const ServeSettings&, std::string& problem) {
#ifdef _WIN32
    problem = "questa build di scenario_tool non contiene il server dell'anteprima: scaricare httplib.h con "
              "cmake/fetch-httplib.sh e ricompilare";
#else
    problem = "questa build di scenario_tool non contiene il server dell'anteprima: installare "
              "libcpp-httplib-dev e ricompilare";
#endif
    return nullptr;
}

}  // namespace sb::tool
