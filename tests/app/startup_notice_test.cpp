/*
 * Checks that the default title is the last path component up to its first dot, its first letter
 * kept and the rest in lower case: "SONAVEL.EXE" gives "Sonavel", "MyGenerator" gives
 * "Mygenerator".
 */
#include "app/startup_notice.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(DefaultApplicationTitle, IsTheExecutableNameCutAtTheFirstDot) {
  struct Case {
    const char* path;
    const char* title;
  };
  for (const Case& c : {Case{"/usr/bin/sonavel", "sonavel"},
                        Case{"C:/Program Files/Sonavel/SONAVEL.EXE", "Sonavel"},
                        Case{"/opt/tools/tone.gen.bin", "tone"},
                        Case{"./bin/MyGenerator", "Mygenerator"}, Case{"/opt/tools/.hidden", ""}}) {
    EXPECT_EQ(DefaultApplicationTitle(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
  }
}

}  // namespace
}  // namespace sonavel
