#pragma once
// The port lists live in the link layer, which the command-line program
// shares with the main window.
#include "link/PortLists.h"
