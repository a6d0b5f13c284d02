// DialValue, which uses the lower library and the third one.
#include "dial.h"

#include "calibration.h"
#include "gauge.h"

int DialValue() { return Gauge().Doubled() + Calibration(); }
