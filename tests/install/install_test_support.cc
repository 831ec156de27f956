/*
 * Builds the product profiles and archive contents the install tests use, turns an archive into an
 * encrypted payload, and wires up the bench whose fakes all record into one trace. The bench
 * constructor creates real folders under the temporary folder and points the platform facts and a
 * fake registry value at them. It then stores the payload and the uninstaller bytes as resources.
 * Run drives the install sequence over these services and turns a platform exception into its
 * message, while the path helpers let tests look at the temporary folder directly.
 */
#include "install_test_support.h"

#include <fstream>
#include <iterator>

#include "platform/codepage.h"
#include "platform/errors.h"

namespace install_testing {
namespace {

// Converts a UTF-8 source literal to code page 1251, the encoding the program's message text uses.
std::string Text(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

// The message for a library that could not be copied: fixed text with the file name spliced in,
// where '\r' separates the lines.
std::string RichEditMessage(const std::string& file) {
  return Text(
             "Вы не закрыли все приложения. Поэтому\rпрограмма не смогла "
             "скопировать ") +
         file +
         Text(
             "\rнеобходимый файл для корректной работы программы.\rПрочитайте "
             "Readme.txt и установите его вручную.");
}

// The font that every profile carries, bound for the Fonts folder with its own message.
install::SystemFile Font() {
  return {"tahoma.TTF", install::SystemFolder::kFonts,
          Text("Вы не закрыли все приложения. Пожалуйста\rиз рабочей "
               "директории программы установите \rшрифт Tahoma.ttf для "
               "нормального отображения шрифтов")};
}

// Fields shared by both profiles. The destination keeps a trailing backslash, so the name "X"
// gives "C:\\Program Files\\X\\".
ProductProfile Named(const std::string& name) {
  ProductProfile profile;
  profile.name = name;
  profile.default_dest_dir = "C:\\Program Files\\" + name + "\\";
  profile.maker_key = "\\Software\\Quelmorin";
  profile.version = "1.0.0";
  profile.publisher = "Quelmorin";
  profile.system_files = {Font()};
  return profile;
}

}  // namespace

// Appends three system-folder libraries after the font, so system_files holds four entries with
// the font first.
ProductProfile Darvex() {
  ProductProfile profile = Named("Darvex");
  for (const char* dll : {"riched.dll", "riched20.dll", "riched32.dll"}) {
    profile.system_files.push_back(
        {dll, install::SystemFolder::kSystem, RichEditMessage(dll)});
  }
  return profile;
}

ProductProfile Plenta() { return Named("Plenta"); }

// Each profile yields the program, the read-me and the font. Only files bound for the system
// folder add entries, so the font is never listed twice; a library's data is "MZ " plus its name,
// e.g. "MZ riched.dll".
std::vector<ZipEntrySpec> ProductEntries(const ProductProfile& profile) {
  std::vector<ZipEntrySpec> entries = {
      {.name = profile.name + ".exe", .data = "MZ " + profile.name},
      {.name = "docs/Readme.txt", .data = "Read me.\r\n"},
      {.name = "tahoma.TTF", .data = "font of " + profile.name},
  };
  for (const install::SystemFile& file : profile.system_files) {
    if (file.folder == install::SystemFolder::kSystem) {
      entries.push_back({.name = file.name, .data = "MZ " + file.name});
    }
  }
  return entries;
}

// The payload is the 8-byte check block followed by the archive encrypted in place, so a 100-byte
// archive gives 108 bytes.
std::vector<uint8_t> MakePayload(const std::string& archive,
                                 const install::PayloadKey& key) {
  cipher::GostCipher gost;
  const std::array<uint8_t, 8> check = install::StartPayloadChain(gost, key);
  std::vector<uint8_t> payload(check.begin(), check.end());
  std::vector<uint8_t> body(archive.begin(), archive.end());
  // The same cipher object that StartPayloadChain was given encrypts the body, so the body
  // continues whatever chain state that call left.
  gost.EncryptCBC(body.data(), body.data(), static_cast<int32_t>(body.size()));
  payload.insert(payload.end(), body.begin(), body.end());
  return payload;
}

// Members are initialised in their declaration order in the class. temp must come before root,
// trace before every fake that records into it, files before shell_links, and all the fakes before
// services, so reordering the fields breaks this.
InstallBench::InstallBench(ProductProfile product)
    : profile(std::move(product)),
      root(temp.Native()),
      dest(root + "\\dest\\"),
      trace(root),
      files(disk, trace),
      ui(user, trace),
      resources(&trace),
      registry(&trace),
      facts(&trace),
      shell_links(&trace, &files),
      services{files, ui, resources, registry, facts, shell_links},
      reader(files, ui),
      pages(trace) {
  // These folders must exist on disk before the facts and the registry value name them.
  std::filesystem::create_directories(temp.path() / "windows" / "FONTS");
  std::filesystem::create_directories(temp.path() / "windows" / "system32");
  std::filesystem::create_directories(temp.path() / "Programs");
  std::filesystem::create_directories(temp.path() / "Common Programs");
  facts.common_programs_folder = Path("Common Programs");
  facts.windows_folder = Path("windows");
  facts.system_folder = Path("windows\\system32");
  // The value is stored with a trailing NUL, as string data in the registry carries one.
  registry.Put(platform::RegistryRoot::kCurrentUser,
               "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
               "Folders",
               "Programs", {platform::kRegString, Path("Programs") + '\0'});
  // SetProduct zips the entries, encrypts them with kKey and stores them as the "AUTO" resource; a
  // test can replace it later through SetPayload.
  SetProduct(ProductEntries(profile));
  resources.Add("UNINSTALL", "CUSTOM", kUninstallerBytes);
}

// Joins the two parts with '/' and turns every backslash into '/', so root "/t" and "dest\\a.exe"
// give "/t/dest/a.exe".
static std::filesystem::path Native(const std::string& root,
                                    const std::string& relative) {
  std::string path = root + "/" + relative;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool InstallBench::Exists(const std::string& relative) const {
  return std::filesystem::exists(Native(root, relative));
}

int64_t InstallBench::SizeOf(const std::string& relative) const {
  std::error_code error;
  const auto size = std::filesystem::file_size(Native(root, relative), error);
  // Any filesystem error, a missing file included, maps to -1.
  return error ? -1 : static_cast<int64_t>(size);
}

std::string InstallBench::Read(const std::string& relative) const {
  std::ifstream in(Native(root, relative), std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void InstallBench::Write(const std::string& relative,
                         const std::string& bytes) const {
  testing_support::WriteBytes(Native(root, relative), bytes);
}

// Returns nothing on success. Only platform::Exception is caught; any other exception propagates,
// and the journal member keeps its entries across runs so that RollBack can undo them.
std::optional<std::string> InstallBench::Run() {
  try {
    install::RunInstallSequence(services, profile, kKey, dest, caption, gost,
                                reader, pages, journal);
  } catch (const platform::Exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace install_testing
