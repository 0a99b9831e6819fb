# cpp-httplib for the Windows build: the whole single header, fetched by
# cmake/fetch-httplib.sh from Debian's source package of the Linux package's
# version. Defines the target sb_httplib when it is usable; without the header
# the tool is built without its web server, with a warning that says why.
include(CheckCXXSourceCompiles)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(sb_cache_home "$ENV{XDG_CACHE_HOME}")
else()
    set(sb_cache_home "$ENV{HOME}/.cache")
endif()
set(SB_HTTPLIB_WINDOWS_DIR "${sb_cache_home}/scenario_builder/cpp-httplib" CACHE PATH
    "Folder holding cpp-httplib's whole httplib.h for the Windows build (written by cmake/fetch-httplib.sh)")
set(sb_header "${SB_HTTPLIB_WINDOWS_DIR}/httplib.h")

function(sb_header_version file out)
    file(STRINGS "${file}" line REGEX "^#define CPPHTTPLIB_VERSION \"" LIMIT_COUNT 1)
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${line}")
    set(${out} "${version}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${sb_header}")
    message(WARNING "httplib.h di cpp-httplib non trovato in ${SB_HTTPLIB_WINDOWS_DIR}: scenario_tool.exe "
                    "sarà compilato senza il server dell'anteprima (serve). Per averlo: cmake/fetch-httplib.sh "
                    "(scarica il pacchetto sorgente Debian, serve la rete verso deb.debian.org), poi configurare "
                    "di nuovo; oppure indicare la cartella con -DSB_HTTPLIB_WINDOWS_DIR=...")
    return()
endif()

# The Linux build links Debian's library: both must be one version.
sb_header_version("${sb_header}" sb_windows_version)
if(EXISTS /usr/include/httplib.h)
    sb_header_version(/usr/include/httplib.h sb_linux_version)
    if(NOT sb_windows_version STREQUAL sb_linux_version)
        message(FATAL_ERROR "${sb_header} è cpp-httplib ${sb_windows_version}, quello per Linux "
                            "(/usr/include/httplib.h) è ${sb_linux_version}: eseguire di nuovo cmake/fetch-httplib.sh")
    endif()
endif()

# Debian's binary package ships the declarations only; linking a server proves
# the implementation is there. Checked once per header content.
file(MD5 "${sb_header}" sb_header_md5)
set(CMAKE_REQUIRED_INCLUDES "${SB_HTTPLIB_WINDOWS_DIR}")
set(CMAKE_REQUIRED_LIBRARIES ws2_32)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#include <httplib.h>
int main() { httplib::Server server; server.stop(); return 0; }" SB_HTTPLIB_WHOLE_${sb_header_md5})
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)
if(NOT SB_HTTPLIB_WHOLE_${sb_header_md5})
    message(FATAL_ERROR "${sb_header} non contiene l'implementazione di cpp-httplib (come l'httplib.h di "
                        "libcpp-httplib-dev, che ha solo le dichiarazioni): scenario_tool.exe non si può collegare. "
                        "Usare l'header intero scaricato da cmake/fetch-httplib.sh")
endif()

add_library(sb_httplib INTERFACE)
target_include_directories(sb_httplib SYSTEM INTERFACE "${SB_HTTPLIB_WINDOWS_DIR}")
# Winsock: the header's #pragma comment(lib) works with MSVC only. poll() as in
# Debian's own build of the Linux library.
target_link_libraries(sb_httplib INTERFACE ws2_32)
target_compile_definitions(sb_httplib INTERFACE CPPHTTPLIB_USE_POLL)
message(STATUS "cpp-httplib ${sb_windows_version} per Windows: ${sb_header}")
