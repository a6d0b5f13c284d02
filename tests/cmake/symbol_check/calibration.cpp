// Calibration, which the higher library calls.
#include "calibration.h"

int Calibration() { return 1; }
