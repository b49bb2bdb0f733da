// The thread and lock hooks of the single-threaded build.
#include <gtest/gtest.h>

#include "qnsupp/exec.h"

namespace {

bool started = false;
void *start(void *) {
  started = true;
  return nullptr;
}

TEST(ThreadHooks, AnswerForASingleThreadedBuild) {
  int word = 0;
  void *thread = &word;
  odbc_thread_init();
  EXPECT_EQ(odbc_thread_create(&thread, start, &word), 0);
  EXPECT_FALSE(started);     // nothing was started
  EXPECT_EQ(thread, &word);  // and no thread handle was made up
  EXPECT_EQ(thread_cleanup(thread), 0);
  EXPECT_EQ(thread_wait_on_semaphore(&word), 0);
  thread_clear_semaphore(&word);
  thread_close_semaphore(&word);
  EXPECT_EQ(can_connect_async(&word), 0);
  EXPECT_EQ(can_statement_async(&word), 0);
  EXPECT_EQ(mutex_entry(&word), 0);
  EXPECT_EQ(mutex_exit(&word), 0);
  thread_term();
  EXPECT_EQ(word, 0);  // no hook wrote through its argument
}

}  // namespace
