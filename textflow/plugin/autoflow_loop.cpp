// The autoflow page-add loop of DocThreadObserver, over autoflow_page_add.h.
#include "textflow/plugin/autoflow_loop.h"

#include "textflow/plugin/autoflow_page_add.h"
#include "textflow/plugin/doc_thread_observer.h"

void RunAutoflow(DocThreadObserver& observer) {
    Autoflow::RunAutoflowOver(observer.Database(), observer.oversetFrameLists);
}
