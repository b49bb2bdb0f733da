// Thread and lock hooks with the answers of a single-threaded build: no
// thread is started, locks cost nothing, asynchronous execution is never
// offered, so drivers run every call synchronously on the caller's thread.
#include "qnsupp/exec.h"

extern "C" {

QN_API void odbc_thread_init(void) {}

QN_API void thread_term(void) {}

QN_API int odbc_thread_create(void **, qn_thread_start_fn, void *) { return 0; }

QN_API int thread_cleanup(void *) { return 0; }

QN_API int thread_wait_on_semaphore(void *) { return 0; }

QN_API void thread_clear_semaphore(void *) {}

QN_API void thread_close_semaphore(void *) {}

QN_API int can_connect_async(void *) { return 0; }

QN_API int can_statement_async(void *) { return 0; }

QN_API int mutex_entry(void *) { return 0; }

QN_API int mutex_exit(void *) { return 0; }

}  // extern "C"
