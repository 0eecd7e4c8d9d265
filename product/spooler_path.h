// A fact of the product, kept by QVSETUP and INSTALL alike.
// The longest path of the spooler's directory QVSETUP runs in: the drive, the
// colon and the directory from its leading '\' ("C:\QV" is 5).  INSTALL
// refuses to install where QVSETUP would then refuse to run.
#pragma once

#include <stdint.h>

enum : uint16_t { kMaxSpoolerPathLength = 28 };
