#pragma once

#include <optional>
#include <string>

#include "commands.h"
#include "platform/file_system.h"
#include "unzip/zip_reader.h"

namespace zipx {

// Part files of a multi-part set, for the reader's OnGetNextDisk: the last
// part is the archive named on the command line (it holds the end record);
// the others are found as the default handler names them (name.001,
// name.002, ...) or, failing that, as zip -s names them (name.z01, ...).
void UsePartFiles(unzip::ZipReader& reader, platform::FileSystem& files,
                  const std::string& archive);

// The value of -O, the code page of names the archive does not mark as
// UTF-8 (866 when not given); nothing, after a message on standard error,
// when it names none the reader knows.
std::optional<unzip::NameCodePage> ParseCodePageOption(
    const std::string& value, const std::string& command, ToolContext& context);

}  // namespace zipx
