#pragma once
// The log of the Qt-free libraries (serial/Log.h) goes to the logging categories
// quorix.serial and quorix.frames (platform/Logging.h).

// Installs the routing; call it at start-up, before any port opens.
void InstallLogRouting();
