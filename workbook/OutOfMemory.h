#pragma once
// Running out of memory while a workbook is read or exported is that workbook's error: the
// program goes on, with everything it held before.

#include <filesystem>
#include <memory>
#include <new>

#include "workbook/Workbook.h"

// The error of a workbook that needs more memory than the computer gives.
EWorkbookError WorkbookTooLargeForMemory(const std::filesystem::path& path);

// Runs fn(); std::bad_alloc there becomes WorkbookTooLargeForMemory(path).
template <typename Fn>
decltype(auto) RunWithinMemory(const std::filesystem::path& path, Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    throw WorkbookTooLargeForMemory(path);
  }
}

// The workbook, each of whose calls runs within memory as above.
std::unique_ptr<Workbook> GuardedAgainstOutOfMemory(std::unique_ptr<Workbook> workbook,
                                                     const std::filesystem::path& path);
