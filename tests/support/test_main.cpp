/*
 * Runs the GoogleTest tests while a scoped TMPDIR directory exists, then removes it.
 */
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const reelcraft::testing::ScopedTestTmpDir tmp;
  return RUN_ALL_TESTS();
}
