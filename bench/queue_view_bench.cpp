// The queue screen with many jobs: a full build until the first paint (with the resident
// memory the screen added), one progress report of the running job (update, relayout and
// repaint), a scroll by a page and a jump through the list, and one refresh of the status bar.
// Each runs at 1,000 and at 100,000 jobs: the costs should not depend on the length. Runs on
// the offscreen platform.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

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

// The process's resident set in bytes, from /proc/self/statm.
double residentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) {
    return 0;
  }
  long size = 0;
  long resident = 0;
  const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// The bytes the heap holds in use now.
double heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

void showAndSettle(QWidget& widget) {
  widget.resize(1280, 800);
  widget.show();
  QCoreApplication::processEvents();
}

// What the process's resident set ("rss_added") and the heap in use ("heap_added") grew by from
// before the build until the screen was painted, the largest of all rounds. The jobs' records
// exist before and are not counted, as in the application, where the queue holds them.
void BM_QueueViewBuild(benchmark::State& state) {
  const std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  double added = 0;
  double heapAdded = 0;
  for (auto _ : state) {
    const double before = residentBytes();
    const double heapBefore = heapBytes();
    ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
    showAndSettle(*view);
    state.PauseTiming();
    added = std::max(added, residentBytes() - before);
    heapAdded = std::max(heapAdded, heapBytes() - heapBefore);
    delete view;
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rss_added_MB"] = added / (1024 * 1024);
  state.counters["heap_added_MB"] = heapAdded / (1024 * 1024);
}
BENCHMARK(BM_QueueViewBuild)->Arg(10)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Scrolling: one page down per round, back to the top at the end of the list, each step until
// painted.
void BM_QueueViewScrollPage(benchmark::State& state) {
  const std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
  showAndSettle(*view);
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    QCoreApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_QueueViewScrollPage)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// Jumps to places far apart (as a drag of the scroll bar's handle does), every row new.
void BM_QueueViewScrollJump(benchmark::State& state) {
  const std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
  showAndSettle(*view);
  QScrollBar* bar = view->scrollArea()->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    step = (step + 7) % 16;
    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * step / 15));
    QCoreApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_QueueViewScrollJump)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// As the queue's List hands them out: a new snapshot (made outside the timing, as List makes
// it) with a new record for the job that reported progress and the same records as before for
// all others, handed over to the screen.
void BM_QueueViewProgressReport(benchmark::State& state) {
  std::vector<queue::JobRef> jobs = ui::JobRefs(makeJobs(static_cast<int>(state.range(0))));
  ui::QueueView* view = ui::BuildQueueView(jobs, {}, titleGreen, ui::gridColor);
  showAndSettle(*view);
  queue::Job running = jobs[0].ToJob();
  for (auto _ : state) {
    state.PauseTiming();
    running.Progress = running.Progress >= 100 ? 0 : running.Progress + 0.1;
    jobs[0] = queue::JobRef(running);
    std::vector<queue::JobRef> snapshot = jobs;
    state.ResumeTiming();
    view->Update(std::move(snapshot));
    QCoreApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_QueueViewProgressReport)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_QueueViewProgressReportFromCopies)
    ->Arg(1000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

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
