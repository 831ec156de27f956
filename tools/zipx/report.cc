/*
 * Turns a ZipReader's event hooks into zipx's command-line reporting. RebuildCheck hooks
 * OnInCompleteZip to note a missing end record and pick how the reader treats it. After the
 * directory is read, it builds a message comparing the entries announced with those found.
 * RunReport owns a RebuildCheck and binds the other hooks: it reports the rebuild when extraction
 * starts and feeds the progress line. It also prints a line for each failed or kept entry and
 * counts them. Its status keeps the largest value raised, and Finish or Fail returns it at the end
 * of a run.
 */
#include "zipx/report.h"

#include <cstdio>
#include <string>
#include <utility>

namespace zipx {
namespace {

// Count(1, "entry", "entries") gives "1 entry"; Count(0, ...) gives "0 entries".
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// A method without a name, such as 99, gives "method 99 is not supported".
std::string UnsupportedMethodText(uint16_t method) {
  const char* name = unzip::CompressionMethodName(method);
  const std::string number = "method " + std::to_string(method);
  return (name ? std::string(name) + " (" + number + ")" : number) +
         " is not supported";
}

RebuildCheck::RebuildCheck(unzip::ZipReader& reader, VolumeSetFileSystem& files,
                           std::string archive)
    : reader_(reader), last_piece_(files.LastPiece()) {
  // The hook captures `this` and `files` by reference, so both must outlive the reader's calls.
  // `archive` is moved into the closure.
  reader_.OnInCompleteZip = [this, &files, archive = std::move(archive)](
                                unzip::IncompleteZipMode& mode) {
    no_end_record_ = true;
    // A file that begins with a spanning marker gets izAssumeMulti; any other gets izAssumeBad.
    mode = BeginsWithSpanningMarker(files, archive)
               ? unzip::IncompleteZipMode::izAssumeMulti
               : unzip::IncompleteZipMode::izAssumeBad;
  };
}

std::string RebuildCheck::Message() const {
  // An empty result tells Report there is nothing to say.
  if (!reader_.Rebuilt()) return {};
  const int found = reader_.Count();
  std::string text = "the directory was rebuilt from the local headers: ";
  if (no_end_record_) {
    text += "there was no end record, " +
            Count(found, "entry was", "entries were") + " found";
    // The end record is in the last piece of a set.
    if (!last_piece_.empty()) {
      text += " (no piece after " + last_piece_ + " was found)";
    }
    return text;
  }
  // The rebuild puts the count it found into the end record's total; the
  // entries on the end record's own disk keep the stored figure, and a
  // rebuilt directory is always one part's.
  const uint64_t announced = reader_.EndRecord().entries_this_disk;
  // Announced 5 and found 3 gives "the end record announced 5 entries, 3 were found".
  return text + "the end record announced " +
         Count(announced, "entry", "entries") + ", " +
         Count(found, "was", "were") + " found";
}

int RebuildCheck::Report(ToolContext& context,
                         const std::string& command) const {
  const std::string message = Message();
  if (message.empty()) return kExitOk;
  if (!context.quiet) {
    PrintText(context.err, command + ": " + message + "\n");
    context.err.flush();
  }
  // A rebuild that found every announced entry is still reported but returns kExitOk; announced 5
  // and found 3 returns kExitWarning. Quiet mode hides the message but leaves the status as it is.
  const bool complete =
      !no_end_record_ && static_cast<uint64_t>(reader_.Count()) >=
                             reader_.EndRecord().entries_this_disk;
  return complete ? kExitOk : kExitWarning;
}

RunReport::RunReport(unzip::ZipReader& reader, VolumeSetFileSystem& files,
                     const std::string& archive, ToolContext& context,
                     ProgressLine& progress, std::string command)
    : reader_(reader),
      context_(context),
      progress_(progress),
      command_(std::move(command)),
      rebuild_(reader, files, archive) {
  // Runs once the directory is read and before any entry is extracted, so the rebuild message
  // comes ahead of the progress line and entry lines.
  reader_.OnStartUnZipInfo = [this](int, int64_t total_bytes, bool&) {
    // The directory is read by now, and nothing is extracted yet.
    Raise(rebuild_.Report(context_, command_));
    progress_.Start(total_bytes);
  };
  if (progress_.active()) {
    // Only on a terminal: elsewhere the run goes without these calls.
    reader_.OnStartUnZip = [this](int, std::string&, bool&) {
      const unzip::ZipHeaderInfo& entry = reader_.CurrentEntry();
      progress_.StartEntry(entry.Directory() + entry.FileName());
    };
    reader_.OnTotalPercentDone = [this](int percent) {
      progress_.SetPercent(percent);
    };
  }
  reader_.OnSkippingFile = [this](unzip::SkipReason reason,
                                  const std::string& name, int) {
    switch (reason) {
      // Reasons other than these three add no line, no count and no status.
      case unzip::SkipReason::kBadPassword:
        Line(name, "skipped: password not accepted");
        ++failures_;
        Raise(kExitEntryFailed);
        break;
      case unzip::SkipReason::kNoOverwrite:
        // The user's own answer (or -o): a warning, not a failure.
        if (!context_.quiet) Line(name, "skipped: existing file kept");
        ++kept_;
        Raise(kExitWarning);
        break;
      case unzip::SkipReason::kCreateFailed:
        Line(name, "skipped: output file could not be created");
        ++failures_;
        Raise(kExitEntryFailed);
        break;
    }
  };
  // `index` picks the entry, so the line names it even though the hook gives only the two CRCs.
  reader_.OnBadCRC = [this](uint32_t computed, uint32_t stored, int index) {
    const unzip::ZipHeaderInfo& entry = reader_.Entry(index);
    char text[96];
    std::snprintf(
        text, sizeof text, "CRC mismatch (computed %08x, stored %08x)",
        static_cast<unsigned>(computed), static_cast<unsigned>(stored));
    Line(entry.Directory() + entry.FileName(), text);
    ++failures_;
    Raise(kExitEntryFailed);
  };
  // In place of the reader's message box, which has no place in a
  // command-line tool's output.
  reader_.OnUnsupportedMethod = [this](int index, uint16_t method) {
    const unzip::ZipHeaderInfo& entry = reader_.Entry(index);
    Line(entry.Directory() + entry.FileName(), UnsupportedMethodText(method));
    ++failures_;
    Raise(kExitEntryFailed);
  };
  // `count` from the reader becomes the figure in Finish's summary.
  reader_.OnUnZipComplete = [this](int count) {
    extracted_ = count;
    progress_.Clear();
  };
}

void RunReport::Line(const std::string& name, const std::string& what) {
  // The progress line on standard error is cleared first, so an entry line on standard output
  // never lands in the middle of it on a shared terminal.
  progress_.Clear();
  PrintText(context_.out, command_ + ": " + name + ": " + what + "\n");
  context_.out.flush();
}

// Count is given "file " with a trailing space so `done_word` follows: 2 extracted and 1 kept
// gives "zipx t: 2 files OK, 1 kept".
int RunReport::Finish(const char* done_word) {
  progress_.Clear();
  if (!context_.quiet) {
    std::string summary =
        command_ + ": " + Count(extracted_, "file ", "files ") + done_word;
    if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
    if (failures_ > 0) {
      summary += ", " + std::to_string(failures_) + " failed or skipped";
    }
    PrintText(context_.out, summary + "\n");
  }
  context_.out.flush();
  return status_;
}

int RunReport::Fail(const std::exception& error) {
  progress_.Clear();
  // Standard output is flushed before the error is written, so entry lines already produced appear
  // ahead of it.
  context_.out.flush();
  // Messages name files and parts, never the password.
  PrintText(context_.err, command_ + ": " + error.what() + "\n");
  context_.err.flush();
  // The returned status is the largest raised, at least the unreadable-archive status.
  Raise(kExitArchiveUnreadable);
  return status_;
}

}  // namespace zipx
