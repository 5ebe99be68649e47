#include "engine/LogSink.h"

#include <optional>
#include <utility>

#include "platform/Clock.h"

void PostToView(const TWorkbench& Workbench, std::function<void(IWorkbenchView&)> Step) {
  // The pointer is copied here; it is only dereferenced on the UI thread, where the
  // window's dispatcher no longer runs anything once the window is gone.
  IWorkbenchView* view = Workbench.View;
  if (view == nullptr || !Workbench.Ui) return;
  const std::optional<TClaim> claim = Workbench.PostingClaim();
  if (!claim) {
    Workbench.Ui->Post([view, step = std::move(Step)] { step(*view); });
    return;
  }
  // A batch or a chat turn that has ended shows nothing more. A reset may come between
  // posting and running, so the step asks again when it runs, on the UI thread like the
  // reset.
  if (!Workbench.State->Holds(*claim)) return;
  Workbench.Ui->Post([view, step = std::move(Step), state = Workbench.State, claim = *claim] {
    if (state->Holds(claim)) step(*view);
  });
}

void LogMemo2(const TWorkbench& Workbench, std::string Line) {
  PostToView(Workbench, [line = std::move(Line)](IWorkbenchView& view) { view.AddLogLine(line); });
}

void LogStampedLine(const TWorkbench& Workbench, std::string Rest) {
  PostToView(Workbench, [rest = std::move(Rest)](IWorkbenchView& view) {
    view.AddLogLine("[" + UtcTimestampMillis() + "] " + rest);
  });
}

bool RunOnViewAndWait(const TWorkbench& Workbench, const std::function<void(IWorkbenchView&)>& Step) {
  IWorkbenchView* view = Workbench.View;
  if (view == nullptr || !Workbench.Ui) return false;
  const std::optional<TClaim> claim = Workbench.PostingClaim();
  // Written on the UI thread; the wait orders it before the read below.
  bool ran = false;
  Workbench.Ui->RunAndWait([&] {
    // A turn that a reset has ended takes nothing from the window either.
    if (claim && !Workbench.State->Holds(*claim)) return;
    Step(*view);
    ran = true;
  });
  return ran;
}
