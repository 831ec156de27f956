#pragma once

#include "install/install_report.h"
#include "unzip/zip_reader.h"

namespace install {

// Assigns the reader's hooks so that each entry's outcome reaches `report`
// (extracted with its size, or left out and why) and, when `progress` is
// given, the file being extracted and the overall share done reach it. Hooks
// already assigned keep running, before these. `report` and `progress` must
// outlive the reader's next UnZip.
void WatchExtraction(unzip::ZipReader& reader, InstallReport& report,
                     InstallProgress* progress);

}  // namespace install
