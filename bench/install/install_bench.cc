// Installs a payload through the install engine over the system's own
// services (POSIX: files, the payload mapped from its file as the program's
// resource, the registry in memory) and prints the processor and wall
// seconds of each phase, one line each: "copy CPU WALL" (the resource into
// the staging file), "decipher", "extract" and "total" (the whole sequence).
// The phases are told apart by the platform calls that start them.
//
// usage: install_bench PAYLOAD DEST PROGRAMS
//   DEST      the destination folder (made by the sequence; its parent must
//             exist)
//   PROGRAMS  the folder that stands for the user's Programs folder

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "cipher/gost_cipher.h"
#include "install/install_engine.h"
#include "install/install_report.h"
#include "install/reporting_user_interface.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "unzip/zip_reader.h"

namespace {

struct Clock {
  double cpu = 0;
  double wall = 0;
  static Clock Now() {
    return {static_cast<double>(std::clock()) / CLOCKS_PER_SEC,
            std::chrono::duration<double>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count()};
  }
};

// The moments the phases start, by name; the first one of each counts.
class Marks {
 public:
  void Mark(const std::string& name) {
    if (marks_.count(name) == 0) marks_[name] = Clock::Now();
  }
  bool Has(const std::string& name) const { return marks_.count(name) != 0; }
  const Clock& At(const std::string& name) const { return marks_.at(name); }

 private:
  std::map<std::string, Clock> marks_;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The system's files, marking the start of the copy (the staging file
// made), of the decipher step (the staging file opened) and of the
// extraction (the archive file opened after it was written).
class MarkingFileSystem : public platform::ForwardingFileSystem {
 public:
  MarkingFileSystem(platform::FileSystem& inner, Marks& marks)
      : ForwardingFileSystem(inner), marks_(marks) {}
  std::unique_ptr<platform::File> Open(const std::string& path,
                                       platform::OpenMode mode) override {
    if (EndsWith(path, install::kStagingFileName)) marks_.Mark("decipher");
    if (EndsWith(path, install::kArchiveFileName)) marks_.Mark("extract");
    return inner_.Open(path, mode);
  }
  std::unique_ptr<platform::File> Create(const std::string& path) override {
    if (EndsWith(path, install::kStagingFileName)) marks_.Mark("copy");
    return inner_.Create(path);
  }

 private:
  Marks& marks_;
};

// The registry step ends the extraction.
class MarkingRegistry : public platform::MemoryRegistry {
 public:
  explicit MarkingRegistry(Marks& marks) : marks_(marks) {}
  std::unique_ptr<platform::RegistryKey> CreateKey(
      platform::RegistryRoot root, const std::string& path) override {
    marks_.Mark("registry");
    return MemoryRegistry::CreateKey(root, path);
  }

 private:
  Marks& marks_;
};

// Nobody is there to answer: the silent install's user interface answers,
// and every box it answered is counted.
class BoxCount : public install::InstallReport {
 public:
  int boxes = 0;
  void Message(const std::string&, platform::MessageButtons,
               platform::MessageResult) override {
    ++boxes;
  }
};

// The system's facts, with the shared Programs folder the group goes into
// on Windows NT given on the command line (POSIX has none).
class BenchFacts : public platform::PlatformFacts {
 public:
  explicit BenchFacts(std::string programs) : programs_(std::move(programs)) {}
  uint32_t Version() override { return system_.Version(); }
  std::string WindowsFolder() override { return system_.WindowsFolder(); }
  std::string SystemFolder() override { return system_.SystemFolder(); }
  std::string CommonProgramsFolder() override { return programs_; }
  platform::LocalDate Today() override { return system_.Today(); }

 private:
  platform::PlatformFacts& system_ = platform::SystemPlatformFacts();
  std::string programs_;
};

class NoPages : public install::InstallPages {
 public:
  void OfferFinish() override {}
  void ShowFinishedPage(const std::string&) override { finished = true; }
  bool finished = false;
};

void Print(const char* phase, const Clock& from, const Clock& to) {
  std::printf("%s %.6f %.6f\n", phase, to.cpu - from.cpu, to.wall - from.wall);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: install_bench PAYLOAD DEST PROGRAMS\n";
    return 2;
  }
  try {
    const std::string payload = platform::Utf8ToCp1251(argv[1]);
    std::string dest = platform::Utf8ToCp1251(argv[2]);
    if (dest.empty() || dest.back() != '/') dest += '/';
    const std::string programs = platform::Utf8ToCp1251(argv[3]);

    Marks marks;
    MarkingFileSystem files(platform::SystemFileSystem(), marks);
    BoxCount box_count;
    install::SilentUserInterface user(box_count);
    // The uninstaller the setup program writes: this program stands in.
    const std::unique_ptr<platform::Resources> resources =
        platform::MapResourceFiles(
            {{"AUTO", "CUSTOM", payload},
             {"UNINSTALL", "CUSTOM", platform::Utf8ToCp1251(argv[0])}});
    MarkingRegistry registry(marks);
    registry.Put(platform::RegistryRoot::kCurrentUser,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                 "Shell Folders",
                 "Programs", {platform::kRegString, programs + '\0'});
    BenchFacts facts(programs);
    const install::InstallServices services{
        files, user, *resources, registry, facts, platform::SystemShellLinks()};
    install::ProductProfile profile;
    profile.name = "Darvex";
    profile.maker_key = "\\Software\\Quelmorin";
    install::InstallEngine engine(services, profile, "Install");
    cipher::GostCipher gost;
    unzip::ZipReader reader(files, user);
    NoPages pages;

    const Clock start = Clock::Now();
    engine.Install(dest, gost, reader, pages);
    const Clock end = Clock::Now();
    if (!pages.finished || box_count.boxes != 0) {
      std::cerr << "install_bench: the install did not finish cleanly\n";
      return 1;
    }
    Print("copy", marks.At("copy"), marks.At("decipher"));
    Print("decipher", marks.At("decipher"), marks.At("extract"));
    Print("extract", marks.At("extract"), marks.At("registry"));
    Print("total", start, end);
  } catch (const platform::Exception& error) {
    std::cerr << "install_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
