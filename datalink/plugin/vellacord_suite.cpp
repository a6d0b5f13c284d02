// The data-linking selection suites: the abstract suite's dispatch and the helpers the concrete
// suites share.
#include "datalink/plugin/vellacord_suite.h"

void ReportVellacordSuiteChanged(SuiteChangeList*) {}
