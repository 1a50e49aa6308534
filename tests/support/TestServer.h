#pragma once
// The throwaway PostgreSQL server that tests/archive/with-postgres.sh starts. Its tests share
// one database, count its rows and stop and start the server, so they must not overlap: the
// first call takes the server for the rest of the process (each ctest entry is a process of
// its own), and `ctest -j` runs them one after the other while the other tests go on.

#include <string>

// The server's URL, or empty when no server was started (the test skips).
std::string TestServerUrl();
