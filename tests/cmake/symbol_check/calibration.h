// Calibration: the one function of the third library.
#pragma once

int Calibration();
