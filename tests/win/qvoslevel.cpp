// Prints what the query commands make of the Windows version this program is
// told it runs on (Wine's per-program version setting): the name and service
// pack of "Get OS or SP Level", then the version settings of "Get System
// Settings" 17 to 32, 68, 69, 76, 79, 81, 87 and 88, and the virtual-machine
// probes 70, 71 and 74: in a process of its own, a fault that escaped them ends
// the program before its line, which the test sees.
#include <cstdio>
#include <string>

#include "OsLevel.h"
#include "SystemSettings.h"

int main() {
    const qv::TOsFacts os = qv::SystemOsFacts();
    std::string line = qv::OsName(os) + " " + std::to_string(os.servicePack);
    const auto facts = qv::MakeWindowsSystemFacts();
    for (int n : {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                  30, 31, 32, 68, 69, 76, 79, 81, 87, 88, 70, 71, 74})
        line += qv::SystemSetting(n, *facts) == "TRUE" ? " 1" : " 0";
    std::printf("%s\n", line.c_str());
    return 0;
}
