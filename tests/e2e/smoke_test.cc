/*
 * Starts the program named by E2E_PROGRAM, finds its Cyrillic-captioned window and OK button,
 * clicks the button and expects exit code 7.
 */
#include <gtest/gtest.h>

#include "e2e/support/driver.h"

namespace {

TEST(E2eHarness, FindsTheWindowAndClicksItsButton) {
  e2e::Process program(L"\"" + e2e::WindowsPath(E2E_PROGRAM) + L"\"");
  const HWND window =
      e2e::WaitForWindow(program.id(), L"\x041F\x0440\x043E\x0431\x0430");
  ASSERT_NE(window, nullptr) << "no window with the Cyrillic caption";
  const HWND button = e2e::WaitForChild(window, L"Button", L"OK");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(e2e::WindowText(button), L"OK");
  e2e::Click(button);
  // Wait gives STILL_ACTIVE if the program outlives the timeout.
  EXPECT_EQ(program.Wait(10000), 7u);
}

}  // namespace
