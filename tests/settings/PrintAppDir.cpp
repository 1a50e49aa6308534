// Prints GetAppDirectory() of its own process (used by the settings tests).

#include <cstdio>

#include "settings/AppDirectory.h"

int main() {
    std::fputs(GetAppDirectory().c_str(), stdout);
    return 0;
}
