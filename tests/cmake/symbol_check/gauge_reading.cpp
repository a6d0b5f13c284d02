// Gauge::Reading: in the lower library where it belongs, or in the higher one.
#include "gauge.h"

int Gauge::Reading() const { return 21; }
