// The window tests run in one QApplication on the offscreen platform unless a platform is
// chosen (QT_QPA_PLATFORM=xcb under Xvfb, for screenshots).

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its own threads (image conversion and text layout
// pools) synchronise in ways the tool cannot see, also in the GLib allocations they make.
// Our code never calls Qt or GLib off the UI thread, so what these libraries do among
// themselves is left out of the reports.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
#endif

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
