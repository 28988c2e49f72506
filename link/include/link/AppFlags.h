#pragma once

// Process-wide flags that the main window sets from the settings store and
// the printer services read.
extern int showStatistics;     // 1: the settings run reads the usage statistics
extern int connectLikeSerial;  // non-zero: a Bluetooth port is opened as a plain serial port
