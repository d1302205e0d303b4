// A fixture that installs a ManualScheduler as the process-wide scheduler for one test.
#pragma once

#include <gtest/gtest.h>

#include "app/core/state/scheduler.h"

namespace volmera {

class ManualSchedulerTest : public ::testing::Test {
 protected:
  ManualSchedulerTest() { previous_ = setScheduler(&manual); }
  ~ManualSchedulerTest() override { setScheduler(previous_); }

  ManualScheduler manual;

 private:
  Scheduler* previous_ = nullptr;
};

}  // namespace volmera
