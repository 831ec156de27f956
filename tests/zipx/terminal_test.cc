// The real zipx on a pseudo-terminal (util-linux script gives it one) and on
// a pipe: the progress line is drawn on a terminal only.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"

namespace {

using testing_support::BuildZip;
using testing_support::TempDir;

struct Output {
  int code;
  std::string text;
};

// Runs a shell command, bounded in time; its standard output and exit code.
Output Shell(const std::string& command) {
  const std::string bounded = "timeout 60 " + command;
  std::FILE* pipe = ::popen(bounded.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string text;
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    text.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Under script both streams reach the terminal, as they would a person.
Output OnTerminal(const std::string& zipx_args) {
  return Shell("script -qec \"" + std::string(ZIPX_PATH) + " " + zipx_args +
               "\" /dev/null");
}

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteBytes(
        dir_.path() / "a.zip",
        BuildZip({{.name = "docs/first.txt", .data = std::string(5000, 'a')},
                  {.name = "second.txt", .data = std::string(7000, 'b')}}));
    archive_ = dir_.Native("a.zip");
  }
  TempDir dir_;
  std::string archive_;
};

TEST_F(TerminalTest, ProgressLineOnATerminal) {
  for (const std::string& command :
       {"t " + archive_, "x -d " + dir_.Native("out") + " " + archive_}) {
    SCOPED_TRACE(command);
    const Output run = OnTerminal(command);
    EXPECT_EQ(run.code, 0) << run.text;
    // Drawn in place from the first entry to the end of the run, then taken
    // away before the summary.
    EXPECT_NE(run.text.find("\r  0%"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("MB/s  docs\\first.txt"), std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("\r100%"), std::string::npos) << run.text;
    const std::size_t summary = run.text.find("zipx ");
    ASSERT_NE(summary, std::string::npos) << run.text;
    EXPECT_EQ(run.text.substr(summary - 1, 1), "\r") << run.text;
    EXPECT_EQ(run.text.find("\n"), run.text.size() - 1) << run.text;
  }
}

TEST_F(TerminalTest, NoProgressWhenPipedOrQuiet) {
  // Standard error alone, into the pipe.
  const Output piped =
      Shell(std::string(ZIPX_PATH) + " t " + archive_ + " 2>&1 >/dev/null");
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.text, "");
  const Output quiet = OnTerminal("-q t " + archive_);
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.text, "");
}

}  // namespace
