// The autoflow page-add loop.
#include "textflow/plugin/autoflow_loop.h"

#include "textflow/plugin/doc_thread_observer.h"

// Filled by the page-add loop.
void RunAutoflow(DocThreadObserver&) {}
