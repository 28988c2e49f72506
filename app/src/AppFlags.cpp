#include "link/AppFlags.h"

// Set by the main window from the settings store at start-up.
int showStatistics = 0;
int connectLikeSerial = 1;
