#include "tool/commands.hpp"

int main(int argc, char** argv) {
    return sb::tool::run_tool(sb::tool::Args(argv + 1, argv + argc));
}
