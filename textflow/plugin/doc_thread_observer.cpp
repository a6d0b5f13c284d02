// The dispatch of DocThreadObserver: what each change the document announces does.
#include "textflow/plugin/doc_thread_observer.h"

#include "host/core/plugin_base.h"

DocThreadObserver::DocThreadObserver(IPMUnknown* boss) : CObserver(boss, kDocThreadObserverIID) {}

DocThreadObserver::~DocThreadObserver() = default;

void DocThreadObserver::Update(ClassID, ISubject*, PMIID, void*) {}

void DocThreadObserver::AutoAttach() {}

void DocThreadObserver::AutoDetach() {}

REGISTER_IMPLEMENTATION(DocThreadObserver, kDocThreadObserverImpl)
