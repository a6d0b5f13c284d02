// Gauge::Doubled, which needs Reading.
#include "gauge.h"

int Gauge::Doubled() const { return 2 * Reading(); }
