#include "link/AppFlags.h"

// Defaults until the main window reads the settings store.
int showStatistics = 0;
int connectLikeSerial = 1;
