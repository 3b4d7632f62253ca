// Shared set-up of the input reader tests: a clean error state, a batch run unless a test makes
// it interactive, and readers run with their report captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "input/genotype.h"
#include "core/handler.h"
#include "core/option.h"
#include "report/genotype_report.h"
#include "report/sink.h"
#include "test_support.h"

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    reset_error();
    set_interactive_run(false);
  }
  void TearDown() override {
    reset_error();
    set_interactive_run(false);
  }

  // Interactive runs get the failure value back from the checkpoints instead of ending.
  void make_interactive() { set_interactive_run(true); }

  struct read_result {
    std::unique_ptr<genotype_data, void (*)(genotype_data*)> data{nullptr, free_genotype};
    std::string out;
    std::string err;
  };

  // Reads a genotype file written from text and prints its summary, as a run does, capturing
  // stdout and stderr.
  read_result read_genotype_text(const std::string& text, option_data& option) {
    const std::string path = write_temp_file(text);
    read_result result;
    testing::internal::CaptureStderr();
    genotype_data* data = nullptr;
    result.out = capture_stdout([&] {
      data = get_genotype(path, option);
      if (data != nullptr) print_genotype_summary(text_report(), *data, option);
    });
    result.err = testing::internal::GetCapturedStderr();
    result.data.reset(data);
    std::remove(path.c_str());
    return result;
  }
};
