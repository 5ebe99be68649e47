// Program start: the main window, a range picker made in advance, and the event loop.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/del_chatf.h"
#include "app/open_excel.h"
#include "platform/Environment.h"
#include "rest/OpenApiHttp.h"

namespace {

// Without a display Qt aborts with a message about platform plugins; say it plainly.
bool HasDisplay() {
  return !GetEnvironmentVariable("DISPLAY").empty() ||
         !GetEnvironmentVariable("WAYLAND_DISPLAY").empty() ||
         !GetEnvironmentVariable("QT_QPA_PLATFORM").empty();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs("Quillvane needs a graphical display (set DISPLAY or run under Xvfb).\n", stderr);
    return 2;
  }
  InstallHttpRequestFactory();
  QApplication application(argc, argv);

  int exitCode = 0;
  std::weak_ptr<TWorkbench> workbench;
  {
    TForm1 window;
    Form1 = &window;
    workbench = window.Workbench();
    open_excel2 = std::make_unique<Topen_excel2>(window.Dialogs());
    window.show();
    exitCode = application.exec();
    open_excel2.reset();
    Form1 = nullptr;
  }
  // A batch worker may still be waiting for the network. The window does not wait for
  // it; ending without running static destructors keeps it from touching torn-down
  // libraries in its last moments.
  if (!workbench.expired()) {
    std::fflush(nullptr);
    std::quick_exit(exitCode);
  }
  return exitCode;
}
