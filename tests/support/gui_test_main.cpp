#include <QApplication>

#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const reelcraft::testing::ScopedTestTmpDir tmp;
  return RUN_ALL_TESTS();
}
