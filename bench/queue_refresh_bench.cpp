// A large batch entering the queue as the application sees it: one AddBatch of every job, then
// the refresh the queue's change notification posts to the GUI thread (status bar, the convert
// screen's queue button or the queue screen), until that refresh has run and painted. Then a
// progress report of the running job in a long queue, from the executor's report until the
// queue screen has shown it and painted. The window and its state are the real ones, on the
// offscreen platform; probing and building the jobs are not measured.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include "core/queue/job.h"
#include "core/queue/queue.h"
#include "gui/app/application.h"
#include "gui/shell/app_state.h"
#include "gui/shell/main_window.h"
#include "gui/ui/draggable_job_item.h"
#include "gui/ui/job_item.h"
#include "gui/ui/palette.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/theme.h"
#include "gui_bench_main.h"

namespace {

using namespace reelcraft;

// A convert job as job creation fills it, with a share of its configuration.
queue::Job convertJob(int n) {
  const std::string name = "clip-" + std::to_string(n);
  queue::Job job;
  job.Type = std::string(queue::JobTypeConvert);
  job.Title = "Convert " + name + ".mkv";
  job.Description = "Output: " + name + ".mkv → " + name + "-converted.mp4";
  job.InputFile = "/home/user/Videos/" + name + ".mkv";
  job.OutputFile = "/home/user/Videos/" + name + "-converted.mp4";
  job.Config = queue::ConfigMap{{"inputPath", job.InputFile},
                                {"outputPath", job.OutputFile},
                                {"quality", "Standard (CRF 23)"},
                                {"sourceWidth", 1920},
                                {"sourceDuration", 1234.5}};
  return job;
}

// The first `count` jobs of one long batch made once.
std::vector<queue::Job> batch(std::size_t count) {
  static std::vector<queue::Job> jobs;
  while (jobs.size() < count) {
    jobs.push_back(convertJob(static_cast<int>(jobs.size())));
  }
  return {jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(count)};
}

void runEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the GUI thread until `done` holds, and once more for the paint that follows.
void runUntil(const std::function<bool()>& done) {
  while (!done()) {
    runEvents();
  }
  runEvents();
}

// The main window with its state, on the given screen.
struct Shell {
  explicit Shell(const std::function<void(appState&)>& show, queue::JobExecutor executor = {}) {
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    parts = std::make_unique<application>(window.get(), std::move(executor));
    state = &parts->state();
    window->show();
    show(*state);
    runUntil([this] { return window->body() != nullptr; });
  }
  ~Shell() {
    parts.reset();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<application> parts;
  appState* state = nullptr;
};

// Each round starts from an empty queue and ends when `refreshed` sees the batch on screen.
void addBatchAndRefresh(benchmark::State& state, Shell& shell,
                        const std::function<bool(std::size_t)>& refreshed) {
  const auto count = static_cast<std::size_t>(state.range(0));
  queue::Queue& jobs = *shell.state->jobQueue();
  for (auto _ : state) {
    state.PauseTiming();
    jobs.ClearAll();
    runUntil([&] { return refreshed(0); });
    std::vector<queue::Job> added = batch(count);
    state.ResumeTiming();
    jobs.AddBatch(std::move(added));
    runUntil([&] { return refreshed(count); });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The convert screen: the status bar and the "View Queue n/m" button follow the queue.
void BM_AddBatchConvertScreenRefresh(benchmark::State& state) {
  Shell shell([](appState& s) { s.showConvertView(nullptr); });
  QPushButton* button = shell.state->queueBtn();
  addBatchAndRefresh(state, shell, [button](std::size_t count) {
    return button->text() == (count == 0 ? QStringLiteral("View Queue")
                                         : QStringLiteral("View Queue 0/%1").arg(count));
  });
}
BENCHMARK(BM_AddBatchConvertScreenRefresh)
    ->Arg(1000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// The queue screen showing: the status bar and the screen follow the queue.
void BM_AddBatchQueueScreenRefresh(benchmark::State& state) {
  Shell shell([](appState& s) { s.showQueue(); });
  addBatchAndRefresh(state, shell, [&shell](std::size_t count) {
    const ui::QueueView* view = shell.state->queueView();
    return view != nullptr && view->jobCount() == count;
  });
}
BENCHMARK(BM_AddBatchQueueScreenRefresh)
    ->Arg(1000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// An executor that reports one tenth of a percent more each time the benchmark asks, on the
// worker's thread as a real run does, and returns when its run is cancelled.
class SteppedExecutor {
 public:
  queue::JobExecutor executor() {
    return [this](const std::stop_token& stop, const queue::Job&,
                  const queue::ProgressFunc& progress) {
      std::unique_lock lock(mu_);
      for (;;) {
        wake_.wait(lock, stop, [this] { return asked_ > done_; });
        if (stop.stop_requested()) {
          return Status(Error{"cancelled"});
        }
        ++done_;
        // 0.1 % to 99.9 % and round again: every report moves the card's bar.
        const double percent = static_cast<double>(done_ % 1000) / 10;
        lock.unlock();
        progress(percent);
        lock.lock();
      }
    };
  }
  void report() {
    {
      std::lock_guard lock(mu_);
      ++asked_;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any wake_;
  long asked_ = 0;  // guarded by mu_
  long done_ = 0;   // guarded by mu_
};

// The queue screen shows a long queue whose first job runs; each round is one progress report
// of that job, until its card shows the new value and the screen has painted.
void BM_ProgressTickQueueScreenRefresh(benchmark::State& state) {
  SteppedExecutor stepped;
  Shell shell([](appState& s) { s.showQueue(); }, stepped.executor());
  queue::Queue& jobs = *shell.state->jobQueue();
  const auto count = static_cast<std::size_t>(state.range(0));
  jobs.AddBatch(batch(count));
  jobs.Start();
  const auto running = [&shell]() -> ui::jobCard* {
    const ui::QueueView* view = shell.state->queueView();
    if (view == nullptr || view->rows().empty()) {
      return nullptr;
    }
    ui::jobCard* card = view->card(view->rows().front()->jobID());
    return card != nullptr && card->status() == queue::JobStatus::Running ? card : nullptr;
  };
  runUntil([&] { return running() != nullptr; });
  QProgressBar* bar = running()->progressBar();
  for (auto _ : state) {
    const int before = bar->value();
    stepped.report();
    runUntil([&] { return bar->value() != before; });
  }
  jobs.Shutdown();
}
BENCHMARK(BM_ProgressTickQueueScreenRefresh)
    ->Arg(1000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
