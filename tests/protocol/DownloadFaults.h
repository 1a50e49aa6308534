#pragma once
// The faults of a download of the instrument's whole memory and what each must give, the
// same whichever front end downloads: the conversation alone on literal frames
// (tests/protocol), the window and quorix-cli against quorix-sim. Records are numbered 1 to
// records; the archive starts empty.

#include <ostream>
#include <vector>

#include "protocol/MemoryDownload.h"

// The index request in a list of requests; the others are record numbers.
inline constexpr int kIndexRequest = 0;

struct DownloadFault {
    const char* name;
    int records = 0;                     // records the instrument holds
    int damagedIndexEntries = 0;         // the first index entries sent without their end byte
    int silencedRecordRequests = 0;      // the first record requests left unanswered
    bool hangUpOnRecordRequest = false;  // the cable is pulled by the first record request
    bool cancelOnRecordRequest = false;  // the operator cancels while it waits for its answer

    // What the download gives.
    CMemoryDownload::End end = CMemoryDownload::End::Complete;
    int downloaded = 0;
    int unanswered = 0;
    int added = 0;                   // to the archive
    int notListed = 0;               // records the index announced but left out
    std::vector<int> requests = {};  // in the order sent
    std::vector<int> numbers = {};   // of the records downloaded, in order
};

inline void PrintTo(const DownloadFault& fault, std::ostream* os) {
    *os << fault.name;
}

inline const std::vector<DownloadFault>& DownloadFaults() {
    using End = CMemoryDownload::End;
    static const std::vector<DownloadFault> faults = {
        {.name = "EveryRecordAnswers",
         .records = 3,
         .downloaded = 3,
         .added = 3,
         .requests = {kIndexRequest, 1, 2, 3},
         .numbers = {1, 2, 3}},
        {.name = "ARecordSilentOnceIsAskedAgain",
         .records = 3,
         .silencedRecordRequests = 1,
         .downloaded = 3,
         .added = 3,
         .requests = {kIndexRequest, 1, 1, 2, 3},
         .numbers = {1, 2, 3}},
        {.name = "ARecordSilentTwiceIsSkipped",
         .records = 3,
         .silencedRecordRequests = 2,
         .downloaded = 2,
         .unanswered = 1,
         .added = 2,
         .requests = {kIndexRequest, 1, 1, 2, 3},
         .numbers = {2, 3}},
        {.name = "AnEmptyInstrumentAnswersNothing", .requests = {kIndexRequest}},
        {.name = "AnIndexEntryDamagedLeavesItsRecordOut",
         .records = 3,
         .damagedIndexEntries = 1,
         .downloaded = 2,
         .added = 2,
         .notListed = 1,
         .requests = {kIndexRequest, 2, 3},
         .numbers = {2, 3}},
        {.name = "ADamagedIndexIsAskedForAgain",
         .records = 1,
         .damagedIndexEntries = 1,
         .downloaded = 1,
         .added = 1,
         .requests = {kIndexRequest, kIndexRequest, 1},
         .numbers = {1}},
        {.name = "AnIndexDamagedTwiceIsNoEmptyMemory",
         .records = 1,
         .damagedIndexEntries = 2,
         .end = End::IndexDamaged,
         .requests = {kIndexRequest, kIndexRequest}},
        {.name = "TheCablePulledLeavesTheRestUnanswered",
         .records = 3,
         .hangUpOnRecordRequest = true,
         .end = End::LineLost,
         .unanswered = 3,
         .requests = {kIndexRequest, 1}},
        {.name = "CancelStopsAtOnce",
         .records = 3,
         .silencedRecordRequests = 2,
         .cancelOnRecordRequest = true,
         .end = End::Cancelled,
         .requests = {kIndexRequest, 1}},
    };
    return faults;
}
