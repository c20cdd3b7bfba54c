// The queue screen with many jobs: a full build until the first paint, one progress report of
// the running job (update, relayout and repaint), and one refresh of the status bar. Runs on
// the offscreen platform.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "core/queue/job.h"
#include "gui/ui/palette.h"
#include "gui/ui/queue_view.h"
#include "gui/ui/stats_bar.h"
#include "gui/ui/theme.h"
#include "gui_bench_main.h"

namespace {

using namespace reelcraft;

const utils::Color titleGreen = utils::MustHex("#4CE870");

// One running job at the top, the rest a mix of waiting and finished ones.
std::vector<queue::Job> makeJobs(int count) {
  std::vector<queue::Job> jobs;
  jobs.reserve(static_cast<std::size_t>(count));
  const auto now = std::chrono::system_clock::now();
  constexpr queue::JobStatus others[] = {queue::JobStatus::Pending, queue::JobStatus::Paused,
                                         queue::JobStatus::Completed, queue::JobStatus::Failed};
  for (int i = 0; i < count; ++i) {
    queue::Job job;
    job.ID = "job-" + std::to_string(i);
    job.Type = std::string(queue::JobTypeConvert);
    job.Status = i == 0 ? queue::JobStatus::Running : others[i % 4];
    job.Title = "Convert clip_" + std::to_string(i) + ".mkv";
    job.Description = "clip_" + std::to_string(i) + ".mkv → clip_" + std::to_string(i) +
                      "_converted.mp4 (H.264, Standard (CRF 23))";
    job.Priority = count - i;
    job.StartedAt = now - std::chrono::seconds(30);
    if (job.Status == queue::JobStatus::Completed) {
      job.CompletedAt = now;
    }
    if (job.Status == queue::JobStatus::Failed) {
      job.Error = "ffmpeg failed: exit status 1";
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void showAndSettle(QWidget& widget) {
  widget.resize(1280, 800);
  widget.show();
  QCoreApplication::processEvents();
}

void BM_QueueViewBuild(benchmark::State& state) {
  const std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
    showAndSettle(*view);
    state.PauseTiming();
    delete view;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueueViewBuild)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// As the queue's List hands them out: a new record for the job that reported progress, the
// same records as before for all others.
void BM_QueueViewProgressReport(benchmark::State& state) {
  std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
  showAndSettle(*view);
  queue::Job running = jobs[0].ToJob();
  for (auto _ : state) {
    running.Progress = running.Progress >= 100 ? 0 : running.Progress + 0.1;
    jobs[0] = queue::JobRef(running);
    view->Update(jobs);
    QCoreApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_QueueViewProgressReport)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same report given as plain copies: every card is compared field by field.
void BM_QueueViewProgressReportFromCopies(benchmark::State& state) {
  std::vector<queue::Job> jobs = makeJobs(static_cast<int>(state.range(0)));
  ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
  showAndSettle(*view);
  for (auto _ : state) {
    jobs[0].Progress = jobs[0].Progress >= 100 ? 0 : jobs[0].Progress + 0.1;
    view->Update(jobs);
    QCoreApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_QueueViewProgressReportFromCopies)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_StatsBarRefresh(benchmark::State& state) {
  ui::ConversionStatsBar bar;
  bar.resize(1280, 32);
  bar.show();
  QCoreApplication::processEvents();
  double progress = 0;
  for (auto _ : state) {
    progress = progress >= 100 ? 0 : progress + 0.1;
    bar.UpdateStats(1, 3, 10, 1, progress, "Convert holiday.mp4");
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_StatsBarRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return reelcraft::bench::RunGuiBenchmarks(argc, argv);
}
