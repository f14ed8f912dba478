#include "support/AppRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace TestSupport {

AppRun runProgram(const std::string& folder, const std::string& program, const std::string& arguments) {
    const std::string command = "cd '" + folder + "' && '" + program + "' " + arguments + " 2>&1";
    AppRun run;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) run.output += buf;
    const int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

}  // namespace TestSupport
