#pragma once
// The test report's settings in report.ini beside Config.ini: the organisation named in every
// report's header (单位名称) and the running number of the reports made each day. Qt-free:
// the window and quorix-cli share them.

#include <optional>
#include <string>

// report.ini in strFolder (the settings folder, ending in '/' or not).
std::string ReportSettingsPath(const std::string& strFolder);

// The organisation stored in strFolder; empty when none is.
std::string LoadOrganisation(const std::string& strFolder);

// Stores the organisation (line ends become blanks), keeping the other keys. report.ini is
// written whole through a temporary file, 0600, in a folder made private when missing. False
// with the reason in Chinese in strError (when not null) on failure.
bool SaveOrganisation(const std::string& strFolder, const std::string& strOrganisation,
                      std::string* strError);

// Takes the next report number of the day given as "YYYYMMDD": that day and a sequence
// counted from 001 for each day ("20261213-002"). The count is kept in report.ini; a lock
// file beside it keeps two programs making reports at once from taking the same number.
// No number, with the reason in strError, when the count cannot be stored.
std::optional<std::string> TakeReportNumber(const std::string& strFolder, const std::string& strDay,
                                            std::string* strError);
