// zipx: the zip reader on the command line. The dispatch and the help; the
// commands register themselves from their own files.

#include <ostream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/codepage.h"

namespace zipx {

// Text is kept in code page 1251 inside the tool and becomes UTF-8 only here, at output.
void PrintText(std::ostream& out, const std::string& text) {
  const std::string utf8 = platform::Cp1251ToUtf8(text);
  out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
}

namespace {

constexpr const char* kHelpTail =
    "ARCHIVE may also be any piece of a byte-split volume set (NAME.001,\n"
    "NAME.002, ... or NAME.00, NAME.01, ...): the pieces are read in order as\n"
    "one archive. On a terminal, t and x show their progress on standard\n"
    "error. -q prints only errors. Names an archive does not mark as UTF-8\n"
    "are read in code page 866 unless -O names another (1251, utf-8).\n"
    "exit codes:\n"
    "  0  all well\n"
    "  1  warnings: the directory was rebuilt from the local headers and the\n"
    "     end record announced more entries than were found (or there was\n"
    "     no end record), or an existing file was kept as chosen\n"
    "  2  usage error\n"
    "  3  an entry failed its CRC check, could not be written, used a\n"
    "     compression method zipx does not decode or its password was not\n"
    "     accepted\n"
    "  4  the archive could not be read (missing, not a zip, a missing piece\n"
    "     or part, data ending early)\n";

// The caller picks the stream and the status: help asked for goes to standard output with success,
// and a usage error goes to standard error.
int Usage(std::ostream& out, int status) {
  out << "usage: zipx [-q] COMMAND [OPTIONS] ARCHIVE [...]\ncommands:\n";
  for (const auto& [name, info] : Commands()) {
    out << "  zipx " << name << " " << info.usage << "\n";
  }
  out << kHelpTail;
  out.flush();
  return status;
}

bool IsQuietOption(const std::string& arg) {
  return arg == "-q" || arg == "--quiet";
}

}  // namespace

int RunZipx(const std::vector<std::string>& args, ToolContext& context) {
  std::size_t first = 0;
  // Any number of -q or --quiet flags may come before the command. They set quiet for every
  // command, so "zipx -q -q t A.zip" works.
  while (first < args.size() && IsQuietOption(args[first])) {
    context.quiet = true;
    ++first;
  }
  // With no command left after the flags, usage goes to standard error with kExitUsage.
  if (first == args.size()) return Usage(context.err, kExitUsage);
  // Help is recognized only in the command position. After a command, the command's own parser
  // sees it.
  if (args[first] == "--help" || args[first] == "-h") {
    return Usage(context.out, kExitOk);
  }
  const auto command = Commands().find(args[first]);
  if (command == Commands().end()) return Usage(context.err, kExitUsage);
  // Only the arguments after the command name are passed on, and the command's own options are
  // parsed from these.
  return command->second.run(
      std::vector<std::string>(args.begin() + static_cast<long>(first) + 1,
                               args.end()),
      context);
}

}  // namespace zipx
