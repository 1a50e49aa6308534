#pragma once
// The memo character code travels on the wire and lives with the protocol; the console's
// includes keep working through this header.

#include "protocol/MemoCode.h"
