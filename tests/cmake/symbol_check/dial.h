// Dial: the higher library, over Gauge and Calibration.
#pragma once

int DialValue();
