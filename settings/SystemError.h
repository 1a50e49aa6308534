#pragma once
// System error texts for the operator (in the language of the user interface): the reasons a file
// or device operation fails most often, and the system's own text for the rest. Qt-free.

#include <string>

// The text for errno value nError, e.g. "权限不足" for EACCES.
std::string SystemErrorText(int nError);
