#pragma once
// What checking an export's copy costs on its own: SaveCheckedCopy's time less SaveCopy's,
// each on the same edits made anew, paired run by run so that both see the same load.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchTiming.h"
#include "workbook/CheckedCopy.h"

// `edit()` opens the source and makes the export's edits, returning the workbook and them.
template <class Edit>
void PrintCheckPhase(const char* format, int rows, int runs, const std::filesystem::path& dir, Edit edit) {
  std::vector<double> saves, checked, checks;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path plain = dir / ("plain" + std::to_string(run)), kept = dir / ("kept" + std::to_string(run));
    std::pair<std::unique_ptr<Workbook>, ExportEdits> first = edit();
    saves.push_back(MillisOf([&] { first.first->SaveCopy(plain.string() + format); }));
    first.first.reset();
    std::pair<std::unique_ptr<Workbook>, ExportEdits> second = edit();
    checked.push_back(MillisOf([&] { SaveCheckedCopy(std::move(second.first), kept.string() + format, second.second); }));
    checks.push_back(checked.back() - saves.back());
  }
  std::printf("%s, %d rows, median of %d runs: save %.1f ms, save and check %.1f ms, check phase %.1f ms\n", format,
              rows, runs, Median(saves), Median(checked), Median(checks));
}
