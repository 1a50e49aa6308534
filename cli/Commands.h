#pragma once
// The commands of quorix-cli, each one conversation with the instrument on an open port.
// Each returns the error to report (code kExitOk when done) and prints its data on stdout
// only when it has succeeded, apart from the records list and download, which print what
// came also when part of it was lost; progress and notes go to stderr.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/CliArchive.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "cli/RunOptions.h"
#include "cli/Session.h"

enum class MemoFieldArg { DeviceNumber, Tester, Location };

CliError RunInfo(CSession& session, OutputFormat format);
// The three memo texts, or the one field named.
CliError RunMemoGet(CSession& session, OutputFormat format,
                    std::optional<MemoFieldArg> field = std::nullopt);
CliError RunMemoSet(CSession& session, MemoFieldArg field, const std::string& text);
// pArchive: where the result is kept (null: --no-archive).
CliError RunMeasure(CSession& session, const RunRequest& run, OutputFormat format,
                    CCliArchive* pArchive);
CliError RunPowerOn(CSession& session, const RunRequest& run);
CliError RunPowerOff(CSession& session);
CliError RunRecordsList(CSession& session, OutputFormat format);
CliError RunRecordsGet(CSession& session, uint8_t number, OutputFormat format);
CliError RunRecordsDelete(CSession& session, uint8_t number);
CliError RunRecordsClear(CSession& session);
// outPath empty: stdout. pArchive: where the records are kept (null: --no-archive).
CliError RunRecordsDownload(CSession& session, OutputFormat format, const std::string& outPath,
                            CCliArchive* pArchive);

// Checks a memo text before anything is sent: at most eight characters of the memo
// character set. kExitUsage with the reason otherwise.
CliError CheckMemoText(const std::string& text);
