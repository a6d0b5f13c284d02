// ObRangeProgressBar over the host's progress control.
#include "textflow/plugin/autoflow_progress.h"

void ObRangeProgressBar::SetPosition(int32_t position) {
    IProgressBarControl* control = GetProgressControl();
    if (control != nullptr && control->QueryState(1, -1) < 0) BaseProgressBar::SetPosition(position);
}
